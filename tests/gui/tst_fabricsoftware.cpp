// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"
#include "TestMain.h"

#include "ui/fabric/WalletFabric.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The glyph background on the software scene graph, which has no shaders:
// the CPU painter draws the same field at no more than 24 frames a second.
class FabricSoftwareTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void drawsOnTheCpu()
    {
        // Stands before the engine, so that warnings from loading the QML are in the list checked
        // at the end.
        WarningGuard guard;
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine,
                                QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/FabricWindow.qml")));
        // Declared after the engine, so it is destroyed first: the QML objects must not outlive
        // their engine.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Proves that the backend choice took effect; the frame figures below would otherwise
        // describe another renderer.
        QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        auto *fabric = root->property("fabric").value<WalletFabric *>();
        QVERIFY(!fabric->gpu());
        QCOMPARE(fabric->frameRate(), 24);

        // Lets drawing get going first, so that start-up does not count towards the rate.
        QVERIFY(waitForFrames(fabric, 2));
        const int start = fabric->framesDrawn();
        QElapsedTimer timer;
        timer.start();
        QTest::qWait(2000);
        // The time really spent, as the wait may overrun on a busy machine.
        const double seconds = double(timer.elapsed()) / 1000.0;
        const int frames = fabric->framesDrawn() - start;
        qInfo("software background: %d frames in %.2f s", frames, seconds);
        // After 2.05 s the bound is int(49.2) + 1 = 50 frames; the extra one allows for a frame at
        // the edge of the interval. There is no lower bound here, so zero frames would pass, which
        // the next wait rules out.
        QVERIFY(frames <= int(24 * seconds) + 1);
        QVERIFY(waitForFrames(fabric, 1)); // still drawing

        const QImage image = window->grabWindow();
        QVERIFY(inkPixels(image, QRect(0, 0, 1280, 860)) > 2000);
        QVERIFY(!saveScreenshot(window, QStringLiteral("fabric-software")).isEmpty());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }
};

static int runFabricSoftwareTest(int argc, char **argv)
{
    // Before the application exists: the scene graph backend is chosen once.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    FabricSoftwareTest test;
    // A failed check gives a nonzero result, handed back to the caller.
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runFabricSoftwareTest)
#include "tst_fabricsoftware.moc"
