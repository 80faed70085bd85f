#pragma once

#include <QString>

#include <optional>

// The relaunch after an install, supervised. The installer names the bundle,
// the application leaves its event loop, and main() replaces the process with
// this program again (the previous build, still on the disk beside the
// bundle) as a supervisor: before Qt starts, it starts the bundle's new
// program with a pipe and waits for its word that its first frame is drawn.
// When the new program exits with a failure, crashes or stays silent past the
// limit, it is ended, the previous tree goes back in place
// (BundleSwap::putBack) and the previous program runs again in the
// supervisor's process, told which build could not start (failedBuild()).
// Once the word came (or the program ended with 0, as a second launch that
// hands over does) the supervisor waits for the program and ends as it ends.
// What passes, in the environment:
//   WALLET_RELAUNCH_SUPERVISE  the bundle: this process is the supervisor
//   WALLET_RELAUNCH_WORD       the descriptor the new program writes its word to
//   WALLET_RELAUNCH_FAILED     the build that could not start
//   WALLET_RELAUNCH_LIMIT_MS   the wait for the word (30 s unless set; tests)
namespace UpdateRelaunch {

// The wait for the new program's word unless WALLET_RELAUNCH_LIMIT_MS says.
inline constexpr int defaultLimitMs = 30'000;

// At the very top of main(), before anything of Qt: supervises when this
// process is a relaunch's supervisor (and never returns then); otherwise takes
// the word's descriptor and a failed build out of the environment. A program
// started with neither while its bundle still keeps a previous tree (an
// install whose supervisor was gone before the first frame: a power cut, a
// kill) is started again under the previous program's watch, with the same
// arguments.
void atProgramStart(int argc, char **argv);

// Relaunch bundle's program once the event loop is over.
void request(const QString &bundle);
// The program requested (none without a request).
std::optional<QString> requested();

// Replaces this process with its supervisor of the requested program. Should
// that fail, execs the program itself, and the previous one when it cannot
// start. Returns only when nothing was requested or no exec succeeded.
void execIfRequested();

// The window of this process has drawn its first frame: the word goes to the
// supervisor, and the previous tree of its bundle (kept by an install) is no
// longer needed. Only the first call counts.
void firstFrameDrawn();

// The build that a relaunch tried and that could not start, when this program
// was started again in its place.
std::optional<QString> failedBuild();

} // namespace UpdateRelaunch
