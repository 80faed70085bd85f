#include "features/money/ReplayWindow.h"

#include "platform/Clock.h"

#include <algorithm>

namespace ReplayWindow {

Ended ended(double at, std::optional<double> seen, double now)
{
    const double latest = std::max(at, seen.value_or(at));
    if (now + slack < latest)
        return Ended::ClockBack;
    return now - at < length - slack ? Ended::No : Ended::DayOver;
}

std::optional<double> touched(std::optional<double> seen, double now)
{
    // A clock behind the seen time leaves it too (now - *seen is negative).
    if (seen && now - *seen < seenStep)
        return std::nullopt;
    return now;
}

namespace {
// The latest time this run took as now, with the monotonic time then, the
// clock that gave both, and how far that clock's wall time has gone back
// during this run (added to it from then on).
struct Anchor {
    const Clock *clock = nullptr;
    double wall = 0;
    qint64 monotonic = 0;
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
    const qint64 monotonic = clock.monotonicMs();
    std::optional<Anchor> &latest = anchor();
    double back = 0;
    // The same clock, never gone back: the wall time it should show now.
    if (latest && latest->clock == &clock && monotonic >= latest->monotonic) {
        back = latest->back;
        const double carried = latest->wall + double(monotonic - latest->monotonic) / 1000.0;
        // Gone back (further): by as much, from now on. The wall time with
        // that added keeps counting while the computer sleeps, when the
        // monotonic clock stands still.
        if (wall + back < carried) {
            latest->back = carried - wall;
            return carried;
        }
    }
    latest = Anchor{&clock, wall + back, monotonic, back};
    return wall + back;
}

void newRun()
{
    anchor().reset();
}

} // namespace ReplayWindow
