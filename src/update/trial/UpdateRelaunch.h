// The trial, the program's side: the relaunch into a new build, what it proves, its verdict carried out.
// Design: docs/update-trial.md
#pragma once

#include "update/trial/TrialVerdict.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

// The relaunch after an install: the new build is tried before it takes the
// bundle's path. The installer leaves the new tree in the bundle's builds/
// (BundleSwap::placeBeside), ends its event loop, and main() replaces the
// process with this program again (the build at the bundle's path) as a
// supervisor: before Qt starts, it starts the new tree's program by that
// tree's own path, with a socket, and waits. The program says on the socket
// when its launch has ended (its store has started and its first page is
// drawn, or its window is shown but cannot be seen: launchEnded()). Its
// updater starts during the trial and makes its first check, whatever the
// feed answers (a release, none, or nothing at all), and the program says
// when that has ended (updaterChecked()): a build whose updater crashes or
// hangs would never fetch its own successor. Its event loop says it runs
// 10 s after both; on that word the new build is accepted (a quit the
// customer asked for after both is accepted too): only then does the
// bundle's path name it
// (BundleSwap::commit), the previous tree go, and the program hear it
// (whenAccepted). Time the program spends waiting for the customer (a
// keyring's unlock prompt, PromptWait) or for the service (ServiceWait) does
// not count against its limits; while it waits for the service, its event
// loop says every second that it runs, and a silence of silenceLimitMs is a
// hang. A gap in the supervisor's own watch (the session
// was frozen) gives the program the time it lost back before it is judged.
//
// A build that cannot be put in place once accepted is ended. Where the
// bundle's path can never take it (its link cannot be changed there), its
// tree goes, it is kept as a failed build, and the
// previous build runs again, told so (failedPlacement()). Where another copy
// has put a build as new or newer in place meanwhile, its tree goes and
// nothing is kept. Where the reason may pass (a full disk, an I/O error,
// files put in the bundle's folder), its tree stays and the trial is left
// for a later start, not counted as a stop (the bound of trialStartsLimit
// ends it should the reason never pass). Then the build at the bundle's path
// runs (unless the customer had quit the new build).
//
// Only the new build's own fault fails the trial (judge(), TrialVerdict.h): a crash signal
// or another signal that no session sends to stop a program, a non-zero exit
// (a hand-over's status too while the supervisor holds the instance lock),
// a program the loader refuses, an end of its event loop before it was
// accepted that the customer did not ask for (its code closed its window or
// quit: quitAsked() is said only for the customer's quit), no end of its
// launch within the limit, no word from its event loop in time after it (a
// hang: it is killed). The new tree goes then, the
// failed build is kept in the user defaults so that it is not offered again,
// and the previous program runs again in the supervisor's process, told
// which build failed (failedBuild()). The bundle's path never named the new
// build, so going back needs nothing written but the record.
//
// Its updater's first check proves the update path end to end before the
// build is accepted (keyChecked(), feedChecked()): a build without a release
// key, with one that does not verify the release it was installed from, or
// whose updater cannot read the feed fails its trial. Whether a feed that was
// not read is the build's fault, the network at that moment tells: the
// supervisor (the previous build, which read that feed when it downloaded the
// release) reads the same address itself, with the same request, once it
// hears that the new build's read failed (RelaunchSupervisor, FeedControl),
// and asks the build to read again right after a read of its own that
// succeeds (whenFeedAsked(), feedRetried()): a failure of the build's is its
// own only when it lies between two of the supervisor's reads that succeed,
// and a read of its own proves it. A control read that fails decides
// nothing: the build is asked again after a pause, a few times in a start
// (TrialWords::feedRounds), and if neither reads, the trial stays open for
// the next start: no build is accepted on the network's excuse alone. The
// wait for the feed is the network's (it counts against none of the build's
// limits but the end of its launch, which never waits for the feed).
// A fault the build sees in itself (a scheme its network stack cannot
// speak: no TLS backend) is its own, whatever the network does. What else
// the build says of its path that would excuse it (its folder refused, its
// kept release gone) counts only once the supervisor's own check agrees; a
// build that tried nothing as its folder keeps it from updating there is
// never put in place, whatever the folder is by the time it is accepted.
//
// A stop leaves the trial undecided: SIGTERM, SIGINT, SIGHUP or SIGKILL that
// the supervisor did not send, to the program or to the supervisor (a
// session that ends, a task manager, a desktop's force quit), a quit the
// customer asked for (quitAsked()), its display connection closed
// under it while the display runs (displayConnectionClosed()), or an end
// while the program's display no longer answers (the session ended and took
// the display first). Nothing is recorded, the new tree stays, nothing starts,
// and the next start that holds the instance lock tries it again
// (resumeCutTrial), as after a kill or a power cut. A trial that must fail
// at a start (too many stops) fails whatever the display check says: the
// customer has just started the program from that display. Every trial counts as
// stopped until the build is accepted or fails (in the user defaults, so a
// kill counts too, before its launch ended or after; a quit before its launch
// ended too), but for the customer's quit while the program waited for the
// service or the feed (its read undecided too), one while it waited at the keyring's unlock prompt
// (PromptWait), or one after its launch during its updater's first check (the
// program said so and exited normally), but for a session's stop that found
// its event loop answering (TrialVerdict.h, stopCounts: its event loop says
// every second that it runs, from its start on trial), and but for an
// accepted build put off (a reason that may pass kept it from being put in
// place); a build stopped in stopsBeforeFailure trials in a row fails at the
// next start. A start by the path of a tree of the bundle that is not the
// one in place (a session manager's restart command saved during a trial)
// starts the bundle's path instead (atProgramStart), and the restart
// command the session manager keeps names the bundle's path.
// Every trial ends: a build not accepted after trialStartsLimit starts of its
// trial, whatever was excused, is left unproved at the next start (its tree
// goes, nothing is recorded, the previous build runs again and says so:
// undecidedBuild(), and is offered the release again). Each install of a
// build starts its counts anew (request()).
//
// The supervisor holds the lock of the bundle's own folder for the whole
// trial (BundleSwap::lockHolder, handed down from the installer or the start
// that resumes the trial): no copy of the program, whatever its session,
// sets the new tree aside meanwhile or tries it a second time.
//
// The instance lock of the installer passes down the whole way (to the
// supervisor, the new program and, should it fail, the previous one), so a
// second start meanwhile finds the relaunch running and hands over to it. A
// new program that still finds another copy running hands over to it and
// exits with handedOverStatus, which is no failure while the supervisor
// holds no lock (no other copy can run while it does).
//
// What passes, in the environment:
//   WALLET_RELAUNCH_TRIAL      the new tree: this process is its supervisor
//   WALLET_RELAUNCH_WORD       the descriptor the new program talks to its supervisor on
//   WALLET_RELAUNCH_LOCK       the descriptor of the instance lock, held already
//   WALLET_RELAUNCH_HOLDER     the descriptor of the bundle folder's lock, held already
//   WALLET_RELAUNCH_FAILED     the build that failed its trial
//   WALLET_RELAUNCH_UNPLACED   "1": it failed as it could not be put in place
//   WALLET_RELAUNCH_UNPROVEN   "key", "feed" or "folder": it could not have updated itself
//   WALLET_RELAUNCH_UNDECIDED  the build whose trial was left unproved after
//                              trialStartsLimit starts (not failed)
//   WALLET_RELAUNCH_PUT_OFF    this start resumes no trial at once (the supervisor
//                              runs the build at the bundle's path). "1": it
//                              could not start the trial (another copy's
//                              trial holds the bundle, a tree it cannot try,
//                              counts it cannot keep), or the trial ended with
//                              nothing against the build (left unproved;
//                              another copy put a build as new or newer in
//                              place); a trial still in the bundle waits for
//                              the next start. The tree's path: the accepted
//                              build could not be put in place now; its tree
//                              stays for a later start
//   WALLET_RELAUNCH_CONTROL    "1": the supervisor reads the feed itself when the
//                              new build's read fails (an earlier one does not:
//                              the new build judges its feed alone then)
//   WALLET_RELAUNCH_LIMIT_MS   the wait for the end of the launch (tests)
//   WALLET_RELAUNCH_TRIAL_MS   the time the new build runs before it is accepted (tests)
//   WALLET_RELAUNCH_ANSWER_MS  the wait for its event loop's word past that time (tests)
//   WALLET_RELAUNCH_ROUND_MS   the pause before the new build is asked to read
//                              its feed again when neither build read it (tests)
//
// The parts: the supervisor (RelaunchSupervisor), the judge (TrialVerdict),
// the display check (DisplayCheck), the words on the socket (TrialWords),
// and what they share in this process (RelaunchProcess); this file's
// functions are the program's side: the start, the request and the words of
// the launch (UpdateRelaunch.cpp), the proof of its update path by its own
// reads and its heartbeat (TrialProof.cpp), a trial cut short or put off
// (CutTrial.cpp), and what these share (ProgramSide.h).
namespace UpdateRelaunch {

// The wait for the new program's launch to end unless WALLET_RELAUNCH_LIMIT_MS
// says: its store's start may wait for a silent service (a minute at most).
inline constexpr int defaultLimitMs = 120'000;
// How long the new build runs after its launch before it is accepted, unless
// WALLET_RELAUNCH_TRIAL_MS says. Its event loop's word may come that late
// again (at least answerSlackMs; WALLET_RELAUNCH_ANSWER_MS says otherwise)
// before the build counts as hung.
inline constexpr int defaultTrialMs = 10'000;
inline constexpr int answerSlackMs = 5'000;
// While it waits for the service, its event loop's silence this long
// (unless WALLET_RELAUNCH_ANSWER_MS says) is a hang: a loaded computer may
// hold it for some seconds while it makes its first page.
inline constexpr int silenceLimitMs = 30'000;
// Trials in a row stopped before the build was accepted that fail it.
inline constexpr int stopsBeforeFailure = 3;
// The pause, after a control read that did not read the feed either, before
// the new build is asked to read it again (WALLET_RELAUNCH_ROUND_MS says
// otherwise).
inline constexpr int feedRoundMs = 30'000;
// How long a program on trial that was told to stop (the supervisor's own
// stop passed on) may take to end before it is killed.
inline constexpr int stopWaitMs = 10'000;
// Starts of a build's trial after which, not accepted, it is left unproved
// (whatever was excused: quits, stops, waits for the service or the
// customer): the previous build runs again, told so, and is offered the
// release again later.
inline constexpr int trialStartsLimit = 5;
// The user defaults key of the build that failed its trial here.
inline constexpr const char *failedBuildKey = "wallet.update.failedBuild";
// The user defaults key of the trials in a row stopped before the build was
// accepted: "<build>:<count>".
inline constexpr const char *stoppedTrialsKey = "wallet.update.stoppedTrials";
// The user defaults key of the starts of the build's trial so far:
// "<build>:<count>".
inline constexpr const char *trialStartsKey = "wallet.update.trialStarts";

// Before atProgramStart(): what answers further launches of the program
// while a supervisor that holds the instance lock finishes a verdict with
// its program ended (its control read of the feed, the display check,
// putting the build in place and removing the previous tree), so that none
// is lost: run in a child process of the supervisor's, given the instance
// lock's folder, until the supervisor runs the previous build or ends (the
// application's answers that the launch is to wait for the lock).
void setLaunchHolder(void (*holder)(const QString &lockFolder));

// At the very top of main(), before anything of Qt: supervises a trial when
// this process is its supervisor (and never returns then); started by the
// path of a tree of a bundle that is not the one in place, and not by a
// relaunch, starts the bundle's path instead, with the same arguments (and
// never returns then); otherwise takes what the relaunch passed down out of
// the environment.
void atProgramStart(int argc, char **argv);

// Try tree, in bundle, once the event loop is over; holderLock is the
// lock of the bundle's folder (BundleSwap::lockHolder), taken before
// the tree was placed and now this module's, passed to the supervisor. The
// new install's trial counts its starts and stops from none: what an earlier
// trial of the same build left counted (its tree went another way) goes.
void request(const QString &bundle, const QString &tree, int holderLock);
// The program of the tree requested (none without a request).
std::optional<QString> requested();
// The instance lock this process holds (-1: none), passed down the relaunch.
void keepInstanceLock(int descriptor);

// Replaces this process with the supervisor of the requested trial. Returns
// only when nothing was requested or it cannot; the trial then waits for
// the next start.
void execIfRequested();

// For a start that holds the instance lock (lockDescriptor, -1 for none),
// right after taking it: when a trial in this program's bundle was cut
// short, replaces this process with its supervisor, this start's arguments
// passed on to the new build. Returns when there is none (or on failure).
void resumeCutTrial(int lockDescriptor);

// The instance lock handed down by a relaunch, or -1. Taken once.
int takeInheritedLock();

// This program is a new build on trial, not yet accepted.
bool onTrial();
// This program's launch has ended: its store has started and its first page
// is drawn (or its window is shown but not exposed, so nothing can be
// drawn). Only the first call counts. On trial, its event loop tells the supervisor again
// WALLET_RELAUNCH_TRIAL_MS later that it runs.
void launchEnded();
// This program's updater has ended its first check (whatever it found), or
// has none to make. Only the first call counts. On trial, the supervisor
// hears it once the update path's proof has been said too (keyChecked(),
// feedChecked()).
void updaterChecked();

// On trial, what the updater proved of this build's update path: its release
// key against the archive it was installed from (kept by the installer
// until the trial's verdict), and its reading of the feed the previous build
// read. A fault of either fails the trial at once, and the previous build
// runs again, told why (failedUpdatePath()); the end of the first check is
// never said after a fault. A kept archive that is not there (its cache was
// cleared) or that changed proves nothing and fails nothing: the trial ends,
// the new build goes unrecorded, and the previous build runs again
// (missing); an archive kept without its SHA-256 (an earlier installer's) is
// still proved by the key, a refusal counting as missing then; the
// supervisor checks the kept release itself, and one it finds whole makes
// missing the build's fault. A bundle's folder that keeps the copy from
// updating there proves nothing either (untried): the supervisor checks the
// folder itself, and one it finds clean makes the refusal the build's fault;
// one it agrees with keeps the build from being put in place. A feed not
// read (failed; outOfReach: no connection, refused, timed out, 408, 429, 5xx
// at the address the previous build read, after its tries at whatever
// address) is judged by the supervisor's own reads of it and the build's
// reads asked for between them (feedRetried()); under a supervisor that
// makes none, a feed out of reach leaves the key alone to prove the path and
// any other failure is the build's fault. A feed not read at an address
// other than the one the previous build read (elsewhere) is judged the same
// way. A feed address that is not https (unreadable), or a scheme its own
// network stack cannot speak (cannotSpeak: no TLS backend), is its fault
// whatever the network does. Only the first call of each counts.
enum class KeyProof { verified, missing, untried, noKey, refused };
enum class FeedProof { read, outOfReach, failed, elsewhere, untried, unreadable, cannotSpeak };
void keyChecked(KeyProof proof);
void feedChecked(FeedProof proof);
// On trial under a supervisor that reads the feed itself: action runs (main
// thread, while context lives) each time the supervisor asks this build to
// read the feed again, after the first check's read failed; the last one
// set counts.
void whenFeedAsked(QObject *context, std::function<void()> action);
// ...and what that read found, said to the supervisor.
void feedRetried(FeedProof proof);
// This program's display connection was closed under it while its display
// still runs (a window manager's kill-client, xkill): on trial, its
// supervisor hears it before the program ends, a force quit, not a fault.
void displayConnectionClosed();
// The customer asked this program to quit (the desktop closed its window,
// the session ends: WalletQuitWatch): on trial, its supervisor hears that
// this is a stop, not a failure. Never for an end of the program's own.
void quitAsked();
// Runs action once this build is accepted (at once when it is not on trial),
// while context lives; never when the trial ends otherwise. Main thread.
void whenAccepted(QObject *context, std::function<void()> action);

// The build whose trial failed, when this program was started again in its
// place.
std::optional<QString> failedBuild();
// failedBuild() failed as it could not be put in place at the bundle's path.
bool failedPlacement();
// Why failedBuild() could not have updated itself: its release key, its
// reading of the feed, its refusal of a bundle's folder that keeps nothing
// from updating; none when it failed otherwise.
enum class PathFault { none, key, feed, folder };
PathFault failedUpdatePath();
// The tree of the build whose trial its supervisor put off (accepted, it
// could not be put in place now), when this program was started again in
// its place: it stays beside the bundle for a later start.
std::optional<QString> putOffTree();
// The build whose trial was left unproved after trialStartsLimit starts,
// when this program was started again in its place: it was not recorded as
// failed, and is offered again.
std::optional<QString> undecidedBuild();

} // namespace UpdateRelaunch
