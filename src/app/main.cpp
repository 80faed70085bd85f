#include "app/WalletApp.h"
#include "ui/kit/KitFonts.h"

#include <QGuiApplication>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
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
    return app.exec();
}
