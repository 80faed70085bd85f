/*
 * Cancellation rests on a state shared by the copies of a token. An explicit cancel or the owner's
 * destruction reaches fire(), which sets the flag and runs the callbacks; the one from
 * cancellableSleep() wakes its coroutine, which then throws from check(). CancellableJob gives
 * each run its own token and running flag, so a run that ends late does not touch the flag of the
 * next.
 */
#include "platform/Cancellation.h"

#include "platform/Clock.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>

CancelToken::State::~State()
{
    QObject::disconnect(ownerGone);
}

CancelToken CancelToken::make(QObject *owner)
{
    CancelToken token;
    token.m_state = std::make_shared<State>();
    if (owner) {
        token.m_state->owner = owner;
        token.m_state->hasOwner = true;
        // Weak, because the owner's connection holds this lambda: a strong pointer would keep the
        // state alive as long as the owner.
        const std::weak_ptr<State> weak = token.m_state;
        token.m_state->ownerGone = QObject::connect(owner, &QObject::destroyed, [weak] {
            if (auto state = weak.lock())
                fire(state);
        });
    }
    return token;
}

bool CancelToken::isCancelled() const
{
    if (!m_state)
        return false;
    // hasOwner tells an owner that is gone from one never given; the QPointer is null in both
    // cases.
    return m_state->cancelled || (m_state->hasOwner && !m_state->owner);
}

void CancelToken::check() const
{
    if (isCancelled())
        throw CancelledError();
}

void CancelToken::cancel() const
{
    if (m_state)
        fire(m_state);
}

void CancelToken::fire(const std::shared_ptr<State> &state)
{
    if (state->cancelled)
        return;
    // Set before the callbacks run, so one that cancels again returns above.
    state->cancelled = true;
    // Callbacks may remove other callbacks: take them all first.
    auto callbacks = std::move(state->callbacks);
    // A moved-from map may hold anything; this makes it surely empty.
    state->callbacks.clear();
    for (auto &[id, fn] : callbacks)
        fn();
}

quint64 CancelToken::onCancel(std::function<void()> fn) const
{
    if (!m_state)
        return 0;
    if (isCancelled()) {
        fn();
        return 0;
    }
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(fn));
    return id;
}

void CancelToken::removeCallback(quint64 id) const
{
    if (m_state && id)
        m_state->callbacks.erase(id);
}

void Wakeup::wake()
{
    if (m_woken)
        return;
    m_woken = true;
    if (!m_handle)
        return; // not awaited yet: await_ready() lets it through
    // The posted call carries its own copy of the handle and touches nothing of this object.
    const std::coroutine_handle<> handle = std::exchange(m_handle, {});
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> cancellableSleep(qint64 ms, CancelToken token)
{
    token.check();
    Wakeup wakeup;
    QObject anchor; // scheduled calls die with the wait
    const quint64 timer = Clock::instance().schedule(ms, &anchor, [&wakeup] { wakeup.wake(); });
    const quint64 callback = token.onCancel([&wakeup] { wakeup.wake(); });
    co_await wakeup.wait();
    // Both lambdas refer to wakeup in this frame, so they are dropped before check() can throw.
    // Whichever has already fired is no longer registered, and dropping it does nothing.
    Clock::instance().cancel(timer);
    token.removeCallback(callback);
    token.check();
}

CancellableJob::~CancellableJob()
{
    cancel();
}

namespace {
CancellableJob::FailureSummary g_failureSummary = nullptr;

// work is taken by value, so the callable lives in this coroutine's frame until the run ends;
// running is shared, so the job may be destroyed first.
QCoro::Task<void> runJob(std::function<QCoro::Task<void>(CancelToken)> work, CancelToken token, std::shared_ptr<bool> running,
                         const char *ownerClass)
{
    std::exception_ptr failure;
    try {
        co_await work(token);
    } catch (const CancelledError &) {
    } catch (...) {
        failure = std::current_exception();
    }
    *running = false;
    // A run stopped on purpose ends quietly, whatever it ended with.
    if (failure && !token.isCancelled()) {
        const QString summary = g_failureSummary ? g_failureSummary(failure) : exceptionTypeName(failure);
        qCWarning(lcWalletPlatform).noquote() << "a background job of" << ownerClass << "ended with a failure:" << summary;
    }
}
} // namespace

void CancellableJob::setFailureSummary(FailureSummary summary)
{
    g_failureSummary = summary;
}

void CancellableJob::start(std::function<QCoro::Task<void>(CancelToken)> work, QObject *owner)
{
    cancel();
    // Token and flag are set before runJob(), which runs work up to its first suspension inside
    // this call.
    m_token = CancelToken::make(owner);
    m_running = std::make_shared<bool>(true);
    runJob(std::move(work), m_token, m_running, owner ? owner->metaObject()->className() : "no owner");
}

void CancellableJob::cancel()
{
    // A run that ended by itself leaves its token uncancelled.
    if (m_running && *m_running)
        m_token.cancel();
    m_running.reset();
}

bool CancellableJob::isRunning() const
{
    return m_running && *m_running;
}
