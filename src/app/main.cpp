#include "app/WalletApp.h"
#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"
#include "features/security/WalletAuthentication.h"
#include "platform/BrokenPipes.h"
#include "platform/RenderingSetup.h"
#include "platform/TlsLibrary.h"
#include "store/WalletService.h"
#include "ui/kit/KitFonts.h"
#include "update/trial/UpdateRelaunch.h"

#include "buildsettings.h"

#include <QGuiApplication>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    // Before OpenSSL is first used (TlsLibrary.h).
    TlsLibrary::keepStateUntilExit();
    // A display connection closed under it ends it as Qt means to, not by a
    // signal (BrokenPipes.h).
    BrokenPipes::failTheWriteOnly();
    // Before anything of Qt: the supervisor of a new build's trial after an
    // update goes no further (a further launch waits for it while it finishes
    // a verdict with its program ended), and a relaunched program takes what
    // it is told.
    UpdateRelaunch::setLaunchHolder(&WalletInstanceChannel::holdLaunches);
    UpdateRelaunch::atProgramStart(argc, argv);
    // The instance lock a relaunch holds already.
    WalletInstanceLock::adoptInherited(UpdateRelaunch::takeInheritedLock());
    RenderingSetup::apply();
    QGuiApplication::setOrganizationDomain(QStringLiteral("velmorrant.com"));
    QGuiApplication::setApplicationName(QStringLiteral("com.velmorrant.wallet"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VELMORRANT | Dodazu"));
    QGuiApplication::setApplicationVersion(QStringLiteral(WALLET_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmorrant.wallet"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    int code = 0;
    {
        WalletApp wallet;
        // A second copy hands over to the running one and leaves, quietly when
        // that copy answered; a new build on trial leaves with a status its
        // supervisor does not take for a failure.
        if (!wallet.finishLaunching(QGuiApplication::arguments()))
            return UpdateRelaunch::onTrial() ? UpdateRelaunch::handedOverStatus : wallet.exitCode();
        // This copy runs alone: an update's trial that was cut short is tried
        // again first.
        const int lock = wallet.instanceLock();
        if (lock >= 0)
            UpdateRelaunch::resumeCutTrial(lock);

        if (const auto base = WalletApp::developmentServiceBase(QStringLiteral(WALLET_SERVICE_BASE),
                                                                qEnvironmentVariable("WALLET_DEVELOPMENT_SERVICE_BASE")))
        {
            // The double serves the web sign-in's start page as well.
            WalletService::overrideBaseForTests(*base);
            WalletAuthentication::overrideWebSite(*base);
            wallet.setBrowserLog(qEnvironmentVariable("WALLET_DEVELOPMENT_BROWSER_LOG"));
            wallet.setStartSignIn(qEnvironmentVariable("WALLET_DEVELOPMENT_SIGN_IN"));
            wallet.setWindowUnshown(qEnvironmentVariable("WALLET_DEVELOPMENT_UNSHOWN_WINDOW") == QLatin1StringView("1"));
            wallet.setCloseByCode(qEnvironmentVariable("WALLET_DEVELOPMENT_CLOSE_BY_CODE"));
        }

        KitFonts::registerAll();
        if (!wallet.load())
            return 1;
        code = app.exec();
        if (UpdateRelaunch::requested())
            UpdateRelaunch::keepInstanceLock(lock);
    }
    // An installed update is tried, supervised, once everything of this run
    // has closed.
    UpdateRelaunch::execIfRequested();
    return code;
}
