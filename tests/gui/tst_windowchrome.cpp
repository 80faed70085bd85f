// ctest: run-serial
#include "QmlTestSupport.h"

#include "ui/kit/WalletWindowChrome.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

// The main window's chrome: its own background colour, and once after it
// first opens it fills the usable area of its screen.
class WindowChromeTest : public QObject
{
    Q_OBJECT

    static QQuickWindow *open(QQmlEngine &engine, QQmlComponent &component)
    {
        component.setData(QByteArrayLiteral("import QtQuick\nimport Wallet\n"
                                            "Window { width: 1280; height: 860; visible: true\n"
                                            "  WalletWindowChrome { objectName: \"chrome\"; anchors.fill: parent } }"),
                          QUrl(QStringLiteral("qrc:/chrome-test.qml")));
        return qobject_cast<QQuickWindow *>(component.create());
    }

private Q_SLOTS:
    void fillsTheScreenOnce()
    {
        WarningGuard guard;
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine);
        std::unique_ptr<QQuickWindow> window(open(engine, component));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->color(), WalletWindowChrome::background());

        const QRect area = window->screen()->availableGeometry().marginsRemoved(window->frameMargins());
        QTRY_COMPARE(window->geometry(), area);

        // The customer's own size is kept afterwards, also when the chrome
        // moves into the window again.
        window->resize(1100, 780);
        auto *chrome = window->findChild<QQuickItem *>(QStringLiteral("chrome"));
        QVERIFY(chrome);
        chrome->setParentItem(nullptr);
        chrome->setParentItem(window->contentItem());
        QTest::qWait(50);
        QCOMPARE(window->size(), QSize(1100, 780));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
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

QTEST_MAIN(WindowChromeTest)
#include "tst_windowchrome.moc"
