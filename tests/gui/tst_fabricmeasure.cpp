// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/fabric/WalletFabric.h"
#include "ui/tour/WalletTour.h"

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The application's idle dashboard (signed in against the service double,
// the tour already seen) on the GPU path, with its foreground drawn directly
// and cached, against a minimal Qt Quick window and a window with the
// background alone: frames of the
// background and of the window per second and the process's CPU time per
// second and per frame are printed (a busy machine must not fail it); the
// background keeps within its frame cap, and with reduce motion it draws
// nothing at all.
class FabricMeasureTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
        WalletLocalization::instance().select(u"ru"_s);
    }
    void cleanupTestCase() { SecureStore::setBackend(nullptr); }

    // The yardstick of the idle memory benchmark too: a Qt Quick window with
    // one shader effect, nothing of ours.
    void minimalWindow()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(minimalWindowQml(), QUrl(u"qrc:/minimal.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::qWait(500);
        const IdleFigures minimal = measureIdle(window, nullptr, 4000);
        qInfo().noquote() << minimal.describe(u"minimal window with one shader effect"_s);
        qInfo("load average %s", qPrintable(loadAverage()));
    }

    // A window of the same size with the background alone.
    void bareBackground()
    {
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine,
                                QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/FabricWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *fabric = root->property("fabric").value<WalletFabric *>();
        QVERIFY(fabric && fabric->gpu());
        QVERIFY(waitForFrames(fabric, 5));
        const IdleFigures bare = measureIdle(window, fabric, 8000);
        qInfo().noquote() << bare.describe(u"window with the background alone"_s);
        qInfo("load average %s", qPrintable(loadAverage()));
        QVERIFY(waitForFrames(fabric, 1)); // still drawing
    }

    void idleDashboard()
    {
        SeededCustomer anna;
        anna.pin = u"1234"_s; // no offer of a PIN over the dashboard
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

        WalletStore store;
        QQmlApplicationEngine engine;
        auto *window = loadMainWindow(engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        store.startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isStarting(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(window->contentItem(), u"launchScreen"_s), WalletTestMain::waitMs);
        QTRY_VERIFY(findItem(window->contentItem(), u"fabric"_s));
        auto *fabric = qobject_cast<WalletFabric *>(findItem(window->contentItem(), u"fabric"_s));
        QVERIFY(fabric);
        QVERIFY(fabric->gpu());
        QVERIFY(waitForFrames(fabric, 5));
        QTest::qWait(1500); // the dashboard's entrance is over

        // The window as the application draws it (the foreground cached) is
        // measured first: after a switch between drawing the foreground
        // directly and cached the overview takes extra window frames for a
        // while. The same run then measures it drawn directly, so that both
        // see the same load of the machine.
        auto *rootView = findItem(window->contentItem(), u"rootView"_s);
        QVERIFY(rootView);
        QVERIFY(rootView->property("cacheForeground").toBool());
        const int cap = fabric->frameRate();
        qInfo("load average %s", qPrintable(loadAverage()));
        const IdleFigures cached = measureIdle(window, fabric, 8000);
        qInfo().noquote() << cached.describe(u"idle dashboard, foreground cached"_s);
        QVERIFY(waitForFrames(fabric, 1)); // still drawing
        QVERIFY(cached.backgroundFrames <= cap * cached.seconds + 1);
        // The pointer is still: at most one frame per 0.025 s.
        QVERIFY(cached.backgroundFrames <= cached.seconds / 0.025 + 1);
        QVERIFY(!saveScreenshot(window, QStringLiteral("fabric-idle-dashboard")).isEmpty());
        rootView->setProperty("cacheForeground", false);
        QTest::qWait(500);
        const IdleFigures direct = measureIdle(window, fabric, 8000);
        qInfo().noquote() << direct.describe(u"idle dashboard, foreground drawn directly"_s);
        qInfo("cap %d fps; per window frame the cached foreground costs %.2f of the direct one; load average %s", cap,
              direct.cpuPerFrameMs() > 0 ? cached.cpuPerFrameMs() / direct.cpuPerFrameMs() : 0.0,
              qPrintable(loadAverage()));
        rootView->setProperty("cacheForeground", true);

        // The overview's banner illustration sways at the display's rate
        // (drawn above the cached page); the history page holds still.
        store.setSection(Section::history);
        QTRY_VERIFY(findItem(window->contentItem(), u"historyPage"_s));
        QTest::qWait(1500);
        const IdleFigures historyCached = measureIdle(window, fabric, 6000);
        qInfo().noquote() << historyCached.describe(u"history page, foreground cached"_s);
        QVERIFY(!saveScreenshot(window, QStringLiteral("fabric-idle-history")).isEmpty());
        rootView->setProperty("cacheForeground", false);
        QTest::qWait(500);
        const IdleFigures historyDirect = measureIdle(window, fabric, 6000);
        qInfo().noquote() << historyDirect.describe(u"history page, foreground drawn directly"_s);
        qInfo("load average %s", qPrintable(loadAverage()));
        rootView->setProperty("cacheForeground", true);
        QTest::qWait(500);

        Motion::instance().setReduceMotion(true);
        QVERIFY(waitUntilStill(fabric)); // the one still frame
        const IdleFigures still = measureIdle(window, fabric, 3000);
        qInfo().noquote() << still.describe(u"reduce motion"_s);
        QCOMPARE(still.backgroundFrames, 0);
        Motion::instance().setReduceMotion(false);
        store.stop();
    }
};

WALLET_TEST_MAIN(FabricMeasureTest)
#include "tst_fabricmeasure.moc"
