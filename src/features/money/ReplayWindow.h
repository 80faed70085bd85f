#pragma once

#include <optional>

// How long the service replays its answer to an idempotency key, and so how
// long sending a submission again can still prove what became of it. The
// window counts from the first send, on the wall clock as this program
// judges it (now()): a wall clock moved back while the program runs is
// measured past on the monotonic clock; one found behind the first send or
// the latest look at a run's first look cannot be, and ends the window,
// since how long ago it was sent is no longer known.
namespace ReplayWindow {

// The service keeps a key's answer for a day.
inline constexpr double length = 24 * 60 * 60;
// A wall clock found more than this behind the latest time seen has been
// moved back; and a resend stops this much before the day ends, so that a
// smaller move cannot carry one past it.
inline constexpr double slack = 5 * 60;
// How often the seen time moves forward (not a keychain write per look).
inline constexpr double seenStep = 2 * 60;

// Why a window is no longer open.
enum class Ended {
    No,        // open: the submission may be sent again
    DayOver,   // the service's day of replays is over (less the slack)
    ClockBack, // the wall clock is behind the first send or the latest look
};

// Whether a submission first sent at wall time at, last seen at seen, may
// still be sent again at wall time now (now()), and if not, why: younger
// than the day less the slack, and no clock found moved back since it was
// sent or last seen.
Ended ended(double at, std::optional<double> seen, double now);
inline bool open(double at, std::optional<double> seen, double now)
{
    return ended(at, seen, now) == Ended::No;
}

// The seen time to keep after a look at now, or none when the kept one
// stays (it moves forward only, in steps of seenStep).
std::optional<double> touched(std::optional<double> seen, double now);

// The wall time (seconds) by which the windows are judged, and the time
// kept as a submission's first send: the wall clock; once it has gone back
// during this run, the wall clock with as much added as it went back, and
// never behind the latest time this run took, carried on by the monotonic
// clock since then (the monotonic clock stands still while the computer
// sleeps; the wall clock, moved back or not, counts that time). A wall clock
// set back while the program runs so neither ends a window nor stretches
// one, asleep or awake; one set forward counts (windows close sooner).
double now();
// A new run begins (a test's relaunch of the program in the same process):
// what the last one saw is forgotten.
void newRun();

} // namespace ReplayWindow
