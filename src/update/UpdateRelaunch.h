#pragma once

#include <QString>

#include <optional>

// The relaunch after an install: the installer names the new bundle's
// program, the application leaves its event loop, and main() replaces the
// process with that program (execv of the path itself, never a search of
// PATH). Descriptors are closed on exec, so the new process takes the
// single-instance lock and the hand-over socket anew.
namespace UpdateRelaunch {

void request(const QString &executable);
std::optional<QString> requested();

// Returns only when nothing was requested or the exec failed.
void execIfRequested();

} // namespace UpdateRelaunch
