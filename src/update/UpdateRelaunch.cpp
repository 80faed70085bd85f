#include "update/UpdateRelaunch.h"

#include "platform/UserDefaults.h"
#include "update/BundleSwap.h"
#include "update/UpdateBundle.h"
#include "update/UpdateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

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
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateRelaunch {

namespace {

constexpr const char *trialVariable = "WALLET_RELAUNCH_TRIAL";
constexpr const char *wordVariable = "WALLET_RELAUNCH_WORD";
constexpr const char *lockVariable = "WALLET_RELAUNCH_LOCK";
constexpr const char *failedVariable = "WALLET_RELAUNCH_FAILED";
constexpr const char *limitVariable = "WALLET_RELAUNCH_LIMIT_MS";
constexpr const char *trialTimeVariable = "WALLET_RELAUNCH_TRIAL_MS";

// The words on the socket: the program's launch has ended; its supervisor
// has accepted it.
constexpr char launchedWord = 'L';
constexpr char acceptedWord = 'A';

// The installer's request.
struct Request {
    QString bundle;
    QString tree;
};
std::optional<Request> g_requested;

int g_lock = -1;      // the instance lock passed down (or kept for the relaunch)
int g_word = -1;      // the socket to the supervisor, on trial
bool g_trial = false; // started on trial and not yet accepted
bool g_launchEnded = false;
std::optional<QString> g_failedBuild;

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> action;
};
std::vector<Waiting> g_whenAccepted;

// The supervisor's child, for the signal handlers.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stopAsked = 0;

// The arguments this process was started with, after the program's name:
// passed on to the program a supervisor starts.
QList<QByteArray> g_arguments;

QByteArray programOf(const QString &folder)
{
    return QFile::encodeName(folder) + '/' + UpdateBundle::executable;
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

std::optional<int> number(const char *text)
{
    if (!allDigits(text) || std::strlen(text) > 8)
        return std::nullopt;
    return std::atoi(text);
}

// A descriptor named by the variable, taken out of the environment and kept
// from this program's own children.
int takeDescriptor(const char *variable)
{
    const auto descriptor = number(::getenv(variable));
    ::unsetenv(variable);
    if (!descriptor || *descriptor <= 2 || ::fcntl(*descriptor, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return *descriptor;
}

// The next program inherits descriptor, named by variable.
void passOn(int descriptor, const char *variable)
{
    if (descriptor < 0 || ::fcntl(descriptor, F_SETFD, 0) != 0) {
        ::unsetenv(variable);
        return;
    }
    ::setenv(variable, QByteArray::number(descriptor).constData(), 1);
}

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int milliseconds(const char *variable, int fallback)
{
    return number(::getenv(variable)).value_or(fallback);
}

void execProgram(const QByteArray &program)
{
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (QByteArray &argument : g_arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
}

// Replaces this process with the supervisor of tree (this program again).
void execSupervisor(const QString &tree)
{
    std::fflush(nullptr);
    // Whatever a library left inheritable stays with this process.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    passOn(g_lock, lockVariable);
    ::setenv(trialVariable, QFile::encodeName(tree).constData(), 1);
    // This program again, named as the bundle's (the build that runs).
    const QByteArray self = programOf(UpdateBundle::bundleOfTree(tree).value_or(tree));
    std::vector<char *> argv{const_cast<char *>(self.constData())};
    for (QByteArray &argument : g_arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::perror("relaunch: supervisor");
    ::unsetenv(trialVariable);
    ::unsetenv(lockVariable);
    if (g_lock >= 0)
        ::fcntl(g_lock, F_SETFD, FD_CLOEXEC);
}

// --- the supervisor ---

// A stop asked of the supervisor (the session ends, Ctrl+C) goes to the
// program it watches; the program ends as it will, and the trial is left
// for the next start.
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

// Ends a program past its limit: asked first, then killed.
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

// Whether the word that the launch ended is waiting on channel (a closed or
// empty channel has none).
bool launchWordArrived(int channel)
{
    char byte = 0;
    ssize_t got = 0;
    do
        got = ::recv(channel, &byte, 1, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    return got > 0 && byte == launchedWord;
}

struct Event {
    enum Kind { launched, ended, stopped, timedOut } kind = timedOut;
    int status = 0; // the child's, when it ended
    bool launchedFirst = false; // ended, its word sent just before
};

// Waits for the child's end, a stop, the deadline and, while listening, the
// word that its launch ended.
Event next(pid_t child, int channel, bool listening, qint64 deadline)
{
    while (true) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return {Event::ended, status, listening && launchWordArrived(channel)};
        if (g_stopAsked)
            return {Event::stopped};
        const qint64 left = deadline - monotonicMs();
        if (left <= 0)
            return {Event::timedOut};
        pollfd ready {channel, POLLIN, 0};
        const int polled = ::poll(&ready, listening ? 1 : 0, int(qMin<qint64>(left, 100)));
        if (polled > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR))) {
            if (launchWordArrived(channel))
                return {Event::launched};
            // Closed, or another word: only the end and the time count now.
            listening = false;
        }
    }
}

QString describe(int status)
{
    if (WIFSIGNALED(status))
        return u"was ended by signal %1"_s.arg(WTERMSIG(status));
    return u"exited with %1"_s.arg(WEXITSTATUS(status));
}

void say(const QString &line)
{
    std::fprintf(stderr, "relaunch: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// The program at the bundle's path (the build that ran before) runs again in
// this process, told which build failed, if any.
[[noreturn]] void runPrevious(const QString &bundle, const std::optional<QString> &failed)
{
    if (failed)
        ::setenv(failedVariable, failed->toLatin1().constData(), 1);
    passOn(g_lock, lockVariable);
    execProgram(programOf(bundle));
    std::perror("relaunch: the previous program");
    ::_exit(1);
}

// The trial failed: the new tree goes, the failure is kept, and the previous
// build runs again.
[[noreturn]] void fail(const QString &bundle, const QString &tree, const QString &build, const QString &why)
{
    say(u"build "_s + build + u' ' + why + u"; the previous build runs again"_s);
    if (!BundleSwap::discard(tree))
        say(u"the new tree stays for the next start to remove: "_s + tree);
    UserDefaults::standard().setValue(QLatin1StringView(failedBuildKey), build);
    runPrevious(bundle, build);
}

// The new build is accepted: it takes the bundle's path and the previous
// tree goes. False when the path cannot be changed (the trial is left for
// the next start).
bool accept(const QString &bundle, const QString &tree, const QString &build)
{
    QString error;
    if (!BundleSwap::commit(tree, bundle, &error)) {
        say(u"build "_s + build + u" cannot be put in place, tried again at the next start: "_s + error);
        return false;
    }
    BundleSwap::removeOthers(bundle);
    return true;
}

[[noreturn]] void supervise(const QString &tree)
{
    const auto bundle = UpdateBundle::bundleOfTree(tree);
    if (!bundle) {
        say(u"not a tree of a bundle: "_s + tree);
        ::_exit(1);
    }
    QString error;
    if (!BundleSwap::triable(tree, *bundle, &error)) {
        say(u"cannot try "_s + tree + u": "_s + error);
        runPrevious(*bundle, std::nullopt);
    }
    const QString build = UpdateBundle::read(tree)->build;

    // A socket rather than a pipe: a word sent after the other end is gone
    // raises no SIGPIPE.
    int channel[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        std::perror("relaunch: socket");
        runPrevious(*bundle, std::nullopt);
    }
    const pid_t supervisor = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Without its supervisor nobody could accept it: it ends with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor)
            ::_exit(127);
        passOn(channel[1], wordVariable);
        passOn(g_lock, lockVariable);
        execProgram(programOf(tree));
        ::_exit(127);
    }
    ::close(channel[1]);
    if (child < 0) {
        std::perror("relaunch: fork");
        runPrevious(*bundle, std::nullopt);
    }
    g_child = child;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        handle(signal, passStopOn);
    handle(SIGCHLD, childEnded);

    // Until its launch ends.
    Event event = next(child, channel[0], true, monotonicMs() + milliseconds(limitVariable, defaultLimitMs));
    switch (event.kind) {
    case Event::launched:
        break;
    case Event::ended:
        if (event.launchedFirst)
            break;
        if (WIFEXITED(event.status) && WEXITSTATUS(event.status) == handedOverStatus) {
            say(u"build "_s + build + u" found another copy running; it is tried again at the next start"_s);
            ::_exit(handedOverStatus);
        }
        fail(*bundle, tree, build, describe(event.status) + u" before its launch ended"_s);
    case Event::stopped:
        endLike(waitFor(child));
    case Event::timedOut:
        endSilent(child);
        fail(*bundle, tree, build, u"did not end its launch in time"_s);
    }

    // Then for a while, unless it has ended already.
    if (event.kind != Event::ended)
        event = next(child, channel[0], false, monotonicMs() + milliseconds(trialTimeVariable, defaultTrialMs));
    switch (event.kind) {
    case Event::launched:
    case Event::timedOut:
        if (accept(*bundle, tree, build)) {
            ssize_t sent = 0;
            do
                sent = ::send(channel[0], &acceptedWord, 1, MSG_NOSIGNAL);
            while (sent < 0 && errno == EINTR);
        }
        ::close(channel[0]);
        endLike(waitFor(child));
    case Event::ended:
        if (WIFEXITED(event.status) && WEXITSTATUS(event.status) == 0) {
            // Quit normally once its launch had ended.
            accept(*bundle, tree, build);
            ::_exit(0);
        }
        fail(*bundle, tree, build, describe(event.status) + u" after its launch"_s);
    case Event::stopped:
        endLike(waitFor(child));
    }
    ::_exit(1);
}

// --- the program on trial ---

void accepted()
{
    g_trial = false;
    UpdateBundle::setOnTrial(false);
    // It lives on should its supervisor end.
    ::prctl(PR_SET_PDEATHSIG, 0);
    for (Waiting &waiting : std::exchange(g_whenAccepted, {})) {
        if (waiting.context)
            waiting.action();
    }
}

// Listens for the supervisor's word on the main thread's event loop.
void listenForAcceptance()
{
    if (g_word < 0 || !QCoreApplication::instance())
        return;
    auto *notifier = new QSocketNotifier(qintptr(g_word), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        const ssize_t got = ::recv(g_word, &byte, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(std::exchange(g_word, -1));
        if (got > 0 && byte == acceptedWord)
            accepted();
        // Otherwise the supervisor is gone: nobody accepts this build now.
    });
}

} // namespace

void atProgramStart(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        g_arguments.append(QByteArray(argv[i]));
    g_lock = takeDescriptor(lockVariable);
    if (const char *tree = ::getenv(trialVariable); tree && *tree) {
        const QString path = QFile::decodeName(tree);
        ::unsetenv(trialVariable);
        supervise(path);
    }
    g_word = takeDescriptor(wordVariable);
    if (g_word >= 0) {
        g_trial = true;
        UpdateBundle::setOnTrial(true);
    }
    if (const char *failed = ::getenv(failedVariable)) {
        if (allDigits(failed))
            g_failedBuild = QString::fromLatin1(failed);
        ::unsetenv(failedVariable);
    }
}

void request(const QString &bundle, const QString &tree)
{
    g_requested = Request{bundle, tree};
}

std::optional<QString> requested()
{
    if (!g_requested)
        return std::nullopt;
    return QFile::decodeName(programOf(g_requested->tree));
}

void keepInstanceLock(int descriptor)
{
    if (descriptor < 0 || descriptor == g_lock)
        return;
    // Its own descriptor: the lock's owner closes the one it has.
    const int kept = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (kept < 0)
        return;
    if (g_lock >= 0)
        ::close(g_lock);
    g_lock = kept;
}

void execIfRequested()
{
    if (!g_requested)
        return;
    // The new program starts without this run's arguments.
    g_arguments.clear();
    // Trees on their way out are gone before this process is.
    UpdateFiles::waitForRemovals();
    execSupervisor(g_requested->tree);
}

void resumeCutTrial(int lockDescriptor)
{
    if (g_trial || g_failedBuild)
        return;
    const auto bundle = UpdateBundle::running();
    if (!bundle)
        return;
    const auto tree = BundleSwap::cutTrial(*bundle, failedBuildOnRecord());
    if (!tree)
        return;
    say(u"a trial of "_s + *tree + u" was cut short; it is tried again"_s);
    keepInstanceLock(lockDescriptor);
    execSupervisor(*tree);
}

int takeInheritedLock()
{
    return std::exchange(g_lock, -1);
}

bool onTrial()
{
    return g_trial;
}

void launchEnded()
{
    if (std::exchange(g_launchEnded, true) || g_word < 0)
        return;
    ssize_t sent = 0;
    do
        sent = ::send(g_word, &launchedWord, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    listenForAcceptance();
}

void whenAccepted(QObject *context, std::function<void()> action)
{
    if (!g_trial) {
        action();
        return;
    }
    g_whenAccepted.push_back({QPointer<QObject>(context), std::move(action)});
}

std::optional<QString> failedBuild()
{
    return g_failedBuild;
}

QString failedBuildOnRecord()
{
    const QString build = UserDefaults::standard().string(QLatin1StringView(failedBuildKey));
    return allDigits(build.toLatin1().constData()) ? build : QString();
}

} // namespace UpdateRelaunch
