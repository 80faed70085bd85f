// Ending sessions: POST /auth/logout revokes the bearer token it carries;
// POST /auth/deletion and /auth/deletion/confirm delete the account.
#include "Double.h"

#include <random>

namespace dbl {

bool runConfirmedByPin(const Account &account, const std::string &runId);

namespace {
std::string randomProof()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i)
        out.push_back(digits[generator() % 16]);
    return out;
}

std::string bearer(const Request &req)
{
    const std::string value = req.header("Authorization");
    const std::string prefix = "Bearer ";
    return value.compare(0, prefix.size(), prefix) == 0 ? value.substr(prefix.size()) : std::string();
}
} // namespace

void registerSessionRoutes(Router &router, State &state)
{
    // Revocation is sent with nothing but the token; a token the service no
    // longer knows is a 401, which the client counts as revoked too.
    router.add("POST", "/auth/logout", Access::Unscoped, [](Call &call, Response &res) {
        Account *account = call.state.accountForToken(bearer(call.request));
        if (!account)
            throw HttpError{401, "Сессия уже завершена.", "unauthorized"};
        account->sessions.erase(bearer(call.request));
        sendJson(res, 200, json{{"ok", true}});
    });

    // Deleting needs a run confirmed by a code or a sign-in, not the PIN alone.
    router.add("POST", "/auth/deletion", Access::Bearer, [&state](Call &call, Response &res) {
        call.body();
        Account &account = *call.account;
        if (!account.confirmedRuns.count(call.runId) || runConfirmedByPin(account, call.runId))
            throw HttpError{403, "Подтвердите вход кодом из письма.", "reauth_required"};
        const std::string proof = randomProof();
        account.data["deletionProof"] = proof;
        account.data["deletionProofExpires"] = state.now() + 600;
        sendJson(res, 200, json{{"confirmation", proof}});
    });

    router.add("POST", "/auth/deletion/confirm", Access::Bearer, [&state](Call &call, Response &res) {
        const json body = call.body();
        const std::string proof = call.text(body, "confirmation");
        Account &account = *call.account;
        if (proof.empty() || account.data.value("deletionProof", std::string()) != proof
            || account.data.value("deletionProofExpires", 0.0) < state.now())
            throw HttpError{400, "Подтверждение удаления устарело. Начните заново.", "deletion_proof"};
        const std::string id = account.id;
        state.accounts.erase(id);
        sendJson(res, 200, json{{"deleted", true}});
    });
}

} // namespace dbl
