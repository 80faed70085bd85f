// The supervisor's child processes (SupervisorChildren.h).
#include "update/trial/SupervisorChildren.h"

#include "update/trial/FeedControl.h"
#include "update/trial/RelaunchProcess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace RelaunchSupervisor {

namespace {

using namespace UpdateRelaunch::Process;

// The supervisor's child, for the signal handlers.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stopAsked = 0;
// Its control read of the feed while one runs (FeedControl); 0: none.
pid_t g_control = 0;
// What answers further launches while this supervisor finishes a verdict
// with its program ended (Process::launchHolder); 0: none.
pid_t g_launchHolder = 0;

// How long a process killed with SIGKILL is waited for: one stuck in the
// kernel ends only once it leaves it, and nothing here waits for that.
constexpr int killWaitMs = 5000;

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

} // namespace

void watchProgram(pid_t child)
{
    g_child = child;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        handle(signal, passStopOn);
    handle(SIGCHLD, childEnded);
}

bool stopAsked()
{
    return g_stopAsked;
}

std::optional<int> waitFor(pid_t child, int msLimit)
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

// Kills child and waits for its end, killWaitMs at most.
int killNow(pid_t child)
{
    ::kill(child, SIGKILL);
    return waitFor(child, killWaitMs).value_or(endedBy(SIGKILL));
}

bool holdsInstanceLock()
{
    return lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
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

void stopHoldingLaunches()
{
    if (g_launchHolder > 0)
        killNow(std::exchange(g_launchHolder, 0));
}

pid_t startControlRead(int channel, const QString &feed, const QString &build, const QByteArray &signature)
{
    const pid_t pid = forkHelper({SIGTERM, SIGINT, SIGHUP, SIGCHLD});
    if (pid == 0) {
        // It holds nothing of the trial's.
        for (const int descriptor : {channel, lock, holder}) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
        ::_exit(FeedControl::read(feed, build, signature));
    }
    if (pid > 0)
        g_control = pid;
    return pid;
}

void controlEnded()
{
    g_control = 0;
}

void endControl()
{
    if (g_control > 0)
        killNow(std::exchange(g_control, 0));
}

} // namespace RelaunchSupervisor
