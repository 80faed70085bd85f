#pragma once

#include "features/catalogue/CatalogueImageRules.h"

#include <QByteArray>
#include <QImage>

#include <memory>

// A decoded cover: upright, sized to fill its target box, never larger than
// its source. Immutable once made; shared by the cache and the covers.
struct CatalogueDecodedImage
{
    QImage image;
    bool decodedOnMainThread = false;

    // What it holds in memory: bytes per line × height.
    qint64 cost() const { return qint64(image.bytesPerLine()) * image.height(); }
};

namespace CatalogueImageDecoder {

// Sources above this many pixels are refused (8000 × 8000 is the largest
// square that passes).
inline constexpr qint64 maxPixels = 64'000'000;
// What the reader may allocate for one image: a full 64-megapixel source at
// four bytes a pixel, for the formats that cannot decode scaled.
inline constexpr int allocationLimitMB = 256;

// Reads the size from the header first (none, zero or above maxPixels: no
// image), applies the EXIF orientation, and scales by
// min(1, max(target width ÷ shown width, target height ÷ shown height)) so
// the result covers the box. Thread-safe; returns nullptr on any failure.
std::shared_ptr<const CatalogueDecodedImage> decode(const QByteArray &bytes, CatalogueImageTarget target);

} // namespace CatalogueImageDecoder
