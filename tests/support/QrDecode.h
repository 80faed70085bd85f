#pragma once

#include <QImage>
#include <QString>

// Reads a QR code back (zxing-cpp): from a one-pixel-per-module code
// (PaymentQrCode::image), or from a picture of one (a window grab). Empty
// when nothing decodes.
QString decodeQrModules(const QImage &modules);
QString decodeQrPicture(const QImage &picture);
