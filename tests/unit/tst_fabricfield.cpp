/*
 * Pins down the numbers behind an animated field of glyphs and the gate that decides which
 * callbacks draw a frame. The field functions are static and work from position, time, pointer and
 * cell size alone, so the tests call them directly and compare with worked values. The gate keeps
 * state between calls, namely its clock and its last draw, so its tests feed one object a sequence
 * of rising times. At the end, the shader time and pointer tie the two together: a paused gate
 * yields the inputs of the still field.
 */
#include "TestMain.h"

#include "ui/fabric/FabricField.h"
#include "ui/fabric/FabricFrameGate.h"

#include <QTest>

#include <cmath>

// The glyph field's formulas and the GPU renderer's frame gate.
class FabricFieldTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The side is the root of the area divided by 1600, or by 1800 when dense, but at least 22 or
    // 18. The growth values fit side / 20 - 1 held between 0 and 0.55: 22 gives 0.1, 29.81 gives
    // 0.49, and 31.62 would give 0.58 but is capped.
    void cellAndGrowth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<double>("cell");
        QTest::addColumn<double>("growth");
        QTest::newRow("1600x1000") << 1600.0 << 1000.0 << false << std::sqrt(1000.0) << 0.55;
        QTest::newRow("800x600 takes the minimum") << 800.0 << 600.0 << false << 22.0 << 0.1;
        QTest::newRow("dense 1600x1000") << 1600.0 << 1000.0 << true << std::sqrt(1600000.0 / 1800.0) << 0.490;
        QTest::newRow("dense 800x600 takes 18") << 800.0 << 600.0 << true << 18.0 << 0.0;
        // No area still gives the minimum side, so later code does not get a cell of size zero.
        QTest::newRow("empty") << 0.0 << 0.0 << false << 22.0 << 0.1;
    }
    void cellAndGrowth()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, dense);
        QFETCH(double, cell);
        QFETCH(double, growth);
        const double c = FabricField::cellSide(width, height, dense);
        QCOMPARE_LT(std::abs(c - cell), 1e-9);
        // The looser tolerance is needed because the table rounds growth to three decimals: the
        // dense value is nearer 0.4907.
        QCOMPARE_LT(std::abs(FabricField::greatestGrowth(c) - growth), 1e-3);
    }

    // Ink stays within its bounds and the glyph within the six, whatever the
    // time and the pointer.
    void inkAndGlyphBounds_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("normal") << false << 0.08 << 0.20;
        QTest::newRow("dense") << true << 0.025 << 0.93;
    }
    void inkAndGlyphBounds()
    {
        QFETCH(bool, dense);
        QFETCH(double, low);
        QFETCH(double, high);
        const double c = FabricField::cellSide(1600, 1000, dense);
        // A point inside the field, two near opposite corners, and the position that stands for no
        // pointer.
        const QPointF pointers[] = {{400, 300}, {10, 10}, {1590, 990}, FabricField::parkedPointer()};
        // Both start at the far end of the ink range, so the first cell replaces them.
        double seenLow = 1, seenHigh = 0;
        // The last time is about 25 years in seconds, where a formula that loses precision or
        // drifts with time would show it.
        for (double t : {0.0, 1.7, 123.4, 7.9e8}) {
            for (const QPointF &p : pointers) {
                FabricField::forEachCentre(1600, 1000, c, [&](double x, double y) {
                    const auto cell = FabricField::cell(x, y, t, p, c, dense, true);
                    seenLow = std::min(seenLow, cell.ink);
                    seenHigh = std::max(seenHigh, cell.ink);
                    // A failed QVERIFY returns from the lambda only: the failure is recorded, but
                    // the walk goes on with the next centre.
                    QVERIFY(cell.glyph >= 0 && cell.glyph < FabricField::glyphCount);
                    QVERIFY(std::hypot(cell.offset.x(), cell.offset.y()) <= 10.0 + 1e-9);
                });
            }
        }
        QCOMPARE_GE(seenLow, low - 1e-12);
        QCOMPARE_LE(seenHigh, high + 1e-12);
    }

    // Where the wave peaks and the pointer sits on the cell, dense ink reaches
    // 0.93 and the glyph is the heaviest.
    void densePeak()
    {
        // The wave runs on sin(x / 110) and cos(y / 85), so at time 0 this point makes both
        // factors 1.
        const double x = 110.0 * M_PI / 2, y = 0;
        const auto cell = FabricField::cell(x, y, 0, QPointF(x, y), 18, true, true);
        QCOMPARE_LT(std::abs(cell.ink - 0.93), 1e-12);
        // Glyph indices run from 0 to 5, so this is the last of the six.
        QCOMPARE(cell.glyph, 5);
        // Growth is 0 at a side of 18, so even a pointer right on the cell leaves the scale at 1.
        // A 20 point glyph also has no room to move there.
        QCOMPARE(cell.scale, 1.0);
        QCOMPARE(cell.offset, QPointF());
    }

    void pointerOnTheCentre()
    {
        // The side for 1600x1000, whose growth is capped at 0.55; hence the scale of 1.55 below.
        const double c = std::sqrt(1000.0);
        const auto cell = FabricField::cell(300, 200, 3, QPointF(300, 200), c, false, true);
        QCOMPARE(cell.ripple, 0.0);
        QCOMPARE_LT(std::abs(cell.scale - 1.55), 1e-12);
        // At distance zero there is no direction to step in, so the offset has to be exactly zero
        // rather than the result of dividing by that distance.
        QCOMPARE(cell.offset, QPointF());
    }

    // The step aside: at most 10 points, never more than half the room a
    // 20*s box leaves, and away from the pointer.
    void stepAside()
    {
        const double c = std::sqrt(1000.0);
        // The pointer is 10 to the left on the same row, so the glyph moves right and not up or
        // down.
        const auto near = FabricField::cell(300, 200, 0, QPointF(290, 200), c, false, true);
        QVERIFY(near.offset.x() > 0);
        QCOMPARE(near.offset.y(), 0.0);
        // At a scale of 1.5, for example, the box is 30 wide in a cell of 31.62, which allows a
        // step of 0.81.
        QCOMPARE_LE(near.offset.x(), std::max(0.0, (c - 20 * near.scale) / 2) + 1e-12);
        // A minimum-size cell has no room: 22 - 20 * s < 2 as soon as s > 1.
        const auto tight = FabricField::cell(300, 200, 0, QPointF(250, 200), 22, false, true);
        // Growth is at most 0.1 here, so the box is at most 22 wide and the limit cannot turn
        // negative.
        QCOMPARE_LE(tight.offset.x(), (22 - 20 * tight.scale) / 2 + 1e-12);
    }

    // No pointer, or motion off, gives the same cell as the still field.
    void noPointerEffect_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("motion");
        QTest::newRow("parked") << FabricField::parkedPointer() << true;
        // The pointer sits right on the tested centre, where it would act most strongly, so only
        // the motion flag can cancel it.
        QTest::newRow("paused over the cell") << QPointF(55, 55) << false;
    }
    void noPointerEffect()
    {
        QFETCH(QPointF, pointer);
        QFETCH(bool, motion);
        const auto still = FabricField::cell(55, 55, 0, FabricField::parkedPointer(), 22, false, false);
        const auto cell = FabricField::cell(55, 55, 0, pointer, 22, false, motion);
        QCOMPARE(cell.ink, still.ink);
        QCOMPARE(cell.scale, 1.0);
        QCOMPARE(cell.offset, QPointF());
        QCOMPARE(cell.glyph, still.glyph);
        // Works out to 0.14 + 0.045 * 0.479 * 0.798, about 0.157, well inside the limits, so the
        // wave itself is tested and not the clamp.
        QCOMPARE(still.ink, std::clamp(0.14 + 0.045 * std::sin(0.5) * std::cos(55.0 / 85), 0.08, 0.2));
    }

    void centres_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("count");
        // Centres start half a cell in and repeat every 22: x is 11, 33, 55, 77, 99 and y is 11,
        // 33.
        QTest::newRow("5 x 2") << 100.0 << 44.0 << 10;
        // A centre lying exactly on the far edge, 11 of 11, does not count.
        QTest::newRow("narrower than half a cell") << 11.0 << 500.0 << 0;
        QTest::newRow("lower than half a cell") << 500.0 << 10.0 << 0;
        QTest::newRow("just over half a cell") << 11.5 << 11.5 << 1;
    }
    void centres()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, count);
        int n = 0;
        double lastX = -1;
        FabricField::forEachCentre(width, height, 22, [&](double x, double) {
            QVERIFY(x >= lastX); // columns outer
            lastX = x;
            ++n;
        });
        QCOMPARE(n, count);
    }

    void preferredRate_data()
    {
        // The screen's rate is used up to 60. Zero or a negative value means that it is unknown
        // and gives 60 as well.
        QTest::addColumn<double>("screen");
        QTest::addColumn<int>("rate");
        QTest::newRow("120 Hz runs at 60") << 120.0 << 60;
        QTest::newRow("50 Hz") << 50.0 << 50;
        QTest::newRow("reported 0") << 0.0 << 60;
        QTest::newRow("no screen") << -1.0 << 60;
        QTest::newRow("60 Hz") << 60.0 << 60;
    }
    void preferredRate()
    {
        QFETCH(double, screen);
        QFETCH(int, rate);
        QCOMPARE(FabricFrameGate::preferredRate(screen), rate);
    }

    // Callbacks at the preferred rate for ten seconds with the pointer
    // still: frames never exceed the rate, and the idle throttle halves a
    // 60 Hz rate.
    void idleFramesPerRate_data()
    {
        QTest::addColumn<double>("screen");
        QTest::addColumn<int>("frames");
        QTest::newRow("120") << 120.0 << 300;
        QTest::newRow("50") << 50.0 << 250;
        // An unknown screen rate runs at 60, so the count equals that of the 120 Hz screen.
        QTest::newRow("0") << 0.0 << 300;
    }
    void idleFramesPerRate()
    {
        QFETCH(double, screen);
        QFETCH(int, frames);
        const int rate = FabricFrameGate::preferredRate(screen);
        FabricFrameGate gate;
        int drawn = 0;
        // The last scroll is put far in the past so that the pause after scrolling plays no part.
        // At 60 Hz a gap of 16.7 ms is refused and one of 33.3 ms drawn, so every second callback
        // counts: 300 of 600.
        for (int i = 1; i <= rate * 10; ++i)
            drawn += gate.accept(100.0 + double(i) / rate, QPointF(5, 5), false, -1e9);
        QCOMPARE_LE(drawn, rate * 10);
        // One frame either way is allowed, since rounding of the times may shift a draw by a
        // callback.
        QVERIFY2(std::abs(drawn - frames) <= 1, qPrintable(QString::number(drawn)));
        // ... and the pointer moving every callback draws every callback.
        FabricFrameGate moving;
        drawn = 0;
        for (int i = 1; i <= rate; ++i)
            drawn += moving.accept(100.0 + double(i) / rate, QPointF(i, 5), false, -1e9);
        QCOMPARE(drawn, rate);
    }

    void idleThrottle()
    {
        FabricFrameGate gate;
        QVERIFY(gate.accept(10.0, QPointF(1, 1), false, -1e9));
        const double clock = gate.clock();
        // Only 20 ms have passed and the pointer has not moved, so the frame is skipped.
        QVERIFY(!gate.accept(10.02, QPointF(1, 1), false, -1e9));
        QCOMPARE(gate.clock(), clock);
        // A refused call must leave the last draw alone. If it moved, steady callbacks would keep
        // restarting the wait and a still pointer would stop the animation.
        QCOMPARE(gate.lastDraw(), 10.0);
        // Same instant as the refused call, but a pointer move of 0.001 is enough to draw.
        QVERIFY(gate.accept(10.02, QPointF(1, 1.001), false, -1e9));
        // 26 ms after the last draw is long enough without any movement.
        QVERIFY(gate.accept(10.046, QPointF(1, 1.001), false, -1e9));
    }

    // Scrolling: nothing until 0.14 s after the last scroll, then one step of
    // at most 0.04 s.
    void scrollPause()
    {
        FabricFrameGate gate;
        QVERIFY(gate.accept(5.0, QPointF(1, 1), false, -1e9));
        const double clock = gate.clock();
        double lastScroll = 5.0;
        for (double now = 5.016; now < 6.0; now += 0.016) {
            lastScroll = now - 0.01; // still scrolling
            // The pointer moves on every call, which would normally force a draw, so scrolling
            // takes priority over movement.
            QVERIFY(!gate.accept(now, QPointF(now, 1), false, lastScroll));
        }
        QCOMPARE(gate.clock(), clock);
        // The two times lie just either side of 0.14 s, with a small margin for rounding.
        QVERIFY(!gate.accept(lastScroll + 0.139, QPointF(2, 2), false, lastScroll));
        QVERIFY(gate.accept(lastScroll + 0.1401, QPointF(2, 2), false, lastScroll));
        // About 1.12 s have passed since the last draw, but the clock gains only maxStep, so the
        // animation resumes without a jump.
        QCOMPARE_LT(std::abs(gate.clock() - clock - FabricFrameGate::maxStep), 1e-12);
    }

    void clockWrapsAndPause()
    {
        FabricFrameGate gate;
        double now = 0;
        // 25 001 frames of 0.04 s: 1000.04 s of clock.
        for (int i = 0; i < 25001; ++i) {
            now += 0.04;
            QVERIFY(gate.accept(now, QPointF(i, 0), false, -1e9));
        }
        // The time given to the shader starts again after 1000 s, so 1000.04 becomes 0.04. That
        // keeps it small enough for a float to resolve single frames.
        QCOMPARE_LT(std::abs(gate.shaderTime(false) - 0.04f), 1e-3f);
        // Paused frames are never skipped, still advance the clock, and show
        // the still field.
        const double before = gate.clock();
        // Only 1 ms after the last draw and with a scroll at that very moment: unpaused, the
        // scroll alone would block this frame.
        QVERIFY(gate.accept(now + 0.001, QPointF(0, 0), true, now));
        QCOMPARE_LT(std::abs(gate.clock() - before - 0.001), 1e-9);
        // The shader gets time 0 while the gate's own clock keeps its value, so the animation can
        // go on from there after the pause.
        QCOMPARE(gate.shaderTime(true), 0.0f);
        QCOMPARE(FabricFrameGate::shaderPointer(QPointF(3, 4), true), FabricField::parkedPointer());
        QCOMPARE(FabricFrameGate::shaderPointer(QPointF(3, 4), false), QPointF(3, 4));
    }
};

WALLET_TEST_APPLESS_MAIN(FabricFieldTest)
#include "tst_fabricfield.moc"
