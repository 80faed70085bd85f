// Idempotency keys, as a payment service keeps them (see idempotent() in
// Double.h): one answer per key, replayed for a day, never for another body.
#include "Double.h"

#include <functional>

namespace dbl {

namespace {

constexpr double keyLifetime = 24 * 60 * 60; // seconds of the double's clock

// The body is compared by meaning, not by bytes: the parsed JSON written
// again with sorted keys and no spaces. A client may well write the same
// fields in another order or spacing when it sends a stored purchase again
// after a restart; every member and every value must still be the same.
std::size_t bodyHash(const json &body)
{
    return std::hash<std::string>{}(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The route did nothing for these: the request was refused as it stood,
// and the same key may be sent again once it is right.
bool refusedBeforeWork(int status)
{
    return status == 400 || status == 401 || status == 403;
}

void forgetExpired(State &state)
{
    const double now = state.now();
    for (auto it = state.keptAnswers.begin(); it != state.keptAnswers.end();) {
        if (now - it->second.at >= keyLifetime)
            it = state.keptAnswers.erase(it);
        else
            ++it;
    }
}

} // namespace

namespace {

Handler keptAnswers(std::string keyMember, Handler route)
{
    return [keyMember = std::move(keyMember), route = std::move(route)](Call &call, Response &res) {
        const json body = call.body();
        const std::string key = call.text(body, keyMember.c_str());
        if (key.empty())
            throw HttpError{400, "Неверный запрос", "bad_request"};
        State &state = call.state;
        forgetExpired(state);
        const std::string scope = (call.account ? call.account->id : std::string()) + '\n' + call.request.method + ' '
            + pathOf(call.request.target) + '\n' + key;
        const std::size_t hash = bodyHash(body);
        const auto now = std::chrono::steady_clock::now();

        if (const auto kept = state.keptAnswers.find(scope); kept != state.keptAnswers.end()) {
            const std::string &gate = kept->second.gate;
            if (now < kept->second.readyAt && (gate.empty() || !state.gates.isOpen(gate)))
                throw HttpError{409, "Этот запрос ещё выполняется. Повторите чуть позже.", "idempotency_in_progress"};
            if (kept->second.bodyHash != hash)
                throw HttpError{422, "Этот ключ уже использован для другого запроса.", "idempotency_key_reused"};
            res = kept->second.answer;
            res.headers.emplace_back("Idempotent-Replayed", "true");
            return;
        }

        try {
            route(call, res);
        } catch (const HttpError &error) {
            sendError(res, error.status, error.error, error.code);
        }
        if (refusedBeforeWork(res.status))
            return;
        state.keptAnswers[scope] =
            KeptAnswer{hash, res, state.now(), now + std::chrono::milliseconds(call.inProgressMs), call.inProgressGate};
    };
}

} // namespace

Handler idempotent(std::string keyMember, Handler route)
{
    return keptAnswers(std::move(keyMember), std::move(route));
}


} // namespace dbl
