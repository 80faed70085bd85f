// The trial's supervisor (RelaunchSupervisor.h): its steps, from the bundle it tries to the verdict.
#include "update/trial/RelaunchSupervisor.h"

#include "platform/UserDefaults.h"
#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/trial/DisplayCheck.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/SupervisorChildren.h"
#include "update/trial/SupervisorFeed.h"
#include "update/trial/TrialRecord.h"
#include "update/trial/TrialVerdict.h"
#include "update/trial/TrialWords.h"
#include "update/trial/UpdateRelaunch.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <optional>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace RelaunchSupervisor {

namespace {

using namespace UpdateRelaunch::Process;
using UpdateRelaunch::TrialEnd;
using UpdateRelaunch::TrialRecord;
using UpdateRelaunch::recordTrial;
using UpdateRelaunch::trialOnRecord;
using UpdateRelaunch::Verdict;

// Ends as the program ended (status: waitpid()'s).
[[noreturn]] void endLike(int status)
{
    endControl();
    stopHoldingLaunches();
    if (WIFEXITED(status))
        ::_exit(WEXITSTATUS(status));
    ::_exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

// Ends a program past its limit: asked first, then killed (a stopped
// program ends only so).
void endSilent(pid_t child)
{
    ::kill(child, SIGTERM);
    if (!waitFor(child, 3000))
        killNow(child);
}

// Ends a program whose event loop does not answer.
void endHung(pid_t child)
{
    killNow(child);
}

// The program was told to stop (this supervisor's own stop, passed on): its
// end is waited for stopWaitMs at most; one that does not take the stop (a
// program stuck in the kernel) is killed then, a stop all the same, and one
// that counts (taken: whether it ended by itself).
int endStopped(pid_t child, bool *taken)
{
    if (const auto status = waitFor(child, UpdateRelaunch::stopWaitMs)) {
        *taken = true;
        return *status;
    }
    say(u"the program on trial did not end when it was told to stop; it is killed"_s);
    *taken = false;
    return killNow(child);
}

// Whether its event loop answers: it has said that it runs, and its last
// word is no older than a hang's silence.
bool answering(const Watched &watched)
{
    return watched.heard.beating && monotonicMs() - watched.heard.lastHeard <= watched.silenceMs;
}

// The words the program said that count only once the supervisor's own
// check agrees: a bundle's folder that keeps the copy from updating there
// (TrialWords::untriedWord), which it checks with its own code; nothing kept
// (TrialWords::nothingKeptWord), the release kept for the trial looked at
// itself. Where it disagrees, the word is the program's fault.
void checkWhatItSaid(Watched &watched)
{
    TrialWords::Heard &heard = watched.heard;
    const QString &build = watched.control.build;
    if (heard.untriedSaid) {
        const bool refused = UpdateBundle::holderSharedWithOthers(watched.bundle)
            || UpdateBundle::otherEntryOfBundle(watched.bundle).has_value();
        say(refused ? u"build "_s + build + u" tried nothing: the bundle's folder keeps it from updating there"_s
                    : u"build "_s + build + u" refuses the bundle's folder, which keeps no copy from updating there"_s);
        TrialWords::folderChecked(heard, refused);
    }
    if (heard.missingSaid) {
        const bool whole = keptWhole(keptReleaseFolder(), build);
        if (whole)
            say(u"build "_s + build + u" says its release is no longer kept, which is kept whole"_s);
        TrialWords::keptChecked(heard, whole);
    }
}

enum class Event { word, ended, stopped, timedOut, silent, unproven, unproved };

// A pass of the loop below that came this much later than the one before
// means that the supervisor itself did not run (the session was frozen:
// Ctrl+Z, a paused virtual machine), not that the program was silent.
constexpr qint64 gapMs = 2000;

// Waits for the word done() looks for, the child's end, a stop or the
// deadline (limitMs on), which the time the program waits for the customer
// (a keyring's prompt has no time limit) or for the service moves on. While
// it waits for the service, its event loop still says it runs: no word for
// silenceMs is a hang (silent). The child's end is seen before a stop: the
// caller asks whether it was stopped itself before judging the end. The
// words already there are read before the deadline is looked at: a
// supervisor that did not run for a while (a loaded computer) finds them. A
// fault of its update path (unproven: one it said, or a word of its that the
// supervisor's own check found untrue), or that nothing could be proved
// (unproved), ends the wait at once.
// After a gap in this loop, the program gets back the time the gap took
// (it was frozen along with its supervisor: its launch did not go on
// either), and answerMs at least before it is judged (its words are on their
// way). The time of an open question of its feed moves the deadline only
// where feedToo says: a launch does not wait for the feed.
Event next(Watched &watched, int limitMs, int answerMs, int silenceMs, bool (*done)(const Watched &), bool feedToo)
{
    TrialWords::Heard &heard = watched.heard;
    qint64 deadline = monotonicMs() + limitMs - TrialWords::waitedSoFar(heard, feedToo);
    qint64 lastPass = monotonicMs();
    heard.lastHeard = lastPass;
    while (true) {
        if (::waitpid(watched.child, &watched.status, WNOHANG) == watched.child) {
            TrialWords::read(watched.channel, heard);
            return Event::ended;
        }
        if (stopAsked())
            return Event::stopped;
        const qint64 now = monotonicMs();
        if (now - lastPass > gapMs) {
            deadline = qMax(deadline + (now - lastPass), now + answerMs - TrialWords::waitedSoFar(heard, feedToo));
            heard.lastHeard = qMax(heard.lastHeard, now);
        }
        lastPass = now;
        TrialWords::read(watched.channel, heard);
        followFeed(watched);
        checkWhatItSaid(watched);
        if (heard.fault)
            return Event::unproven;
        if (heard.unproved != TrialWords::Unproved::no)
            return Event::unproved;
        if (done(watched))
            return Event::word;
        if ((heard.serviceWaiting || TrialWords::feedOpen(heard)) && !heard.waiting && now - heard.lastHeard > silenceMs)
            return Event::silent;
        const qint64 left = deadline + TrialWords::waitedSoFar(heard, feedToo) - now;
        if (left <= 0 && !TrialWords::excused(heard, feedToo))
            return Event::timedOut;
        pollfd ready {watched.channel, POLLIN, 0};
        ::poll(&ready, heard.listening ? 1 : 0, int(std::clamp<qint64>(left, 1, 100)));
    }
}

QString describe(int status)
{
    if (WIFSIGNALED(status))
        return u"was ended by signal %1"_s.arg(WTERMSIG(status));
    return u"exited with %1"_s.arg(WEXITSTATUS(status));
}

// How a build that is not kept failed: in its trial, as it could not be put
// in place, or as it could not have updated itself (its key, its feed, its
// refusal of a folder that keeps nothing from updating).
enum class Failure { trial, placement, key, feed, folder };

// The program at the bundle's path (the build that ran before) runs again in
// this process, told which build failed, if any, and how, or that the trial
// was put off until the next start (putOff: the tree that stays for it, when
// the build was accepted and could not be put in place now). The holder's
// lock is released on the way (close-on-exec).
[[noreturn]] void runPrevious(const QString &bundle, const std::optional<QString> &failed,
                              Failure how = Failure::trial, const QString &putOff = {})
{
    if (failed)
        ::setenv(failedVariable, failed->toLatin1().constData(), 1);
    if (failed && how == Failure::placement)
        ::setenv(unplacedVariable, "1", 1);
    if (failed && (how == Failure::key || how == Failure::feed || how == Failure::folder))
        ::setenv(unprovenVariable, how == Failure::key ? "key" : how == Failure::feed ? "feed" : "folder", 1);
    // Not tried (it could not be): the previous program does not resume it at
    // once, which would only come back here.
    if (!failed)
        ::setenv(putOffVariable, putOff.isEmpty() ? "1" : QFile::encodeName(putOff).constData(), 1);
    endControl();
    // The program answers further launches from here on.
    stopHoldingLaunches();
    passOn(lock, lockVariable);
    ::signal(SIGPIPE, SIG_DFL);
    // Where the bundle is now, should it have been moved meanwhile.
    execProgram(programOf(BundleSwap::whereNow(bundle)));
    std::perror("relaunch: the previous program");
    ::_exit(1);
}

// A trial that cannot be judged (its display went away, the session ends):
// nothing is recorded, the new tree stays, and nothing starts.
[[noreturn]] void leaveUndecided(const QString &build, const QString &why, int status)
{
    say(u"build "_s + build + u' ' + why + u"; it is tried again at the next start"_s);
    endLike(status);
}

// The trial failed: the new tree goes, the failure is kept, and the previous
// build runs again. At the trial's end (checkDisplay), unless the display is
// gone (the session ends): then nothing is judged, and nothing starts there.
// At a start the customer has just started the program from that display:
// whatever the check would say (a forwarded display may refuse it), the
// previous build runs.
[[noreturn]] void fail(const QString &bundle, const QString &tree, const QString &build, const QString &why,
                       bool checkDisplay, Failure how = Failure::trial)
{
    if (checkDisplay && !DisplayCheck::displayAnswers())
        leaveUndecided(build, why + u" as its display went away"_s, exitedWith(1));
    say(u"build "_s + build + u' ' + why + u"; the previous build runs again"_s);
    if (!BundleSwap::discard(tree))
        say(u"the new tree stays for the next start to remove: "_s + tree);
    forgetKeptRelease(build);
    UserDefaults::standard().setValue(QLatin1StringView(UpdateRelaunch::failedBuildKey), build);
    recordTrial(build);
    runPrevious(bundle, build, how);
}

// The build's update path cannot work (fault: the word it said, or a word of
// its the supervisor found untrue): it could never fetch its successor, and
// fails. The display is checked when the session ends meanwhile (stopping):
// nothing starts on a display gone.
[[noreturn]] void failUnproven(const QString &bundle, const QString &tree, const QString &build, char fault,
                               bool stopping)
{
    switch (fault) {
    case TrialWords::noKeyWord:
        fail(bundle, tree, build, u"has no release key"_s, stopping, Failure::key);
    case TrialWords::keyRefusedWord:
        fail(bundle, tree, build, u"has a release key that does not verify its own release"_s, stopping, Failure::key);
    case TrialWords::nothingKeptWord:
        fail(bundle, tree, build, u"cannot find its own release, which is kept"_s, stopping, Failure::key);
    case TrialWords::untriedWord:
        fail(bundle, tree, build, u"refuses to update in a folder that keeps nothing from updating"_s, stopping,
             Failure::folder);
    case TrialWords::cannotSpeakWord:
        fail(bundle, tree, build, u"cannot speak the update feed's scheme (no TLS backend)"_s, stopping, Failure::feed);
    default:
        fail(bundle, tree, build, u"cannot read the update feed"_s, stopping, Failure::feed);
    }
}

// What runs once a trial has ended with nothing proved: the previous build,
// told why when the customer is to know, or nothing (the customer had quit
// the new build).
enum class Then { previous, previousTold, nothing };

// The build proved nothing of its update path, and nothing failed it: the
// release it was installed from is no longer kept (its cache was cleared),
// or its trial was started trialStartsLimit times without an end (quits,
// stops, waits for the service, the feed or the customer). No ground to accept it: the new tree goes,
// nothing is recorded, and the previous build runs again, which is offered
// the release again.
[[noreturn]] void leaveUnproved(const QString &bundle, const QString &tree, const QString &build, const QString &why,
                                Then then)
{
    say(u"build "_s + build + u" proved nothing: "_s + why
        + (then == Then::nothing ? u"; nothing starts"_s : u"; the previous build runs again"_s));
    if (!BundleSwap::discard(tree))
        say(u"the new tree stays for the next start to remove: "_s + tree);
    forgetKeptRelease(build);
    recordTrial(build);
    if (then == Then::nothing)
        endLike(exitedWith(0));
    if (then == Then::previousTold)
        ::setenv(undecidedVariable, build.toLatin1().constData(), 1);
    runPrevious(bundle, std::nullopt);
}

// Why nothing was proved, as the supervisor heard it.
QString unprovedWhy(const TrialWords::Heard &)
{
    return u"the release it was installed from is no longer kept"_s;
}

// The stop counted at the start of a trial (trial: the record then) is put
// back: what ended it is excused.
void putBackStop(const QString &build, TrialRecord trial)
{
    recordTrial(build, {trial.stops - 1, trial.starts});
}

// The new build is accepted: it takes the bundle's path and the previous
// tree goes; then the holder's lock is released. A build that tried nothing
// (untried: its folder kept it from updating there) is not put in place,
// whatever the folder is by now: it proved nothing it could update by, and
// is put off as below. Otherwise the new build's program (running, 0 once it
// has ended) is ended, and:
// - when the path can never take it (the bundle's folder is a mount point,
//   say), the previous build keeps its place: the tree goes, the build is
//   kept as one not to offer again (it would fail the same way at every
//   start), and the previous build runs again, told why;
// - when the bundle's path names a build as new or newer now (another copy
//   put it in place), the tree goes, and nothing is recorded;
// - when it may pass (a full disk, an I/O error, files put in the bundle's
//   folder meanwhile), the tree stays and the trial's stop is put back (trial:
//   the record at its start): none of the build's doing. A later start tries
//   it again, within the bound of its starts.
// Then the build at the path runs, the trial put off; unless the program
// had ended (the customer quit it): then nothing starts by itself.
void accept(const QString &bundle, const QString &tree, const QString &build, pid_t running, TrialRecord trial,
            bool untried)
{
    using BundleSwap::Commit;
    endControl();
    QString error;
    const Commit commit = untried ? Commit::notNow : BundleSwap::commit(tree, bundle, &error);
    if (untried)
        error = u"it tried nothing, the bundle's folder keeping it from updating there"_s;
    if (commit != Commit::done && running > 0) {
        endSilent(running);
        holdLaunches();
    }
    switch (commit) {
    case Commit::done:
        recordTrial(build);
        forgetKeptRelease(build);
        BundleSwap::removeOthers(bundle);
        releaseHolder();
        return;
    case Commit::never:
        say(u"build "_s + build + u" cannot be put in place: "_s + error + u"; the previous build runs again"_s);
        if (!BundleSwap::discard(tree))
            say(u"the new tree stays for the next start to remove: "_s + tree);
        forgetKeptRelease(build);
        UserDefaults::standard().setValue(QLatin1StringView(UpdateRelaunch::failedBuildKey), build);
        recordTrial(build);
        runPrevious(bundle, build, Failure::placement);
    case Commit::superseded:
        say(u"build "_s + build + u" is not put in place: "_s + error + u"; the build at the bundle's path runs"_s);
        if (!BundleSwap::discard(tree))
            say(u"the new tree stays for the next start to remove: "_s + tree);
        forgetKeptRelease(build);
        recordTrial(build);
        break;
    case Commit::notNow:
        say(u"build "_s + build + u" cannot be put in place now: "_s + error + u"; it is tried again at a later start"_s);
        putBackStop(build, trial);
        if (running == 0)
            endLike(exitedWith(0));
        runPrevious(bundle, std::nullopt, Failure::trial, tree);
    }
    if (running == 0)
        endLike(exitedWith(0));
    runPrevious(bundle, std::nullopt);
}

// A stopped trial (end: how it ended) is left for the next start; the stop
// counted at its start (trial: the record then) is put back where it is
// none of the build's doing (UpdateRelaunch::stopCounts: a session's stop
// that found it answering).
[[noreturn]] void leaveStopped(const QString &build, const QString &why, const TrialEnd &end, TrialRecord trial)
{
    if (UpdateRelaunch::stopCounts(end))
        leaveUndecided(build, why, end.status);
    putBackStop(build, trial);
    leaveUndecided(build, why + u" while it answered (not counted as a stop of its own)"_s, end.status);
}

// The supervisor was told to stop while its program ran (the session ends):
// the stop went on to the program, whose end is waited for, and the trial is
// left for the next start, counted as stopCounts says (a program that did
// not take the stop counts, as one that had stopped answering).
[[noreturn]] void endOnStop(const QString &build, const Watched &watched, TrialRecord trial)
{
    const bool answered = answering(watched);
    bool taken = false;
    const int status = endStopped(watched.child, &taken);
    leaveStopped(build, u"was stopped with its supervisor"_s,
                 TrialEnd{.status = status, .stopAsked = true, .answering = answered && taken}, trial);
}

// The trial the steps below carry out: the bundle (its path), the new tree
// and its build, the record counted at the trial's start, and whether this
// supervisor held the instance lock then.
struct Trial {
    QString bundle;
    QString tree;
    QString build;
    TrialRecord started;
    bool holdsLock = false;
};

bool exitedNormally(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the program said ends its trial before its end is judged: its update
// path cannot work, however it ended; or nothing proved, and the customer
// quit it: nothing starts. A crash or an end of its own after that is judged
// as any (it fails), and a stop (the session ends) leaves the trial for the
// next start.
void endOnWhatItSaid(const Trial &trial, const Watched &watched)
{
    const TrialWords::Heard &heard = watched.heard;
    if (heard.fault)
        failUnproven(trial.bundle, trial.tree, trial.build, heard.fault, stopAsked());
    if (heard.unproved != TrialWords::Unproved::no && !stopAsked() && exitedNormally(watched.status) && heard.quitAsked)
        leaveUnproved(trial.bundle, trial.tree, trial.build, unprovedWhy(heard), Then::nothing);
}

// How the program ended, for the judge (answered: whether it answered as it
// ended). A program whose display went away (X11 and Wayland end it with 1)
// was not judged by the session's end: whether the display still answers
// tells, however long the session's signals take to come, if they come.
TrialEnd endOf(const Trial &trial, const Watched &watched, bool answered)
{
    const TrialWords::Heard &heard = watched.heard;
    TrialEnd end{.status = watched.status,
                 .launched = heard.launched,
                 .checked = heard.checked,
                 .proved = heard.proved,
                 .quitAsked = heard.quitAsked,
                 .stopAsked = stopAsked(),
                 .holdsLock = trial.holdsLock,
                 .displayClosed = heard.displayClosed,
                 .answering = answered};
    if (UpdateRelaunch::judge(end) == Verdict::failed)
        end.displayGone = !DisplayCheck::displayAnswers();
    return end;
}

// Accepted: the customer quit it once its launch and its updater's check had
// ended. Nothing starts.
[[noreturn]] void endedAccepted(const Trial &trial, const Watched &watched)
{
    accept(trial.bundle, trial.tree, trial.build, 0, trial.started, watched.heard.untried);
    endLike(exitedWith(0));
}

// Handed over: it found another copy running, and the trial is left for the
// next start, not counted as a stop.
[[noreturn]] void endedHandedOver(const Trial &trial)
{
    say(u"build "_s + trial.build + u" found another copy running; it is tried again at the next start"_s);
    putBackStop(trial.build, trial.started);
    endLike(exitedWith(UpdateRelaunch::handedOverStatus));
}

// Stopped (end: how it ended): left for the next start. Counted among the
// stops in a row (from the trial's start on), a quit too: nothing usable ran
// before its launch ended. Not counted: a quit the customer asked for that it
// ended on normally while it waited for the service, the feed (its read of it
// undecided too) or the customer (a keyring's prompt), or after its launch
// during its updater's first check.
// Every start counts towards trialStartsLimit all the same.
[[noreturn]] void endedStopped(const Trial &trial, const Watched &watched, const TrialEnd &end)
{
    const QString &build = trial.build;
    if (end.quitAsked && exitedNormally(watched.status)) {
        if (watched.heard.quitExcused) {
            putBackStop(build, trial.started);
            leaveUndecided(build, u"was quit while it waited for the service, the feed, the customer or its first check"_s, watched.status);
        }
        leaveUndecided(build, u"was quit before its launch ended"_s, watched.status);
    }
    if (end.displayClosed && !end.stopAsked)
        leaveStopped(build, u"lost its display connection, closed by its display"_s, end, trial.started);
    if (end.displayGone)
        leaveStopped(build, describe(watched.status) + u" as its display went away"_s, end, trial.started);
    leaveStopped(build, u"was stopped"_s, end, trial.started);
}

// Failed: its own fault. Its event loop ended before it was accepted, and
// when nobody asked it to quit, its own code closed its window or quit.
[[noreturn]] void endedFailed(const Trial &trial, const Watched &watched)
{
    const TrialWords::Heard &heard = watched.heard;
    if (WIFEXITED(watched.status) && WEXITSTATUS(watched.status) == UpdateRelaunch::handedOverStatus)
        fail(trial.bundle, trial.tree, trial.build,
             u"said another copy runs while its supervisor holds the instance lock"_s, false);
    const QString unasked = exitedNormally(watched.status) && !heard.quitAsked ? u", nobody having asked it to quit"_s
                                                                               : QString();
    fail(trial.bundle, trial.tree, trial.build,
         describe(watched.status) + (heard.launched ? u" after its launch"_s : u" before its launch ended"_s) + unasked,
         false);
}

// The trial's program ended before its event loop's word came: what it
// said is settled, then its end is judged, and the verdict carried out.
[[noreturn]] void judgeEnd(const Trial &trial, Watched &watched)
{
    // Whether it answered as it ended, before anything here waits.
    const bool answered = answering(watched);
    // Meanwhile a further launch waits for the lock, or for the previous
    // build run here.
    holdLaunches();
    // A failure of its feed it said between two control reads is judged by
    // the second first, and what else it said that the supervisor checks, by
    // that check.
    settleControl(watched);
    checkWhatItSaid(watched);
    endOnWhatItSaid(trial, watched);
    const TrialEnd end = endOf(trial, watched, answered);
    switch (UpdateRelaunch::judge(end)) {
    case Verdict::accepted:
        endedAccepted(trial, watched);
    case Verdict::handedOver:
        endedHandedOver(trial);
    case Verdict::stopped:
        endedStopped(trial, watched, end);
    case Verdict::failed:
        break;
    }
    endedFailed(trial, watched);
}

// The lock of the bundle's folder for this trial: handed down by the
// installer or the start that found the trial cut short, or taken now. False
// while another process holds it (another trial of this bundle runs).
bool lockHolderFor(const QString &bundle)
{
    const int handed = takeDescriptor(holderVariable);
    if (BundleSwap::holdsHolderLock(handed, bundle)) {
        holder = handed;
        return true;
    }
    if (handed >= 0)
        ::close(handed);
    holder = BundleSwap::lockHolder(bundle);
    return holder >= 0;
}

// The bundle of tree, its folder's lock held for this trial, and the tree
// fit to try; otherwise nothing is tried.
QString bundleToTry(const QString &tree)
{
    const auto bundle = UpdateBundle::bundleOfTree(tree);
    if (!bundle) {
        say(u"not a tree of a bundle: "_s + tree);
        ::_exit(1);
    }
    if (!lockHolderFor(*bundle)) {
        say(u"another trial runs beside "_s + *bundle + u"; the build at its path runs"_s);
        runPrevious(*bundle, std::nullopt);
    }
    QString error;
    if (!BundleSwap::triable(tree, *bundle, &error)) {
        say(u"cannot try "_s + tree + u": "_s + error);
        runPrevious(*bundle, std::nullopt);
    }
    return *bundle;
}

// A trial that has gone on too long (before: its record) ends before the
// program starts.
void endOverdueTrial(const QString &bundle, const QString &tree, const QString &build, TrialRecord before)
{
    // Stopped in trial after trial, before its launch ended or after (a
    // build that hangs and is force-quit, one quit on its launch screen):
    // its own fault as likely as not, and the customer is kept without a
    // program that runs. A quit while it waited for the service, or during
    // its first check after its launch, is not counted, nor is a session's
    // stop that found it answering (stopCounts).
    if (before.stops >= UpdateRelaunch::stopsBeforeFailure)
        fail(bundle, tree, build, u"was stopped in %1 trials in a row"_s.arg(before.stops), false);
    // Every trial ends: whatever was excused (quits, stops, waits for the
    // service or the customer), a build not accepted after so many starts
    // proved nothing. It goes unrecorded, and the previous build runs, told
    // so; the release is offered again at a later check.
    if (before.starts >= UpdateRelaunch::trialStartsLimit)
        leaveUnproved(bundle, tree, build, u"it was not accepted in %1 starts of its trial"_s.arg(before.starts),
                      Then::previousTold);
}

// Counted as stopped until it is accepted or fails, so that a kill counts
// too; and its start: the record from now on. A count that cannot be kept
// (the user defaults cannot be written) would let a build that is stopped
// every time be tried at every start: it is not tried then.
TrialRecord countThisStart(const QString &bundle, const QString &build, TrialRecord before)
{
    const TrialRecord started{before.stops + 1, before.starts + 1};
    recordTrial(build, started);
    if (!UserDefaults::standard().written()) {
        say(u"the trials of build "_s + build + u" cannot be counted here; the build at the bundle's path runs"_s);
        runPrevious(bundle, std::nullopt);
    }
    return started;
}

// The socket to the program: a socket rather than a pipe, as a word sent
// after the other end is gone raises no SIGPIPE. Without one nothing is
// tried, and the start is not counted (before: the record before it).
std::array<int, 2> openChannel(const QString &bundle, const QString &build, TrialRecord before)
{
    std::array<int, 2> channel{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel.data()) != 0) {
        std::perror("relaunch: socket");
        recordTrial(build, before);
        runPrevious(bundle, std::nullopt);
    }
    return channel;
}

// Starts the new tree's program, its end of channel and the instance lock
// passed down, and watches it: a stop asked of this supervisor goes on to
// it. Without a process nothing is tried, and the start is not counted.
pid_t startProgram(const QString &bundle, const QString &tree, const QString &build, TrialRecord before,
                   std::array<int, 2> channel)
{
    // Where the bundle is now: one moved since the lock was taken would
    // otherwise fail a good build for a program not found.
    const QByteArray program = programOf(BundleSwap::rebased(tree, bundle));
    const pid_t supervisor = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Without its supervisor nobody could accept it: it ends with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            ::_exit(127);
        passOn(channel[1], wordVariable);
        passOn(lock, lockVariable);
        // This supervisor reads the feed itself should the program's read
        // fail, and knows the words of that.
        ::setenv(controlVariable, "1", 1);
        ::signal(SIGPIPE, SIG_DFL);
        execProgram(program);
        ::_exit(127);
    }
    ::close(channel[1]);
    if (child < 0) {
        std::perror("relaunch: fork");
        recordTrial(build, before);
        runPrevious(bundle, std::nullopt);
    }
    watchProgram(child);
    return child;
}

// The program as this supervisor watches it (channel: its end of the
// socket), with what its own control read of the feed would read: the feed
// address and the signature kept for the build.
Watched watch(const QString &bundle, const QString &build, pid_t child, int channel)
{
    Watched watched;
    watched.bundle = bundle;
    watched.silenceMs = milliseconds(answerVariable, UpdateRelaunch::silenceLimitMs);
    watched.child = child;
    watched.channel = channel;
    watched.control.build = build;
    watched.control.roundMs = milliseconds(roundVariable, UpdateRelaunch::feedRoundMs);
    const QString kept = keptReleaseFolder();
    QFile feed(keptFeed(kept, build));
    if (feed.open(QIODevice::ReadOnly))
        watched.control.feed = QString::fromUtf8(feed.readAll());
    watched.control.signature = keptSignatureBytes(kept, build);
    return watched;
}

// A wait of the trial's: for the word done() looks for, limitMs at most, an
// open question of its feed moving its deadline where feedToo says; and how a
// program that does not get there is ended and failed, past the limit
// (endLate, lateWhy) or silent while it waits for the service or the feed
// (silentWhy).
struct Wait {
    int limitMs = 0;
    bool (*done)(const Watched &) = nullptr;
    bool feedToo = false;
    void (*endLate)(pid_t) = nullptr;
    QString (*lateWhy)(const TrialWords::Heard &) = nullptr;
    QString silentWhy;
};

// Until its launch ends.
Wait launchWait()
{
    return {.limitMs = milliseconds(limitVariable, UpdateRelaunch::defaultLimitMs),
            .done = [](const Watched &watched) { return watched.heard.launched; },
            .feedToo = false,
            .endLate = endSilent,
            .lateWhy = [](const TrialWords::Heard &) { return u"did not end its launch in time"_s; },
            .silentWhy = u"did not answer while its launch waited for the service or the feed"_s};
}

// Then its event loop's word that it still runs, some time after its
// launch and its updater's first check have ended.
Wait runningWait(int limitMs)
{
    return {.limitMs = limitMs,
            .done = [](const Watched &watched) { return watched.heard.running; },
            .feedToo = true,
            .endLate = endHung,
            .lateWhy = [](const TrialWords::Heard &heard) {
                return heard.checked ? u"did not answer after its launch"_s
                                     : u"did not end its updater's first check"_s;
            },
            .silentWhy = u"did not answer while it waited for the service or the feed"_s};
}

// Follows the program through wait: once its word comes, the trial goes on;
// anything else ends it here.
void followUntil(const Trial &trial, Watched &watched, int answerMs, const Wait &wait)
{
    switch (next(watched, wait.limitMs, answerMs, watched.silenceMs, wait.done, wait.feedToo)) {
    case Event::word:
        return;
    case Event::ended:
        judgeEnd(trial, watched);
    case Event::stopped:
        endOnStop(trial.build, watched, trial.started);
    case Event::timedOut:
        wait.endLate(watched.child);
        holdLaunches();
        fail(trial.bundle, trial.tree, trial.build, wait.lateWhy(watched.heard), true);
    case Event::silent:
        endHung(watched.child);
        holdLaunches();
        fail(trial.bundle, trial.tree, trial.build, wait.silentWhy, true);
    case Event::unproven:
        endSilent(watched.child);
        holdLaunches();
        failUnproven(trial.bundle, trial.tree, trial.build, watched.heard.fault, true);
    case Event::unproved:
        endSilent(watched.child);
        holdLaunches();
        leaveUnproved(trial.bundle, trial.tree, trial.build, unprovedWhy(watched.heard), Then::previous);
    }
}

// The program said it still runs: accepted, and told so, it runs on as the
// customer's program, and this supervisor ends as it ends.
[[noreturn]] void acceptRunning(const Trial &trial, Watched &watched)
{
    accept(trial.bundle, trial.tree, trial.build, watched.child, trial.started, watched.heard.untried);
    TrialWords::send(watched.channel, TrialWords::acceptedWord);
    ::close(watched.channel);
    endLike(waitFor(watched.child).value_or(exitedWith(0)));
}

} // namespace

[[noreturn]] void supervise(const QString &tree)
{
    // Its stderr may be a pipe whose reader is gone (a terminal closed, a
    // launcher that stopped reading): a line said there is lost, not the
    // trial. Its programs get the default back.
    ::signal(SIGPIPE, SIG_IGN);
    const QString bundle = bundleToTry(tree);
    const QString build = UpdateBundle::read(tree)->build;
    const TrialRecord before = trialOnRecord(build);
    endOverdueTrial(bundle, tree, build, before);
    const TrialRecord started = countThisStart(bundle, build, before);
    const bool holdsLock = holdsInstanceLock();
    const std::array<int, 2> channel = openChannel(bundle, build, before);
    const pid_t child = startProgram(bundle, tree, build, before, channel);
    Watched watched = watch(bundle, build, child, channel[0]);

    const Trial trial{.bundle = bundle, .tree = tree, .build = build, .started = started, .holdsLock = holdsLock};
    const int trialMs = milliseconds(trialTimeVariable, UpdateRelaunch::defaultTrialMs);
    const int answerMs = milliseconds(answerVariable, qMax(trialMs, UpdateRelaunch::answerSlackMs));
    followUntil(trial, watched, answerMs, launchWait());
    followUntil(trial, watched, answerMs, runningWait(trialMs + answerMs));
    acceptRunning(trial, watched);
}

} // namespace RelaunchSupervisor
