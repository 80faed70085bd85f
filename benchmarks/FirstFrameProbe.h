#pragma once
// Shared by the two start-up programs: when the window's first frame has been
// swapped, prints "first-frame <CLOCK_MONOTONIC ns> cpu <process CPU ns>" and
// quits the application.
#include <QCoreApplication>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

namespace FirstFrameProbe {

inline long long clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

inline void reportAndQuit(QQuickWindow *window)
{
    struct Marks {
        std::atomic<long long> wall{0};
        std::atomic<long long> cpu{0}; // the whole process, all threads
    };
    auto marks = std::make_shared<Marks>();
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [marks] {
            long long expected = 0;
            if (!marks->wall.compare_exchange_strong(expected, clockNs(CLOCK_MONOTONIC)))
                return;
            marks->cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [marks] {
                std::printf("first-frame %lld cpu %lld\n", marks->wall.load(), marks->cpu.load());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace FirstFrameProbe
