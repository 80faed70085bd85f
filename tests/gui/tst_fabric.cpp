// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "WindowFixture.h"

#include "platform/Motion.h"
#include "ui/fabric/WalletFabric.h"

#include <QQuickWindow>
#include <QtTest>


// The glyph background through the GPU path (Mesa under Xvfb): it draws the
// field, reacts to the pointer, stands still with reduce motion, and lets
// clicks through; no case may print a warning.
class FabricGuiTest : public QObject
{
    Q_OBJECT

    WindowFixture m_ui;
    QObject *m_root = nullptr;
    QQuickWindow *m_window = nullptr;
    WalletFabric *m_fabric = nullptr;
    WalletFabricPointer *m_tracker = nullptr;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_ui.load(QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/FabricWindow.qml"))));
        QVERIFY(m_ui.activate());
        m_root = m_ui.rootObject();
        m_window = m_ui.window();
        m_fabric = m_root->property("fabric").value<WalletFabric *>();
        m_tracker = m_root->property("tracker").value<WalletFabricPointer *>();
        QVERIFY(m_fabric && m_tracker);
    }

    void cleanup()
    {
        m_ui.close();
        m_root = nullptr;
        m_window = nullptr;
        Motion::instance().setReduceMotion(false);
    }

    void drawsOnTheGpu()
    {
        QVERIFY(m_fabric->gpu());
        QVERIFY(!m_fabric->paused());
        QVERIFY(waitForFrames(m_fabric, 10));
        const QImage image = m_window->grabWindow();
        QVERIFY(m_ui.shot(QStringLiteral("fabric-gpu")));
        // Glyphs all over, in every quarter.
        for (const QRect &quarter : {QRect(0, 0, 640, 430), QRect(640, 0, 640, 430), QRect(0, 430, 640, 430),
                                     QRect(640, 430, 640, 430)})
            QVERIFY(inkPixels(image, quarter) > 500);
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
        QVERIFY(m_ui.shot(QStringLiteral("fabric-gpu-dense-pointer")));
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
        QVERIFY(m_ui.shot(QStringLiteral("fabric-gpu-still")));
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
