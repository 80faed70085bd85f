#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletWindowChrome.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

// The application's window opens with its title, minimum size and colour,
// fills its screen's usable area, and loads without a single QML warning.
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { isolateUserDefaults(); }

    void opensTheWindow()
    {
        WarningGuard guard;
        // The window shows the store QML reads; this one is never started.
        WalletStore store;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Wallet/ui/shell/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("VELMORRANT | Dodazu"));
        QCOMPARE(window->minimumSize(), QSize(1060, 740));
        // It fills the usable area of its screen, in the chrome's colour.
        QCOMPARE(window->color(), WalletWindowChrome::background());
        QTRY_COMPARE(window->geometry(), window->screen()->availableGeometry().marginsRemoved(window->frameMargins()));
        QVERIFY(!saveScreenshot(window, QStringLiteral("main-window")).isEmpty());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }
};

WALLET_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
