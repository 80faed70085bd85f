// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "platform/Motion.h"
#include "ui/fabric/FabricAtlas.h"
#include "ui/fabric/FabricField.h"
#include "ui/fabric/FabricGpuLayer.h"
#include "ui/fabric/WalletFabric.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>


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
        QVERIFY(waitUntilStill(m_fabric));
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

    // The background draws one quad per cell; what it shows must be what the
    // field's formula gives every pixel on its own (a program that works it
    // out per pixel, as the background once did): the glyph of the cell the
    // pixel lies in, grown and moved aside by the pointer, cut at the cell's
    // and the window's edges. Rounding may move a channel by a step or two
    // inside a glyph.
    void perCellDrawingMatchesThePerPixelField_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<double>("time");
        QTest::newRow("still field") << false << FabricField::parkedPointer() << 0.0;
        QTest::newRow("pointer, grown and moved aside") << false << QPointF(300, 200) << 123.4;
        QTest::newRow("dense, boxes taller than cells") << true << QPointF(97, 411) << 987.6;
    }
    void perCellDrawingMatchesThePerPixelField()
    {
        QFETCH(bool, dense);
        QFETCH(QPointF, pointer);
        QFETCH(double, time);
        m_ui.close();
        QTemporaryDir dir;
        const QString atlasFile = dir.filePath(QStringLiteral("atlas.png"));
        QVERIFY(FabricAtlas::atlas().save(atlasFile));

        WindowFixture ui;
        QVERIFY(ui.load(QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/FabricReference.qml"))));
        ui.rootObject()->setProperty("atlasSource", QUrl::fromLocalFile(atlasFile));
        QVERIFY(ui.activate());
        QQuickWindow *window = ui.window();
        QVERIFY(FabricGpuLayer::resourcesAvailable(window));
        // An odd size, so the last column and row are cells cut by the edge.
        window->resize(637, 431);
        QTRY_COMPARE(window->contentItem()->width(), 637.0);

        auto *layer = new FabricGpuLayer(window->contentItem());
        layer->setSize(QSizeF(637, 431));
        FabricFrame frame;
        frame.time = time;
        frame.dense = dense;
        frame.pointer = pointer;
        layer->setFrame(frame);
        QTRY_VERIFY(layer->framesDrawn() > 0);
        const QImage drawn = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        QVERIFY(inkPixels(drawn, drawn.rect()) > 2000);
        delete layer;

        QObject *reference = ui.rootObject()->property("reference").value<QObject *>();
        reference->setProperty("pointer", pointer);
        reference->setProperty("time", double(float(time)));
        reference->setProperty("cell", FabricField::cellSide(637, 431, dense));
        reference->setProperty("dense", dense ? 1.0 : 0.0);
        reference->setProperty("visible", true);
        QVERIFY(ui.waitForFrame());
        const QImage expected = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(drawn.size(), expected.size());

        int largest = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            const QRgb *a = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                largest = std::max(largest, d);
            }
        }
        if (largest > 2)
            QVERIFY(ui.shot(QStringLiteral("fabric-per-pixel-reference")));
        QVERIFY2(largest <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(largest)));
    }

    void clicksGoThrough()
    {
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(640, 430));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(m_root->property("clicks").toInt(), 2);
    }
};

WALLET_TEST_MAIN(FabricGuiTest)
#include "tst_fabric.moc"
