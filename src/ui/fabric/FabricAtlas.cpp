/*
 * Rasterises the glyphs of FabricField with QPainter, in two forms. The atlas packs them into one
 * strip of equal slots, and inkBounds then scans a slot of such a strip for the part that can
 * show. glyphImages gives a separate image per glyph, sized to that glyph. Both forms share the
 * font and glyph helpers, and nothing is cached, so each call paints afresh.
 */
#include "ui/fabric/FabricAtlas.h"

#include "ui/fabric/FabricField.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Sized in pixels rather than points, so the glyphs keep to the fixed slots whatever the screen's
// font resolution.
QFont monospace(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString glyph(int i)
{
    return QString(QLatin1Char(FabricField::glyphs()[i]));
}
} // namespace

namespace FabricAtlas {

QImage atlas()
{
    QImage image(slotWidth * FabricField::glyphCount, slotHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = monospace(24, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.514f, 0.671f, 1.0f));
    const QFontMetricsF metrics(font);
    const double h = metrics.ascent() + metrics.descent();
    for (int i = 0; i < FabricField::glyphCount; ++i) {
        const double w = metrics.horizontalAdvance(glyph(i));
        const double left = slotWidth * i + (slotWidth - w) / 2;
        const double top = (slotHeight - h) / 2;
        // drawText takes the baseline, hence the ascent added to the top of the centred line box.
        painter.drawText(QPointF(left, top + metrics.ascent()), glyph(i));
    }
    return image;
}

QRectF inkBounds(const QImage &atlas, int glyph)
{
    // The limits start inverted: the first inked texel sets all four, and a right still at -1
    // means a blank slot.
    int left = slotWidth;
    int right = -1;
    int top = slotHeight;
    int bottom = -1;
    for (int y = 0; y < slotHeight; ++y) {
        for (int x = 0; x < slotWidth; ++x) {
            if (qAlpha(atlas.pixel(glyph * slotWidth + x, y)) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // A point at texel coordinate t blends the texels either side of t - 0.5,
    // so ink in texels a ... b reaches the points in (a - 0.5, b + 1.5); one
    // texel more either way for rounding.
    const double x0 = std::max(0.0, (left - 1.5) / slotWidth);
    // With ink in columns 12 to 19, x runs from 10.5 / 32 = 0.328 to 21.5 / 32 = 0.672.
    const double x1 = std::min(1.0, (right + 2.5) / slotWidth);
    const double y0 = std::max(0.0, (top - 1.5) / slotHeight);
    const double y1 = std::min(1.0, (bottom + 2.5) / slotHeight);
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QVector<QImage> glyphImages(bool dense, qreal devicePixelRatio)
{
    const QFont font = monospace(dense ? 13 : 12, QFont::Bold);
    const QFontMetricsF metrics(font);
    const double h = metrics.ascent() + metrics.descent();
    const QColor blue = QColor::fromRgbF(0.51f, 0.67f, 1.0f);
    QVector<QImage> images;
    for (int i = 0; i < FabricField::glyphCount; ++i) {
        const double w = metrics.horizontalAdvance(glyph(i));
        // Rounded up so no part of a pixel is lost: an advance of 7.2 at ratio 1.5 needs 10.8
        // pixels and gets 11.
        const QSize pixels(int(std::ceil(w * devicePixelRatio)), int(std::ceil(h * devicePixelRatio)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(blue);
        painter.drawText(QPointF(0, metrics.ascent()), glyph(i));
        // Ended before the append, because copying a QImage that is still being painted on makes a
        // deep copy.
        painter.end();
        images.append(image);
    }
    return images;
}

} // namespace FabricAtlas
