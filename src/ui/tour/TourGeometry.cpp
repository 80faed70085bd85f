/*
 * Pure calculations for the tour overlay, with no state kept between calls. A target rectangle
 * becomes a clipped hole, the hole decides where the card goes, and the same hole is drawn as an
 * SVG path.
 */
#include "ui/tour/TourGeometry.h"

#include <algorithm>

namespace TourGeometry {

QRectF viewport(QSizeF bounds)
{
    return QRectF(QPointF(0, 0), bounds).adjusted(viewportInset, viewportInset, -viewportInset, -viewportInset);
}

std::optional<QRectF> visibleHole(const std::optional<QRectF> &target, const QRectF &viewport)
{
    // Written as "not greater than" so that a NaN size is refused as well.
    if (!target || !(target->width() > 0) || !(target->height() > 0))
        return std::nullopt;
    const QRectF grown = target->adjusted(-holeGrowth, -holeGrowth, holeGrowth, holeGrowth);
    const QRectF visible = grown.intersected(viewport);
    if (visible.isEmpty() || !(visible.width() > minimumHole) || !(visible.height() > minimumHole))
        return std::nullopt;
    return visible;
}

double cardWidth(double boundsWidth)
{
    return std::max(0.0, std::min(boundsWidth - 2 * cardMargin, cardMaxWidth));
}

QPointF cardCentre(const std::optional<QRectF> &hole, QSizeF bounds, QSizeF card)
{
    // A missing hole counts as an empty rectangle at (0, 0). For a 390 x 320 card in 1000 x 700
    // the right side is chosen, giving (215, 0), and the limits below move it to (219, 184).
    const QRectF h = hole.value_or(QRectF());
    const double W = bounds.width();
    const double T = bounds.height();
    const double w = card.width();
    const double ch = card.height();
    const double room = cardMargin + cardGap;
    double x;
    double y;
    // A side fits only if it holds the card, the gap and the outer margin: a 390 wide card needs
    // 434 free.
    if (w + room <= W - h.right()) {
        x = h.right() + cardGap + w / 2;
        y = h.center().y();
    } else if (w + room <= h.left()) {
        x = h.left() - cardGap - w / 2;
        y = h.center().y();
    } else if (ch + room <= T - h.bottom()) {
        x = h.center().x();
        y = h.bottom() + cardGap + ch / 2;
    } else if (ch + room <= h.top()) {
        x = h.center().x();
        y = h.top() - cardGap - ch / 2;
    } else {
        x = W - w / 2 - cardMargin;
        y = T - ch / 2 - cardMargin;
    }
    // Raise first, then lower: the right and bottom limits win.
    x = std::min(std::max(x, w / 2 + cardMargin), W - w / 2 - cardMargin);
    y = std::min(std::max(y, ch / 2 + cardMargin), T - ch / 2 - cardMargin);
    return {x, y};
}

QString holePath(QSizeF bounds, const QRectF &hole, double radius)
{
    // A radius above half a side would make the arcs overlap; a 30 x 100 hole gets 15 instead of
    // 20.
    const double r = std::min({radius, hole.width() / 2, hole.height() / 2});
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    QString path = QStringLiteral("M 0 0 H %1 V %2 H 0 Z ").arg(n(bounds.width()), n(bounds.height()));
    const double l = hole.left(), t = hole.top(), rt = hole.right(), b = hole.bottom();
    // Goes clockwise from the left end of the top edge. The first arg() call fills %1 to %9 and
    // the second %10 to %15, so the order of the values matters.
    path += QStringLiteral("M %1 %2 H %3 A %4 %4 0 0 1 %5 %6 V %7 A %4 %4 0 0 1 %8 %9 H %10 A %4 %4 0 0 1 %11 %12 V %13 A %4 %4 0 0 1 %14 %15 Z")
                .arg(n(l + r), n(t), n(rt - r), n(r), n(rt), n(t + r), n(b - r), n(rt - r), n(b))
                .arg(n(l + r), n(l), n(b - r), n(t + r), n(l + r), n(t));
    return path;
}

} // namespace TourGeometry
