/*
 * Hands out the clock in force and implements the real one. Scheduled calls are single-shot timers
 * owned by their context and found again by id in one process-wide map; the timeout or cancel(),
 * whichever comes first, takes the entry out and deletes the timer.
 */
#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <time.h>

Clock::~Clock() = default;

namespace {
Clock *g_installedClock = nullptr;

QElapsedTimer &elapsed()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

QHash<quint64, QPointer<QTimer>> &timers()
{
    static QHash<quint64, QPointer<QTimer>> map;
    return map;
}
quint64 g_nextId = 1;
} // namespace

Clock &Clock::instance()
{
    static SystemClock system;
    return g_installedClock ? *g_installedClock : system;
}

void Clock::install(Clock *clock)
{
    g_installedClock = clock;
}

SystemClock::SystemClock()
{
    // Starts the shared timer, so monotonic time counts from the clock's construction and not from
    // its first reading.
    elapsed();
}

double SystemClock::wallSeconds() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

qint64 SystemClock::monotonicMs() const
{
    return elapsed().elapsed();
}

qint64 SystemClock::bootMs() const
{
    timespec now{};
    // Linux counts sleep on CLOCK_BOOTTIME; should it ever fail, the
    // monotonic clock is the closest thing (it only stands still in sleep).
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return monotonicMs();
    // 12 s and 345678901 ns give 12345 ms.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

quint64 SystemClock::schedule(qint64 delayMs, QObject *context, std::function<void()> fn)
{
    const quint64 id = g_nextId++;
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context, [id, timer, fn = std::move(fn)] {
        // Removed before fn runs, so a cancel() of this id from inside fn finds nothing.
        // deleteLater() keeps the timer, and with it this lambda, alive through the call.
        timers().remove(id);
        timer->deleteLater();
        fn();
    });
    timers().insert(id, timer);
    // The timer takes an int: a negative delay becomes 0, a longer one is held to 2147483647 ms,
    // about 24.8 days.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancel(quint64 id)
{
    if (QPointer<QTimer> timer = timers().take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}
