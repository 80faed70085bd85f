#pragma once

#include <optional>

// How long the service replays its answer to an idempotency key, and so how
// long sending a submission again can still prove what became of it. The
// window counts from the first send, on the wall clock; a wall clock moved
// back would stretch it, so the age is also checked against the latest wall
// time the program saw the submission at.
namespace ReplayWindow {

// The service keeps a key's answer for a day.
inline constexpr double length = 24 * 60 * 60;
// A wall clock found more than this behind the latest time seen has been
// moved back; and a resend stops this much before the day ends, so that a
// smaller move cannot carry one past it.
inline constexpr double slack = 5 * 60;
// How often the seen time moves forward (not a keychain write per look).
inline constexpr double seenStep = 2 * 60;

// Whether a submission first sent at wall time at, last seen at seen, may
// still be sent again at wall time now: younger than the day less the
// slack, and no clock moved back since it was sent or last seen.
bool open(double at, std::optional<double> seen, double now);

// The seen time to keep after a look at now, or none when the kept one
// stays (it moves forward only, in steps of seenStep).
std::optional<double> touched(std::optional<double> seen, double now);

} // namespace ReplayWindow
