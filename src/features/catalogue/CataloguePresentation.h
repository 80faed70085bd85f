#pragma once

#include "features/catalogue/CatalogueRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>

// The catalogue's pure presentation rules: product names without their
// region suffix, brands, the key that joins a product's regional variants,
// a natural order that reads numbers as numbers, region labels, and the
// filtering and ordering of a product's offers. Every function is pure and
// may run on any thread.

// One product with its regional variants (never empty, input order).
struct CatalogueProductGroup
{
    QString id;   // the first variant's id
    QString key;  // CataloguePresentation::productKey of every variant
    QString name; // productName of the first variant
    QList<CatalogueItem> variants;

    bool operator==(const CatalogueProductGroup &) const = default;
};

// Tabs hidden beyond the left / right edge of the family rail.
struct CatalogueRailEdges
{
    bool left = false;
    bool right = false;

    bool operator==(const CatalogueRailEdges &) const = default;

    // From the rail's geometry: the width of its content and of its
    // container, and the x of the visible rectangle's left edge.
    static CatalogueRailEdges compute(double contentWidth, double containerWidth, double visibleMinX);
    // Where the rail's fade ends, as a fraction of its width: 24 pt of it,
    // at most 0.15 (0.15 for a width of 1 pt or less).
    static double fadeStop(double width);
};

// The lookup of one loaded item list.
struct CatalogueIndex
{
    CatalogueIndex() = default;
    explicit CatalogueIndex(const QList<CatalogueItem> &items);

    QList<CatalogueItem> items;     // as given
    QStringList brands;             // distinct brands in rail order
    QHash<QString, QList<CatalogueItem>> byBrand;
    QList<CatalogueProductGroup> products;
    QHash<QString, QList<CatalogueProductGroup>> productsByBrand; // by the first variant's brand

    // The first group with this key, or nullptr.
    const CatalogueProductGroup *product(const QString &key) const;
};

namespace CataloguePresentation {

// The trimmed name without " (<region>)" at its end.
QString productName(const CatalogueItem &item);
// "Apple" for App Store & iTunes, iTunes and Apple names; else the product
// name, or the id when that is empty.
QString brand(const CatalogueItem &item);
// Distinct texts: "Apple", then "Airbnb", then the rest in natural order.
QStringList orderedBrands(const QStringList &brands);

// Natural order: numbers compare as numbers (digit groups written with a
// space count as one number), the rest case-insensitively.
// less: a comes first.
std::weak_ordering compare(QStringView a, QStringView b);

// "regional:<UTF-8 length>:<name><platform>" for GLOBAL and two-capital
// regions, else "category:<id>".
QString productKey(const CatalogueItem &item);
QList<CatalogueProductGroup> products(const QList<CatalogueItem> &items);

// The label of a region code in the locale (an ICU identifier such as "ru"
// or "zh_Hans").
QString region(const QString &code, const QString &localeIdentifier);

// The first currency code named in an offer's name, upper-cased, or "".
QString unit(const QString &offerName);

// Positions of the offers to show, in display order. sort: "nominal",
// "price-up" or "price-down".
QList<int> indices(const QList<CatalogueOffer> &offers, const QString &search, const QString &region,
                   const QString &unit, bool availableOnly, const QString &sort);

// Items in natural order of name + " " + id (the whole-family list).
QList<CatalogueItem> sortedByName(QList<CatalogueItem> items);

} // namespace CataloguePresentation
