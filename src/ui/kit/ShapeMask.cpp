/*
 * Tests a point against a rounded rectangle by its distance from the nearest point of the inner
 * rectangle of corner centres.
 */
#include "ui/kit/ShapeMask.h"

#include <algorithm>
#include <cmath>

bool ShapeMask::contains(QPointF point, qreal width, qreal height, qreal radius)
{
    if (point.x() < 0 || point.y() < 0 || point.x() > width || point.y() > height)
        return false;
    const qreal r = std::clamp(radius < 0 ? std::min(width, height) / 2 : radius, 0.0, std::min(width, height) / 2);
    // Distance from the nearest corner centre, only inside the corner squares.
    const qreal cx = std::clamp(point.x(), r, width - r);
    const qreal cy = std::clamp(point.y(), r, height - r);
    const qreal dx = point.x() - cx;
    const qreal dy = point.y() - cy;
    // In a 100 by 40 capsule r is 20: (5, 5) clamps to (20, 20), and 450 exceeds 400, a miss.
    return dx * dx + dy * dy <= r * r;
}
