#pragma once

#include <optional>

// How long the service replays its answer to an idempotency key, and so how
// long sending a submission again can still prove what became of it. The
// window counts from the first send, judged on two clocks, and closes when
// either says the day is over. This computer's wall clock as this program
// judges it (now()): carried on by the boot clock, which counts the time
// the computer slept, so a wall clock moved back during the run, seen or
// not, asleep or awake, neither ends a window nor stretches one; one found
// behind the first send or the latest look at a run's first look cannot be
// measured, and ends the window, since how long ago it was sent is no longer
// known. And the service's own time (ServiceTime), kept with the first send
// when an answer had said it: across runs, where nothing on this computer
// can tell what a wall clock moved while the program was closed hides, the
// service's time says how old the submission is. A resend the service
// refuses proves it never made only while the service still held its key
// (heldKey): both clocks, the service's time known then and now.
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
// sent or last seen; and, where the service's time of its first send
// (serviceAt) and now (serviceNow, ServiceTime::now()) are known, younger
// than the day less the slack by them too.
Ended ended(double at, std::optional<double> seen, double now, std::optional<double> serviceAt = std::nullopt,
            std::optional<double> serviceNow = std::nullopt);
inline bool open(double at, std::optional<double> seen, double now, std::optional<double> serviceAt = std::nullopt,
                 std::optional<double> serviceNow = std::nullopt)
{
    return ended(at, seen, now, serviceAt, serviceNow) == Ended::No;
}
// ended() now, on this computer's clock (now()) and the service's time.
Ended endedNow(double at, std::optional<double> seen, std::optional<double> serviceAt);

// Whether the service is known to have still held the key of a submission
// first sent at at (serviceAt) when it answered a resend just now: its
// window is open by both clocks, and the service's time is known for the
// first send and now (its answer said it). Only then does a refusal of the
// resend prove the submission never made; else what became of it is not
// known.
bool heldKey(double at, std::optional<double> seen, std::optional<double> serviceAt);

// The seen time to keep after a look at now, or none when the kept one
// stays (it moves forward only, in steps of seenStep).
std::optional<double> touched(std::optional<double> seen, double now);

// The wall time (seconds) by which the windows are judged, and the time
// kept as a submission's first send: the wall clock; once it is found
// behind the latest time this run took carried on by the boot clock (which
// counts sleep), the wall clock with as much added as it went back, and
// never behind that carried time. A wall clock set back while the program
// runs so neither ends a window nor stretches one, asleep or awake, whether
// a look took the time between the move and the sleep or not; one set
// forward counts (windows close sooner).
double now();
// A new run begins (a test's relaunch of the program in the same process):
// what the last one saw is forgotten, the service's time too.
void newRun();

} // namespace ReplayWindow
