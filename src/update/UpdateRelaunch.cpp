#include "update/UpdateRelaunch.h"

#include "update/BundleSwap.h"
#include "update/UpdateBundle.h"
#include "update/UpdateFiles.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace UpdateRelaunch {

namespace {

constexpr const char *superviseVariable = "WALLET_RELAUNCH_SUPERVISE";
constexpr const char *wordVariable = "WALLET_RELAUNCH_WORD";
constexpr const char *failedVariable = "WALLET_RELAUNCH_FAILED";
constexpr const char *limitVariable = "WALLET_RELAUNCH_LIMIT_MS";

std::optional<QString> g_requested; // the bundle
bool g_firstFrameSeen = false;
int g_word = -1;
std::optional<QString> g_failedBuild;

// The supervisor's child, for the signal handlers.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stopAsked = 0;

QByteArray programOf(const QByteArray &bundle)
{
    return bundle + '/' + UpdateBundle::executable;
}

bool allDigits(const char *text)
{
    if (!text || !*text)
        return false;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The arguments this process was started with, after the program's name:
// passed on to the program a supervisor starts.
QList<QByteArray> g_arguments;

void execProgram(const QByteArray &program)
{
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (QByteArray &argument : g_arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
}

// A stop asked of the supervisor (the session ends, Ctrl+C) goes to the
// program it watches; the program ends as it will, and nothing goes back.
void passStopOn(int signal)
{
    g_stopAsked = 1;
    if (g_child > 0)
        ::kill(pid_t(g_child), signal);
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

// Ends as the program ended.
[[noreturn]] void endLike(int status)
{
    if (WIFEXITED(status))
        ::_exit(WEXITSTATUS(status));
    ::_exit(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

enum class Outcome { drew, ended, silent, stopped };

struct Watched {
    Outcome outcome = Outcome::silent;
    std::optional<int> status; // the child's, when it has ended
};

bool wordArrived(int channel)
{
    char byte = 0;
    ssize_t got = 0;
    do
        got = ::read(channel, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got > 0;
}

// Waits for the word on channel, the end of child, a stop, or the limit.
Watched watch(pid_t child, int channel, int limitMs)
{
    const qint64 deadline = monotonicMs() + limitMs;
    bool open = true;
    while (true) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            // A word written just before the end counts.
            ::fcntl(channel, F_SETFL, O_NONBLOCK);
            return {open && wordArrived(channel) ? Outcome::drew : Outcome::ended, status};
        }
        if (g_stopAsked)
            return {Outcome::stopped, std::nullopt};
        const qint64 left = deadline - monotonicMs();
        if (left <= 0)
            return {Outcome::silent, std::nullopt};
        pollfd ready {channel, POLLIN, 0};
        // Once the channel is closed only the child's end and the limit count.
        const int polled = ::poll(&ready, open ? 1 : 0, int(qMin<qint64>(left, 100)));
        if (polled > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR))) {
            if (wordArrived(channel))
                return {Outcome::drew, std::nullopt};
            open = false;
        }
    }
}

// Ends a program that stays silent: asked first, then killed.
int endSilent(pid_t child)
{
    ::kill(child, SIGTERM);
    const qint64 deadline = monotonicMs() + 3000;
    int status = 0;
    while (monotonicMs() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return status;
        ::poll(nullptr, 0, 20);
    }
    ::kill(child, SIGKILL);
    return waitFor(child);
}

int limitMs()
{
    const char *limit = ::getenv(limitVariable);
    return allDigits(limit) && std::strlen(limit) < 9 ? std::atoi(limit) : defaultLimitMs;
}

[[noreturn]] void supervise(const QByteArray &bundle)
{
    ::unsetenv(superviseVariable);
    const QByteArray program = programOf(bundle);
    const auto incoming = UpdateBundle::readInstalled(QFile::decodeName(bundle));
    const QByteArray build = incoming ? incoming->build.toLatin1() : QByteArray("unknown");

    // A socket rather than a pipe: a word sent after the supervisor is gone
    // raises no SIGPIPE in the program.
    int channel[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        std::perror("relaunch: socket");
        execProgram(program);
        ::_exit(127);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The write end crosses the exec.
        ::fcntl(channel[1], F_SETFD, 0);
        ::setenv(wordVariable, QByteArray::number(channel[1]).constData(), 1);
        execProgram(program);
        ::_exit(127);
    }
    ::close(channel[1]);
    if (child < 0) {
        std::perror("relaunch: fork");
        execProgram(program);
        ::_exit(127);
    }
    g_child = child;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        handle(signal, passStopOn);
    handle(SIGCHLD, childEnded);

    const Watched watched = watch(child, channel[0], limitMs());
    if (watched.outcome == Outcome::drew || watched.outcome == Outcome::stopped) {
        ::close(channel[0]);
        endLike(watched.status ? *watched.status : waitFor(child));
    }
    // Ended on purpose before drawing (a second launch that handed its
    // address over to the running copy): nothing to put back.
    if (watched.status && WIFEXITED(*watched.status) && WEXITSTATUS(*watched.status) == 0)
        ::_exit(0);
    const int status = watched.status ? *watched.status : endSilent(child);
    // A word that came while the program was being ended: it does start, the
    // limit was short; it runs again as it is.
    ::fcntl(channel[0], F_SETFL, O_NONBLOCK);
    if (watched.outcome == Outcome::silent && wordArrived(channel[0])) {
        ::close(channel[0]);
        execProgram(program);
        ::_exit(127);
    }
    ::close(channel[0]);
    if (watched.outcome == Outcome::silent)
        std::fprintf(stderr, "relaunch: build %s drew nothing in time\n", build.constData());
    else if (WIFSIGNALED(status))
        std::fprintf(stderr, "relaunch: build %s ended by signal %d before its first frame\n", build.constData(), WTERMSIG(status));
    else
        std::fprintf(stderr, "relaunch: build %s exited with %d before its first frame\n", build.constData(), WEXITSTATUS(status));
    QString error;
    if (!BundleSwap::putBack(QFile::decodeName(bundle), &error)) {
        std::fprintf(stderr, "relaunch: the previous build cannot go back: %s\n", qPrintable(error));
        ::_exit(1);
    }
    ::setenv(failedVariable, build.constData(), 1);
    execProgram(program);
    std::perror("relaunch");
    ::_exit(1);
}

} // namespace

void atProgramStart(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        g_arguments.append(QByteArray(argv[i]));
    if (const char *bundle = ::getenv(superviseVariable); bundle && *bundle)
        supervise(QByteArray(bundle));
    if (const char *word = ::getenv(wordVariable)) {
        const int descriptor = allDigits(word) && std::strlen(word) < 9 ? std::atoi(word) : -1;
        // Kept from this program's own children.
        if (descriptor > 2 && ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0)
            g_word = descriptor;
        ::unsetenv(wordVariable);
    }
    if (const char *failed = ::getenv(failedVariable)) {
        if (allDigits(failed))
            g_failedBuild = QString::fromLatin1(failed);
        ::unsetenv(failedVariable);
    }
    if (g_word >= 0 || g_failedBuild)
        return;
    // A build installed and not yet seen drawing (its supervisor was gone
    // before it had a word: a power cut, a kill) is started again under the
    // previous build's watch, as after its install.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const auto bundle = UpdateBundle::locate(self);
    const auto previous = bundle ? BundleSwap::previousTree(*bundle) : std::nullopt;
    if (!previous)
        return;
    const QByteArray supervisor = QFile::encodeName(*previous) + '/' + UpdateBundle::executable;
    ::setenv(superviseVariable, QFile::encodeName(*bundle).constData(), 1);
    execProgram(supervisor);
    std::perror("relaunch: supervisor");
    ::unsetenv(superviseVariable);
}

void request(const QString &bundle)
{
    g_requested = bundle;
}

std::optional<QString> requested()
{
    if (!g_requested)
        return std::nullopt;
    return QFile::decodeName(programOf(QFile::encodeName(*g_requested)));
}

void execIfRequested()
{
    if (!g_requested)
        return;
    // The new program starts without this run's arguments.
    g_arguments.clear();
    // Trees on their way out are gone before this process is.
    UpdateFiles::waitForRemovals();
    const QByteArray bundle = QFile::encodeName(*g_requested);
    const QByteArray program = programOf(bundle);
    const auto incoming = UpdateBundle::readInstalled(*g_requested);
    const QByteArray build = incoming ? incoming->build.toLatin1() : QByteArray("0");
    std::fflush(nullptr);
    // Whatever a library left inheritable stays with this process.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    // This build, still on the disk as the previous tree, supervises.
    ::setenv(superviseVariable, bundle.constData(), 1);
    char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
    ::execv("/proc/self/exe", argv);
    std::perror("relaunch: supervisor");
    ::unsetenv(superviseVariable);
    execProgram(program);
    std::perror("relaunch");
    // The new program cannot run: the previous one goes back and runs instead.
    QString error;
    if (!BundleSwap::putBack(*g_requested, &error))
        return;
    ::setenv(failedVariable, build.constData(), 1);
    execProgram(program);
    std::perror("relaunch");
}

void firstFrameDrawn()
{
    if (std::exchange(g_firstFrameSeen, true))
        return;
    if (g_word >= 0) {
        ssize_t sent = 0;
        do
            sent = ::send(g_word, "1", 1, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        ::close(std::exchange(g_word, -1));
    }
    if (const auto bundle = UpdateBundle::running())
        BundleSwap::discardPrevious(*bundle);
}

std::optional<QString> failedBuild()
{
    return g_failedBuild;
}

} // namespace UpdateRelaunch
