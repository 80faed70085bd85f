// The signed-in account: GET /auth/me.
#include "Double.h"

namespace dbl {

// Sessions and wallet data are left out, so session tokens do not reach the answer.
json userJson(const Account &account)
{
    return json{{"id", account.id}, {"name", account.name}, {"email", account.email}};
}

void registerIdentityRoutes(Router &router, State &)
{
    // The account comes from the bearer token, not from a parameter.
    router.add("GET", "/auth/me", Access::Bearer, [](Call &call, Response &res) {
        sendJson(res, 200, json{{"user", userJson(*call.account)}});
    });
}

} // namespace dbl
