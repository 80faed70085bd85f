#include "features/money/ReplayWindow.h"

#include "platform/Clock.h"
#include "platform/ServiceTime.h"

#include <algorithm>

namespace ReplayWindow {

Ended ended(double at, std::optional<double> seen, double now, std::optional<double> serviceAt,
            std::optional<double> serviceNow)
{
    const double latest = std::max(at, seen.value_or(at));
    if (now + slack < latest)
        return Ended::ClockBack;
    if (now - at >= length - slack)
        return Ended::DayOver;
    if (serviceAt && serviceNow && *serviceNow - *serviceAt >= length - slack)
        return Ended::DayOver;
    return Ended::No;
}

Ended endedNow(double at, std::optional<double> seen, std::optional<double> serviceAt)
{
    return ended(at, seen, now(), serviceAt, ServiceTime::now());
}

bool heldKey(double at, std::optional<double> seen, std::optional<double> serviceAt)
{
    return serviceAt && ServiceTime::now() && endedNow(at, seen, serviceAt) == Ended::No;
}

std::optional<double> touched(std::optional<double> seen, double now)
{
    // A clock behind the seen time leaves it too (now - *seen is negative).
    if (seen && now - *seen < seenStep)
        return std::nullopt;
    return now;
}

namespace {
// The latest time this run took as now, with the boot clock's time then,
// the clock that gave both, and how far that clock's wall time has gone
// back during this run (added to it from then on).
struct Anchor {
    const Clock *clock = nullptr;
    double wall = 0;
    qint64 boot = 0;
    double back = 0;
};

std::optional<Anchor> &anchor()
{
    static std::optional<Anchor> latest;
    return latest;
}
} // namespace

double now()
{
    const Clock &clock = Clock::instance();
    const double wall = clock.wallSeconds();
    const qint64 boot = clock.bootMs();
    std::optional<Anchor> &latest = anchor();
    double back = 0;
    // The same clock: the wall time it should show now, carried on by the
    // boot clock, which counts the time the computer slept. A wall clock
    // set back and then asleep shows behind it however long ago the last
    // look was.
    if (latest && latest->clock == &clock && boot >= latest->boot) {
        back = latest->back;
        const double carried = latest->wall + double(boot - latest->boot) / 1000.0;
        // Gone back (further): by as much, from now on.
        if (wall + back < carried) {
            latest->back = carried - wall;
            return carried;
        }
    }
    latest = Anchor{&clock, wall + back, boot, back};
    return wall + back;
}

void newRun()
{
    anchor().reset();
    ServiceTime::newRun();
}

} // namespace ReplayWindow
