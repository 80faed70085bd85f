// The trial's supervisor (RelaunchSupervisor.h).
#include "update/trial/RelaunchSupervisor.h"

#include "platform/UserDefaults.h"
#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/trial/DisplayCheck.h"
#include "update/trial/FeedControl.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/TrialRecord.h"
#include "update/trial/TrialVerdict.h"
#include "update/trial/TrialWords.h"
#include "update/trial/UpdateRelaunch.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>

#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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

// The supervisor's child, for the signal handlers.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stopAsked = 0;
// Its control read of the feed while one runs (FeedControl); 0: none.
pid_t g_control = 0;

// A stop asked of the supervisor (the session ends, Ctrl+C) goes to the
// program it watches, woken should it be stopped; the program ends as it
// will, and the trial is left for the next start.
void passStopOn(int signal)
{
    g_stopAsked = 1;
    if (g_child > 0) {
        ::kill(pid_t(g_child), signal);
        ::kill(pid_t(g_child), SIGCONT);
    }
}

// Wakes poll() when the child ends.
void childEnded(int)
{
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The wait status of a program that exited with code.
constexpr int exitedWith(int code)
{
    return (code & 0xff) << 8;
}

// The wait status of a program ended by signal.
constexpr int endedBy(int signal)
{
    return signal & 0x7f;
}

// How long a process killed with SIGKILL is waited for: one stuck in the
// kernel ends only once it leaves it, and nothing here waits for that.
constexpr int killWaitMs = 5000;

// Waits for child's end, msLimit at most (-1: no limit); its status, or none.
std::optional<int> waitFor(pid_t child, int msLimit = -1)
{
    const qint64 deadline = monotonicMs() + msLimit;
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, msLimit < 0 ? 0 : WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (msLimit >= 0) {
            if (monotonicMs() >= deadline)
                return std::nullopt;
            ::poll(nullptr, 0, 20);
        }
    }
}

// Kills child and waits for its end, killWaitMs at most: its status (as a
// kill's when it does not end in time).
int killNow(pid_t child)
{
    ::kill(child, SIGKILL);
    return waitFor(child, killWaitMs).value_or(endedBy(SIGKILL));
}

// What answers further launches while this supervisor finishes a verdict
// with its program ended (Process::launchHolder); 0: none.
pid_t g_launchHolder = 0;

// The launches are answered by the program from now on (it runs in this
// process, or none runs).
void stopHoldingLaunches()
{
    if (g_launchHolder > 0)
        killNow(std::exchange(g_launchHolder, 0));
}

// Ends a control read that still runs: its answer no longer counts.
void endControl()
{
    if (g_control > 0)
        killNow(std::exchange(g_control, 0));
}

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

// Whether this process holds the instance lock on the descriptor handed
// down (flock on the same open file takes nothing from anyone).
bool holdsInstanceLock()
{
    return lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
}

// The folder of the instance lock this process holds ("" when none reads).
QString lockFolder()
{
    const QString file = QFile::symLinkTarget(u"/proc/self/fd/"_s + QString::number(lock));
    return file.isEmpty() ? QString() : QFileInfo(file).path();
}

// A helper process of the supervisor's: it ends with the supervisor (at
// once, should that have ended before it started), its given signals back
// to their defaults. Gives 0 in the helper, and what fork() gives elsewhere.
pid_t forkHelper(std::initializer_list<int> signalsBack)
{
    std::fflush(nullptr);
    const pid_t supervisor = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            ::_exit(1);
        for (const int signal : signalsBack)
            ::signal(signal, SIG_DFL);
    }
    return pid;
}

// Once the program on trial has ended, while this supervisor still holds
// the instance lock and has a verdict to finish (a control read, a display
// check, putting the build in place and removing the previous tree), a
// further launch (from the menu, a desktop link, a sign-in callback) is told
// to wait for the lock, in a child process of this one's that holds nothing
// of the trial's: it runs once the lock is free, or hands over to the
// previous build run here.
void holdLaunches()
{
    if (g_launchHolder > 0 || !launchHolder || !holdsInstanceLock())
        return;
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return;
    const pid_t pid = forkHelper({SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE});
    if (pid == 0) {
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        launchHolder(folder);
        ::_exit(0);
    }
    if (pid > 0)
        g_launchHolder = pid;
}

// The supervisor's control read of the feed (FeedControl), the previous
// build's own, in a child process: started once the program says its read
// failed (TrialWords::feedFailedWord, feedElsewhereWord), which it says
// after its last try. A failure of the program's is its own only when it
// lies between two control reads that read the feed, the program asked to
// read again (TrialWords::readAgainWord) right after the first: judged at
// one moment, a network that comes back or goes between the two reads
// fails nothing. A control read that reads nothing decides nothing: the
// program is asked again after a pause, and after TrialWords::feedRounds
// control reads the question stays open for the next start; a read of the
// program's own proves it at any point.
struct Control {
    enum class State { none, running, read, unread };
    State state = State::none;
    pid_t pid = 0;
    qint64 started = 0;
    // What it reads: the feed address the previous build read, and the
    // signature of the release on trial it verified then (raw).
    QString feed;
    QString build;
    QByteArray signature;
    int roundMs = 0;     // the pause before the program is asked again after a control read that read nothing
    qint64 askAt = 0;    // when it is asked again (0: not planned)
    qint64 askedAt = 0;  // when it was asked last
};

// The trial's program as its supervisor sees it.
struct Watched {
    QString bundle; // the bundle's path (the previous build's)
    int silenceMs = 0; // a silence this long from its event loop is a hang
    pid_t child = 0;
    int channel = -1;
    TrialWords::Heard heard;
    int status = 0; // once it has ended
    Control control;
};

// Whether its event loop answers: it has said that it runs, and its last
// word is no older than a hang's silence.
bool answering(const Watched &watched)
{
    return watched.heard.beating && monotonicMs() - watched.heard.lastHeard <= watched.silenceMs;
}

// Starts a control read; one that cannot start (nothing kept says where to
// read, no process) could read nothing.
void startControl(Watched &watched)
{
    Control &control = watched.control;
    control.state = Control::State::unread;
    control.started = monotonicMs();
    if (control.feed.isEmpty() || control.signature.isEmpty())
        return;
    const pid_t pid = forkHelper({SIGTERM, SIGINT, SIGHUP, SIGCHLD});
    if (pid == 0) {
        // It holds nothing of the trial's.
        for (const int descriptor : {watched.channel, lock, holder}) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
        ::_exit(FeedControl::read(control.feed, control.build, control.signature));
    }
    if (pid < 0)
        return;
    control.pid = pid;
    control.state = Control::State::running;
    g_control = pid;
}

// Asks the program to read its feed again.
void ask(Watched &watched)
{
    TrialWords::send(watched.channel, TrialWords::readAgainWord);
    watched.control.askedAt = monotonicMs();
}

// What a control read's answer leaves: the program's fault, an ask now, one
// later, or the question open for the next start.
void decide(Watched &watched, bool read)
{
    using Step = TrialWords::FeedQuestion::Step;
    Control &control = watched.control;
    TrialWords::Heard &heard = watched.heard;
    const QString build = u"build "_s + control.build;
    const QString where = heard.feed.elsewhere ? u" at its own address"_s : QString();
    switch (TrialWords::controlDecided(heard, read)) {
    case Step::none:
        if (heard.fault == TrialWords::feedUnreadWord)
            say(u"the previous build reads the feed before and after "_s + build + u" failed to read it"_s + where
                + u": its own fault"_s);
        break;
    case Step::asked:
        say(u"the previous build reads the feed: "_s + build + u" is asked to read it again"_s + where);
        ask(watched);
        break;
    case Step::later:
        say(u"neither build reads the feed now: "_s + build + u" is asked to read it again later"_s + where);
        control.askAt = monotonicMs() + control.roundMs;
        break;
    case Step::open:
        say(u"neither build reads the feed in this start: the trial of "_s + build
            + u" stays open for the next start"_s);
        break;
    case Step::control:
        break;
    }
}

// Follows the question of a feed the program did not read: a control read
// that runs (past its limit it is ended, as one that read nothing), its
// answer, an ask that is due, an ask not answered in time (as a read that
// failed: a program reads within its tries' limits), and a control read
// that is due.
void followFeed(Watched &watched)
{
    Control &control = watched.control;
    TrialWords::Heard &heard = watched.heard;
    if (control.state == Control::State::running) {
        const auto status = waitFor(control.pid, 0);
        if (status) {
            control.state = WIFEXITED(*status) && WEXITSTATUS(*status) == FeedControl::readStatus
                ? Control::State::read
                : Control::State::unread;
            control.pid = g_control = 0;
        } else if (monotonicMs() - control.started > FeedControl::limitMs) {
            endControl();
            control.pid = 0;
            control.state = Control::State::unread;
        }
    }
    if (control.state == Control::State::read || control.state == Control::State::unread) {
        const bool read = control.state == Control::State::read;
        control.state = Control::State::none;
        decide(watched, read);
    }
    using Step = TrialWords::FeedQuestion::Step;
    if (control.askAt > 0 && monotonicMs() >= control.askAt) {
        control.askAt = 0;
        TrialWords::askedAgain(heard);
        ask(watched);
    }
    // A late answer to an earlier ask came while this one waits: the
    // program, busy with that read, let this ask pass.
    if (std::exchange(heard.feed.askAgain, false) && heard.feed.step == Step::asked) {
        say(u"build "_s + control.build + u" answered an earlier ask late; it is asked again"_s);
        ask(watched);
    }
    if (heard.feed.step == Step::asked && monotonicMs() - control.askedAt > FeedControl::limitMs) {
        say(u"build "_s + control.build + u" did not answer when asked to read its feed again"_s);
        TrialWords::askUnanswered(heard);
    }
    if (TrialWords::controlDue(heard) && control.state == Control::State::none)
        startControl(watched);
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

// A program that ended after a read of its feed failed between a control
// read that read the feed and the next one: that next read decides
// (bounded), unless a stop comes. Any other question of its feed stays
// open: a program that has ended can no longer be asked to read.
void settleControl(Watched &watched)
{
    while (TrialWords::controlDue(watched.heard) && watched.heard.feed.failedVouched && !g_stopAsked) {
        followFeed(watched);
        if (TrialWords::controlDue(watched.heard))
            ::poll(nullptr, 0, 50);
    }
    endControl();
    watched.control.state = Control::State::none;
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
        if (g_stopAsked)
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

// The trial's program ended before its event loop's word came.
[[noreturn]] void judgeEnd(const QString &bundle, const QString &tree, const QString &build, Watched &watched,
                           TrialRecord trial, bool holdsLock)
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
    const TrialWords::Heard &heard = watched.heard;
    const bool normalExit = WIFEXITED(watched.status) && WEXITSTATUS(watched.status) == 0;
    // Its update path cannot work, however it ended.
    if (heard.fault)
        failUnproven(bundle, tree, build, heard.fault, bool(g_stopAsked));
    // Nothing proved, and the customer quit it: nothing starts. A crash or
    // an end of its own after that is judged as any (it fails), and a stop
    // (the session ends) leaves the trial for the next start.
    if (heard.unproved != TrialWords::Unproved::no && !g_stopAsked && normalExit && heard.quitAsked)
        leaveUnproved(bundle, tree, build, unprovedWhy(heard), Then::nothing);
    TrialEnd end{.status = watched.status,
                 .launched = heard.launched,
                 .checked = heard.checked,
                 .proved = heard.proved,
                 .quitAsked = heard.quitAsked,
                 .stopAsked = bool(g_stopAsked),
                 .holdsLock = holdsLock,
                 .displayClosed = heard.displayClosed,
                 .answering = answered};
    // A program whose display went away (X11 and Wayland end it with 1) was
    // not judged by the session's end: whether the display still answers
    // tells, however long the session's signals take to come, if they come.
    if (UpdateRelaunch::judge(end) == Verdict::failed)
        end.displayGone = !DisplayCheck::displayAnswers();
    switch (UpdateRelaunch::judge(end)) {
    case Verdict::accepted:
        // The customer quit it once its launch and its updater's check had
        // ended: nothing starts.
        accept(bundle, tree, build, 0, trial, heard.untried);
        endLike(exitedWith(0));
    case Verdict::handedOver:
        say(u"build "_s + build + u" found another copy running; it is tried again at the next start"_s);
        putBackStop(build, trial);
        endLike(exitedWith(UpdateRelaunch::handedOverStatus));
    case Verdict::stopped:
        // Counted among the stops in a row (from the trial's start on), a
        // quit too: nothing usable ran before its launch ended. Not counted:
        // a quit the customer asked for that it ended on normally while it
        // waited for the service, the feed (its read of it undecided too) or
        // the customer (a keyring's prompt), or after its launch during its
        // updater's first check.
        // Every start counts towards trialStartsLimit all the same.
        if (end.quitAsked && normalExit) {
            if (heard.quitExcused) {
                putBackStop(build, trial);
                leaveUndecided(build, u"was quit while it waited for the service, the feed, the customer or its first check"_s, watched.status);
            }
            leaveUndecided(build, u"was quit before its launch ended"_s, watched.status);
        }
        if (end.displayClosed && !end.stopAsked)
            leaveStopped(build, u"lost its display connection, closed by its display"_s, end, trial);
        if (end.displayGone)
            leaveStopped(build, describe(watched.status) + u" as its display went away"_s, end, trial);
        leaveStopped(build, u"was stopped"_s, end, trial);
    case Verdict::failed:
        break;
    }
    if (WIFEXITED(watched.status) && WEXITSTATUS(watched.status) == UpdateRelaunch::handedOverStatus)
        fail(bundle, tree, build, u"said another copy runs while its supervisor holds the instance lock"_s, false);
    // Its event loop ended before it was accepted, and nobody asked it to
    // quit: its own code closed its window or quit.
    const QString unasked = normalExit && !heard.quitAsked ? u", nobody having asked it to quit"_s : QString();
    fail(bundle, tree, build,
         describe(watched.status) + (heard.launched ? u" after its launch"_s : u" before its launch ended"_s) + unasked,
         false);
}

bool launchDone(const Watched &watched)
{
    return watched.heard.launched;
}

bool runningDone(const Watched &watched)
{
    return watched.heard.running;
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

} // namespace

[[noreturn]] void supervise(const QString &tree)
{
    // Its stderr may be a pipe whose reader is gone (a terminal closed, a
    // launcher that stopped reading): a line said there is lost, not the
    // trial. Its programs get the default back.
    ::signal(SIGPIPE, SIG_IGN);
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
    const QString build = UpdateBundle::read(tree)->build;
    // Stopped in trial after trial, before its launch ended or after (a
    // build that hangs and is force-quit, one quit on its launch screen):
    // its own fault as likely as not, and the customer is kept without a
    // program that runs. A quit while it waited for the service, or during
    // its first check after its launch, is not counted, nor is a session's
    // stop that found it answering (stopCounts).
    const TrialRecord before = trialOnRecord(build);
    if (before.stops >= UpdateRelaunch::stopsBeforeFailure)
        fail(*bundle, tree, build, u"was stopped in %1 trials in a row"_s.arg(before.stops), false);
    // Every trial ends: whatever was excused (quits, stops, waits for the
    // service or the customer), a build not accepted after so many starts
    // proved nothing. It goes unrecorded, and the previous build runs, told
    // so; the release is offered again at a later check.
    if (before.starts >= UpdateRelaunch::trialStartsLimit)
        leaveUnproved(*bundle, tree, build, u"it was not accepted in %1 starts of its trial"_s.arg(before.starts),
                      Then::previousTold);
    // Counted as stopped until it is accepted or fails, so that a kill
    // counts too; and its start. A count that cannot be kept (the user
    // defaults cannot be written) would let a build that is stopped every
    // time be tried at every start: it is not tried then.
    const TrialRecord started{before.stops + 1, before.starts + 1};
    recordTrial(build, started);
    if (!UserDefaults::standard().written()) {
        say(u"the trials of build "_s + build + u" cannot be counted here; the build at the bundle's path runs"_s);
        runPrevious(*bundle, std::nullopt);
    }
    const bool holdsLock = holdsInstanceLock();

    // A socket rather than a pipe: a word sent after the other end is gone
    // raises no SIGPIPE.
    int channel[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        std::perror("relaunch: socket");
        recordTrial(build, before);
        runPrevious(*bundle, std::nullopt);
    }
    // Where the bundle is now: one moved since the lock was taken would
    // otherwise fail a good build for a program not found.
    const QByteArray program = programOf(BundleSwap::rebased(tree, *bundle));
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
        runPrevious(*bundle, std::nullopt);
    }
    g_child = child;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        handle(signal, passStopOn);
    handle(SIGCHLD, childEnded);

    Watched watched;
    watched.bundle = *bundle;
    watched.silenceMs = milliseconds(answerVariable, UpdateRelaunch::silenceLimitMs);
    watched.child = child;
    watched.channel = channel[0];
    watched.control.build = build;
    watched.control.roundMs = milliseconds(roundVariable, UpdateRelaunch::feedRoundMs);
    {
        const QString kept = keptReleaseFolder();
        QFile feed(keptFeed(kept, build));
        if (feed.open(QIODevice::ReadOnly))
            watched.control.feed = QString::fromUtf8(feed.readAll());
        watched.control.signature = keptSignatureBytes(kept, build);
    }
    const int trialMs = milliseconds(trialTimeVariable, UpdateRelaunch::defaultTrialMs);
    const int answerMs = milliseconds(answerVariable, qMax(trialMs, UpdateRelaunch::answerSlackMs));
    const int silenceMs = watched.silenceMs;
    // Until its launch ends.
    switch (next(watched, milliseconds(limitVariable, UpdateRelaunch::defaultLimitMs), answerMs, silenceMs, launchDone,
                 false)) {
    case Event::word:
        break;
    case Event::ended:
        judgeEnd(*bundle, tree, build, watched, started, holdsLock);
    case Event::stopped:
        endOnStop(build, watched, started);
    case Event::timedOut:
        endSilent(child);
        holdLaunches();
        fail(*bundle, tree, build, u"did not end its launch in time"_s, true);
    case Event::silent:
        endHung(child);
        holdLaunches();
        fail(*bundle, tree, build, u"did not answer while its launch waited for the service or the feed"_s, true);
    case Event::unproven:
        endSilent(child);
        holdLaunches();
        failUnproven(*bundle, tree, build, watched.heard.fault, true);
    case Event::unproved:
        endSilent(child);
        holdLaunches();
        leaveUnproved(*bundle, tree, build, unprovedWhy(watched.heard), Then::previous);
    }

    // Then its event loop's word that it still runs, some time after its
    // launch and its updater's first check have ended.
    switch (next(watched, trialMs + answerMs, answerMs, silenceMs, runningDone, true)) {
    case Event::word:
        break;
    case Event::ended:
        judgeEnd(*bundle, tree, build, watched, started, holdsLock);
    case Event::stopped:
        endOnStop(build, watched, started);
    case Event::timedOut:
        endHung(child);
        holdLaunches();
        fail(*bundle, tree, build,
             watched.heard.checked ? u"did not answer after its launch"_s : u"did not end its updater's first check"_s, true);
    case Event::silent:
        endHung(child);
        holdLaunches();
        fail(*bundle, tree, build, u"did not answer while it waited for the service or the feed"_s, true);
    case Event::unproven:
        endSilent(child);
        holdLaunches();
        failUnproven(*bundle, tree, build, watched.heard.fault, true);
    case Event::unproved:
        endSilent(child);
        holdLaunches();
        leaveUnproved(*bundle, tree, build, unprovedWhy(watched.heard), Then::previous);
    }
    accept(*bundle, tree, build, child, started, watched.heard.untried);
    TrialWords::send(channel[0], TrialWords::acceptedWord);
    ::close(channel[0]);
    // Accepted, it runs on as the customer's program.
    endLike(waitFor(child).value_or(exitedWith(0)));
}

} // namespace RelaunchSupervisor
