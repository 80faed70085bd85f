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
// The latest wall time this run took as now, with the monotonic time then
// and the clock that gave both.
struct Anchor {
    const Clock *clock = nullptr;
    double wall = 0;
    qint64 monotonic = 0;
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
    // The same clock, never gone back: the wall time it should show now.
    if (latest && latest->clock == &clock && monotonic >= latest->monotonic) {
        const double carried = latest->wall + double(monotonic - latest->monotonic) / 1000.0;
        if (wall < carried)
            return carried;
    }
    latest = Anchor{&clock, wall, monotonic};
    return wall;
}

void newRun()
{
    anchor().reset();
}

} // namespace ReplayWindow
