// ctest: run-serial
#include "TestMain.h"
#include "WindowFixture.h"

#include "ui/kit/WalletWindowChrome.h"

#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// The main window's chrome: its own background colour, once after it first
// opens it fills the usable area of its screen, and a drag on its background
// moves it.
class WindowChromeTest : public QObject
{
    Q_OBJECT

    WindowFixture m_ui;

private Q_SLOTS:
    // The drag cases share one window; every case's warnings fail it.
    void cleanup()
    {
        m_ui.onMade = nullptr;
        m_ui.checkWarnings();
    }
    void cleanupTestCase() { m_ui.close(); }

    void fillsTheScreenOnce()
    {
        // The first frame is drawn at the default size; the fill follows.
        QSize firstFrame;
        m_ui.onMade = [&firstFrame](QQuickWindow *made) {
            QObject::connect(
                made, &QQuickWindow::frameSwapped, made,
                [&firstFrame, made] {
                    if (firstFrame.isEmpty())
                        firstFrame = made->size();
                },
                Qt::QueuedConnection);
        };
        QVERIFY(m_ui.loadData("import QtQuick\nimport Wallet\n"
                              "Window { width: 1280; height: 860; visible: true\n"
                              "  WalletWindowChrome { objectName: \"chrome\"; anchors.fill: parent } }"));
        QQuickWindow *window = m_ui.window();
        QCOMPARE(window->color(), WalletWindowChrome::background());
        QTRY_COMPARE(firstFrame, QSize(1280, 860));

        const QRect area = window->screen()->availableGeometry().marginsRemoved(window->frameMargins());
        QTRY_COMPARE(window->geometry(), area);

        // The customer's own size is kept afterwards, also when the chrome
        // moves into the window again.
        window->resize(1100, 780);
        auto *chrome = window->findChild<QQuickItem *>(QStringLiteral("chrome"));
        QVERIFY(chrome);
        chrome->setParentItem(nullptr);
        chrome->setParentItem(window->contentItem());
        QVERIFY(m_ui.waitForFrame());
        QCOMPARE(window->size(), QSize(1100, 780));
        m_ui.close();
    }

    // A drag that no control takes moves the window: on empty space, or on
    // a scroll area with nothing to scroll. A scroll area with something to
    // scroll, a control, a right-button drag or a twitch below the drag
    // distance do not.
    void dragsByTheBackground_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("moves");
        QTest::newRow("empty space") << QPoint(700, 300) << int(Qt::LeftButton) << 40 << true;
        QTest::newRow("scroll area with nothing to scroll") << QPoint(100, 100) << int(Qt::LeftButton) << 40 << true;
        QTest::newRow("text in it") << QPoint(20, 8) << int(Qt::LeftButton) << 40 << true;
        QTest::newRow("scroll area with more to show") << QPoint(300, 300) << int(Qt::LeftButton) << 40 << false;
        QTest::newRow("a control") << QPoint(500, 100) << int(Qt::LeftButton) << 40 << false;
        QTest::newRow("right button") << QPoint(700, 300) << int(Qt::RightButton) << 40 << false;
        QTest::newRow("a twitch") << QPoint(700, 300) << int(Qt::LeftButton) << 1 << false;
    }
    void dragsByTheBackground()
    {
        QFETCH(QPoint, from);
        QFETCH(int, button);
        QFETCH(int, distance);
        QFETCH(bool, moves);
        if (!m_ui.find(QStringLiteral("dragChrome")))
            QVERIFY(m_ui.loadData(QByteArrayLiteral(
                              "import QtQuick\nimport Wallet\n"
                              "Window { width: 800; height: 600; visible: true\n"
                              "  WalletWindowChrome { objectName: \"dragChrome\"; anchors.fill: parent }\n"
                              "  Flickable { x: 0; width: 200; height: 600; contentHeight: 300\n"
                              "    Text { text: \"Dodazu\" } }\n"
                              "  Flickable { x: 200; width: 200; height: 600; contentHeight: 2000 }\n"
                              "  MouseArea { x: 400; width: 200; height: 200 } }")));
        QQuickWindow *window = m_ui.window();
        auto *chrome = window->findChild<WalletWindowChrome *>(QStringLiteral("dragChrome"));
        QVERIFY(chrome);
        QSignalSpy dragged(chrome, &WalletWindowChrome::backgroundDragged);

        const auto mouseButton = Qt::MouseButton(button);
        QTest::mousePress(window, mouseButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, from + QPoint(0, distance * step / 4), 10);
        QTest::mouseRelease(window, mouseButton, {}, from + QPoint(0, distance));
        QCOMPARE(dragged.size(), moves ? 1 : 0);
    }

    void fullScreenKeepsItsFrame()
    {
        QQuickWindow window;
        window.setGeometry(0, 0, 640, 480);
        window.showFullScreen();
        QVERIFY(WalletWindowChrome::fillRect(&window).isEmpty());
        QQuickWindow plain;
        QVERIFY(!WalletWindowChrome::fillRect(&plain).isEmpty());
    }
};

WALLET_TEST_MAIN(WindowChromeTest)
#include "tst_windowchrome.moc"
