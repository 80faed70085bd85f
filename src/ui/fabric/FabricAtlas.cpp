#include "ui/fabric/FabricAtlas.h"

#include "ui/fabric/FabricField.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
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
    QImage image(slotWidth * FabricField::glyphCount, slotHeight, QImage::Format_RGBA8888_Premultiplied);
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
        painter.drawText(QPointF(left, top + metrics.ascent()), glyph(i));
    }
    return image;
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
        const QSize pixels(int(std::ceil(w * devicePixelRatio)), int(std::ceil(h * devicePixelRatio)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(blue);
        painter.drawText(QPointF(0, metrics.ascent()), glyph(i));
        painter.end();
        images.append(image);
    }
    return images;
}

} // namespace FabricAtlas
