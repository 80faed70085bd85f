/*
 * Paints a shield with a V on it as two gradient-filled vector paths. Both outlines are given in a
 * 1 × 1 square, and paint scales the painter so that this square fills the largest centred square
 * of the item. The size property only feeds the implicit size; what is drawn follows the item's
 * actual width and height, and a change of either asks for a repaint.
 */
#include "ui/kit/Crest.h"

#include "ui/kit/Palette.h"

#include <QLinearGradient>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>

Crest::Crest(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void Crest::setSize(qreal size)
{
    if (m_size == size)
        return;
    m_size = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    update();
}

QPainterPath Crest::shield()
{
    QPainterPath p;
    p.moveTo(0.5, 0.06);
    p.cubicTo(0.62, 0.13, 0.75, 0.16, 0.86, 0.16);
    p.lineTo(0.86, 0.47);
    p.cubicTo(0.86, 0.71, 0.71, 0.86, 0.5, 0.95);
    p.cubicTo(0.29, 0.86, 0.14, 0.71, 0.14, 0.47);
    p.lineTo(0.14, 0.16);
    p.cubicTo(0.25, 0.16, 0.38, 0.13, 0.5, 0.06);
    p.closeSubpath();
    return p;
}

QPainterPath Crest::mark()
{
    // A V with a notched top, inside the shield.
    QPainterPath v;
    v.moveTo(0.27, 0.30);
    v.lineTo(0.39, 0.30);
    v.lineTo(0.5, 0.58);
    v.lineTo(0.61, 0.30);
    v.lineTo(0.73, 0.30);
    v.lineTo(0.555, 0.74);
    v.lineTo(0.445, 0.74);
    v.closeSubpath();
    return v;
}

void Crest::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // A 60 × 40 item gives side 40 and a shift of (10, 0). The shift comes before the scale, or it
    // would be multiplied by side.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side, side);

    QLinearGradient metal(0, 0.06, 0, 0.95);
    metal.setColorAt(0, QColor(255, 255, 255));
    metal.setColorAt(1, QColor(200, 216, 255));
    // A pen of width 1 would be scaled too and come out as wide as the whole square.
    painter->setPen(Qt::NoPen);
    painter->setBrush(metal);
    painter->drawPath(shield());

    QLinearGradient ink(0, 0.3, 0, 0.74);
    ink.setColorAt(0, Palette::action());
    ink.setColorAt(1, Palette::navy());
    painter->setBrush(ink);
    painter->drawPath(mark());
}
