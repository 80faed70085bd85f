/*
 * Turns raw catalogue items and offers into what the catalogue shows: brands, product groups,
 * region labels and ordered offer positions. Everything rests on productName, which strips the
 * region suffix; brand and productKey build on it, and products groups by that key. CatalogueIndex
 * runs these steps once over a loaded list and keeps the results for lookup. The sorts cut each
 * text into a CatalogueNaturalKey beforehand and order positions rather than the records, so
 * comparisons do no cutting.
 */
#include "features/catalogue/CataloguePresentation.h"

#include "features/catalogue/CatalogueNaturalOrder.h"
#include "localization/L.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <unicode/uloc.h>

#include <algorithm>
#include <numeric>

namespace {

// Compiled once (thread-safe static initialisation), shared read-only.
const QRegularExpression &brandPattern()
{
    // Anchored at the start and closed by a word boundary, so a longer word that merely begins
    // with one of these names does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:App Store\\s*&\\s*iTunes|iTunes|Apple)(?:\\b|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &unitPattern()
{
    // Word boundaries on both sides keep a code from matching inside a longer word: "5 USD"
    // matches, "5 USDX" does not.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:USD|EUR|BRL|GBP|AED|TRY|RUB|PLN|SAR|KZT|CNY|JPY|HKD|INR|IDR|CAD|AUD|MXN|ZAR|CHF|SEK|"
                       "NOK|DKK|KRW|THB|PHP|VND|TWD|SGD|NZD|ARS|CLP|COP)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Characters as a reader counts them (grapheme clusters).
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Past the end toNextBoundary gives -1, which stops the loop; an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// text without its last n grapheme clusters.
QString dropGraphemes(const QString &text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    // Stops early when n exceeds the clusters there are; the clamp below then turns a position of
    // -1 into an empty result.
    for (qsizetype i = 0; i < n && position > 0; ++i)
        position = finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, position));
}

// ASCII capitals only: "TR" passes, while "tr", "T1" and "TUR" do not.
bool isCapitalPair(const QString &region)
{
    return region.size() == 2 && region.at(0) >= QLatin1Char('A') && region.at(0) <= QLatin1Char('Z')
        && region.at(1) >= QLatin1Char('A') && region.at(1) <= QLatin1Char('Z');
}

// total / 100 in its shortest decimal form with at least one decimal
// ("12.5", "100.0").
QString priceText(qint64 total)
{
    // Feeds the offer search, so its form decides what a typed price finds: 1250 gives "12.5" and
    // 10000 gives "100", completed to "100.0".
    QString text = QString::number(double(total) / 100.0, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

CatalogueRailEdges CatalogueRailEdges::compute(double contentWidth, double containerWidth, double visibleMinX)
{
    const double overflow = contentWidth - containerWidth;
    // Negated so that a NaN width also ends here with no edges, as does an overflow of 4 or less.
    if (!(overflow > 4))
        return {};
    // Clamped because the visible edge can lie outside the scroll range, as when a rail bounces.
    // With content 500 and container 300 the overflow is 200: the left edge shows above offset 9,
    // the right one below 191.
    const double offset = std::clamp(visibleMinX, 0.0, overflow);
    return CatalogueRailEdges{offset > 9, offset < overflow - 9};
}

double CatalogueRailEdges::fadeStop(double width)
{
    if (!(width > 1))
        return 0.15;
    // A width of 240 gives 0.1; at 160 or less the cap of 0.15 takes over.
    return std::min(0.15, 24.0 / width);
}

CatalogueIndex::CatalogueIndex(const QList<CatalogueItem> &list)
    : items(list)
{
    for (const CatalogueItem &item : list)
        byBrand[CataloguePresentation::brand(item)].append(item);
    // Hash keys come in no set order, so the rail order is made here.
    brands = CataloguePresentation::orderedBrands(byBrand.keys());
    products = CataloguePresentation::products(list);
    // The first variant can stand for the group: a regional key contains the product name, from
    // which brand is derived, and a category key contains the item's id. Groups are never empty,
    // which front relies on.
    for (const CatalogueProductGroup &group : std::as_const(products))
        productsByBrand[CataloguePresentation::brand(group.variants.front())].append(group);
}

const CatalogueProductGroup *CatalogueIndex::product(const QString &key) const
{
    for (const CatalogueProductGroup &group : products) {
        // The pointer leads into this index's own list, so it must not outlive the index or a
        // change to products.
        if (group.key == key)
            return &group;
    }
    return nullptr;
}

namespace CataloguePresentation {

QString productName(const CatalogueItem &item)
{
    const QString name = item.name.trimmed();
    if (item.region.isEmpty())
        return name;
    const QString suffix = QStringLiteral(" (") + item.region + QLatin1Char(')');
    // The plain case: "Card (TR)" with region "TR" becomes "Card".
    if (name.endsWith(suffix))
        return name.chopped(suffix.size()).trimmed();
    // Canonically equivalent spellings count as the same characters.
    const QString composedName = name.normalized(QString::NormalizationForm_C);
    const QString composedSuffix = suffix.normalized(QString::NormalizationForm_C);
    if (!composedName.endsWith(composedSuffix))
        return name;
    // The suffix is cut from the uncomposed name, whose length may differ from the composed one.
    // Clusters are counted instead of code units, because equivalent spellings can differ in units
    // but not in clusters.
    return dropGraphemes(name, graphemeCount(suffix)).trimmed();
}

QString brand(const CatalogueItem &item)
{
    const QString name = productName(item);
    if (brandPattern().match(name).hasMatch())
        return QStringLiteral("Apple");
    if (!name.isEmpty())
        return name;
    // Items without a usable name fall back to their id instead of sharing one empty brand.
    return item.id;
}

QStringList orderedBrands(const QStringList &brands)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &brand : brands) {
        if (!seen.contains(brand)) {
            seen.insert(brand);
            distinct.append(brand);
        }
    }
    // A lower rank comes first, and natural order decides within a rank.
    const auto priority = [](const QString &brand) {
        if (brand == QLatin1String("Apple"))
            return 0;
        if (brand == QLatin1String("Airbnb"))
            return 1;
        return 2;
    };
    QList<std::pair<int, CatalogueNaturalKey>> keys;
    keys.reserve(distinct.size());
    for (const QString &brand : std::as_const(distinct))
        keys.append({priority(brand), CatalogueNaturalKey(brand)});
    // Positions are sorted instead of the texts, so that keys stays aligned with distinct
    // throughout.
    QList<qsizetype> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        if (keys[a].first != keys[b].first)
            return keys[a].first < keys[b].first;
        return CatalogueNaturalKey::compare(keys[a].second, keys[b].second) < 0;
    });
    QStringList out;
    out.reserve(distinct.size());
    for (qsizetype i : std::as_const(order))
        out.append(distinct.at(i));
    return out;
}

std::weak_ordering compare(QStringView a, QStringView b)
{
    // Cuts both texts at each call; a sort should build its keys once, as the functions here do.
    return CatalogueNaturalKey::compare(CatalogueNaturalKey(a), CatalogueNaturalKey(b));
}

QString productKey(const CatalogueItem &item)
{
    if (item.region == QLatin1String("GLOBAL") || isCapitalPair(item.region)) {
        const QString name = productName(item).normalized(QString::NormalizationForm_C);
        // The length marks where the name ends. Name "Card" with platform "xy" gives
        // "regional:4:Cardxy", while "Cardx" with "y" gives "regional:5:Cardxy", so the two stay
        // apart. A missing platform gives the same key as an empty one.
        return QStringLiteral("regional:") + QString::number(name.toUtf8().size()) + QLatin1Char(':') + name
            + item.platform.value_or(QString());
    }
    return QStringLiteral("category:") + item.id;
}

QList<CatalogueProductGroup> products(const QList<CatalogueItem> &items)
{
    QList<CatalogueProductGroup> groups;
    // Holds positions, not pointers, since appending to groups may move its elements.
    QHash<QString, qsizetype> byKey;
    QSet<QString> seen;
    for (const CatalogueItem &item : items) {
        // A repeated id is dropped before grouping, so the first item with that id wins.
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        const QString key = productKey(item);
        const auto found = byKey.constFind(key);
        if (found != byKey.cend()) {
            groups[*found].variants.append(item);
        } else {
            byKey.insert(key, groups.size());
            groups.append(CatalogueProductGroup{item.id, key, productName(item), {item}});
        }
    }
    return groups;
}

QString region(const QString &code, const QString &localeIdentifier)
{
    if (code.isEmpty())
        return {};
    // Fixed label that bypasses the ICU lookup below.
    if (code == QLatin1String("AE"))
        return L("Объединённые Арабские Эмираты") + QStringLiteral(" \u00B7 AE");
    if (code == QLatin1String("GLOBAL"))
        return L("Все регионы");
    if (code.size() != 2)
        return code;
    // Only letters make a region tag; anything else has no name.
    const bool letters = code.at(0).isLetter() && code.at(1).isLetter() && code.at(0).unicode() < 0x80
        && code.at(1).unicode() < 0x80;
    if (!letters)
        return code;
    // "und" is the undetermined language: ICU needs a locale identifier, and just its country part
    // matters here.
    const QByteArray tag = "und_" + code.toLatin1();
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(tag.constData(), localeIdentifier.toLatin1().constData(), buffer,
                                                  int32_t(std::size(buffer)), &status);
    // ICU reports the full length needed even when the buffer is too small, so the length is
    // checked before the buffer is read.
    if (U_FAILURE(status) || length <= 0 || length > int32_t(std::size(buffer)))
        return code;
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    // ICU hands back the code itself when it knows no name; this avoids a label that says the code
    // twice.
    if (name.isEmpty() || name == code)
        return code;
    return name + QStringLiteral(" \u00B7 ") + code;
}

QString unit(const QString &offerName)
{
    const QRegularExpressionMatch match = unitPattern().match(offerName);
    // Upper case makes the result comparable with the unit filter: "10 usd" gives "USD".
    return match.hasMatch() ? match.captured(0).toUpper() : QString();
}

QList<int> indices(const QList<CatalogueOffer> &offers, const QString &search, const QString &region,
                   const QString &unitFilter, bool availableOnly, const QString &sort)
{
    // A query of nothing but white space becomes empty and filters nothing.
    const QString query = search.trimmed();
    QList<int> kept;
    for (int i = 0; i < offers.size(); ++i) {
        const CatalogueOffer &offer = offers.at(i);
        if (!region.isEmpty() && offer.region != region)
            continue;
        if (!unitFilter.isEmpty() && unit(offer.name) != unitFilter)
            continue;
        if (availableOnly && !offer.available)
            continue;
        if (!query.isEmpty()) {
            const QString price = offer.price ? priceText(offer.price->total) : QString();
            // Joined by spaces, so one query may run across fields, such as "TR 12.5".
            const QString haystack = offer.name + QLatin1Char(' ') + offer.region + QLatin1Char(' ') + price;
            if (!haystack.contains(query, Qt::CaseInsensitive))
                continue;
        }
        kept.append(i);
    }

    struct Keys
    {
        CatalogueNaturalKey region;
        CatalogueNaturalKey unit;
        CatalogueNaturalKey name;
        CatalogueNaturalKey id;
    };
    // Built for kept offers alone and looked up by offer position, which stays valid while kept is
    // reordered.
    QHash<int, Keys> keys;
    for (int i : std::as_const(kept)) {
        const CatalogueOffer &offer = offers.at(i);
        keys.insert(i, Keys{CatalogueNaturalKey(offer.region), CatalogueNaturalKey(unit(offer.name)),
                            CatalogueNaturalKey(offer.name), CatalogueNaturalKey(offer.id)});
    }
    const bool byPrice = sort != QLatin1String("nominal");
    const bool descending = sort == QLatin1String("price-down");
    std::sort(kept.begin(), kept.end(), [&](int a, int b) {
        const CatalogueOffer &x = offers.at(a);
        const CatalogueOffer &y = offers.at(b);
        if (byPrice) {
            // Offers without a price go last in both directions, so this test comes before
            // descending is looked at.
            if (x.price.has_value() != y.price.has_value())
                return x.price.has_value();
            if (x.price && y.price && x.price->total != y.price->total)
                return descending ? x.price->total > y.price->total : x.price->total < y.price->total;
        }
        const Keys &kx = *keys.constFind(a);
        const Keys &ky = *keys.constFind(b);
        // Unit before name makes amounts compare within one currency: in one region "10 TRY"
        // precedes "5 USD", and "5 USD" precedes "10 USD".
        for (const auto member : {&Keys::region, &Keys::unit, &Keys::name, &Keys::id}) {
            const std::weak_ordering order = CatalogueNaturalKey::compare(kx.*member, ky.*member);
            if (order != std::weak_ordering::equivalent)
                return order < 0;
        }
        // Positions are distinct, so no two offers tie and std::sort gives a repeatable order
        // without being stable.
        return a < b;
    });
    return kept;
}

QList<CatalogueItem> sortedByName(QList<CatalogueItem> items)
{
    QList<CatalogueNaturalKey> keys;
    keys.reserve(items.size());
    for (const CatalogueItem &item : std::as_const(items))
        keys.append(CatalogueNaturalKey(item.name + QLatin1Char(' ') + item.id));
    QList<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return CatalogueNaturalKey::compare(keys[a], keys[b]) < 0;
    });
    QList<CatalogueItem> out;
    out.reserve(items.size());
    for (qsizetype i : std::as_const(order))
        out.append(std::move(items[i]));
    return out;
}

} // namespace CataloguePresentation
