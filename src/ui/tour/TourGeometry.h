#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the tour overlay cuts its hole and puts its card, in the overlay's
// own coordinates (origin top left, bounds = the whole window area).
namespace TourGeometry {

inline constexpr double viewportInset = 14;
inline constexpr double holeGrowth = 6;
inline constexpr double minimumHole = 12;
inline constexpr double holeRadius = 20;
inline constexpr double cardGap = 20;
inline constexpr double cardMargin = 24;
inline constexpr double cardMaxWidth = 390;
inline constexpr double initialCardHeight = 320;

// The bounds inset by 14 on each side.
QRectF viewport(QSizeF bounds);

// The target grown by 6 and clipped to the viewport; none for a missing or
// empty target, or when what is left is 12 or less in either direction.
std::optional<QRectF> visibleHole(const std::optional<QRectF> &target, const QRectF &viewport);

// min(bounds width - 48, 390).
double cardWidth(double boundsWidth);

// The card's centre: right of the hole, else left, below, above, else the
// bottom-right corner; then kept 24 from every edge (the right and bottom
// limits win in a window too small for the card). Without a hole the card
// goes to the top-left corner.
QPointF cardCentre(const std::optional<QRectF> &hole, QSizeF bounds, QSizeF card);

// An SVG path of the whole bounds plus the rounded hole; filled with the
// even-odd rule it paints everything but the hole.
QString holePath(QSizeF bounds, const QRectF &hole, double radius = holeRadius);

} // namespace TourGeometry
