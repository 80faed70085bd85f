#include "update/UpdateRelaunch.h"

#include "platform/PromptWait.h"
#include "platform/UserDefaults.h"
#include "update/BundleSwap.h"
#include "update/UpdateBundle.h"
#include "update/UpdateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateRelaunch {

namespace {

constexpr const char *trialVariable = "WALLET_RELAUNCH_TRIAL";
constexpr const char *wordVariable = "WALLET_RELAUNCH_WORD";
constexpr const char *lockVariable = "WALLET_RELAUNCH_LOCK";
constexpr const char *holderVariable = "WALLET_RELAUNCH_HOLDER";
constexpr const char *failedVariable = "WALLET_RELAUNCH_FAILED";
constexpr const char *limitVariable = "WALLET_RELAUNCH_LIMIT_MS";
constexpr const char *trialTimeVariable = "WALLET_RELAUNCH_TRIAL_MS";
constexpr const char *answerVariable = "WALLET_RELAUNCH_ANSWER_MS";

// The words on the socket. From the program: its launch has ended; its event
// loop still runs some time later; the customer asked it to quit before its
// launch ended; it waits for the customer (a keyring's prompt) and no longer
// does. From the supervisor: it has accepted the program.
constexpr char launchedWord = 'L';
constexpr char runningWord = 'R';
constexpr char quitWord = 'Q';
constexpr char waitingWord = 'W';
constexpr char waitedWord = 'w';
constexpr char acceptedWord = 'A';

// The installer's request.
struct Request {
    QString bundle;
    QString tree;
};
std::optional<Request> g_requested;

int g_lock = -1;      // the instance lock passed down (or kept for the relaunch)
int g_holder = -1;    // the lock of the bundle's holding folder, for the relaunch
// The socket to the supervisor, on trial; words go from any thread (a wait
// for the customer is heard where it happens).
int g_word = -1;
std::mutex g_wordMutex;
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
    passOn(g_holder, holderVariable);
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
    ::unsetenv(holderVariable);
    for (const int descriptor : {g_lock, g_holder}) {
        if (descriptor >= 0)
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    }
}

// One word on the socket; nothing when the other end is gone.
void sendOn(int socket, char word)
{
    ssize_t sent = 0;
    do
        sent = ::send(socket, &word, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
}

// --- the supervisor ---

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

// Ends a program past its limit: asked first, then killed (a stopped
// program ends only so).
void endSilent(pid_t child)
{
    ::kill(child, SIGTERM);
    const qint64 deadline = monotonicMs() + 3000;
    while (monotonicMs() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return;
        ::poll(nullptr, 0, 20);
    }
    ::kill(child, SIGKILL);
    waitFor(child);
}

// Ends a program whose event loop does not answer.
void endHung(pid_t child)
{
    ::kill(child, SIGKILL);
    waitFor(child);
}

// The trial's program as its supervisor sees it.
struct Watched {
    pid_t child = 0;
    int channel = -1;
    bool listening = true; // the channel is open
    bool launched = false; // its launch has ended
    bool running = false;  // its event loop said so after its launch
    bool quitAsked = false;
    bool waiting = false;  // it waits for the customer
    qint64 waitingSince = 0;
    qint64 waitedMs = 0;   // the waits for the customer that have ended
    int status = 0;        // once it has ended
};

// The time the program has waited for the customer so far.
qint64 waitedSoFar(const Watched &watched)
{
    return watched.waitedMs + (watched.waiting ? monotonicMs() - watched.waitingSince : 0);
}

// Reads the words waiting on the channel; stops listening once it is closed.
void readWords(Watched &watched)
{
    while (watched.listening) {
        char words[16];
        const ssize_t got = ::recv(watched.channel, words, sizeof words, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            watched.listening = false;
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (words[i] == launchedWord)
                watched.launched = true;
            else if (words[i] == runningWord && watched.launched)
                watched.running = true;
            else if (words[i] == quitWord && !watched.launched)
                watched.quitAsked = true;
            else if (words[i] == waitingWord && !watched.waiting) {
                watched.waiting = true;
                watched.waitingSince = monotonicMs();
            } else if (words[i] == waitedWord && watched.waiting) {
                watched.waiting = false;
                watched.waitedMs += monotonicMs() - watched.waitingSince;
            }
        }
    }
}

// --- whether the display is still there ---

// How long a display has to answer: one that is there does within moments
// even on a loaded computer, one that is gone refuses at once; one that hangs
// this long counts as gone.
constexpr int displayAnswerMs = 30'000;

// Whether a server at address answers hello with anything at all (a refusal
// is an answer too).
bool answers(const sockaddr *address, socklen_t length, int family, const void *hello, size_t size)
{
    const int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return true; // nothing known
    bool answered = false;
    if (::connect(socket, address, length) == 0 || errno == EINPROGRESS) {
        pollfd connected {socket, POLLOUT, 0};
        int error = 0;
        socklen_t errorSize = sizeof error;
        if (::poll(&connected, 1, displayAnswerMs) == 1
            && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0
            && ::send(socket, hello, size, MSG_NOSIGNAL) == ssize_t(size)) {
            pollfd reply {socket, POLLIN, 0};
            char byte = 0;
            answered = ::poll(&reply, 1, displayAnswerMs) == 1 && ::recv(socket, &byte, 1, 0) == 1;
        }
    }
    ::close(socket);
    return answered;
}

bool unixAnswers(const QByteArray &path, bool abstract, const void *hello, size_t size)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return answers(reinterpret_cast<const sockaddr *>(&address), length, AF_UNIX, hello, size);
}

// The X server named by display ("[host]:number[.screen]") answers the
// opening of a connection (with no authorisation: a refusal is an answer).
bool xAnswers(const QByteArray &display)
{
    static const unsigned char hello[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return true; // not a name this knows
    const QByteArray host = display.left(colon);
    QByteArray number = display.mid(colon + 1);
    number.truncate(number.indexOf('.') < 0 ? number.size() : number.indexOf('.'));
    if (!allDigits(number.constData()) || number.size() > 5)
        return true;
    if (host.isEmpty() || host == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + number;
        return unixAnswers(path, true, hello, sizeof hello) || unixAnswers(path, false, hello, sizeof hello);
    }
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(6000 + number.toInt()).constData(), &hints, &found) != 0)
        return false;
    bool answered = false;
    for (addrinfo *at = found; at && !answered; at = at->ai_next)
        answered = answers(at->ai_addr, at->ai_addrlen, at->ai_family, hello, sizeof hello);
    ::freeaddrinfo(found);
    return answered;
}

// The Wayland compositor named by display answers a wl_display.sync.
bool waylandAnswers(const QByteArray &display)
{
    // Object 1 (the display), 12 bytes, opcode 0 (sync); the new callback 2.
    static const quint32 hello[3] = {1, 12u << 16, 2};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray path = display.startsWith('/') ? display : runtime + '/' + display;
    return unixAnswers(path, false, hello, sizeof hello);
}

// Whether the display the program was given still answers: a program whose
// display went away (the session ended) ended for that, not for a fault of
// its own, and nothing can start there. The display is the one of the
// platform QT_QPA_PLATFORM names first, or, without it, each one named.
// Without a display (or on a platform of none), nothing went away.
bool displayAnswers()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM").split(';').constFirst().split(':').constFirst();
    const QByteArray wayland = platform.isEmpty() || platform.startsWith("wayland") ? qgetenv("WAYLAND_DISPLAY") : QByteArray();
    const QByteArray x = platform.isEmpty() || platform == "xcb" ? qgetenv("DISPLAY") : QByteArray();
    return (wayland.isEmpty() || waylandAnswers(wayland)) && (x.isEmpty() || xAnswers(x));
}

enum class Event { word, ended, stopped, timedOut };

// Waits for the word done() looks for, the child's end, a stop or the
// deadline, which the time the program waits for the customer moves on (a
// keyring's prompt has no time limit). The child's end is seen before a
// stop: the caller asks whether it was stopped itself before judging the
// end. The words already there are read before the deadline is looked at: a
// supervisor that did not run for a while (a loaded computer) finds them.
Event next(Watched &watched, int limitMs, bool (*done)(const Watched &))
{
    const qint64 deadline = monotonicMs() + limitMs - waitedSoFar(watched);
    while (true) {
        if (::waitpid(watched.child, &watched.status, WNOHANG) == watched.child) {
            readWords(watched);
            return Event::ended;
        }
        if (g_stopAsked)
            return Event::stopped;
        readWords(watched);
        if (done(watched))
            return Event::word;
        const qint64 left = deadline + waitedSoFar(watched) - monotonicMs();
        if (left <= 0 && !watched.waiting)
            return Event::timedOut;
        pollfd ready {watched.channel, POLLIN, 0};
        ::poll(&ready, watched.listening ? 1 : 0, int(std::clamp<qint64>(left, 1, 100)));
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

// The trials of build in a row that were stopped before it was accepted.
int stopsOnRecord(const QString &build)
{
    const QStringList parts = UserDefaults::standard().string(QLatin1StringView(stoppedTrialsKey)).split(u':');
    if (parts.size() != 2 || parts[0] != build)
        return 0;
    return number(parts[1].toLatin1().constData()).value_or(0);
}

void recordStops(const QString &build, int stops)
{
    const auto key = QLatin1StringView(stoppedTrialsKey);
    if (stops > 0)
        UserDefaults::standard().setValue(key, build + u':' + QString::number(stops));
    else if (UserDefaults::standard().contains(key))
        UserDefaults::standard().remove(key);
}

// Whether this process holds the instance lock on the descriptor handed
// down (flock on the same open file takes nothing from anyone).
bool holdsInstanceLock()
{
    return g_lock >= 0 && ::flock(g_lock, LOCK_EX | LOCK_NB) == 0;
}

// Lets the other copies beside the bundle clear what is left there.
void releaseHolder()
{
    if (g_holder >= 0)
        ::close(std::exchange(g_holder, -1));
}

// The program at the bundle's path (the build that ran before) runs again in
// this process, told which build failed, if any. The holder's lock is
// released on the way (close-on-exec).
[[noreturn]] void runPrevious(const QString &bundle, const std::optional<QString> &failed)
{
    if (failed)
        ::setenv(failedVariable, failed->toLatin1().constData(), 1);
    passOn(g_lock, lockVariable);
    execProgram(programOf(bundle));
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
// build runs again. Unless the display is gone (the session ends): then
// nothing is judged, and nothing starts there.
[[noreturn]] void fail(const QString &bundle, const QString &tree, const QString &build, const QString &why,
                       bool displayChecked = false)
{
    if (!displayChecked && !displayAnswers())
        leaveUndecided(build, why + u" as its display went away"_s, 1);
    say(u"build "_s + build + u' ' + why + u"; the previous build runs again"_s);
    if (!BundleSwap::discard(tree))
        say(u"the new tree stays for the next start to remove: "_s + tree);
    UserDefaults::standard().setValue(QLatin1StringView(failedBuildKey), build);
    recordStops(build, 0);
    runPrevious(bundle, build);
}

// The new build is accepted: it takes the bundle's path and the previous
// tree goes; then the holder's lock is released. False when the path cannot
// be changed: the trial is left for the next start, and the lock is kept
// while its program runs (no other start tries that tree meanwhile).
bool accept(const QString &bundle, const QString &tree, const QString &build)
{
    recordStops(build, 0);
    QString error;
    if (!BundleSwap::commit(tree, bundle, &error)) {
        say(u"build "_s + build + u" cannot be put in place, tried again at the next start: "_s + error);
        return false;
    }
    BundleSwap::removeOthers(bundle);
    releaseHolder();
    return true;
}

// The trial's program ended before its event loop's word came.
[[noreturn]] void judgeEnd(const QString &bundle, const QString &tree, const QString &build, const Watched &watched,
                           int stopsBefore, bool holdsLock)
{
    TrialEnd end{watched.status, watched.launched, watched.quitAsked, bool(g_stopAsked), holdsLock, false};
    // A program whose display went away (X11 and Wayland end it with 1) was
    // not judged by the session's end: whether the display still answers
    // tells, however long the session's signals take to come, if they come.
    if (judge(end) == Verdict::failed)
        end.displayGone = !displayAnswers();
    switch (judge(end)) {
    case Verdict::accepted:
        // Quit normally once its launch had ended.
        accept(bundle, tree, build);
        ::_exit(0);
    case Verdict::handedOver:
        say(u"build "_s + build + u" found another copy running; it is tried again at the next start"_s);
        recordStops(build, stopsBefore);
        ::_exit(handedOverStatus);
    case Verdict::stopped:
        // Counted among the stops in a row (from the trial's start on).
        if (end.displayGone)
            leaveUndecided(build, describe(watched.status) + u" as its display went away"_s, watched.status);
        leaveUndecided(build, u"was stopped"_s, watched.status);
    case Verdict::failed:
        break;
    }
    if (WIFEXITED(watched.status) && WEXITSTATUS(watched.status) == handedOverStatus)
        fail(bundle, tree, build, u"said another copy runs while its supervisor holds the instance lock"_s, true);
    fail(bundle, tree, build, describe(watched.status) + (watched.launched ? u" after its launch"_s : u" before its launch ended"_s),
         true);
}

bool launchDone(const Watched &watched)
{
    return watched.launched;
}

bool runningDone(const Watched &watched)
{
    return watched.running;
}

// The lock of the bundle's holding folder for this trial: handed down by the
// installer or the start that found the trial cut short, or taken now. False
// while another process holds it (another trial of this bundle runs).
bool lockHolderFor(const QString &bundle)
{
    const int handed = takeDescriptor(holderVariable);
    if (BundleSwap::holdsHolderLock(handed, bundle)) {
        g_holder = handed;
        return true;
    }
    if (handed >= 0)
        ::close(handed);
    g_holder = BundleSwap::lockHolder(bundle);
    return g_holder >= 0;
}

[[noreturn]] void supervise(const QString &tree)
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
    const QString build = UpdateBundle::read(tree)->build;
    // Stopped in trial after trial, before its launch ended or after (a
    // build that hangs and is force-quit): its own fault as likely as not,
    // and the customer is kept without a program that runs.
    const int stopsBefore = stopsOnRecord(build);
    if (stopsBefore >= stopsBeforeFailure)
        fail(*bundle, tree, build, u"was stopped in %1 trials in a row"_s.arg(stopsBefore));
    // Counted as stopped until it is accepted or fails, so that a kill
    // counts too.
    recordStops(build, stopsBefore + 1);
    const bool holdsLock = holdsInstanceLock();

    // A socket rather than a pipe: a word sent after the other end is gone
    // raises no SIGPIPE.
    int channel[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        std::perror("relaunch: socket");
        recordStops(build, stopsBefore);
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
        recordStops(build, stopsBefore);
        runPrevious(*bundle, std::nullopt);
    }
    g_child = child;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        handle(signal, passStopOn);
    handle(SIGCHLD, childEnded);

    Watched watched;
    watched.child = child;
    watched.channel = channel[0];
    // Until its launch ends.
    switch (next(watched, milliseconds(limitVariable, defaultLimitMs), launchDone)) {
    case Event::word:
        break;
    case Event::ended:
        judgeEnd(*bundle, tree, build, watched, stopsBefore, holdsLock);
    case Event::stopped:
        endLike(waitFor(child));
    case Event::timedOut:
        endSilent(child);
        fail(*bundle, tree, build, u"did not end its launch in time"_s);
    }

    // Then its event loop's word that it still runs, some time later.
    const int trialMs = milliseconds(trialTimeVariable, defaultTrialMs);
    switch (next(watched, trialMs + milliseconds(answerVariable, qMax(trialMs, answerSlackMs)), runningDone)) {
    case Event::word:
        break;
    case Event::ended:
        judgeEnd(*bundle, tree, build, watched, stopsBefore, holdsLock);
    case Event::stopped:
        endLike(waitFor(child));
    case Event::timedOut:
        endHung(child);
        fail(*bundle, tree, build, u"did not answer after its launch"_s);
    }
    if (accept(*bundle, tree, build))
        sendOn(channel[0], acceptedWord);
    ::close(channel[0]);
    endLike(waitFor(child));
}

// --- the program on trial ---

void sendWord(char word)
{
    const std::lock_guard lock(g_wordMutex);
    if (g_word >= 0)
        sendOn(g_word, word);
}

// A wait for the customer, heard on the thread that waits (the main thread
// may be the one): the supervisor does not count it against the launch.
void customerWaiting(bool waiting)
{
    sendWord(waiting ? waitingWord : waitedWord);
}

void closeWord()
{
    const std::lock_guard lock(g_wordMutex);
    if (g_word >= 0)
        ::close(std::exchange(g_word, -1));
}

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
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier](QSocketDescriptor socket) {
        char byte = 0;
        const ssize_t got = ::recv(int(qintptr(socket)), &byte, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        closeWord();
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
        PromptWait::setListener(&customerWaiting);
    }
    if (const char *failed = ::getenv(failedVariable)) {
        if (allDigits(failed))
            g_failedBuild = QString::fromLatin1(failed);
        ::unsetenv(failedVariable);
    }
}

void request(const QString &bundle, const QString &tree, int holderLock)
{
    g_requested = Request{bundle, tree};
    if (g_holder >= 0 && g_holder != holderLock)
        ::close(g_holder);
    g_holder = holderLock;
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
    // Not while another process holds the holder's lock: a trial runs there
    // (started by a copy this one's instance lock does not see), or another
    // start clears the folder, and tries the trial itself.
    const int held = BundleSwap::lockHolder(*bundle);
    if (held < 0)
        return;
    const auto tree = BundleSwap::cutTrial(*bundle, failedBuildOnRecord());
    if (!tree) {
        ::close(held);
        return;
    }
    say(u"a trial of "_s + *tree + u" was cut short; it is tried again"_s);
    keepInstanceLock(lockDescriptor);
    g_holder = held;
    execSupervisor(*tree);
    releaseHolder();
}

int takeInheritedLock()
{
    return std::exchange(g_lock, -1);
}

namespace {

Verdict judgeProgram(const TrialEnd &end)
{
    if (end.stopAsked)
        return Verdict::stopped;
    if (WIFSIGNALED(end.status)) {
        switch (WTERMSIG(end.status)) {
        case SIGTERM:
        case SIGINT:
        case SIGHUP:
        case SIGKILL:
            // Sent by someone else: the supervisor's own ends are judged
            // before they are sent.
            return Verdict::stopped;
        default:
            // A crash, or a signal nobody sends to stop a program.
            return Verdict::failed;
        }
    }
    if (!WIFEXITED(end.status))
        return Verdict::failed;
    switch (WEXITSTATUS(end.status)) {
    case 0:
        if (end.launched)
            return Verdict::accepted;
        return end.quitAsked ? Verdict::stopped : Verdict::failed;
    case handedOverStatus:
        // No other copy can run while the supervisor holds the lock.
        return end.holdsLock ? Verdict::failed : Verdict::handedOver;
    default:
        return Verdict::failed;
    }
}

} // namespace

Verdict judge(const TrialEnd &end)
{
    const Verdict verdict = judgeProgram(end);
    // Its display went away (the session ends): nothing to judge it by.
    return verdict == Verdict::failed && end.displayGone ? Verdict::stopped : verdict;
}

bool onTrial()
{
    return g_trial;
}

void launchEnded()
{
    if (std::exchange(g_launchEnded, true) || g_word < 0)
        return;
    sendWord(launchedWord);
    listenForAcceptance();
    // The word that the build still runs comes from its event loop: a build
    // that hangs after its launch never sends it.
    if (QCoreApplication::instance())
        QTimer::singleShot(milliseconds(trialTimeVariable, defaultTrialMs), QCoreApplication::instance(), [] {
            if (g_trial)
                sendWord(runningWord);
        });
}

void quitAsked()
{
    if (g_trial && !g_launchEnded)
        sendWord(quitWord);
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
