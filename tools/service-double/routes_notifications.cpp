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
constexpr size_t notificationsPageSize = 20;

const std::set<std::string> &languages()
{
    static const std::set<std::string> codes{"ru", "en", "zh", "ar", "es", "pt", "fr", "de", "it", "nl",
                                             "pl", "tr", "uk", "be", "kk", "uz", "az", "ja", "ko", "hi",
                                             "id", "vi", "th", "fa", "he", "cs", "ro", "el", "sv", "hu"};
    return codes;
}

// Made up for an account whose state counts unread notifications before any
// were seeded: its orders and deposits, newest first.
json believableNotifications(Account &account, State &state)
{
    json items = json::array();
    const long long unread = walletOf(account, state).value("notificationSummary", json::object()).value("unread", 0LL);
    const double now = state.now();
    for (long long i = 0; i < unread + 2; ++i) {
        const bool deposit = i % 2 == 1;
        items.push_back(json{{"id", "n-seed-" + std::to_string(i + 1)},
                             {"subject", deposit ? "" : "3f6d2a9c-5b1e-4c7d-9a08-000000000001"},
                             {"kind", deposit ? "deposit_credited" : "order_completed"},
                             {"level", deposit ? "info" : "success"},
                             {"title", deposit ? "Баланс пополнен" : "Заказ выполнен"},
                             {"message", deposit ? "Деньги зачислены на баланс Dodazu." : "Steam пополнен. Проверьте баланс в приложении Steam."},
                             {"amount", deposit ? 300000 : 150000},
                             {"created", now - 3600.0 * double(i + 1)},
                             {"read", i >= unread},
                             {"emailState", i == 0 ? "REVIEW" : "SENT"}});
    }
    return items;
}

json &notificationsOf(Account &account, State &state)
{
    if (!account.data.contains("notifications"))
        account.data["notifications"] = believableNotifications(account, state);
    json &items = account.data["notifications"];
    if (!items.is_array())
        items = json::array();
    // Seeded items without a cursor get one: the list is newest first.
    long long next = static_cast<long long>(items.size());
    for (auto &item : items) {
        if (!item.contains("seq"))
            item["seq"] = next;
        --next;
    }
    return items;
}

json wire(const json &item)
{
    json out = item;
    out.erase("seq");
    return out;
}

json filled(json item, double now, long long seq)
{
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

// The unread count, written into the account state as well.
long long unreadNotifications(Account &account, State &state)
{
    const json &items = notificationsOf(account, state);
    const long long unread = std::count_if(items.begin(), items.end(), [](const json &item) { return !item.value("read", false); });
    walletOf(account, state)["notificationSummary"] = json{{"unread", unread}};
    return unread;
}

void notify(Account &account, State &state, json notification)
{
    json &items = notificationsOf(account, state);
    // Made up a moment ago from the same event: not told twice.
    const std::string subject = notification.value("subject", std::string());
    const std::string kind = notification.value("kind", std::string());
    for (const json &item : items) {
        if (!subject.empty() && item.value("subject", std::string()) == subject && item.value("kind", std::string()) == kind)
            return;
    }
    long long top = 0;
    for (const auto &item : items)
        top = std::max(top, item["seq"].get<long long>());
    items.insert(items.begin(), filled(std::move(notification), state.now(), top + 1));
    unreadNotifications(account, state);
}

void registerNotificationRoutes(Router &router, State &state)
{
    router.add("GET", "/v1/notifications", Access::Bearer, [](Call &call, Response &res) {
        json &items = notificationsOf(*call.account, call.state);
        long long before = -1;
        if (call.query.count("before")) {
            const std::string text = call.query["before"];
            if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit))
                throw HttpError{400, "Неверный запрос", "bad_request"};
            before = std::stoll(text);
        }
        json page = json::array();
        bool more = false;
        long long last = 0;
        for (const auto &item : items) {
            const long long seq = item["seq"].get<long long>();
            if (before >= 0 && seq >= before)
                continue;
            if (page.size() == notificationsPageSize) {
                more = true;
                break;
            }
            page.push_back(wire(item));
            last = seq;
        }
        json answer{{"items", page}, {"unread", unreadNotifications(*call.account, call.state)}};
        if (more)
            answer["nextBefore"] = last;
        sendJson(res, 200, answer);
    });

    router.add("POST", "/v1/notifications/read", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        if (!body.contains("ids") || !body["ids"].is_array())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        std::set<std::string> ids;
        for (const auto &id : body["ids"]) {
            if (!id.is_string())
                throw HttpError{400, "Неверный запрос", "bad_request"};
            ids.insert(id.get<std::string>());
        }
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
        sendJson(res, 200, json{{"unread", unreadNotifications(it->second, state)}});
    });
}

} // namespace dbl
