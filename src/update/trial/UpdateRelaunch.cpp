// The trial, the program's side (UpdateRelaunch.h): the start, the request, the words said, the verdict carried out.
#include "update/trial/UpdateRelaunch.h"

#include "platform/PromptWait.h"
#include "platform/ServiceWait.h"
#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFiles.h"
#include "update/trial/DisplayCheck.h"
#include "update/trial/ProgramSide.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/RelaunchSupervisor.h"
#include "update/trial/TrialRecord.h"
#include "update/trial/TrialWords.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateRelaunch {

namespace {

using namespace Process;
using namespace Program;

// The installer's request.
struct Request {
    QString bundle;
    QString tree;
};
std::optional<Request> g_requested;

// The socket to the supervisor, on trial; words go from any thread (a wait
// for the customer is heard where it happens).
int g_word = -1;
std::mutex g_wordMutex;
bool g_trial = false; // started on trial and not yet accepted
// Its supervisor reads the feed itself when this build's read fails, and
// knows the words of that (TrialWords: U, O, T).
bool g_controlled = false;
bool g_launchEnded = false;
bool g_checkEnded = false; // its updater's first check has ended
bool g_checked = false;    // ...and the supervisor was told, with the proof of its update path
std::optional<QString> g_failedBuild;
bool g_failedPlacement = false;
PathFault g_failedPath = PathFault::none;
std::optional<QString> g_undecidedBuild;

std::vector<Waiting> g_whenAccepted;
bool g_listening = false; // to the supervisor's words

// A wait for the customer, heard on the thread that waits (the main thread
// may be the one): the supervisor does not count it against the launch.
void customerWaiting(bool waiting)
{
    sendWord(waiting ? TrialWords::waitingWord : TrialWords::waitedWord);
}

// A wait for the service, heard on the thread that waits: the supervisor
// does not count it against the launch, as long as the event loop says it
// runs meanwhile.
void serviceWaiting(bool waiting)
{
    sendWord(waiting ? TrialWords::serviceWord : TrialWords::servedWord);
    if (waiting)
        startHeartbeat();
}

// The word that the build still runs comes from its event loop, some time
// after its launch and its updater's first check have both ended: a build
// that hangs after them never sends it.
void whenLaunchedAndChecked()
{
    if (!g_launchEnded || !g_checked || g_word < 0 || !QCoreApplication::instance())
        return;
    QTimer::singleShot(milliseconds(trialTimeVariable, defaultTrialMs), QCoreApplication::instance(), [] {
        if (g_trial)
            sendWord(TrialWords::runningWord);
    });
}

// At exit, on trial: Qt's X11 connection ends the program with 1 when its
// display closed the connection; the supervisor hears that before the end.
void atExitOnTrial()
{
    if (g_trial && DisplayCheck::ownConnectionClosed())
        displayConnectionClosed();
}

void closeWord()
{
    const std::lock_guard guard(g_wordMutex);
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

// A start by the program of a tree of a bundle that is not the one in
// place (the restart command a session manager saved while that tree was
// on trial, a link to it) is a start of the bundle: the bundle's path starts
// the build in place, which goes on with a trial cut short or put off (its
// start counted and supervised), or runs with its updater. Returns when
// this program is no such tree's, or its bundle's path starts nothing else.
void startAsItsBundle()
{
    const QString self = QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    if (self.isEmpty())
        return;
    const QString tree = QFileInfo(QFileInfo(self).absolutePath()).absolutePath();
    const auto bundle = UpdateBundle::bundleOfTree(tree);
    if (!bundle || QFile::decodeName(programOf(tree)) != self)
        return;
    const auto current = UpdateBundle::contents(*bundle);
    if (!current || *current == tree)
        return;
    // The bundle's path names the tree in place: never this program again.
    const QByteArray program = programOf(*bundle);
    if (QFileInfo(QFile::decodeName(program)).canonicalFilePath() != QFile::decodeName(programOf(*current)))
        return;
    say(u"started by the path of "_s + tree + u", not the tree in place; the bundle's path starts"_s);
    std::fflush(nullptr);
    execProgram(program);
}

// The steps of atProgramStart(), in the order they run.

// This start's arguments, passed on to the program a supervisor starts.
void keepArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
}

// Started by hand or by the desktop, not by a relaunch.
bool startedByHand()
{
    return !::getenv(trialVariable) && !::getenv(wordVariable) && !::getenv(lockVariable) && !::getenv(holderVariable);
}

// This process is the supervisor of a trial: it supervises it, and never
// returns.
void superviseIfTrial()
{
    if (const char *tree = ::getenv(trialVariable); tree && *tree) {
        const QString path = QFile::decodeName(tree);
        ::unsetenv(trialVariable);
        RelaunchSupervisor::supervise(path);
    }
}

// This program is a new build on trial when a socket to its supervisor was
// passed down: its waits, its heartbeat and a display closed under it are
// said there from now on.
void takeTrialWord()
{
    g_word = takeDescriptor(wordVariable);
    g_controlled = g_word >= 0 && qgetenv(controlVariable) == "1";
    ::unsetenv(controlVariable);
    if (g_word >= 0) {
        g_trial = true;
        UpdateBundle::setOnTrial(true);
        PromptWait::setListener(&customerWaiting);
        ServiceWait::setListener(&serviceWaiting);
        // Once the application is made.
        qAddPreRoutine(&startHeartbeat);
        qAddPreRoutine(&DisplayCheck::noteOwnConnection);
        std::atexit(&atExitOnTrial);
    }
}

// The build that failed its trial, when this program runs again in its
// place, and why.
void takeFailedBuild()
{
    if (const char *failed = ::getenv(failedVariable)) {
        if (allDigits(failed)) {
            g_failedBuild = QString::fromLatin1(failed);
            g_failedPlacement = qgetenv(unplacedVariable) == "1";
            const QByteArray unproven = qgetenv(unprovenVariable);
            g_failedPath = unproven == "key"    ? PathFault::key
                : unproven == "feed"            ? PathFault::feed
                : unproven == "folder"          ? PathFault::folder
                                                : PathFault::none;
        }
        ::unsetenv(failedVariable);
    }
    ::unsetenv(unplacedVariable);
    ::unsetenv(unprovenVariable);
}

// The build whose trial was left unproved, when none failed.
void takeUndecidedBuild()
{
    if (const char *undecided = ::getenv(undecidedVariable); undecided && allDigits(undecided) && !g_failedBuild)
        g_undecidedBuild = QString::fromLatin1(undecided);
    ::unsetenv(undecidedVariable);
}

// The steps of request().

// The lock of the bundle's folder is now this module's, for the supervisor:
// one it held before goes.
void keepHolder(int holderLock)
{
    if (holder >= 0 && holder != holderLock)
        ::close(holder);
    holder = holderLock;
}

// The new install's trial counts its starts and stops from none.
void countAnew(const QString &tree)
{
    if (const auto installed = UpdateBundle::read(tree))
        recordTrial(installed->build);
}

} // namespace

void Program::sendWord(char word)
{
    const std::lock_guard guard(g_wordMutex);
    if (g_word >= 0)
        TrialWords::send(g_word, word);
}

bool Program::controlled()
{
    return g_controlled;
}

// Listens for the supervisor's words on the main thread's event loop: that
// the feed is to be read again, and, last, that the build is accepted.
void Program::listenToSupervisor()
{
    if (g_listening || g_word < 0 || !QCoreApplication::instance())
        return;
    g_listening = true;
    auto *notifier = new QSocketNotifier(qintptr(g_word), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier](QSocketDescriptor socket) {
        char byte = 0;
        const ssize_t got = ::recv(int(qintptr(socket)), &byte, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0 && byte == TrialWords::readAgainWord) {
            feedAsked();
            return;
        }
        notifier->setEnabled(false);
        notifier->deleteLater();
        closeWord();
        if (got > 0 && byte == TrialWords::acceptedWord)
            accepted();
        // Otherwise the supervisor is gone: nobody accepts this build now.
    });
}

// The end of the updater's first check goes to the supervisor once the
// proof of the update path has gone before it; never after a fault, so that
// a supervisor that does not know the fault's word does not accept the
// build either.
void Program::tellChecked()
{
    if (g_checked || !g_checkEnded || g_word < 0 || !proofSaid())
        return;
    g_checked = true;
    sendWord(TrialWords::checkedWord);
    whenLaunchedAndChecked();
}

void setLaunchHolder(void (*holder)(const QString &lockFolder))
{
    launchHolder = holder;
}

void atProgramStart(int argc, char **argv)
{
    keepArguments(argc, argv);
    if (startedByHand())
        startAsItsBundle();
    lock = takeDescriptor(lockVariable);
    superviseIfTrial();
    takeTrialWord();
    takeFailedBuild();
    takeUndecidedBuild();
    takePutOff();
}

void request(const QString &bundle, const QString &tree, int holderLock)
{
    g_requested = Request{bundle, tree};
    keepHolder(holderLock);
    countAnew(tree);
}

std::optional<QString> requested()
{
    if (!g_requested)
        return std::nullopt;
    return QFile::decodeName(programOf(g_requested->tree));
}

void keepInstanceLock(int descriptor)
{
    if (descriptor < 0 || descriptor == lock)
        return;
    // Its own descriptor: the lock's owner closes the one it has.
    const int kept = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (kept < 0)
        return;
    if (lock >= 0)
        ::close(lock);
    lock = kept;
}

void execIfRequested()
{
    if (!g_requested)
        return;
    // The new program starts without this run's arguments.
    arguments.clear();
    // Trees on their way out are gone before this process is.
    UpdateFiles::waitForRemovals();
    execSupervisor(g_requested->tree);
}

int takeInheritedLock()
{
    return std::exchange(lock, -1);
}

bool onTrial()
{
    return g_trial;
}

void launchEnded()
{
    if (std::exchange(g_launchEnded, true) || g_word < 0)
        return;
    sendWord(TrialWords::launchedWord);
    listenToSupervisor();
    whenLaunchedAndChecked();
}

void updaterChecked()
{
    if (std::exchange(g_checkEnded, true))
        return;
    tellChecked();
}

void displayConnectionClosed()
{
    if (g_trial)
        sendWord(TrialWords::displayClosedWord);
}

void quitAsked()
{
    if (g_trial)
        sendWord(TrialWords::quitWord);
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

bool failedPlacement()
{
    return g_failedPlacement;
}

PathFault failedUpdatePath()
{
    return g_failedPath;
}

std::optional<QString> undecidedBuild()
{
    return g_undecidedBuild;
}

} // namespace UpdateRelaunch
