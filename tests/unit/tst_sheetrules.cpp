/*
 * Checks sheet and shape geometry as plain calls with numbers, so no window or widget has to
 * exist. The click rules take the stack of open sheets from bottom to top and answer with an index
 * into it, or -1 when nothing closes. The height and hit-test rules are functions of sizes alone,
 * and their rows sit on or close to the boundaries.
 */
#include "TestMain.h"

#include "ui/kit/ShapeMask.h"
#include "ui/kit/WalletSheets.h"

#include <QTest>

using Stack = QList<WalletSheets::OpenSheet>;
// Test table columns are stored through Qt's meta-type system, so the list type is declared to it
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Stack)

// Where sheets stop growing and which click closes which sheet.
class SheetRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outsideClick_data()
    {
        QTest::addColumn<Stack>("stack");
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("noticeBlocking");
        // Index of the sheet to close, counted from the bottom of the stack; -1 leaves them all
        // open.
        QTest::addColumn<int>("closes");

        // A window 1200 × 800; a sheet in its middle, a smaller one on top.
        const QRectF first(300, 150, 600, 500);
        const QRectF second(400, 250, 400, 300);
        // Each entry is the sheet's rectangle and whether it may be closed by a click outside.
        const Stack one{{first, true}};
        const Stack nested{{first, true}, {second, true}};
        const QPointF onWindow(50, 50);
        const QPointF onFirst(320, 170); // inside the first sheet, outside the second
        const int left = int(Qt::LeftButton);

        QTest::newRow("click on the window closes the sheet") << one << onWindow << left << false << 0;
        // The sheet covers x from 300 to 900 and y from 150 to 650, so this point is just inside
        // its corner.
        QTest::newRow("click inside the sheet") << one << QPointF(310, 160) << left << false << -1;
        QTest::newRow("right click") << one << onWindow << int(Qt::RightButton) << false << -1;
        QTest::newRow("middle click") << one << onWindow << int(Qt::MiddleButton) << false << -1;
        QTest::newRow("not closable") << Stack{{first, false}} << onWindow << left << false << -1;
        QTest::newRow("an error or a question shows") << one << onWindow << left << true << -1;
        // With two sheets open, a click outside both is ignored. The top one closes only for a
        // click on the sheet beneath it, so a single click cannot dismiss the whole stack.
        QTest::newRow("nested: click on the window closes neither") << nested << onWindow << left << false << -1;
        // The point lies in the first sheet but left of and above the second, which starts at
        // (400, 250). Only index 1 closes.
        QTest::newRow("nested: click on the first sheet closes the second") << nested << onFirst << left << false << 1;
        QTest::newRow("nested: blocking notice") << nested << onFirst << left << true << -1;
        // The closable sheet underneath does not take over when the top one refuses the click.
        QTest::newRow("nested: second not closable") << Stack{{first, true}, {second, false}} << onFirst << left
                                                     << false << -1;
        QTest::newRow("no sheet") << Stack{} << onWindow << left << false << -1;
    }
    void outsideClick()
    {
        QFETCH(Stack, stack);
        QFETCH(QPointF, click);
        QFETCH(int, button);
        QFETCH(bool, noticeBlocking);
        QFETCH(int, closes);
        QCOMPARE(WalletSheets::outsideClickTarget(stack, click, Qt::MouseButton(button), noticeBlocking), closes);
    }

    void heightLimits()
    {
        // A height of 900 leaves a margin of 40; with no height known, the limit is a fixed 760.
        QCOMPARE(WalletSheets::heightLimit(900.0), 860.0);
        QCOMPARE(WalletSheets::heightLimit(std::nullopt), 760.0);
    }

    void moneySheet_data()
    {
        QTest::addColumn<qreal>("content");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<bool>("scrolls");
        // Zero content means no measurement yet and reserves the full 680, not a collapsed sheet.
        // Scrolling stays off until a real height is known.
        QTest::newRow("not measured yet") << 0.0 << 680.0 << false;
        QTest::newRow("500") << 500.0 << 500.0 << false;
        // The limit is inclusive: scrolling starts above 680, not at it.
        QTest::newRow("exactly 680") << 680.0 << 680.0 << false;
        QTest::newRow("900") << 900.0 << 680.0 << true;
    }
    void moneySheet()
    {
        QFETCH(qreal, content);
        QFETCH(qreal, height);
        QFETCH(bool, scrolls);
        QCOMPARE(WalletSheets::moneySheetHeight(content), height);
        QCOMPARE(WalletSheets::moneySheetScrolls(content), scrolls);
    }

    // Capsule buttons and the round close button answer only inside their
    // shape.
    void hitShapes_data()
    {
        QTest::addColumn<QSizeF>("size");
        // A negative radius asks for fully rounded ends, half the shorter side: 22 for the 200 ×
        // 44 capsule. Zero keeps the corners square.
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        const QSizeF capsule(200, 44);
        QTest::newRow("capsule centre") << capsule << -1.0 << QPointF(100, 22) << true;
        // The corner arc is centred at (22, 22). This point is about 28.3 away, beyond the radius
        // of 22, though it is inside the bounding rectangle.
        QTest::newRow("capsule corner") << capsule << -1.0 << QPointF(2, 2) << false;
        QTest::newRow("capsule round end") << capsule << -1.0 << QPointF(2, 22) << true;
        // Between x = 22 and x = 178 the top edge is straight, so half a pixel below it is already
        // inside.
        QTest::newRow("capsule straight edge") << capsule << -1.0 << QPointF(30, 0.5) << true;
        QTest::newRow("outside") << capsule << -1.0 << QPointF(201, 22) << false;
        // The centre is (15, 15) and the distance about 17, more than the radius of 15. The next
        // row is 14.5 away and counts as inside.
        QTest::newRow("circle corner of the square") << QSizeF(30, 30) << -1.0 << QPointF(3, 3) << false;
        QTest::newRow("circle edge") << QSizeF(30, 30) << -1.0 << QPointF(15, 0.5) << true;
        QTest::newRow("square corners") << QSizeF(30, 30) << 0.0 << QPointF(0.5, 0.5) << true;
    }
    void hitShapes()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, radius);
        QFETCH(QPointF, point);
        QFETCH(bool, inside);
        QCOMPARE(ShapeMask::contains(point, size.width(), size.height(), radius), inside);
    }
};

WALLET_TEST_GUILESS_MAIN(SheetRulesTest)
#include "tst_sheetrules.moc"
