#pragma once

#include "platform/Clock.h"

#include <QPointer>
#include <map>

// A clock that moves only when the test says so. Installs itself on
// construction and uninstalls on destruction:
//     FakeClock clock;             // wall 1'800'000'000 s, monotonic 0
//     clock.advance(5000);         // runs every call due within 5 s, in order
//     clock.sleep(3600);           // the computer sleeps an hour
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double wallSeconds = 1'800'000'000.0);
    ~FakeClock() override;

    double wallSeconds() const override { return m_wall; }
    qint64 monotonicMs() const override { return m_mono; }
    qint64 bootMs() const override { return m_mono + m_sleptMs; }
    quint64 schedule(qint64 delayMs, QObject *context, std::function<void()> fn) override;
    void cancel(quint64 id) override;

    // Moves both clocks forward by ms, running due calls at their own times
    // (and the event loop's posted events between them, so coroutines resumed
    // by one call can schedule the next).
    void advance(qint64 ms);
    // Moves only the wall clock (a jump of the system time).
    void setWall(double seconds) { m_wall = seconds; }
    // The computer sleeps for seconds: the wall and boot clocks go on, the
    // monotonic one stands still, and nothing scheduled runs.
    void sleep(double seconds)
    {
        m_wall += seconds;
        m_sleptMs += qint64(seconds * 1000);
    }
    int pending() const { return int(m_calls.size()); }
    // Milliseconds until the next scheduled call, or -1 when none is.
    qint64 nextDueIn() const { return m_calls.empty() ? -1 : m_calls.begin()->second.due - m_mono; }

private:
    struct Call {
        qint64 due;
        quint64 id;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::multimap<std::pair<qint64, quint64>, Call> m_calls;
    double m_wall;
    qint64 m_mono = 0;
    qint64 m_sleptMs = 0;
};
