#pragma once

#include <QString>

#include <functional>
#include <optional>

// The relaunch after an install: the installer names the new bundle's
// program, the application leaves its event loop, and main() replaces the
// process with that program (execv of the path itself, never a search of
// PATH). Descriptors are closed on exec, so the new process takes the
// single-instance lock and the hand-over socket anew. The bundle's previous
// tree stays beside it until the new program has drawn its first frame.
namespace UpdateRelaunch {

// putBack, when given, restores the previous tree at the same path should
// the exec fail; true when it did.
void request(const QString &executable, std::function<bool()> putBack = {});
std::optional<QString> requested();

// Execs the requested program; when that fails and the previous tree is put
// back, execs the same path again (the previous build). Returns only when
// nothing was requested or no exec succeeded.
void execIfRequested();

// The window of this process has drawn its first frame: the program runs, so
// the previous tree of its bundle (kept by an install) is no longer needed.
// Only the first call counts.
void firstFrameDrawn();

} // namespace UpdateRelaunch
