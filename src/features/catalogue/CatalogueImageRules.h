#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which addresses the cover pipeline may fetch, and the pixel boxes it
// decodes for.

// The pixel box a cover fills: each side a multiple of 64 within 64…16384,
// so that neighbouring sizes share one decoded image.
struct CatalogueImageTarget
{
    int width = 64;
    int height = 64;

    // From pixel sizes (points × display scale): not finite gives 64,
    // otherwise at most 16384, rounded up to a multiple of 64, at least 64.
    static CatalogueImageTarget make(double width, double height);
    static int side(double pixels);

    // "<width>x<height>"
    QString text() const;
    bool operator==(const CatalogueImageTarget &) const = default;
};

namespace CatalogueImageURL {

// The media version every cover address carries.
inline constexpr QStringView versionQuery = u"v=20261105-media";

// The whole text is "/catalogue-covers/" + 64 lower-case hex digits + "." +
// png, jpg, jpeg or webp.
bool isCoverPath(const QString &path);

// The canonical address of a cover path: the service base + the path +
// "?v=20261105-media", parsed strictly; none when the path is not a cover
// path or the text does not parse.
std::optional<QUrl> coverURL(const QString &path);

// Exactly the canonical address of its own path: scheme, host, port, user,
// path, query and fragment must all be the canonical ones.
bool accepts(const QUrl &url);

} // namespace CatalogueImageURL
