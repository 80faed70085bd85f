// Notifications: GET /v1/notifications[?before=cursor], POST
// /v1/notifications/read {"ids"}, POST /v1/notifications/preferences
// {"language"}.
//
// An account's notifications live in its data under "notifications", newest
// first; each carries the ten members of the wire record plus "seq", the
// cursor the pages are cut by (never sent). The account state's
// "notificationSummary" follows every change; an account first seen with
// unread ones in its state gets that many believable notifications.
// "noticeLanguage" keeps the preference.
#include "WalletState.h"

#include <algorithm>
#include <set>

namespace dbl {

namespace {
// A page is cut short with a cursor only when one more match exists beyond these twenty.
constexpr size_t notificationsPageSize = 20;

// The preference route and knownLanguage share this set, so both accept the same codes. The match
// is exact: "en" passes, "EN" and "en-US" do not.
const std::set<std::string> &languages()
{
    static const std::set<std::string> codes{"ru", "en", "zh", "ar", "es", "pt", "fr", "de", "it", "nl",
                                             "pl", "tr", "uk", "be", "kk", "uz", "az", "ja", "ko", "hi",
                                             "id", "vi", "th", "fa", "he", "cs", "ro", "el", "sv", "hu"};
    return codes;
}

// Made up for an account whose state counts unread notifications before any
// were seeded: about its settled operations and its balance returns, newest
// first, each naming the operation or return it is about.
json believableNotifications(Account &account, State &state)
{
    // The time is kept beside the item so that operations and returns, read from two lists, can be
    // sorted together.
    struct Candidate {
        double at;
        json item;
    };
    std::vector<Candidate> candidates;
    for (const json &operation : operationsOf(account, state)) {
        const std::string kind = operation.value("kind", std::string());
        const std::string status = operation.value("status", std::string());
        // Counts from payment, or from creation when there is no "paidAt". The added minute
        // matches the clock of Steam orders, which complete 60 s after payment: paid at 1000, told
        // at 1060.
        const double at = operation.value("paidAt", operation.value("created", 0.0)) + 60;
        json item{{"subject", operation.value("id", std::string())}, {"amount", operation.value("amount", 0LL)}, {"created", at}};
        if (kind == "steam" && status == "COMPLETED")
            item.update(json{{"kind", "order_completed"}, {"level", "success"}, {"title", "Заказ выполнен"},
                             {"message", "Steam пополнен. Проверьте баланс в приложении Steam."}});
        else if (kind == "deposit" && status == "COMPLETED")
            item.update(json{{"kind", "deposit_credited"}, {"level", "info"}, {"title", "Баланс пополнен"},
                             {"message", "Деньги зачислены на баланс Dodazu."}});
        else if (kind == "steam" && status == "REFUNDED")
            item.update(json{{"kind", "order_refunded"}, {"level", "warning"}, {"title", "Деньги вернулись на баланс"},
                             {"message", "Steam не принял пополнение. Деньги вернулись на баланс Dodazu."}});
        else
            continue;
        // Reached only by a completed top-up or deposit, or a refunded top-up. The rest took the
        // continue above, so a pending order makes no notification.
        candidates.push_back({at, item});
    }
    for (const json &item : returnsOf(account, state)) {
        const std::string status = item.value("status", std::string());
        // The last activity dates a return better than its creation; one without an activity falls
        // back to "created".
        const double at = item.contains("activity") ? item["activity"].value("updatedAt", 0.0) : item.value("created", 0.0);
        json notification{{"subject", item.value("id", std::string())}, {"amount", item.value("net", 0LL)}, {"created", at}};
        // Each return yields a notification, unlike operations: whatever is not SUCCEEDED is told
        // as still processing.
        if (status == "SUCCEEDED")
            notification.update(json{{"kind", "return_succeeded"}, {"level", "success"}, {"title", "Возврат выполнен"},
                                     {"message", "Провайдер подтвердил возврат. Срок зачисления зависит от банка или сети."}});
        else
            notification.update(json{{"kind", "return_processing"}, {"level", "info"}, {"title", "Возврат в обработке"},
                                     {"message", "Сумма зарезервирована для возврата. Повторный запрос не нужен."}});
        candidates.push_back({at, notification});
    }
    // Paging and the read marks below depend on this order. Being stable, the sort keeps
    // operations before returns when their times are equal.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) { return a.at > b.at; });

    json items = json::array();
    // The count the state held beforehand. It must be read before unreadNotifications replaces it
    // with a count of the finished list.
    const long long unread = walletOf(account, state).value("notificationSummary", json::object()).value("unread", 0LL);
    // Three read ones follow the unread, so unread 2 asks for five items. A negative count is
    // taken as 0 and gives three read ones. With too few candidates the list is simply shorter.
    const size_t wanted = static_cast<size_t>(std::max(0LL, unread)) + 3;
    for (size_t i = 0; i < candidates.size() && i < wanted; ++i) {
        json item = candidates[i].item;
        // The "n-seed-" prefix keeps these ids apart from the "n-<seq>" ids that filled() gives to
        // later arrivals.
        item["id"] = "n-seed-" + std::to_string(i + 1);
        // The newest ones are the unread ones: with unread 2, items 0 and 1 are unread and the
        // others read.
        item["read"] = static_cast<long long>(i) >= unread;
        item["emailState"] = i == 0 ? "REVIEW" : "SENT";
        items.push_back(item);
    }
    return items;
}

// The way in for the routes, the count and notify(): it seeds on first use and sees to it that
// each item has a "seq", which the callers read without checking. The reference is to the stored
// list, so changes made through it last.
json &notificationsOf(Account &account, State &state)
{
    // Tests for presence, not for content: an account whose list is present but empty stays
    // without notifications and is not seeded again.
    if (!account.data.contains("notifications"))
        account.data["notifications"] = believableNotifications(account, state);
    json &items = account.data["notifications"];
    if (!items.is_array())
        items = json::array();
    // Seeded items without a cursor get one: the list is newest first.
    long long next = static_cast<long long>(items.size());
    // Numbers run from the list's size down to 1, so five seeded items get 5, 4, 3, 2, 1. A "seq"
    // already there is left alone.
    for (auto &item : items) {
        if (!item.contains("seq"))
            item["seq"] = next;
        // Steps down for items that had a cursor too, so a number given here reflects the item's
        // place in the list.
        --next;
    }
    return items;
}

// Works on a copy: erasing "seq" from the stored item would take away the cursor that paging
// needs.
json wire(const json &item)
{
    json out = item;
    out.erase("seq");
    return out;
}

// Completes an arriving notification: members it brings win, even a null one, and absent ones take
// the defaults. With seq 6 and no id given, the id becomes "n-6".
json filled(json item, double now, long long seq)
{
    // Set without looking at what the item brought, since a cursor chosen by the sender could
    // break the descending order.
    item["seq"] = seq;
    const json defaults{{"id", "n-" + std::to_string(seq)}, {"subject", ""}, {"kind", "info"}, {"level", "info"},
                        {"title", "Уведомление"}, {"message", ""}, {"amount", 0}, {"created", now},
                        {"read", false}, {"emailState", "SENT"}};
    for (const auto &[key, value] : defaults.items()) {
        if (!item.contains(key))
            item[key] = value;
    }
    return item;
}
} // namespace

bool knownLanguage(const std::string &code)
{
    return languages().count(code) > 0;
}

// The unread count, written into the account state as well.
long long unreadNotifications(Account &account, State &state)
{
    // Fetching the list comes first because it may seed from the old summary, which the write
    // below replaces as a whole. An item without "read" counts as unread.
    const json &items = notificationsOf(account, state);
    const long long unread = std::count_if(items.begin(), items.end(), [](const json &item) { return !item.value("read", false); });
    walletOf(account, state)["notificationSummary"] = json{{"unread", unread}};
    return unread;
}

// A notification names what it is about: a given subject stays; an absent or
// empty one names the account's newest return for a "return_" kind, else its
// newest operation of the kind the notification speaks of ("deposit_..." a
// deposit), else its newest operation.
std::string subjectFor(Account &account, State &state, const std::string &kind)
{
    // rfind with position 0 looks only at the start of the string, which makes it a prefix test.
    const bool isReturn = kind.rfind("return_", 0) == 0;
    // "deposit_credited" gives "deposit". Without an underscore, find returns npos and the whole
    // kind is the family.
    const std::string family = kind.substr(0, kind.find('_'));
    const json &records = isReturn ? returnsOf(account, state) : operationsOf(account, state);
    std::string newest, newestOfKind;
    // Starting below zero lets a record with no "created", read as 0, still be chosen.
    double newestAt = -1, newestOfKindAt = -1;
    for (const json &record : records) {
        const double at = record.value("created", 0.0);
        const std::string id = record.value("id", std::string());
        // Strictly greater, so among records of the same time the first in the list wins.
        if (at > newestAt) {
            newestAt = at;
            newest = id;
        }
        if (record.value("kind", std::string()) == family && at > newestOfKindAt) {
            newestOfKindAt = at;
            newestOfKind = id;
        }
    }
    // Empty when the account has no records; notify() then leaves the subject to the default in
    // filled().
    return newestOfKind.empty() ? newest : newestOfKind;
}

// Settles the subject first, since the duplicate check compares it, then puts the notification at
// the front and brings the unread count up to date.
void notify(Account &account, State &state, json notification)
{
    const std::string given = notification.value("subject", std::string());
    if (given.empty()) {
        const std::string subject = subjectFor(account, state, notification.value("kind", std::string()));
        if (!subject.empty())
            notification["subject"] = subject;
    }
    // This call may seed the list, and the event being told can already be among the seeded items;
    // the loop below catches that.
    json &items = notificationsOf(account, state);
    // Made up a moment ago from the same event: not told twice.
    const std::string subject = notification.value("subject", std::string());
    const std::string kind = notification.value("kind", std::string());
    // A duplicate has the same subject and the same kind, anywhere in the list, read or not. So a
    // top-up can be told as completed and later as refunded, but not twice as completed.
    // Notifications without a subject are not compared.
    for (const json &item : items) {
        if (!subject.empty() && item.value("subject", std::string()) == subject && item.value("kind", std::string()) == kind)
            return;
    }
    // Takes the highest cursor in the list, wherever it stands; an empty list gives the first
    // arrival 1.
    long long top = 0;
    for (const auto &item : items)
        top = std::max(top, item["seq"].get<long long>());
    // Goes to the front whatever its "created" says: the order is that of arrival, and the new
    // highest "seq" keeps the list descending.
    items.insert(items.begin(), filled(std::move(notification), state.now(), top + 1));
    unreadNotifications(account, state);
}

void registerNotificationRoutes(Router &router, State &state)
{
    router.add("GET", "/v1/notifications", Access::Bearer, [](Call &call, Response &res) {
        json &items = notificationsOf(*call.account, call.state);
        // -1 stands for no cursor, which the digits-only check below keeps a caller from sending.
        long long before = -1;
        if (call.query.count("before")) {
            const std::string text = call.query["before"];
            // std::stoll alone would take a sign, leading blanks or trailing letters, so "-5" and
            // "12abc" are refused here.
            if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit))
                throw HttpError{400, "Неверный запрос", "bad_request"};
            before = std::stoll(text);
        }
        json page = json::array();
        bool more = false;
        long long last = 0;
        for (const auto &item : items) {
            const long long seq = item["seq"].get<long long>();
            // With 45 notifications the first page holds 45 to 26 and gives nextBefore 26;
            // before=26 then gives 25 to 6. Later arrivals get higher numbers, so they do not
            // shift the pages still to come.
            if (before >= 0 && seq >= before)
                continue;
            // Checked only once another matching item turns up, so a list of exactly twenty sends
            // no cursor to an empty page.
            if (page.size() == notificationsPageSize) {
                more = true;
                break;
            }
            page.push_back(wire(item));
            last = seq;
        }
        // Counts the whole list, not this page, and writes the count into the state even on a
        // plain read.
        json answer{{"items", page}, {"unread", unreadNotifications(*call.account, call.state)}};
        if (more)
            answer["nextBefore"] = last;
        sendJson(res, 200, answer);
    });

    router.add("POST", "/v1/notifications/read", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"ids"});
        if (!body["ids"].is_array())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        // The ids are all checked before an item is touched, so one that is not a string refuses
        // the request with nothing marked.
        std::set<std::string> ids;
        for (const auto &id : body["ids"]) {
            if (!id.is_string())
                throw HttpError{400, "Неверный запрос", "bad_request"};
            ids.insert(id.get<std::string>());
        }
        // Ids that match nothing are passed over, and marking a read item again changes nothing,
        // so the request can be repeated.
        for (auto &item : notificationsOf(*call.account, call.state)) {
            if (ids.count(item.value("id", std::string())))
                item["read"] = true;
        }
        sendJson(res, 200, json{{"unread", unreadNotifications(*call.account, call.state)}});
    });

    router.add("POST", "/v1/notifications/preferences", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        const std::string language = call.text(body, "language");
        if (!languages().count(language))
            throw HttpError{400, "Неизвестный язык", "bad_language"};
        // Written only after the check, so a refused code leaves the earlier preference in place.
        call.account->data["noticeLanguage"] = language;
        sendJson(res, 200, json{{"ok", true}});
    });

    // {"account": id, "notification": {...}}: a new notification arrives
    // (members left out get believable values).
    router.control("POST", "/__double/notifications", [&state](Call &call, Response &res) {
        const json body = call.body();
        const auto it = state.accounts.find(call.text(body, "account"));
        if (it == state.accounts.end())
            throw HttpError{404, "no such account", "not_found"};
        notify(it->second, state, body.value("notification", json::object()));
        // Counted anew here because notify() returns early on a duplicate, without a count of its
        // own.
        sendJson(res, 200, json{{"unread", unreadNotifications(it->second, state)}});
    });
}

} // namespace dbl
