#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

// The relaunch after an install: the new build is tried before it takes the
// bundle's path. The installer leaves the new tree beside the bundle
// (BundleSwap::placeBeside), ends its event loop, and main() replaces the
// process with this program again (the build at the bundle's path) as a
// supervisor: before Qt starts, it starts the new tree's program by that
// tree's own path, with a socket, and waits. The new build is accepted once
// it has ended its launch (its store has started and its first page is
// drawn: launchEnded()) and then kept running for 10 s, or was quit normally
// after that; only then does the bundle's path name it (BundleSwap::commit),
// the previous tree go, and the program hear it (whenAccepted). Anything
// else before (a crash, another exit, no end of its launch within the limit,
// a program that cannot start at all) fails the trial: the new tree goes,
// the failed build is kept in the user defaults so that it is not offered
// again, and the previous program runs again in the supervisor's process,
// told which build failed (failedBuild()). The bundle's path never named the
// new build, so going back needs nothing written but the record.
//
// The instance lock of the installer passes down the whole way (to the
// supervisor, the new program and, should it fail, the previous one), so a
// second start meanwhile finds the relaunch running and hands over to it. A
// new program that still finds another copy running hands over to it and
// exits with handedOverStatus, which is no failure: the trial is unfinished.
// An unfinished trial (a stop, a kill, a power cut) leaves the new tree
// beside the bundle, and the next start that holds the instance lock tries
// it again (resumeCutTrial).
//
// What passes, in the environment:
//   WALLET_RELAUNCH_TRIAL      the new tree: this process is its supervisor
//   WALLET_RELAUNCH_WORD       the descriptor the new program talks to its supervisor on
//   WALLET_RELAUNCH_LOCK       the descriptor of the instance lock, held already
//   WALLET_RELAUNCH_FAILED     the build that failed its trial
//   WALLET_RELAUNCH_LIMIT_MS   the wait for the end of the launch (tests)
//   WALLET_RELAUNCH_TRIAL_MS   the time the new build runs before it is accepted (tests)
namespace UpdateRelaunch {

// The wait for the new program's launch to end unless WALLET_RELAUNCH_LIMIT_MS
// says: its store's start may wait for a silent service (a minute at most).
inline constexpr int defaultLimitMs = 120'000;
// How long the new build runs after its launch before it is accepted, unless
// WALLET_RELAUNCH_TRIAL_MS says.
inline constexpr int defaultTrialMs = 10'000;
// The exit status of a build on trial that found another copy running.
inline constexpr int handedOverStatus = 75;
// The user defaults key of the build that failed its trial here.
inline constexpr const char *failedBuildKey = "wallet.update.failedBuild";

// At the very top of main(), before anything of Qt: supervises a trial when
// this process is its supervisor (and never returns then); otherwise takes
// what the relaunch passed down out of the environment.
void atProgramStart(int argc, char **argv);

// Try tree, beside bundle, once the event loop is over.
void request(const QString &bundle, const QString &tree);
// The program of the tree requested (none without a request).
std::optional<QString> requested();
// The instance lock this process holds (-1: none), passed down the relaunch.
void keepInstanceLock(int descriptor);

// Replaces this process with the supervisor of the requested trial. Returns
// only when nothing was requested or it cannot; the trial then waits for
// the next start.
void execIfRequested();

// For a start that holds the instance lock (lockDescriptor, -1 for none),
// right after taking it: when a trial beside this program's bundle was cut
// short, replaces this process with its supervisor, this start's arguments
// passed on to the new build. Returns when there is none (or on failure).
void resumeCutTrial(int lockDescriptor);

// The instance lock handed down by a relaunch, or -1. Taken once.
int takeInheritedLock();

// This program is a new build on trial, not yet accepted.
bool onTrial();
// This program's launch has ended: its store has started and its first page
// is drawn. Only the first call counts.
void launchEnded();
// Runs action once this build is accepted (at once when it is not on trial),
// while context lives; never when the trial ends otherwise. Main thread.
void whenAccepted(QObject *context, std::function<void()> action);

// The build whose trial failed, when this program was started again in its
// place.
std::optional<QString> failedBuild();
// The build that failed its trial here, kept in the user defaults; "" when
// none. It is not offered again.
QString failedBuildOnRecord();

} // namespace UpdateRelaunch
