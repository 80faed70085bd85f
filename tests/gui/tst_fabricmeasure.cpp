// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"

#include "platform/Motion.h"
#include "ui/shell/WalletFabric.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// Ten seconds of an idle dashboard (the stand-in) on the GPU path: the
// background keeps within its frame cap, and the process's CPU time is
// printed; with reduce motion it draws nothing at all.
class FabricMeasureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void idleDashboard()
    {
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine,
                                QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/StandInDashboard.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        root->setProperty("dashboardInteractive", true);
        auto *fabric = root->property("fabric").value<WalletFabric *>();
        QVERIFY(fabric->gpu());
        QVERIFY(waitForFrames(fabric, 5));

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
    }
};

QTEST_MAIN(FabricMeasureTest)
#include "tst_fabricmeasure.moc"
