// The trial's supervisor: the previous build, which starts the new one, hears it and ends its trial.
#pragma once

#include <QString>

// The supervisor of a new build's trial after an update (UpdateRelaunch):
// this program again, at the bundle's path, before anything of Qt. It starts
// the new tree's program by that tree's own path with a socket, hears its
// words (TrialWords), and ends the trial: the build accepted and put in
// place, failed (TrialVerdict) and the previous build run again in this
// process, or left undecided for the next start.
namespace RelaunchSupervisor {

// Supervises the trial of tree; never returns.
[[noreturn]] void supervise(const QString &tree);

} // namespace RelaunchSupervisor
