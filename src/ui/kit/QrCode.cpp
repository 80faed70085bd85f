/*
 * Encodes text into a grayscale image with one pixel per module and paints it enlarged by a whole
 * factor. setText encodes once and keeps the image, so paint only scales and centres it; render
 * enlarges the same image without needing an item.
 */
#include "ui/kit/QrCode.h"

#include <QPainter>
#include <algorithm>
#include <memory>
#include <qrencode.h>

QrCode::QrCode(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setFillColor(Qt::white);
}

void QrCode::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_modules = modules(text);
    // Sent after m_modules is replaced, because valid shares this signal and reads that image.
    Q_EMIT textChanged();
    update();
}

QImage QrCode::modules(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    // Byte mode keeps the text exactly as it is (no Kanji or
    // alphanumeric reinterpretation).
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    const int side = width + 2 * quietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        uchar *line = image.scanLine(y + quietZone);
        for (int x = 0; x < width; ++x) {
            // In libqrencode's data the lowest bit is the module's colour, 1 for black; the higher
            // bits hold other flags.
            if (code->data[y * width + x] & 1)
                line[x + quietZone] = 0;
        }
    }
    return image;
}

QImage QrCode::render(const QString &text, int scale)
{
    const QImage symbol = modules(text);
    if (symbol.isNull() || scale < 1)
        return symbol;
    return symbol.scaled(symbol.width() * scale, symbol.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void QrCode::paint(QPainter *painter)
{
    if (m_modules.isNull())
        return;
    const int side = int(std::min(width(), height()));
    // Rounds down: a 196-pixel side and a 29-module image (21 plus two margins of 4) give 6, so
    // 174 pixels are drawn with 11 left on each side.
    const int scale = side / m_modules.width();
    if (scale < 1)
        return;
    const int drawn = m_modules.width() * scale;
    const int x = (int(width()) - drawn) / 2;
    const int y = (int(height()) - drawn) / 2;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawImage(QRect(x, y, drawn, drawn), m_modules);
}
