// ctest: run-serial (window focus)
#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "app/WalletApp.h"
#include "app/WalletAppDelegate.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletWindowChrome.h"
#include "update/offer/WalletUpdater.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using namespace Qt::StringLiterals;

// The whole application object in this process: it loads its window, runs
// its launch job, and closing the window ends the event loop with the store
// stopped on the way out.
class AppWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        qputenv("XDG_CACHE_HOME", caches.path().toLocal8Bit());
        // A runtime folder of its own (QTemporaryDir makes it 0700): the lock
        // goes there.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        // Nothing listens there: guest mode talks to nobody anyway.
        WalletService::overrideBaseForTests(u"http://127.0.0.1:9"_s);
    }

    void closingTheWindowQuitsAndStopsTheStore()
    {
        WarningGuard guard;
        WalletApp wallet;
        QVERIFY(wallet.finishLaunching({u"velmorrant-wallet"_s}));
        QVERIFY(QFile::exists(runtime.filePath(u"com.velmorrant.wallet/instance.lock"_s)));
        QVERIFY(wallet.load());
        QQuickWindow *window = wallet.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), u"VELMORRANT | Dodazu"_s);
        // The crest is the window's icon (the task bar and the switcher).
        QVERIFY(!window->icon().isNull());
        QCOMPARE(window->icon().availableSizes().size(), WalletApp::applicationIcon().availableSizes().size());
        // The chrome has given the window its colour and, once open, the
        // usable area of its screen.
        QCOMPARE(window->color(), WalletWindowChrome::background());
        QTRY_COMPARE(window->geometry(), window->screen()->availableGeometry().marginsRemoved(window->frameMargins()));
        // The launch job has handed the store over and started it; the
        // updater starts once the launch screen's time is over (3.5 s for
        // a guest).
        QCOMPARE(wallet.delegate()->store(), wallet.store());
        QTRY_VERIFY_WITH_TIMEOUT(wallet.updater()->started(), WalletTestMain::waitMs);
        QVERIFY(wallet.store()->browsingAsGuest());
        QVERIFY(!saveScreenshot(window, u"app-window"_s).isEmpty());

        // Becoming active the first time is where the scene phase starts:
        // no job, so no update check (one would be due at once).
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        // Run from the build tree the updater has no engine, so a check that
        // ran shows as the failed phase.
        QCOMPARE(wallet.updater()->phase(), WalletUpdater::Phase::idle);
        QVERIFY(wallet.store()->applicationActive());
        // Later changes run it: away, then back with the check due.
        wallet.applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY(!wallet.store()->applicationActive());
        QCOMPARE(wallet.updater()->phase(), WalletUpdater::Phase::idle);
        wallet.applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(wallet.store()->applicationActive());
        QCOMPARE(wallet.updater()->phase(), WalletUpdater::Phase::failed);

        wallet.store()->setConfirmation(WalletConfirmation::make(u"?"_s, u"?"_s, u"Да"_s, false, [] {}));
        QTimer::singleShot(0, window, &QWindow::close);
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QGuiApplication::exec(), 0);
        // stop() ran: the pending question is gone.
        QVERIFY(!wallet.store()->hasConfirmation());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    // The launch ends on the first frame drawn, or when the window is shown
    // but not exposed (minimised, on another workspace; here inside a window
    // that is not shown): it draws nothing then, and a build on trial must
    // not wait for a frame that never comes. A window never shown is no such
    // window: it waits.
    void theLaunchEndsWithoutAFrameWhileTheWindowIsUnseen()
    {
        QWindow unshown;
        unshown.resize(300, 300);
        QQuickWindow window(&unshown);
        window.resize(200, 200);
        int ended = 0;
        WalletApp::whenDrawnOrUnseen(&window, &window, [&ended] { ++ended; }, 300);
        // Never shown: three times the time a window shown but unseen takes.
        QTest::qWait(900);
        QCOMPARE(ended, 0);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 60000);
        QVERIFY(window.isVisible() && !window.isExposed());

        unshown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int drawn = 0;
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        WalletApp::whenDrawnOrUnseen(&window, &window, [&drawn] { ++drawn; });
        QTRY_COMPARE_WITH_TIMEOUT(drawn, 1, 60000);
        QVERIFY(!frames.isEmpty());
        QTest::qWait(100);
        QCOMPARE(ended + drawn, 2);
    }

private:
    QTemporaryDir caches;
    QTemporaryDir runtime;
};

WALLET_TEST_MAIN(AppWindowTest)
#include "tst_appwindow.moc"
