// The application's start up to its first frame, as main() runs it: prints
// the marks of its first frame with the launch screen (FirstFrameProbe.h),
// then quits. bench_startup runs it next to startup_minimal_window.
#include "app/WalletApp.h"
#include "platform/RenderingSetup.h"
#include "ui/kit/KitFonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include "FirstFrameProbe.h"
#include "QmlTestSupport.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    RenderingSetup::apply();
    QGuiApplication::setOrganizationDomain(QStringLiteral("velmorrant.com"));
    QGuiApplication::setApplicationName(QStringLiteral("com.velmorrant.wallet"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VELMORRANT | Dodazu"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmorrant.wallet"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    KitFonts::registerAll();
    WalletApp wallet;
    if (!wallet.load())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(wallet.engine()->rootObjects().value(0));
    if (!window)
        return 1;
    QQuickItem *launch = findItem(window->contentItem(), QStringLiteral("launchScreen"));
    if (!launch || !launch->isVisible()) {
        std::fprintf(stderr, "no launch screen\n");
        return 2;
    }
    FirstFrameProbe::reportAndQuit(window);
    return app.exec();
}
