/*
 * Checks how a button's size, opacity and brightness answer to hover, press, disabling and reduced
 * motion. The static functions scale() and opacity() are tested as plain tables of inputs and
 * results. The last test then sets the same inputs one by one on a ButtonResponse object and reads
 * its properties, where each reading depends on the inputs set before it.
 */
#include "TestMain.h"

#include "ui/kit/ButtonResponse.h"

#include <QSignalSpy>
#include <QTest>

// The one press-and-hover response of the kit's buttons.
class ButtonResponseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each side is scaled by itself: hover adds 1.5 % of the side but at most 4 pt, and a press
    // shrinks it to 97 %. A width of 300 would gain 4.5 pt and is held to 4, giving 304, while a
    // height of 44 gains 0.66 pt.
    void scale_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QSizeF>("drawn"); // the size as drawn

        const QSizeF wide(300, 44);
        QTest::newRow("rest") << wide << true << false << false << false << wide;
        // 300 pt grows by exactly 4 pt; 44 pt high grows by 1.5 % (less than 4 pt).
        QTest::newRow("hover 300 pt") << wide << true << true << false << false << QSizeF(304, 44 * 1.015);
        QTest::newRow("hover 100 pt") << QSizeF(100, 100) << true << true << false << false << QSizeF(101.5, 101.5);
        // 1.5 % of 800/3 is exactly 4, the point where the percentage gives way to the fixed
        // limit.
        QTest::newRow("hover 266.67 pt: both rules meet") << QSizeF(800.0 / 3, 44) << true << true << false << false
                                                          << QSizeF(800.0 / 3 + 4, 44 * 1.015);
        // A side of 0 must still give a finite factor, since infinity times 0 would not compare
        // equal to 0.
        QTest::newRow("hover under 1 pt counts as 1") << QSizeF(0, 0.5) << true << true << false << false
                                                      << QSizeF(0, 0.5 * 1.015);
        // 300 × 0.97 = 291. The next row expects the same size with hover on as well, so the two
        // effects are not combined.
        QTest::newRow("pressed") << wide << true << false << true << false << QSizeF(291, 44 * 0.97);
        QTest::newRow("pressed wins over hover") << wide << true << true << true << false << QSizeF(291, 44 * 0.97);
        QTest::newRow("disabled hover") << wide << false << true << false << false << wide;
        QTest::newRow("disabled press") << wide << false << true << true << false << wide;
        QTest::newRow("reduce motion hover") << wide << true << true << false << true << wide;
        QTest::newRow("reduce motion press") << wide << true << false << true << true << wide;
    }
    void scale()
    {
        QFETCH(QSizeF, size);
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, reduceMotion);
        QFETCH(QSizeF, drawn);
        const QSizeF factor = ButtonResponse::scale(size, enabled, hovered, pressed, reduceMotion);
        // scale() returns factors, so they are multiplied back into sizes. QCOMPARE allows for
        // rounding in floating-point values, which 300 × (304 / 300) may need.
        QCOMPARE(size.width() * factor.width(), drawn.width());
        QCOMPARE(size.height() * factor.height(), drawn.height());
    }

    void opacity_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("primary rest") << int(ButtonResponse::Primary) << true << false << 1.0;
        QTest::newRow("primary pressed") << int(ButtonResponse::Primary) << true << true << 0.75;
        QTest::newRow("secondary pressed") << int(ButtonResponse::Secondary) << true << true << 0.7;
        QTest::newRow("plain pressed") << int(ButtonResponse::Plain) << true << true << 0.68;
        QTest::newRow("primary disabled") << int(ButtonResponse::Primary) << false << false << 0.4;
        // Disabled outranks pressed: the result is 0.4 and not the 0.68 of a pressed plain button.
        QTest::newRow("plain disabled while pressed") << int(ButtonResponse::Plain) << false << true << 0.4;
    }
    void opacity()
    {
        QFETCH(int, style);
        QFETCH(bool, enabled);
        QFETCH(bool, pressed);
        QFETCH(qreal, opacity);
        QCOMPARE(ButtonResponse::opacity(ButtonResponse::Style(style), enabled, pressed), opacity);
    }

    // Brightness is feedback, not motion: reduce motion keeps it, disabling
    // drops it; the object follows its inputs and times its changes.
    void objectFollowsItsInputs()
    {
        ButtonResponse r;
        r.setStyle(ButtonResponse::Secondary);
        r.setWidth(300);
        r.setHeight(44);
        r.setReduceMotion(true);
        // The spy is attached after the setup calls, so its count covers the hover alone.
        QSignalSpy changed(&r, &ButtonResponse::changed);
        r.setHovered(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(r.brightness(), 0.055);
        QCOMPARE(r.xScale(), 1.0);
        // With reduced motion the change in brightness is applied at once, without an animation.
        QCOMPARE(r.animationMs(), 0);
        r.setEnabled(false);
        QCOMPARE(r.brightness(), 0.0);
        QCOMPARE(r.opacity(), 0.4);

        r.setEnabled(true);
        // Hover was set earlier and not cleared by disabling, so enabling the button and allowing
        // motion brings the growth back without another setHovered().
        r.setReduceMotion(false);
        QCOMPARE(r.xScale(), 304.0 / 300.0);
        // The latest change was not a press, so the hover duration applies. setPressed() below
        // turns this round and selects the press duration.
        QVERIFY(!r.pressChange());
        QCOMPARE(r.animationMs(), ButtonResponse::hoverAnimationMs);
        r.setPressed(true);
        QVERIFY(r.pressChange());
        QCOMPARE(r.animationMs(), ButtonResponse::pressAnimationMs);
        QCOMPARE(r.yScale(), 0.97);
        QCOMPARE(r.opacity(), 0.7);
        r.setPressed(false); // released over the button: back to the hover growth
        QCOMPARE(r.xScale(), 304.0 / 300.0);
    }
};

WALLET_TEST_GUILESS_MAIN(ButtonResponseTest)
#include "tst_buttonresponse.moc"
