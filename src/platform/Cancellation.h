#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>

// Cancellation for coroutines on the main thread. QCoro tasks cannot be
// cancelled, so work that may be stopped takes a CancelToken by value, checks
// it after every co_await (token.check()), and waits only in ways that end
// early when the token is cancelled: cancellableSleep() and the transport's
// replies. A token made for an owner counts as cancelled once the owner is
// destroyed, so nothing touches a dead object after a suspension.
//
//     QCoro::Task<void> Poller::run(CancelToken token)   // member coroutine, by value
//     {
//         while (true) {
//             co_await cancellableSleep(5000, token);    // throws CancelledError
//             co_await refresh(token);
//             token.check();
//         }
//     }
//     m_job.start([this](CancelToken t) { return run(t); }, this);
//     m_job.cancel();

// The failure of cancelled work: silent to the customer.
class CancelledError : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

class CancelToken
{
public:
    // A token that is never cancelled.
    CancelToken() = default;
    // A fresh token; with an owner it also counts as cancelled once the owner
    // is destroyed.
    static CancelToken make(QObject *owner = nullptr);

    bool isCancelled() const;
    // Throws CancelledError when cancelled.
    void check() const;
    // Sets the flag for every copy and wakes what waits on it. Main thread.
    void cancel() const;

    // Calls fn once when the token is cancelled (at once when it already is).
    // Returns an id for removeCallback(); 0 when fn was called already or the
    // token can never be cancelled.
    quint64 onCancel(std::function<void()> fn) const;
    void removeCallback(quint64 id) const;

private:
    struct State {
        bool cancelled = false;
        QPointer<QObject> owner;
        bool hasOwner = false;
        quint64 nextId = 1;
        std::map<quint64, std::function<void()>> callbacks;
        QMetaObject::Connection ownerGone;
        ~State();
    };
    static void fire(const std::shared_ptr<State> &state);
    std::shared_ptr<State> m_state;
};

// Resumes its one waiting coroutine when wake() is called: co_await
// wakeup.wait(). The resumption is posted to the event loop, never made inside
// the caller of wake() (which may be a signal being emitted or an object
// being destroyed).
class Wakeup
{
public:
    Wakeup() = default;
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    void wake();
    bool woken() const { return m_woken; }

    struct Awaiter {
        Wakeup *wakeup;
        bool await_ready() const noexcept { return wakeup->m_woken; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wakeup->m_handle = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    std::coroutine_handle<> m_handle;
    bool m_woken = false;
};

// Waits ms on Clock::instance() (so a fake clock drives it); ends early and
// throws CancelledError when token is cancelled.
QCoro::Task<void> cancellableSleep(qint64 ms, CancelToken token);

// One background job of an owner (polling, a page load): start() cancels the
// run before it; cancel() and the job's destruction end the run in flight.
// A job reports what the customer is to see through its owner's state; a
// failure that still ends its run is written to the log ("wallet.platform",
// one warning line naming the owner's class), a cancellation is not.
class CancellableJob
{
public:
    // What that line says of the failure. By default the exception's type
    // (exceptionTypeName); the store installs one that also tells a failed
    // request's status, service code and path. Main thread.
    using FailureSummary = QString (*)(std::exception_ptr failure);
    static void setFailureSummary(FailureSummary summary);

    CancellableJob() = default;
    ~CancellableJob();
    CancellableJob(const CancellableJob &) = delete;
    CancellableJob &operator=(const CancellableJob &) = delete;

    // work gets the run's token (cancelled also when owner is destroyed). Pass
    // a plain lambda that calls a member coroutine, never a coroutine lambda.
    void start(std::function<QCoro::Task<void>(CancelToken)> work, QObject *owner = nullptr);
    void cancel();
    bool isRunning() const;
    CancelToken token() const { return m_token; }

private:
    CancelToken m_token;
    std::shared_ptr<bool> m_running;
};
