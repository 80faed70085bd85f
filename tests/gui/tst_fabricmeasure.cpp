// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"

#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/fabric/WalletFabric.h"
#include "ui/tour/WalletTour.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Ten seconds of the application's idle dashboard (signed in against the
// service double, the tour already seen) on the GPU path: the background
// keeps within its frame cap, and the process's CPU time is printed; with
// reduce motion it draws nothing at all.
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

    void idleDashboard()
    {
        SeededCustomer anna;
        anna.confirmRun = false;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

        WalletStore store;
        QQmlApplicationEngine engine;
        prepareEngine(engine);
        engine.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        store.startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isStarting(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(window->contentItem(), u"launchScreen"_s), 5000);
        QTRY_VERIFY(findItem(window->contentItem(), u"fabric"_s));
        auto *fabric = qobject_cast<WalletFabric *>(findItem(window->contentItem(), u"fabric"_s));
        QVERIFY(fabric);
        QVERIFY(fabric->gpu());
        QVERIFY(waitForFrames(fabric, 5));
        QTest::qWait(1500); // the dashboard's entrance is over

        const int cap = fabric->frameRate();
        int frames = fabric->framesDrawn();
        double cpu = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(10000);
        double seconds = double(timer.elapsed()) / 1000.0;
        frames = fabric->framesDrawn() - frames;
        cpu = processCpuSeconds() - cpu;
        qInfo("idle dashboard, GPU background: %d frames in %.2f s = %.1f fps (cap %d fps, idle throttle 40 fps); "
              "process CPU time %.2f s (%.0f %% of one core)",
              frames, seconds, frames / seconds, cap, cpu, 100.0 * cpu / seconds);
        QVERIFY(frames > 0);
        QVERIFY(frames <= cap * seconds + 1);
        // The pointer is still: at most one frame per 0.025 s.
        QVERIFY(frames <= seconds / 0.025 + 1);
        QVERIFY(!saveScreenshot(window, QStringLiteral("fabric-idle-dashboard")).isEmpty());

        Motion::instance().setReduceMotion(true);
        QTest::qWait(200); // the one still frame
        frames = fabric->framesDrawn();
        cpu = processCpuSeconds();
        timer.restart();
        QTest::qWait(3000);
        seconds = double(timer.elapsed()) / 1000.0;
        frames = fabric->framesDrawn() - frames;
        cpu = processCpuSeconds() - cpu;
        qInfo("reduce motion: %d frames in %.2f s; process CPU time %.2f s", frames, seconds, cpu);
        QCOMPARE(frames, 0);
        Motion::instance().setReduceMotion(false);
        store.stop();
    }
};

QTEST_MAIN(FabricMeasureTest)
#include "tst_fabricmeasure.moc"
