#include "features/catalogue/CatalogueImageDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>
#include <QTransform>

#include <cmath>

namespace {

// The stored image turned upright, as the reader would with auto-transform.
QImage upright(QImage image, QImageIOHandler::Transformations orientation)
{
    if (orientation == QImageIOHandler::TransformationNone)
        return image;
    if (orientation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(orientation & QImageIOHandler::TransformationMirror,
                                      orientation & QImageIOHandler::TransformationFlip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Formats whose readers decode straight to a smaller size; the others decode
// whole and are scaled afterwards.
bool decodesScaled(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg" || format == "webp";
}

QImage scaledDown(const QImage &image, QSize size)
{
    if (image.size() == size)
        return image;
    QImage step = image;
    // A large reduction: a cheap pass to twice the size first, the smooth
    // pass only over what is left.
    if (step.width() > 2 * size.width() && step.height() > 2 * size.height())
        step = step.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return step.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

namespace CatalogueImageDecoder {

std::shared_ptr<const CatalogueDecodedImage> decode(const QByteArray &bytes, CatalogueImageTarget target)
{
    QByteArray data = bytes; // shares, never copies
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(allocationLimitMB);

    // Header first: nothing is decoded for a refused size.
    const QSize pixels = reader.size();
    if (!pixels.isValid() || pixels.width() <= 0 || pixels.height() <= 0)
        return nullptr;
    if (qint64(pixels.width()) * pixels.height() > maxPixels)
        return nullptr;

    const QImageIOHandler::Transformations orientation = reader.transformation();
    const bool turned = orientation & QImageIOHandler::TransformationRotate90;
    const double shownWidth = turned ? pixels.height() : pixels.width();
    const double shownHeight = turned ? pixels.width() : pixels.height();
    const double scale = std::min(1.0, std::max(target.width / shownWidth, target.height / shownHeight));

    // The larger stored side becomes this many pixels; the other keeps the
    // aspect ratio.
    const int longest = std::max(pixels.width(), pixels.height());
    const int maxPixelSize = std::max(1, int(std::ceil(longest * scale)));
    QSize size = pixels;
    if (maxPixelSize < longest) {
        if (pixels.width() >= pixels.height())
            size = QSize(maxPixelSize, std::max(1, int(std::lround(double(pixels.height()) * maxPixelSize / pixels.width()))));
        else
            size = QSize(std::max(1, int(std::lround(double(pixels.width()) * maxPixelSize / pixels.height()))), maxPixelSize);
    }

    const bool scaledByReader = size != pixels && decodesScaled(reader.format());
    if (scaledByReader)
        reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    if (!scaledByReader)
        image = scaledDown(image, size);
    image = upright(std::move(image), orientation);
    image = std::move(image).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;

    auto decoded = std::make_shared<CatalogueDecodedImage>();
    decoded->image = std::move(image);
    decoded->decodedOnMainThread = QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
    return decoded;
}

} // namespace CatalogueImageDecoder
