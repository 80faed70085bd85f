#pragma once

#include <QtGlobal>
#include <QObject>
#include <functional>

// Wall time and a monotonic clock, with timers on the monotonic one. Every
// piece of code that waits or reads the time goes through Clock::instance(),
// so tests can drive time with a fake clock (tests/support/FakeClock.h).
class Clock
{
public:
    virtual ~Clock();

    // Seconds since 1970 (wall time, may jump).
    virtual double wallSeconds() const = 0;
    // Milliseconds on a clock that never goes back; its zero is arbitrary.
    // It stands still while the computer sleeps.
    virtual qint64 monotonicMs() const = 0;
    // Milliseconds on the boot clock: it never goes back and counts the
    // time the computer slept too (CLOCK_BOOTTIME); its zero is arbitrary.
    // What a wall clock moved back hides, it shows, asleep or awake.
    virtual qint64 bootMs() const = 0;

    // Calls fn once, on context's thread, after delayMs on the monotonic
    // clock; nothing happens when context is destroyed first. Returns an id
    // for cancel(); ids are never 0.
    virtual quint64 schedule(qint64 delayMs, QObject *context, std::function<void()> fn) = 0;
    // Drops a scheduled call that has not run yet; unknown ids are ignored.
    virtual void cancel(quint64 id) = 0;

    // The clock in force: the system clock unless a test installed another.
    static Clock &instance();
    // Installs a clock (tests); nullptr restores the system clock. The caller
    // keeps ownership and must uninstall it before destroying it.
    static void install(Clock *clock);
};

// The real clock: QDateTime for wall time, QElapsedTimer for monotonic time,
// CLOCK_BOOTTIME for the boot clock, QTimer for scheduled calls.
class SystemClock final : public Clock
{
public:
    SystemClock();
    double wallSeconds() const override;
    qint64 monotonicMs() const override;
    qint64 bootMs() const override;
    quint64 schedule(qint64 delayMs, QObject *context, std::function<void()> fn) override;
    void cancel(quint64 id) override;
};
