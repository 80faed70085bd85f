#pragma once

#include <QByteArray>

#include <optional>

// The service's own time, as its answers carry it (their Date header),
// carried on by the boot clock since the latest one. Where nothing on this
// computer can tell how long ago something happened in an earlier run (a
// wall clock moved while the program was closed), the service's time can:
// a submission kept with the service's time of its first send is as old as
// the service's time now says (ReplayWindow).
namespace ServiceTime {

// An answer of the service carried this Date header (an IMF-fixdate, "Sun,
// 06 Nov 1994 08:49:37 GMT"); one that does not read is passed over.
void heard(const QByteArray &date);
// The service said its time was seconds (since 1970).
void heard(double seconds);
// The service's time now: the latest it said, carried on by the boot clock
// since, never behind what it said; none before it said any in this run (or
// under the clock in force).
std::optional<double> now();
// A new run begins (a test's relaunch of the program in the same process).
void newRun();

} // namespace ServiceTime
