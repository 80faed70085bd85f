/*
 * Builds the JSON bodies of the two catalogue look-ups, putting each value in unchecked, so an
 * empty search or category is sent as an empty string and not left out.
 */
#include "features/catalogue/CatalogueLookups.h"

namespace CatalogueLookups {

QJsonObject itemsBody(const QString &family, const QString &search, bool playstation)
{
    QJsonObject body;
    body.insert(QStringLiteral("family"), family);
    body.insert(QStringLiteral("search"), search);
    body.insert(QStringLiteral("playstation"), playstation);
    return body;
}

QJsonObject offersBody(const QString &family, const QString &category)
{
    QJsonObject body;
    body.insert(QStringLiteral("family"), family);
    body.insert(QStringLiteral("category"), category);
    return body;
}

} // namespace CatalogueLookups
