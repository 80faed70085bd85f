// update-driver: the program of a test bundle (installed as
// <bundle>/bin/velmorrant-wallet). It says which build it runs ("none" when
// not run from a bundle's path), ends its launch at once, then lets the real
// updater and engine check the feed and agrees to every step: download,
// install, relaunch. Each phase is printed on its own line, "build N" first:
//     build 100
//     phase checking
//     ...
//     phase installing
//     relaunch
//     build 101          <- the new build on trial, started by its supervisor
//                           (build 100 again, in the process started first)
//     phase checking     <- its updater's first check, part of its trial
//     phase current
//     accepted           <- its trial is over: the bundle's path names it
// A failure is followed by "failure <why>", and by "relaunch failed" when the
// build installed failed its trial ("relaunch undecided" when its trial was
// left unproved after as many starts as a trial may take). A copy that cannot update itself says
// why ("shared folder", "other files", "no engine"); for "other files" it
// checks as the customer would, and says what its update sheet explains
// ("sheet <text>").
// The test's settings come from the environment, which survives the exec:
//   WALLET_TEST_UPDATE_FEED    feed address
//   WALLET_TEST_UPDATE_ORIGIN  origin releases may come from ("https://127.0.0.1:<port>")
//   WALLET_TEST_UPDATE_KEY     base64 public key of release signatures
//   WALLET_TEST_UPDATE_CA      PEM file of the test certificate authority
//   WALLET_TEST_UPDATE_INSTALLS  installs it may still make (counted down
//                              across relaunches); unset: any number
//   WALLET_TEST_UPDATE_LAUNCH  "0": never ends its launch (the application
//                              does once its store has started and its first
//                              page is drawn; this program does at start);
//                              "signal": a build on trial ends it on SIGUSR1;
//                              "prompt": the same, the wait for the signal
//                              counted as one for the customer (PromptWait)
//   WALLET_TEST_UPDATE_KEYRING "1": a build on trial reads the wallet's item
//                              "cloud" from the keyring before its launch
//                              ends, unlocking it (on a worker thread, as the
//                              store does at start), and says "keyring <secret>"
//   WALLET_TEST_UPDATE_QUIT    "1": a build on trial quits (normally) by
//                              itself, nobody having asked, as soon as its
//                              updater's first check has ended; "checked": the
//                              customer quits it then; "asked": it says
//                              its build and quits as the customer asked
//                              before its launch ended; "killed": it says its
//                              build and is ended by SIGTERM before its launch
//                              ended, its event loop not yet run (it never
//                              answered its supervisor: the stop counts);
//                              "signal": a build on trial quits as the
//                              customer asked on SIGUSR2, whenever it comes
//                              (and exits with 0, whatever its check found)
//   WALLET_TEST_UPDATE_HOLD    "1": stays running once the check has ended
//   WALLET_TEST_UPDATE_DEAF    "1": a build on trial ignores SIGTERM, SIGINT and
//                              SIGHUP (as one stuck in the kernel does not end)
//   WALLET_TEST_UPDATE_BREAK   a build that breaks, as WALLET_TEST_UPDATE_BREAK_AT says:
//                                start   exits with 1 at once, saying nothing (the default)
//                                frame   says its build, then crashes before its launch ends
//                                launch  ends its launch, then crashes 3 s later
//                                        (WALLET_TEST_UPDATE_CRASH_MS)
//                                never   says its build and never ends its launch
//                                stop    ends its launch, then stops (SIGSTOP)
//                                block   ends its launch, then its event loop blocks
//                                handover  exits with 75 at once, as a build that
//                                        finds another copy running
//                                check   its updater crashes when its first
//                                        check of the feed has ended
//                                hang    its event loop blocks when its
//                                        updater's first check has ended
//                                fail    exits with 1 when its updater's
//                                        first check has ended
//                                path    its release key is WALLET_TEST_UPDATE_BREAK_KEY
//                                        and its feed address WALLET_TEST_UPDATE_BREAK_FEED,
//                                        each where set; with WALLET_TEST_UPDATE_BREAK_TLS
//                                        "1" it cannot load a TLS backend (none is found
//                                        where its Qt looks for plugins); with
//                                        WALLET_TEST_UPDATE_BREAK_FOLDER "1" it takes
//                                        its bundle's folder for one holding other
//                                        files; with WALLET_TEST_UPDATE_BREAK_KEPT "1"
//                                        it looks for the release kept for its trial
//                                        in the wrong folder
//   WALLET_TEST_UPDATE_LAUNCH_WORK_MS  a build on trial works that long (in
//                              steps of 100 ms, which a frozen process does not
//                              take) before its launch ends
//   WALLET_TEST_UPDATE_LAUNCH_AFTER_CHECK  "1": a build on trial ends its
//                              launch only once its updater's first check has
//                              ended (as the application's store waits for
//                              the service before its first page)
//   WALLET_TEST_UPDATE_UNPLACED  "1": putting a build in place fails
//   WALLET_TEST_UPDATE_SHOW_ENV  a variable whose value (or "unset") this
//                              program says after its build, as it found it
//                              before its rendering setup
//   WALLET_TEST_UPDATE_KILL_AT a point of putting a build in place ("swap",
//                              "swapped") at which the process kills itself
//   WALLET_TEST_UPDATE_COMMIT_WRITE  a file written, as putting a build in place
//                              begins, with WALLET_TEST_UPDATE_COMMIT_TEXT
// As a supervisor, its control read of the feed trusts the test's
// certificate authority too.
// Like the application, it holds the instance lock ($XDG_RUNTIME_DIR) and
// hands it down a relaunch; a build on trial that finds it held elsewhere
// exits with 75.
#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"
#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/offer/BundleUpdateEngine.h"
#include "update/offer/WalletUpdater.h"
#include "update/trial/FeedControl.h"
#include "update/trial/UpdateRelaunch.h"
#include "update/trial/WalletUpdatePolicy.h"
#include "update/views/UpdateViewModel.h"

#include "platform/PromptWait.h"
#include "platform/RenderingSetup.h"
#include "platform/TlsLibrary.h"
#include "store/SecureStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <cstdio>
#include <optional>

#include <sys/resource.h>
#include <sys/signalfd.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The test's certificate authority, trusted by this process's TLS.
void trustTestAuthority()
{
    auto tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("WALLET_TEST_UPDATE_CA")));
    QSslConfiguration::setDefaultConfiguration(tls);
}

[[noreturn]] void crash()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    ::_exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    // As the application's main() does: OpenSSL keeps its state until the
    // process ends (TlsLibrary.h).
    TlsLibrary::keepStateUntilExit();
    // Held for the test's signal: blocked before any thread starts (and in
    // the supervisor, whose program inherits the mask), taken by sigwait().
    const bool launchOnSignal = qgetenv("WALLET_TEST_UPDATE_LAUNCH") == "signal" || qgetenv("WALLET_TEST_UPDATE_LAUNCH") == "prompt";
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    if (launchOnSignal)
        ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
    // The customer's quit, as the test's SIGUSR2: read from a descriptor.
    const bool quitOnSignal = qgetenv("WALLET_TEST_UPDATE_QUIT") == "signal";
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    if (quitOnSignal)
        ::sigprocmask(SIG_BLOCK, &usr2, nullptr);
    // Before the supervisor of a relaunch runs: it puts the new build in place.
    const QByteArray killAt = qgetenv("WALLET_TEST_UPDATE_KILL_AT");
    BundleSwap::TestHooks hooks;
    const QString commitWrite = qEnvironmentVariable("WALLET_TEST_UPDATE_COMMIT_WRITE");
    const QByteArray commitText = qgetenv("WALLET_TEST_UPDATE_COMMIT_TEXT");
    if (!killAt.isEmpty() || !commitWrite.isEmpty())
        hooks.at = [killAt, commitWrite, commitText](const char *point) {
            if (killAt == point)
                ::raise(SIGKILL);
            if (!commitWrite.isEmpty() && qstrcmp(point, "commit") == 0) {
                QFile file(commitWrite);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(commitText);
            }
        };
    BundleSwap::setTestHooks(hooks);
    BundleSwap::setCommitsFailForTests(qgetenv("WALLET_TEST_UPDATE_UNPLACED") == "1");
    FeedControl::setBeforeRead(&trustTestAuthority);
    UpdateRelaunch::setLaunchHolder(&WalletInstanceChannel::holdLaunches);
    UpdateRelaunch::atProgramStart(argc, argv);
    WalletInstanceLock::adoptInherited(UpdateRelaunch::takeInheritedLock());
    // As the application's main() does; the variable the test names is
    // shown as it was before.
    const QByteArray shown = qgetenv("WALLET_TEST_UPDATE_SHOW_ENV");
    const QString shownValue = shown.isEmpty() ? QString()
        : qEnvironmentVariableIsSet(shown.constData()) ? qEnvironmentVariable(shown.constData())
                                                        : u"unset"_s;
    RenderingSetup::apply();
    QCoreApplication app(argc, argv);

    const bool trial = UpdateRelaunch::onTrial();
    WalletUpdater::Setup setup;
    const bool breaks = setup.bundle && setup.build == qEnvironmentVariable("WALLET_TEST_UPDATE_BREAK");
    const QString breakAt = breaks ? qEnvironmentVariable("WALLET_TEST_UPDATE_BREAK_AT") : QString();
    // No plugin folder but an empty one: no TLS backend loads.
    if (breakAt == u"path"_s && qEnvironmentVariable("WALLET_TEST_UPDATE_BREAK_TLS") == u"1"_s)
        QCoreApplication::setLibraryPaths({QCoreApplication::applicationDirPath() + u"/no-plugins"_s});
    else
        trustTestAuthority();

    WalletInstanceLock lock(WalletInstanceLock::defaultDirectory());
    if (lock.acquire() == WalletInstanceLock::Result::heldElsewhere) {
        say(u"another copy runs"_s);
        return trial ? UpdateRelaunch::handedOverStatus : 1;
    }
    // A trial an earlier run left unfinished is tried again first.
    UpdateRelaunch::resumeCutTrial(lock.descriptor());
    if (breaks && (breakAt.isEmpty() || breakAt == u"start"_s))
        return 1;
    if (breakAt == u"handover"_s)
        return UpdateRelaunch::handedOverStatus;
    say(u"build "_s + (setup.bundle ? setup.build : u"none"_s));
    if (!shown.isEmpty())
        say(QString::fromLatin1(shown) + u' ' + shownValue);
    if (breakAt == u"frame"_s)
        crash();
    if (trial && qgetenv("WALLET_TEST_UPDATE_DEAF") == "1") {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            ::signal(signal, SIG_IGN);
    }
    const QString quit = trial ? qEnvironmentVariable("WALLET_TEST_UPDATE_QUIT") : QString();
    if (breakAt == u"path"_s && qEnvironmentVariable("WALLET_TEST_UPDATE_BREAK_FOLDER") == u"1"_s)
        setup.otherFiles = true;
    if (quit == u"asked"_s) {
        UpdateRelaunch::quitAsked();
        return 0;
    }
    if (quit == u"killed"_s)
        ::raise(SIGTERM);
    // A quit the customer asked for ends normally, as the application's
    // does, whatever its checks found.
    bool customerQuit = false;
    if (quit == u"signal"_s) {
        const int quits = ::signalfd(-1, &usr2, SFD_CLOEXEC);
        auto *asked = new QSocketNotifier(qintptr(quits), QSocketNotifier::Read, &app);
        QObject::connect(asked, &QSocketNotifier::activated, &app, [&customerQuit] {
            customerQuit = true;
            UpdateRelaunch::quitAsked();
            QCoreApplication::quit();
        });
    }
    if (trial && launchOnSignal) {
        std::optional<PromptWait::Scope> customer;
        if (qgetenv("WALLET_TEST_UPDATE_LAUNCH") == "prompt")
            customer.emplace();
        int signal = 0;
        ::sigwait(&usr1, &signal);
    }
    if (trial) {
        for (int left = qEnvironmentVariableIntValue("WALLET_TEST_UPDATE_LAUNCH_WORK_MS"); left > 0; left -= 100)
            ::usleep(100'000);
    }
    if (trial && qEnvironmentVariable("WALLET_TEST_UPDATE_KEYRING") == u"1"_s) {
        const QString secret = QtConcurrent::run([] {
                                   try {
                                       return SecureStore::read(u"cloud"_s, true).value_or(u"none"_s);
                                   } catch (...) {
                                       return u"unreadable"_s;
                                   }
                               }).result();
        say(u"keyring "_s + secret);
    }
    const bool launchAfterCheck = trial && qEnvironmentVariable("WALLET_TEST_UPDATE_LAUNCH_AFTER_CHECK") == u"1"_s;
    if (qEnvironmentVariable("WALLET_TEST_UPDATE_LAUNCH") != u"0"_s && breakAt != u"never"_s && !launchAfterCheck) {
        UpdateRelaunch::launchEnded();
        if (breakAt == u"launch"_s) {
            const int after = qEnvironmentVariableIsSet("WALLET_TEST_UPDATE_CRASH_MS")
                ? qEnvironmentVariableIntValue("WALLET_TEST_UPDATE_CRASH_MS")
                : 3000;
            QTimer::singleShot(after, &app, &crash);
        } else if (breakAt == u"stop"_s) {
            QTimer::singleShot(0, &app, [] { ::raise(SIGSTOP); });
        } else if (breakAt == u"block"_s) {
            QTimer::singleShot(0, &app, [] {
                while (true)
                    ::pause();
            });
        }
    }
    const bool hold = qEnvironmentVariable("WALLET_TEST_UPDATE_HOLD") == u"1"_s;
    const QByteArray installs = qgetenv("WALLET_TEST_UPDATE_INSTALLS");
    setup.feed = qEnvironmentVariable(breakAt == u"path"_s && qEnvironmentVariableIsSet("WALLET_TEST_UPDATE_BREAK_FEED")
                                          ? "WALLET_TEST_UPDATE_BREAK_FEED"
                                          : "WALLET_TEST_UPDATE_FEED");
    setup.origin = UpdateOrigin::Origin::parse(qEnvironmentVariable("WALLET_TEST_UPDATE_ORIGIN"));
    const auto bundle = setup.bundle;
    const QString build = setup.build;
    const char *keyVariable = breakAt == u"path"_s && qEnvironmentVariableIsSet("WALLET_TEST_UPDATE_BREAK_KEY")
        ? "WALLET_TEST_UPDATE_BREAK_KEY"
        : "WALLET_TEST_UPDATE_KEY";
    const bool keptElsewhere = breakAt == u"path"_s && qEnvironmentVariable("WALLET_TEST_UPDATE_BREAK_KEPT") == u"1"_s;
    setup.engine = [bundle, build, keyVariable, keptElsewhere](UpdateDriver &driver) -> std::unique_ptr<UpdateEngine> {
        if (!bundle)
            return nullptr;
        BundleUpdateEngine::Settings settings;
        settings.bundle = *bundle;
        settings.build = build;
        settings.publicKey = qEnvironmentVariable(keyVariable);
        settings.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + (keptElsewhere ? u"/com.velmorrant.wallet/Lost/Updates"_s : u"/com.velmorrant.wallet/Updates"_s);
        settings.skippedBuilds = WalletUpdatePolicy::failedBuilds();
        return BundleUpdateEngine::forBundle(driver, settings);
    };

    WalletUpdater updater(setup);
    int code = 0;
    bool accepted = !trial;
    // What the build does once a check has ended, or, on trial, once it is
    // accepted after its first check.
    const auto act = [&](WalletUpdater::Phase phase) {
        switch (phase) {
        case WalletUpdater::Phase::available:
            if (!installs.isEmpty() && installs.toInt() <= 0)
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            else
                QTimer::singleShot(0, &updater, &WalletUpdater::proceed);
            break;
        case WalletUpdater::Phase::ready:
            QTimer::singleShot(0, &updater, [&] {
                updater.proceed();
                updater.sheetDidDismiss();
            });
            break;
        case WalletUpdater::Phase::failed:
        case WalletUpdater::Phase::current:
        case WalletUpdater::Phase::idle:
            if (!hold || code == 3)
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            break;
        default:
            break;
        }
    };
    const auto checkEnded = [&] {
        if (breakAt == u"check"_s)
            crash();
        if (breakAt == u"hang"_s)
            QTimer::singleShot(0, &app, [] {
                while (true)
                    ::pause();
            });
        if (breakAt == u"fail"_s)
            code = 1;
        if (quit == u"checked"_s)
            UpdateRelaunch::quitAsked();
        if (breakAt == u"fail"_s || quit == u"1"_s || quit == u"checked"_s)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        if (launchAfterCheck)
            UpdateRelaunch::launchEnded();
    };
    QObject::connect(&updater, &WalletUpdater::phaseChanged, &app, [&] {
        const auto phase = updater.phase();
        say(u"phase "_s + QString::fromLatin1(QMetaEnum::fromType<WalletUpdater::Phase>().valueToKey(int(phase))));
        if (phase == WalletUpdater::Phase::failed) {
            say(u"failure "_s + updater.failure());
            if (updater.relaunchFailed())
                say(u"relaunch failed"_s);
            if (updater.relaunchUndecided())
                say(u"relaunch undecided"_s);
            code = 1;
        }
        if (phase == WalletUpdater::Phase::checking)
            return;
        if (!accepted) {
            // On trial, its first check has ended: it waits to be accepted.
            checkEnded();
            return;
        }
        act(phase);
    });
    // The updater starts at once: on trial, its first check is part of the
    // trial.
    updater.start();
    if (!updater.hasEngine()) {
        say(updater.sharedFolder() ? u"shared folder"_s : updater.otherFiles() ? u"other files"_s : u"no engine"_s);
        if (updater.otherFiles()) {
            // The customer checks by hand: the sheet says why not.
            updater.check(true);
            UpdateViewModel sheet;
            sheet.setUpdater(&updater);
            say(u"sheet "_s + sheet.explanation());
        }
        code = 3;
        if (accepted)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        else
            checkEnded();
    }
    UpdateRelaunch::whenAccepted(&app, [&] {
        if (accepted)
            return;
        accepted = true;
        say(u"accepted"_s);
        if (updater.phase() != WalletUpdater::Phase::checking)
            act(updater.phase());
    });
    app.exec();
    if (UpdateRelaunch::requested()) {
        UpdateRelaunch::keepInstanceLock(lock.descriptor());
        say(u"relaunch"_s);
        if (!installs.isEmpty())
            qputenv("WALLET_TEST_UPDATE_INSTALLS", QByteArray::number(installs.toInt() - 1));
    }
    UpdateRelaunch::execIfRequested();
    return customerQuit ? 0 : code;
}
