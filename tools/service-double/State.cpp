#include "Double.h"

#include <chrono>

namespace dbl {

Account *State::accountForToken(const std::string &token)
{
    if (token.empty())
        return nullptr;
    for (auto &[id, account] : accounts) {
        const auto it = account.sessions.find(token);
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

void Gates::wait(const std::string &name, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const long generation = m_generation;
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_open.count(name) > 0 || m_generation != generation; });
}

void Gates::open(const std::string &name)
{
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(name);
    }
    m_changed.notify_all();
}

bool Gates::isOpen(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    return m_open.count(name) > 0;
}

void Gates::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_open.clear();
        ++m_generation;
    }
    m_changed.notify_all();
}

void State::reset()
{
    accounts.clear();
    requireRunId = true;
    clockOffset = 0;
    log.clear();
    answers.clear();
    keptAnswers.clear();
    gates.reset();
    for (const auto &hook : m_resetHooks)
        hook();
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
