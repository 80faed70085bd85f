/*
 * Presses a named button on a wallet sheet the way assistive technology would, in a real window
 * built for that one press. The public functions only choose the object name; the shared helper
 * loads the harness, waits for the item to be on the top sheet, drives the caller's clock until
 * the sheet counts as seen, and then presses. Sheets follow the shared navigation state, so the
 * test must have the wanted sheet opened there. Each failed stage logs a warning and returns
 * false.
 */
#include "SheetPress.h"

#include "QmlTestSupport.h"
#include "TestWaits.h"

#include "store/WalletNavigation.h"
#include "ui/kit/WalletSheets.h"

#include <QAccessible>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// The navigation's sheets are no QML enumeration: the numbers go in.
QByteArray harness()
{
    QByteArray qml = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: 1100
    height: 900
    visible: true
    PaymentSheet {
        presented: WalletNavigation.openSheets.indexOf("payment") >= 0
        onDismissed: WalletNavigation.close(PAYMENT_SHEET)
    }
    DoubtOutcomesSheet {
        presented: WalletNavigation.openSheets.indexOf("outcomes") >= 0
        onDismissed: WalletNavigation.close(OUTCOMES_SHEET)
    }
    SheetHost {}
    NoticeLayer {}
    FocusRingLayer {}
}
)";
    // The replacement is case-sensitive, so the PAYMENT_SHEET placeholder changes while the
    // PaymentSheet type name stays.
    qml.replace("PAYMENT_SHEET", QByteArray::number(int(WalletNavigation::Sheet::payment)));
    qml.replace("OUTCOMES_SHEET", QByteArray::number(int(WalletNavigation::Sheet::outcomes)));
    return qml;
}

bool pressOn(const QString &name, const SheetPress::Drive &drive)
{
    // A test running on a plain QCoreApplication cannot create windows, so it is turned away
    // before any QML is loaded.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qWarning() << "SheetPress: the test needs a window (WALLET_TEST_MAIN)";
        return false;
    }
    QQmlApplicationEngine engine;
    prepareEngine(engine);
    engine.loadData(harness());
    // Null covers both a harness that failed to load and a root object that is no window.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        qWarning() << "SheetPress: the sheets' window was not made";
        return false;
    }
    if (!bringToFront(window)) {
        qWarning() << "SheetPress: the window did not become active";
        return false;
    }
    QQuickItem *item = nullptr;
    // The item is looked up afresh on each poll, as it may appear late. Being visible is not
    // enough: it must lie inside the top sheet, so a button on a covered sheet does not pass.
    const bool shown = QTest::qWaitFor(
        [&] {
            item = findItem(window->contentItem(), name);
            QQuickItem *top = WalletSheets::instance().top();
            return item && isShown(item) && top && top->isAncestorOf(item);
        },
        WalletTestMain::waitMs);
    if (!shown) {
        qWarning() << "SheetPress:" << name << "is not on the top sheet";
        return false;
    }
    // Seen for the pause: the fake clock moves it on, while the window is
    // the active one (a window of a test beside this one may take that for
    // a while: it is asked back, and the pause starts again).
    const auto seen = [] { return WalletSheets::instance().isSeen(WalletSheets::instance().top()); };
    // Counts only the calls of drive, not the polls. After 100 of them the clock is left alone,
    // and the wait goes on until it succeeds or times out.
    int drives = 0;
    const bool waited = QTest::qWaitFor(
        [&] {
            if (seen())
                return true;
            if (!window->isActive()) {
                window->requestActivate();
                return false;
            }
            if (drives++ < 100)
                drive(WalletSheets::seenPauseMs);
            // Lets timers and signals set off by the moved clock run before the sheet is asked
            // again.
            QCoreApplication::processEvents();
            return seen();
        },
        WalletTestMain::waitMs);
    if (!waited) {
        WalletSheets &sheets = WalletSheets::instance();
        QQuickItem *top = sheets.top();
        QQuickItem *focus = window->activeFocusItem();
        qWarning() << "SheetPress: the sheet of" << name << "was never seen:"
                   << "active" << window->isActive() << "drives" << drives << "top" << top
                   << "keyboard" << focus << "in it" << (top && focus && (focus == top || top->isAncestorOf(focus)))
                   << "notice" << sheets.noticeShown() << "toast" << sheets.toast();
        return false;
    }
    // Goes through the accessibility interface, so no mouse position is involved; an item that
    // offers no actions cannot be pressed.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    if (!face || !face->actionInterface()) {
        qWarning() << "SheetPress:" << name << "has no accessibility actions";
        return false;
    }
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Handles events the press has posted while the window still exists: the engine is local and
    // takes it down on return.
    QCoreApplication::processEvents();
    return true;
}

} // namespace

bool SheetPress::understood(const Drive &drive)
{
    return pressOn(QStringLiteral("outcomesDone"), drive);
}

bool SheetPress::done(const Drive &drive)
{
    return pressOn(QStringLiteral("paymentDone"), drive);
}

// The row is appended to the object name, so row 2 presses "outcomeAction_2".
bool SheetPress::outcomeAction(int row, const Drive &drive)
{
    return pressOn(QStringLiteral("outcomeAction_") + QString::number(row), drive);
}
