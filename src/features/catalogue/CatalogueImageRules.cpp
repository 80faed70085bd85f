/*
 * Rounds requested sizes to shared pixel boxes and decides which addresses count as covers. The
 * address check rebuilds the canonical address from the path alone and compares it with the one
 * given, so nothing outside the path has to be examined separately.
 */
#include "features/catalogue/CatalogueImageRules.h"

#include "store/WalletService.h"

#include <QRegularExpression>

#include <cmath>

CatalogueImageTarget CatalogueImageTarget::make(double width, double height)
{
    return CatalogueImageTarget{side(width), side(height)};
}

int CatalogueImageTarget::side(double pixels)
{
    if (!std::isfinite(pixels))
        return 64;
    // Clamped before the conversion to int, which would overflow on huge values. 130.2 gives 3
    // steps and 192; -5 gives 0 steps and then 64; 20000 gives 16384.
    const double limited = std::max(0.0, std::min(pixels, 16384.0));
    const int steps = int(std::ceil(limited / 64.0));
    return std::max(64, steps * 64);
}

QString CatalogueImageTarget::text() const
{
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

namespace CatalogueImageURL {

bool isCoverPath(const QString &path)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("/catalogue-covers/[a-f0-9]{64}\\.(png|jpg|jpeg|webp)")));
    return pattern.match(path).hasMatch();
}

std::optional<QUrl> coverURL(const QString &path)
{
    if (!isCoverPath(path))
        return std::nullopt;
    const QString text = WalletService::base() + path + QLatin1Char('?') + versionQuery.toString();
    const QUrl url(text, QUrl::StrictMode);
    // Text that changes on its way through the parser is refused, so the address requested is the
    // text built here.
    if (!url.isValid() || url.toString(QUrl::FullyEncoded) != text)
        return std::nullopt;
    return url;
}

bool accepts(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const std::optional<QUrl> canonical = coverURL(url.path(QUrl::FullyDecoded));
    // Both as text and as addresses: every part must be the canonical one.
    return canonical && canonical->toString(QUrl::FullyEncoded) == url.toString(QUrl::FullyEncoded)
        && *canonical == url;
}

} // namespace CatalogueImageURL
