// update-driver: the program of a test bundle (installed as
// <bundle>/bin/velmorrant-wallet). It says which build it runs ("none" when
// not run from a bundle's path), then lets the real updater and engine check
// the feed and agrees to every step: download, install, relaunch. Each phase
// is printed on its own line, "build N" first:
//     build 100
//     phase checking
//     ...
//     phase installing
//     relaunch
//     build 101          <- the relaunched program, watched by its supervisor
//                           (build 100 again, in the process started first)
// A failure is followed by "failure <why>", and by "relaunch failed" when the
// build installed could not start.
// The test's settings come from the environment, which survives the exec:
//   WALLET_TEST_UPDATE_FEED    feed address
//   WALLET_TEST_UPDATE_ORIGIN  origin releases may come from ("https://127.0.0.1:<port>")
//   WALLET_TEST_UPDATE_KEY     base64 public key of release signatures
//   WALLET_TEST_UPDATE_CA      PEM file of the test certificate authority
//   WALLET_TEST_UPDATE_INSTALLS  installs it may still make (counted down
//                              across relaunches); unset: any number
//   WALLET_TEST_UPDATE_FRAME   "0": never reports a first frame (the
//                              application does once its window has drawn one;
//                              this program does at start)
//   WALLET_TEST_UPDATE_SWAP    "renames": no exchange in one step
//   WALLET_TEST_UPDATE_CUT     a point of the install (BundleSwap::TestHooks)
//                              where the process kills itself (after
//                              printing "cut")
//   WALLET_TEST_UPDATE_HOLD    "1": stays running once the check has ended
//   WALLET_TEST_UPDATE_BREAK   a build: run as that build, exits with 1 at
//                              once, saying nothing (a build that fails
//                              at its start)
#include "update/BundleSwap.h"
#include "update/BundleUpdateEngine.h"
#include "update/UpdateBundle.h"
#include "update/UpdateRelaunch.h"
#include "update/WalletUpdater.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    UpdateRelaunch::atProgramStart(argc, argv);
    QCoreApplication app(argc, argv);

    auto tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("WALLET_TEST_UPDATE_CA")));
    QSslConfiguration::setDefaultConfiguration(tls);

    WalletUpdater::Setup setup;
    if (setup.bundle && setup.build == qEnvironmentVariable("WALLET_TEST_UPDATE_BREAK"))
        return 1;
    say(u"build "_s + (setup.bundle ? setup.build : u"none"_s));
    if (qEnvironmentVariable("WALLET_TEST_UPDATE_FRAME") != u"0"_s)
        UpdateRelaunch::firstFrameDrawn();
    BundleSwap::TestHooks hooks;
    hooks.noExchange = qEnvironmentVariable("WALLET_TEST_UPDATE_SWAP") == u"renames"_s;
    if (const QByteArray cut = qgetenv("WALLET_TEST_UPDATE_CUT"); !cut.isEmpty())
        hooks.at = [cut](const char *point) {
            if (cut != point)
                return;
            say(u"cut"_s);
            ::kill(::getpid(), SIGKILL);
        };
    BundleSwap::setTestHooks(hooks);
    const bool hold = qEnvironmentVariable("WALLET_TEST_UPDATE_HOLD") == u"1"_s;
    const QByteArray installs = qgetenv("WALLET_TEST_UPDATE_INSTALLS");
    setup.feed = qEnvironmentVariable("WALLET_TEST_UPDATE_FEED");
    setup.origin = WalletUpdatePolicy::Origin::parse(qEnvironmentVariable("WALLET_TEST_UPDATE_ORIGIN"));
    const auto bundle = setup.bundle;
    const QString build = setup.build;
    setup.engine = [bundle, build](UpdateDriver &driver) -> std::unique_ptr<UpdateEngine> {
        if (!bundle)
            return nullptr;
        BundleUpdateEngine::Settings settings;
        settings.bundle = *bundle;
        settings.build = build;
        settings.publicKey = qEnvironmentVariable("WALLET_TEST_UPDATE_KEY");
        settings.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + u"/com.velmorrant.wallet/Updates"_s;
        settings.skippedBuild = UpdateRelaunch::failedBuild().value_or(QString());
        return std::make_unique<BundleUpdateEngine>(driver, settings);
    };

    WalletUpdater updater(setup);
    int code = 0;
    QObject::connect(&updater, &WalletUpdater::phaseChanged, &app, [&] {
        const auto phase = updater.phase();
        say(u"phase "_s + QString::fromLatin1(QMetaEnum::fromType<WalletUpdater::Phase>().valueToKey(int(phase))));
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
            say(u"failure "_s + updater.failure());
            if (updater.relaunchFailed())
                say(u"relaunch failed"_s);
            code = 1;
            Q_FALLTHROUGH();
        case WalletUpdater::Phase::current:
        case WalletUpdater::Phase::idle:
            if (!hold)
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            break;
        default:
            break;
        }
    });
    updater.start();
    if (!updater.hasEngine()) {
        say(u"no engine"_s);
        return 3;
    }
    app.exec();
    if (UpdateRelaunch::requested()) {
        say(u"relaunch"_s);
        if (!installs.isEmpty())
            qputenv("WALLET_TEST_UPDATE_INSTALLS", QByteArray::number(installs.toInt() - 1));
    }
    UpdateRelaunch::execIfRequested();
    return code;
}
