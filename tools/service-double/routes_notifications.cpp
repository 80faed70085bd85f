// Notifications: GET /v1/notifications[?before=cursor], POST
// /v1/notifications/read {"ids"}, POST /v1/notifications/preferences
// {"language"}.
//
// An account's notifications live in its data under "notifications", newest
// first; each carries the ten members of the wire record plus "seq", the
// cursor the pages are cut by (never sent). "noticeLanguage" keeps the
// preference.
#include "Double.h"

#include <algorithm>
#include <set>

namespace dbl {

namespace {
constexpr size_t pageSize = 20;

const std::set<std::string> &languages()
{
    static const std::set<std::string> codes{"ru", "en", "zh", "ar", "es", "pt", "fr", "de", "it", "nl",
                                             "pl", "tr", "uk", "be", "kk", "uz", "az", "ja", "ko", "hi",
                                             "id", "vi", "th", "fa", "he", "cs", "ro", "el", "sv", "hu"};
    return codes;
}

json &notificationsOf(Account &account)
{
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

long long unreadNotifications(Account &account)
{
    const json &items = notificationsOf(account);
    return std::count_if(items.begin(), items.end(), [](const json &item) { return !item.value("read", false); });
}

void registerNotificationRoutes(Router &router, State &state)
{
    router.add("GET", "/v1/notifications", Access::Bearer, [](Call &call, httplib::Response &res) {
        json &items = notificationsOf(*call.account);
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
            if (page.size() == pageSize) {
                more = true;
                break;
            }
            page.push_back(wire(item));
            last = seq;
        }
        json answer{{"items", page}, {"unread", unreadNotifications(*call.account)}};
        if (more)
            answer["nextBefore"] = last;
        sendJson(res, 200, answer);
    });

    router.add("POST", "/v1/notifications/read", Access::Bearer, [](Call &call, httplib::Response &res) {
        const json body = call.body();
        if (!body.contains("ids") || !body["ids"].is_array())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        std::set<std::string> ids;
        for (const auto &id : body["ids"]) {
            if (!id.is_string())
                throw HttpError{400, "Неверный запрос", "bad_request"};
            ids.insert(id.get<std::string>());
        }
        for (auto &item : notificationsOf(*call.account)) {
            if (ids.count(item.value("id", std::string())))
                item["read"] = true;
        }
        sendJson(res, 200, json{{"unread", unreadNotifications(*call.account)}});
    });

    router.add("POST", "/v1/notifications/preferences", Access::Bearer, [](Call &call, httplib::Response &res) {
        const json body = call.body();
        const std::string language = call.text(body, "language");
        if (!languages().count(language))
            throw HttpError{400, "Неизвестный язык", "bad_language"};
        call.account->data["noticeLanguage"] = language;
        sendJson(res, 200, json{{"ok", true}});
    });

    // {"account": id, "notification": {...}}: a new notification arrives
    // (members left out get believable values).
    router.control("POST", "/__double/notifications", [&state](Call &call, httplib::Response &res) {
        const json body = call.body();
        const auto it = state.accounts.find(call.text(body, "account"));
        if (it == state.accounts.end())
            throw HttpError{404, "no such account", "not_found"};
        json &items = notificationsOf(it->second);
        long long top = 0;
        for (const auto &item : items)
            top = std::max(top, item["seq"].get<long long>());
        items.insert(items.begin(), filled(body.value("notification", json::object()), state.now(), top + 1));
        sendJson(res, 200, json{{"unread", unreadNotifications(it->second)}});
    });
}

} // namespace dbl
