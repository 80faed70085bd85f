// When the updater reads the feed in the background: 900 s after the last check, on the monotonic clock.
#pragma once

#include "platform/Cancellation.h"
#include "platform/ElapsedMark.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

// The updater's schedule: when the last check that really started began,
// whether the next background check is due, and the loop that asks every
// 900 s. The waits are counted from an ElapsedMark (the monotonic time
// passed, or the wall time where that is longer), so a wall clock set back
// holds no check. Main thread only.
class UpdateSchedule
{
public:
    // Background checks are due this long after the last one.
    static constexpr double checkInterval = 900;

    // When the last check that really started began; none before the first.
    ElapsedMark lastCheck() const { return m_lastCheck; }
    // A check starts now.
    void checkStarted() { m_lastCheck = ElapsedMark::now(); }
    // checkInterval seconds have passed since the last check, or none began.
    bool due() const { return !(m_lastCheck.seconds() < checkInterval); }

    // Calls tick every checkInterval seconds until stop() or until owner is
    // destroyed.
    void startPeriodicChecks(QObject *owner, std::function<void()> tick);
    void stop();

private:
    static QCoro::Task<void> periodicChecks(QPointer<QObject> owner, std::function<void()> tick, CancelToken token);

    ElapsedMark m_lastCheck;
    CancellableJob m_periodic;
};
