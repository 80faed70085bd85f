#include "QrDecode.h"

// Results as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>

QString decodeQrPicture(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

QString decodeQrModules(const QImage &modules)
{
    // Four modules of quiet zone and eight pixels a module, as a camera sees it.
    QImage sheet(modules.width() * 8 + 64, modules.height() * 8 + 64, QImage::Format_Grayscale8);
    sheet.fill(255);
    for (int y = 0; y < modules.height(); ++y) {
        for (int x = 0; x < modules.width(); ++x) {
            if (qGray(modules.pixel(x, y)) < 128) {
                for (int dy = 0; dy < 8; ++dy)
                    std::fill_n(sheet.scanLine(32 + y * 8 + dy) + 32 + x * 8, 8, uchar(0));
            }
        }
    }
    return decodeQrPicture(sheet);
}
