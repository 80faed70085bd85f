// Saved Steam logins: POST /v1/accounts {"login", "name"} and
// DELETE /v1/accounts/{login}; both answer the whole account state.
#include "WalletState.h"

#include <algorithm>

namespace dbl {

namespace {
// Adds, renames and removes entries of the "accounts" array in the account's wallet. Both handlers
// edit that array in place through loginsOf and then answer with stateAnswer, which reads the same
// wallet, so the change shows at once.
constexpr size_t savedLoginsLimit = 10;

// Returns a reference into the stored wallet; a missing or non-array member becomes an empty array
// first.
json &loginsOf(Call &call)
{
    json &accounts = walletOf(*call.account, call.state)["accounts"];
    if (!accounts.is_array())
        accounts = json::array();
    return accounts;
}
} // namespace

void registerSteamLoginRoutes(Router &router, State &)
{
    router.add("POST", "/v1/accounts", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        const std::string login = call.text(body, "login");
        const std::string name = call.text(body, "name");
        // The length is in bytes, so 64 allows 32 Cyrillic letters.
        if (login.empty() || login.size() > 64)
            throw HttpError{400, "Введите логин Steam.", "bad_login"};
        json &accounts = loginsOf(call);
        // A saved login is only renamed, which keeps logins unique and works even when the list is
        // full.
        const auto same = std::find_if(accounts.begin(), accounts.end(), [&](const json &a) { return a.at("login") == login; });
        if (same != accounts.end()) {
            (*same)["name"] = name;
        } else {
            if (accounts.size() >= savedLoginsLimit)
                throw HttpError{400, "Можно сохранить не больше 10 логинов.", "too_many_logins"};
            accounts.push_back(json{{"login", login}, {"name", name}, {"verified", 0}, {"created", call.state.now()}});
        }
        sendJson(res, 200, stateAnswer(*call.account, call.state, true));
    });

    // The login arrives as one percent-encoded segment (a "/" in it included).
    router.add("DELETE", "/v1/accounts/{login}", Access::Bearer, [](Call &call, Response &res) {
        const std::string login = call.params.at("login");
        json &accounts = loginsOf(call);
        const auto before = accounts.size();
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(), [&](const json &a) { return a.at("login") == login; }),
                       accounts.end());
        // An unchanged size means nothing matched, so the client gets a 404 and not a silent
        // success.
        if (accounts.size() == before)
            throw HttpError{404, "Логин не найден.", "login_not_found"};
        sendJson(res, 200, stateAnswer(*call.account, call.state, true));
    });
}

} // namespace dbl
