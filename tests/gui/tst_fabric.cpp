// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"

#include "platform/Motion.h"
#include "ui/fabric/WalletFabric.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// The glyph background through the GPU path (Mesa under Xvfb): it draws the
// field, reacts to the pointer, stands still with reduce motion, and lets
// clicks through.
class FabricGuiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickWindow *m_window = nullptr;
    WalletFabric *m_fabric = nullptr;
    WalletFabricPointer *m_tracker = nullptr;

private Q_SLOTS:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        prepareEngine(*m_engine);
        QQmlComponent component(m_engine.get(),
                                QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/FabricWindow.qml")));
        m_root.reset(component.create());
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(m_root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_fabric = m_root->property("fabric").value<WalletFabric *>();
        m_tracker = m_root->property("tracker").value<WalletFabricPointer *>();
        QVERIFY(m_fabric && m_tracker);
    }

    void cleanup()
    {
        m_root.reset();
        m_engine.reset();
        Motion::instance().setReduceMotion(false);
    }

    void drawsOnTheGpu()
    {
        WarningGuard guard;
        QVERIFY(m_fabric->gpu());
        QVERIFY(!m_fabric->paused());
        QVERIFY(waitForFrames(m_fabric, 10));
        const QImage image = m_window->grabWindow();
        QVERIFY(!saveScreenshot(m_window, QStringLiteral("fabric-gpu")).isEmpty());
        // Glyphs all over, in every quarter.
        for (const QRect &quarter : {QRect(0, 0, 640, 430), QRect(640, 0, 640, 430), QRect(0, 430, 640, 430),
                                     QRect(640, 430, 640, 430)})
            QVERIFY(inkPixels(image, quarter) > 500);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    // The dense variant inks strongly under the pointer; moving the
    // pointer away takes it along.
    void followsThePointer()
    {
        m_fabric->setTracking(nullptr);
        m_fabric->setDense(true);
        m_fabric->setPointer(QPointF(300, 300));
        QVERIFY(waitForFrames(m_fabric, 3));
        QImage image = m_window->grabWindow();
        const QRect aroundA(250, 250, 100, 100);
        const QRect aroundB(900, 500, 100, 100);
        QVERIFY(peakBlue(image, aroundA) > peakBlue(image, aroundB) + 60);
        m_fabric->setPointer(QPointF(950, 550));
        QVERIFY(waitForFrames(m_fabric, 3));
        image = m_window->grabWindow();
        QVERIFY(peakBlue(image, aroundB) > peakBlue(image, aroundA) + 60);
        QVERIFY(!saveScreenshot(m_window, QStringLiteral("fabric-gpu-dense-pointer")).isEmpty());
    }

    // Reduce motion: no more frames while nothing changes, the still field,
    // the pointer ignored; allowsMotion false gives the same picture.
    void reduceMotionStandsStill()
    {
        m_fabric->setDense(true);
        m_tracker->setLocation(QPointF(300, 300));
        QVERIFY(waitForFrames(m_fabric, 2));
        Motion::instance().setReduceMotion(true);
        QVERIFY(m_fabric->paused());
        QTest::qWait(100);
        const int frames = m_fabric->framesDrawn();
        QTest::qWait(500);
        QCOMPARE(m_fabric->framesDrawn(), frames);
        const QImage still = m_window->grabWindow();
        m_fabric->setPointer(QPointF(900, 500)); // an update draws one still frame
        m_tracker->setLocation(QPointF(900, 500));
        QVERIFY(waitForFrames(m_fabric, 1));
        QCOMPARE(m_window->grabWindow(), still);
        Motion::instance().setReduceMotion(false);
        m_fabric->setAllowsMotion(false);
        QVERIFY(m_fabric->paused());
        QTest::qWait(100);
        QCOMPARE(m_window->grabWindow(), still);
        QVERIFY(!saveScreenshot(m_window, QStringLiteral("fabric-gpu-still")).isEmpty());
    }

    void clicksGoThrough()
    {
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(640, 430));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(m_root->property("clicks").toInt(), 2);
    }
};

QTEST_MAIN(FabricGuiTest)
#include "tst_fabric.moc"
