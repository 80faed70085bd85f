/*
 * Encodes a text once, when it changes, into an image with one pixel per module, and paints from
 * that stored image on every repaint. Scaling is done by filling whole squares, not by stretching
 * the image, which keeps the edges sharp.
 */
#include "features/steam/PaymentQrCode.h"

#include <QPainter>

#include <qrencode.h>

PaymentQrCode::PaymentQrCode(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

QImage PaymentQrCode::image(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    // The length is passed explicitly, so the bytes need no terminator; version 0 lets libqrencode
    // choose the smallest symbol that fits.
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};
    const int width = code->width;
    QImage out(width, width, QImage::Format_Mono);
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < width; ++y) {
        // Only the lowest bit of a module's byte tells dark from light; the other bits carry
        // layout information and are masked off.
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, (code->data[y * width + x] & 1) ? 1 : 0);
    }
    QRcode_free(code);
    return out;
}

void PaymentQrCode::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The image is replaced before the signal, because valid shares textChanged and must already
    // match the new text.
    m_image = image(text);
    Q_EMIT textChanged();
    update();
}

void PaymentQrCode::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const int modules = m_image.width();
    // Whole device pixels per module, centred: every cell the same size.
    const int cell = qMax(1, int(qMin(width(), height())) / modules);
    // With 29 modules in a 300 by 300 item, the cell is 10, the side 290 and the margin 5 on the
    // left and top.
    const int side = cell * modules;
    const int left = int((width() - side) / 2);
    const int top = int((height() - side) / 2);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->fillRect(QRect(left, top, side, side), Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (m_image.pixelIndex(x, y) == 1)
                painter->fillRect(QRect(left + x * cell, top + y * cell, cell, cell), Qt::black);
        }
    }
}
