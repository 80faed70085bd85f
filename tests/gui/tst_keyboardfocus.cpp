// ctest: run-serial (window focus, timing)
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "localization/WalletLocalization.h"
#include "platform/Motion.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A column taller than the window, a list that makes its rows as they come
// into view, and a fenced group, with the ring layer over them.
const QByteArray kHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet
Window {
    width: 480; height: 360; visible: true; color: "black"
    property string log
    Flickable {
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: column.height
        Column {
            id: column
            width: parent.width
            spacing: 20
            SecondaryButton { objectName: "first"; text: "Первая"; onClicked: log += "1" }
            Item { width: 1; height: 600 }
            SecondaryButton { objectName: "below"; text: "Внизу"; onClicked: log += "b" }
            ListView {
                objectName: "list"
                width: 300; height: 130
                clip: true
                cacheBuffer: 0
                spacing: 4
                model: 30
                delegate: ChoiceButton {
                    required property int index
                    objectName: "row" + index
                    KeyboardFocus.order: index
                    width: 300; height: 40
                    text: "Строка " + index
                }
            }
            SecondaryButton { objectName: "last"; text: "Последняя" }
        }
    }
    FocusScope {
        objectName: "fenced"
        x: 300; y: 10; width: 160; height: 100
        visible: false
        KeyboardFocus.fence: true
        Column {
            SecondaryButton { objectName: "fenceA"; text: "А" }
            SecondaryButton { objectName: "fenceB"; text: "Б" }
        }
    }
    FocusRingLayer {}
}
)";

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

// The kit's keyboard focus in a small window: the ring shows for the
// keyboard only and costs no frame while the window is still; Tab scrolls
// the control into view, walks a list's rows in their order both ways and
// stays inside a fence; Return and Space press the focused button.
class KeyboardFocusTest : public QObject
{
    Q_OBJECT

    WindowFixture ui;

    QObject *keyboard() const { return ui.find(u"focusRingLayer"_s)->property("keyboard").value<QObject *>(); }
    QString focusedName() const
    {
        return ui.window()->activeFocusItem() ? ui.window()->activeFocusItem()->objectName() : QString();
    }
    bool tabTo(const QString &name)
    {
        for (int press = 0; press < 80 && focusedName() != name; ++press)
            QTest::keyClick(ui.window(), Qt::Key_Tab);
        return focusedName() == name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        WalletLocalization::instance().select(u"ru"_s);
        Motion::instance().setReduceMotion(true);
    }
    void cleanupTestCase() { Motion::instance().setReduceMotion(false); }

    void init()
    {
        QVERIFY(ui.loadData(kHarness));
        QVERIFY(ui.activate());
    }
    void cleanup() { ui.close(); }

    void ringForTheKeyboardOnly()
    {
        QObject *ring = keyboard();
        QVERIFY(!ring->property("ringShown").toBool());
        QVERIFY(tabTo(u"first"_s));
        QTRY_VERIFY(ring->property("ringShown").toBool());
        QCOMPARE(ring->property("target").value<QQuickItem *>(), ui.find(u"first"_s));
        QVERIFY(ui.find(u"focusRing"_s)->isVisible());

        // A click hides it; the focus stays where it was, and a key brings
        // the ring back.
        ui.clickAt(QPoint(400, 300));
        QTRY_VERIFY(!ring->property("ringShown").toBool());
        QCOMPARE(focusedName(), u"first"_s);
        QVERIFY(!ui.find(u"focusRing"_s)->parentItem()->isVisible());
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        QTRY_VERIFY(ring->property("ringShown").toBool());

        // Still, the window draws no frame, ring shown or not.
        QSignalSpy frames(ui.window(), &QQuickWindow::frameSwapped);
        QVERIFY(ui.waitForFrame());
        frames.clear();
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0);
        ui.clickAt(QPoint(400, 300));
        QVERIFY(ui.waitForFrame());
        frames.clear();
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0);
    }

    void tabScrollsIntoView()
    {
        QQuickItem *scroller = ui.find(u"scroller"_s);
        QVERIFY(tabTo(u"below"_s));
        QQuickItem *below = ui.find(u"below"_s);
        const QRectF shown = sceneRect(scroller);
        const QRectF box = sceneRect(below);
        QVERIFY(scroller->property("contentY").toReal() > 0);
        QVERIFY2(box.top() >= shown.top() + 16 && box.bottom() <= shown.bottom() - 16 + 0.5,
                 qPrintable(u"%1..%2 in %3..%4"_s.arg(box.top()).arg(box.bottom()).arg(shown.top()).arg(shown.bottom())));
        // Back up: the first is in view again.
        QTest::keyClick(ui.window(), Qt::Key_Backtab);
        QCOMPARE(focusedName(), u"first"_s);
        QVERIFY(sceneRect(ui.find(u"first"_s)).top() >= shown.top());
    }

    void listRowsInTheirOrder()
    {
        QVERIFY(tabTo(u"row0"_s));
        QStringList forward{u"row0"_s};
        for (int press = 0; press < 29; ++press) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            forward.append(focusedName());
        }
        QStringList expected;
        for (int row = 0; row < 30; ++row)
            expected.append(u"row"_s + QString::number(row));
        QCOMPARE(forward, expected);
        QTest::keyClick(ui.window(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"last"_s);

        QStringList back;
        for (int press = 0; press < 30; ++press) {
            QTest::keyClick(ui.window(), Qt::Key_Backtab);
            back.prepend(focusedName());
        }
        QCOMPARE(back, expected);
    }

    void fenceKeepsTabInside()
    {
        QQuickItem *fenced = ui.find(u"fenced"_s);
        fenced->setVisible(true);
        fenced->forceActiveFocus();
        QStringList met;
        for (int press = 0; press < 5; ++press) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            met.append(focusedName());
        }
        QCOMPARE(met, (QStringList{u"fenceA"_s, u"fenceB"_s, u"fenceA"_s, u"fenceB"_s, u"fenceA"_s}));
        QTest::keyClick(ui.window(), Qt::Key_Backtab);
        QCOMPARE(focusedName(), u"fenceB"_s);
    }

    void returnAndSpacePress()
    {
        QObject *root = ui.rootObject();
        QVERIFY(tabTo(u"first"_s));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QCOMPARE(root->property("log").toString(), u"1"_s);
        QTest::keyClick(ui.window(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(root->property("log").toString(), u"11"_s);
        QTest::keyClick(ui.window(), Qt::Key_Space);
        QTRY_COMPARE(root->property("log").toString(), u"111"_s);
        // A choice is chosen by Return too (its state follows the caller's).
        QVERIFY(tabTo(u"row0"_s));
        QSignalSpy clicked(ui.find(u"row0"_s), SIGNAL(clicked()));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!ui.find(u"row0"_s)->property("checked").toBool());
    }

    // The focus may rest a moment on a control that has just been hidden
    // (the dashboard under the session confirmation): Return, Enter and
    // Space press nothing there.
    void aHiddenControlTakesNoPressKey()
    {
        QObject *root = ui.rootObject();
        QVERIFY(tabTo(u"first"_s));
        QQuickItem *scroller = ui.find(u"scroller"_s);
        scroller->setVisible(false);
        QCOMPARE(focusedName(), u"first"_s);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(ui.window(), key);
            QVERIFY(ui.waitForFrame());
        }
        QCOMPARE(root->property("log").toString(), QString());
        // Shown again, it takes them.
        scroller->setVisible(true);
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QCOMPARE(root->property("log").toString(), u"1"_s);
    }
};

WALLET_TEST_MAIN(KeyboardFocusTest)
#include "tst_keyboardfocus.moc"
