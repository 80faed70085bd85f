// The updater's schedule (UpdateSchedule.h): its loop of background checks.
#include "update/offer/UpdateSchedule.h"

// Sleeps first and ticks after, so the first tick comes a full interval after the start; the loop
// itself never consults due().
void UpdateSchedule::startPeriodicChecks(QObject *owner, std::function<void()> tick)
{
    QPointer<QObject> guarded(owner);
    m_periodic.start([guarded, tick = std::move(tick)](CancelToken token) { return periodicChecks(guarded, tick, token); },
                     owner);
}

void UpdateSchedule::stop()
{
    m_periodic.cancel();
}

QCoro::Task<void> UpdateSchedule::periodicChecks(QPointer<QObject> owner, std::function<void()> tick, CancelToken token)
{
    while (true) {
        co_await cancellableSleep(qint64(checkInterval * 1000), token);
        // Both can change during the sleep, and tick may reach into the owner.
        if (!owner || token.isCancelled())
            co_return;
        tick();
    }
}
