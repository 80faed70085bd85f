/*
 * Builds the JSON of a quote and an order, and the labels and picker choices shown beside them,
 * keeping no state between calls. The body from quoteBody serves twice: it asks for the quote, and
 * balancePurchase adds the quoted amount to a copy of it. Picker choices carry an identifier, a
 * label and an optional detail; the region, unit and sort identifiers are values that
 * CataloguePresentation::indices understands.
 */
#include "features/catalogue/CatalogueOrderRules.h"

#include "features/catalogue/CataloguePresentation.h"
#include "localization/L.h"

#include <QHash>

namespace CatalogueOrder {

QJsonObject quoteBody(const CatalogueDetails &details, const CatalogueOffer &offer, qint64 quantity,
                      const QMap<QString, QString> &inputs, const QString &country)
{
    // Empty inputs are copied too, so the object has as many keys as the map.
    QJsonObject fields;
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        fields.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("family"), details.family},
        {QStringLiteral("category"), details.category},
        {QStringLiteral("offer"), offer.id},
        {QStringLiteral("region"), offer.region},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("fields"), fields},
        // Independent of any locale: QString::toUpper maps by Unicode alone.
        {QStringLiteral("activationCountry"), country.toUpper()},
    };
}

QJsonObject orderFields(const CatalogueQuote &quote)
{
    QJsonObject fields{{QStringLiteral("quoteId"), quote.id},
                       {QStringLiteral("catalogueConsent"), QStringLiteral("catalogue-v1")}};
    // A deferred quote needs a second consent on top; for others the key is absent rather than
    // empty.
    if (quote.isDeferred())
        fields.insert(QStringLiteral("deferredConsent"), QStringLiteral("deferred-v1"));
    return fields;
}

QJsonObject balancePurchase(const QJsonObject &quoteBody, const CatalogueQuote &quote)
{
    // The quote's id stays out, so two quotes for the same request at the same amount give equal
    // objects, while a changed amount gives a different one.
    QJsonObject purchase = quoteBody;
    purchase.insert(QStringLiteral("amount"), quote.amount);
    return purchase;
}

bool quoteCurrent(const CatalogueQuote &quote, double nowSeconds)
{
    // Both sides must be seconds on the same clock. With expires at 1000, 999.9 passes and 1000
    // does not.
    return nowSeconds < quote.expires;
}

QString quantityLabel(const QString &family)
{
    if (family == QLatin1String("cards"))
        return Lraw("Количество карт");
    if (family == QLatin1String("keys"))
        return Lraw("Количество ключей");
    return Lraw("Количество");
}

QString consentLabel(const CatalogueQuote &quote)
{
    return quote.isDeferred()
        ? Lraw("Товар, получатель, количество и регион верны. Принимаю условия заказа и ожидание в очереди.")
        : Lraw("Товар, получатель, количество и регион верны. Принимаю условия исполнения заказа.");
}

QString emailNote(const std::optional<QString> &emailStatus)
{
    // An empty optional equals no string, so a missing status falls through to the last text, as
    // does an unlisted one.
    if (emailStatus == QStringLiteral("SENT"))
        return Lraw("Коды также переданы почтовому сервису для отправки на подтверждённую почту.");
    if (emailStatus == QStringLiteral("REVIEW") || emailStatus == QStringLiteral("SENDING"))
        return Lraw("Отправка письма требует проверки. Коды доступны здесь; повторно покупать не нужно.");
    return Lraw("Коды также будут отправлены на вашу подтверждённую почту.");
}

QList<GlassChoice> variantChoices(const QList<CatalogueItem> &variants, const QString &localeIdentifier)
{
    // Counted in a pass of its own, because the first of two variants must already know that a
    // later one shares its region. For regions TR, TR, AE the counts are 2 and 1, so both TR
    // choices get a detail and AE gets none.
    QHash<QString, int> perRegion;
    for (const CatalogueItem &item : variants)
        ++perRegion[item.region];
    QList<GlassChoice> out;
    for (const CatalogueItem &item : variants) {
        const QString detail = perRegion.value(item.region) >= 2 ? item.name + QStringLiteral(" \u00B7 ") + item.id : QString();
        out.append({item.id, CataloguePresentation::region(item.region, localeIdentifier), detail});
    }
    return out;
}

QList<GlassChoice> regionFilterChoices(const QStringList &regions, const QString &localeIdentifier)
{
    // The empty identifier stands for no filter: indices skips its region test for it.
    QList<GlassChoice> out{{QString(), L("Все регионы"), QString()}};
    for (const QString &code : regions)
        out.append({code, CataloguePresentation::region(code, localeIdentifier), QString()});
    return out;
}

QList<GlassChoice> unitFilterChoices(const QStringList &units)
{
    // Empty again means no filter. The other identifiers must be spelled as
    // CataloguePresentation::unit returns them, in upper case, as indices compares them exactly.
    QList<GlassChoice> out{{QString(), L("Все валюты"), QString()}};
    for (const QString &unit : units)
        out.append({unit, unit, QString()});
    return out;
}

QList<GlassChoice> sortChoices()
{
    // In indices anything but "nominal" is a price order, and anything but "price-down" rises, so
    // a renamed identifier would change the order without an error.
    return {{QStringLiteral("nominal"), L("Номинал: по возрастанию"), QString()},
            {QStringLiteral("price-up"), L("Цена: по возрастанию"), QString()},
            {QStringLiteral("price-down"), L("Цена: по убыванию"), QString()}};
}

QList<GlassChoice> stockChoices()
{
    return {{QStringLiteral("all"), L("Все предложения"), QString()},
            {QStringLiteral("available"), L("Только доступные"), QString()}};
}

QList<GlassChoice> countryChoices(const std::optional<CatalogueRestriction> &restrictions)
{
    QList<GlassChoice> out;
    // The outer optional is tested first, as the list is reached through it. An absent list and an
    // empty one give the same result.
    if (!restrictions || !restrictions->available)
        return out;
    for (const CatalogueCountry &country : *restrictions->available)
        out.append({country.code, country.name, country.code});
    return out;
}

} // namespace CatalogueOrder
