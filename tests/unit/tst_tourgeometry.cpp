/*
 * Checks the tour's arithmetic on plain rectangles, without a window. A target rectangle becomes a
 * hole in the viewport, the card is placed by that hole, and the hole is written out as an SVG
 * path. The expected numbers rest on a viewport inset of 14, a growth of 6 around the target, a
 * gap of 20 between hole and card, and a margin of 24 between card and window edge.
 */
#include "TestMain.h"

#include "ui/tour/TourGeometry.h"

#include <QPainterPath>
#include <QTest>

using TourGeometry::cardCentre;
using TourGeometry::visibleHole;

Q_DECLARE_METATYPE(std::optional<QRectF>)

// Where the tour cuts its hole and places its card.
class TourGeometryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hole_data()
    {
        QTest::addColumn<std::optional<QRectF>>("target");
        QTest::addColumn<std::optional<QRectF>>("hole");
        const std::optional<QRectF> none;
        // Bounds 1280 x 860: the viewport is (14, 14) - (1266, 846).
        QTest::newRow("inside, grown by 6") << std::optional(QRectF(100, 100, 200, 50))
                                            << std::optional(QRectF(94, 94, 212, 62));
        // Grown first, then clipped: 1200 - 6 = 1194 up to the viewport's edge at 1266 gives 72,
        // and 794 up to 846 gives 52.
        QTest::newRow("partly outside, clipped") << std::optional(QRectF(1200, 800, 200, 200))
                                                 << std::optional(QRectF(1194, 794, 72, 52));
        // The width tested is that of the grown and clipped hole: 1253 to 1266 is 13. One unit
        // further right it is 12, which no longer counts as visible.
        QTest::newRow("visible part just over 12") << std::optional(QRectF(1259, 100, 100, 100))
                                                   << std::optional(QRectF(1253, 94, 13, 112));
        QTest::newRow("visible part exactly 12") << std::optional(QRectF(1260, 100, 100, 100)) << none;
        QTest::newRow("scrolled out of view") << std::optional(QRectF(100, 900, 200, 200)) << none;
        // Growing by 6 on both sides makes 12 of a zero width, still not over the limit.
        QTest::newRow("zero width") << std::optional(QRectF(100, 100, 0, 50)) << none;
        QTest::newRow("zero height") << std::optional(QRectF(100, 100, 50, 0)) << none;
        QTest::newRow("no target") << none << none;
    }
    void hole()
    {
        QFETCH(std::optional<QRectF>, target);
        QFETCH(std::optional<QRectF>, hole);
        const QRectF viewport = TourGeometry::viewport(QSizeF(1280, 860));
        QCOMPARE(viewport, QRectF(14, 14, 1252, 832));
        QCOMPARE(visibleHole(target, viewport), hole);
    }

    void card_data()
    {
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<std::optional<QRectF>>("hole");
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<QPointF>("centre");
        const QSizeF window(1280, 860);
        const QSizeF card(390, 320);
        // Half the card is 195 x 160. Beside the hole the card is centred on the hole's height,
        // here 100 + 600 / 2 = 400.
        QTest::newRow("right of the hole") << window << std::optional(QRectF(20, 100, 240, 600)) << card
                                           << QPointF(260 + 20 + 195, 400);
        // On the right the card would end at 1260 + 20 + 390 = 1670, past the window's 1280.
        QTest::newRow("near the right edge: left") << window << std::optional(QRectF(1000, 300, 260, 100)) << card
                                                   << QPointF(1000 - 20 - 195, 350);
        // The right side would need 1410 and the left side would start at -110. Below, the card
        // ends at 300 + 20 + 320 = 640, which fits.
        QTest::newRow("no room left or right: below") << window << std::optional(QRectF(300, 100, 700, 200)) << card
                                                      << QPointF(650, 300 + 20 + 160);
        // Below would end at 1140, past 860, while above starts at 500 - 20 - 320 = 160.
        QTest::newRow("then above") << window << std::optional(QRectF(300, 500, 700, 300)) << card
                                    << QPointF(650, 500 - 20 - 160);
        // Below would end at 940 and above would start at -140, so the card gives up the hole and
        // covers part of it.
        QTest::newRow("nowhere: bottom-right corner") << window << std::optional(QRectF(300, 200, 700, 400)) << card
                                                      << QPointF(1280 - 195 - 24, 860 - 160 - 24);
        // The hole's middle is at 34, which would put the card's top at -126.
        QTest::newRow("beside a hole at the top is clamped down")
            << window << std::optional(QRectF(20, 14, 240, 40)) << card << QPointF(475, 160 + 24);
        QTest::newRow("no hole: top-left corner") << window << std::optional<QRectF>() << card
                                                  << QPointF(195 + 24, 160 + 24);
        // A window narrower than 438: the card is the width minus 48, centred.
        QTest::newRow("narrow window") << QSizeF(400, 860) << std::optional(QRectF(20, 20, 100, 100))
                                       << QSizeF(TourGeometry::cardWidth(400), 320) << QPointF(200, 120 + 20 + 160);
    }
    void card()
    {
        QFETCH(QSizeF, bounds);
        QFETCH(std::optional<QRectF>, hole);
        QFETCH(QSizeF, card);
        QFETCH(QPointF, centre);
        QCOMPARE(cardCentre(hole, bounds, card), centre);
    }

    void cardWidth()
    {
        QCOMPARE(TourGeometry::cardWidth(1280), 390.0);
        // 438 is 390 + 48, the narrowest window that still takes the full card.
        QCOMPARE(TourGeometry::cardWidth(438), 390.0);
        QCOMPARE(TourGeometry::cardWidth(400), 352.0);
    }

    // The even-odd path paints the bounds and leaves the rounded hole clear,
    // corners included.
    void holePath()
    {
        // The second subpath starts at x = 120, the hole's left edge plus a corner radius of 20.
        // There is one arc for each corner and one Z for each of the two closed outlines; a point
        // in the hole lies inside both, which even-odd filling leaves unpainted.
        const QRectF hole(100, 100, 200, 100);
        const QString svg = TourGeometry::holePath(QSizeF(400, 300), hole);
        QVERIFY(svg.startsWith(QStringLiteral("M 0 0 H 400.00 V 300.00 H 0 Z M 120.00 100.00")));
        QCOMPARE(svg.count(QLatin1Char('A')), 4);
        QCOMPARE(svg.count(QLatin1Char('Z')), 2);
    }
};

WALLET_TEST_APPLESS_MAIN(TourGeometryTest)
#include "tst_tourgeometry.moc"
