/*
 * Keeps the double's accounts, sessions, clock and gates, and passes events to hooks registered
 * from elsewhere. Session times and the expiry check both go through now(), so moving clockOffset
 * ages every session at once. Seeding hands each key's value to the hook stored under that key, so
 * hooks must be registered first. A reset clears the data but keeps the hooks, then runs the reset
 * hooks.
 */
#include "Double.h"

#include <chrono>

namespace dbl {

Account *State::accountForToken(const std::string &token)
{
    if (token.empty())
        return nullptr;
    for (auto &[id, account] : accounts) {
        const auto it = account.sessions.find(token);
        // The first account holding the token decides; a session that expires exactly now no
        // longer counts.
        if (it != account.sessions.end())
            return it->second.expires > now() ? &account : nullptr;
    }
    return nullptr;
}

std::string State::issueToken(Account &account, const std::string &label, double lifetime)
{
    const std::string token = randomHex(48);
    Session session;
    session.id = "s-" + randomHex(16);
    session.label = label;
    session.created = now();
    session.expires = session.created + lifetime;
    account.sessions[token] = session;
    return token;
}

void State::onAccountRequest(std::function<void(Account &)> hook)
{
    m_accountHooks.push_back(std::move(hook));
}

void State::accountRequest(Account &account)
{
    for (const auto &hook : m_accountHooks)
        hook(account);
}

double State::now() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() + clockOffset;
}

void State::onReset(std::function<void()> hook)
{
    m_resetHooks.push_back(std::move(hook));
}

void State::onSeed(const std::string &key, std::function<void(const json &)> hook)
{
    m_seedHooks[key] = std::move(hook);
}

void State::reset()
{
    accounts.clear();
    requireRunId = true;
    clockOffset = 0;
    log.clear();
    answers.clear();
    keptAnswers.clear();
    openGates.clear();
    // Counted up, not set back to zero, so that waiters who noted the old value leave even though
    // their gate never opened.
    ++gateEpoch;
    gateChanged.notify_all();
    for (const auto &hook : m_resetHooks)
        hook();
}

void State::waitForGate(const std::string &gate)
{
    if (gate.empty())
        return;
    // The lock is taken here and released during the wait, so the caller must not hold it already.
    std::unique_lock lock(mutex);
    const long epoch = gateEpoch;
    // A hang guard: a test that never opens it fails on its own.
    gateChanged.wait_for(lock, std::chrono::seconds(60),
                         [&] { return openGates.count(gate) > 0 || gateEpoch != epoch; });
}

void State::seed(const json &seed)
{
    if (!seed.is_object())
        throw HttpError{400, "seed must be an object", "bad_request"};
    for (const auto &[key, value] : seed.items()) {
        const auto it = m_seedHooks.find(key);
        if (it == m_seedHooks.end())
            throw HttpError{400, "unknown seed key " + key, "bad_request"};
        it->second(value);
    }
}

} // namespace dbl
