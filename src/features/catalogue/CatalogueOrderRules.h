#pragma once

#include "features/catalogue/CatalogueRecords.h"
#include "ui/kit/GlassChoice.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// What a catalogue purchase sends and shows, as pure functions: the quote
// request, the order's fields, the quote's expiry, the texts that depend on
// the product, the choices of the sheet's pickers and the note under the
// delivered codes. Texts are Russian source texts unless a comment says
// they are already looked up.
namespace CatalogueOrder {

inline constexpr QStringView quotePath = u"/v1/catalogue/quote";
inline constexpr QStringView ordersPath = u"/v1/catalogue/orders";

// The quote request: exactly family, category, offer, region, quantity,
// every input (empty ones too) and the activation country upper-cased.
QJsonObject quoteBody(const CatalogueDetails &details, const CatalogueOffer &offer, qint64 quantity,
                      const QMap<QString, QString> &inputs, const QString &country);
// The order's own fields: the quote, the accepted terms and, for a
// deferred quote, the accepted queue.
QJsonObject orderFields(const CatalogueQuote &quote);
// What an order buys whatever its quote, for the checkout's guard against a
// second balance order while one is in doubt: the quote request (product,
// offer, region, quantity, recipient, country) and the amount quoted.
QJsonObject balancePurchase(const QJsonObject &quoteBody, const CatalogueQuote &quote);
// A quote may be ordered only strictly before it expires.
bool quoteCurrent(const CatalogueQuote &quote, double nowSeconds);

// The label of the quantity input by family.
QString quantityLabel(const QString &family);
// The consent box's label.
QString consentLabel(const CatalogueQuote &quote);
// The note under delivered codes by the e-mail copy's state (exact words).
QString emailNote(const std::optional<QString> &emailStatus);

// Region labels follow the interface language (an ICU locale identifier).
// One choice per variant, in order; a region that two variants share names
// each by "name · id".
QList<GlassChoice> variantChoices(const QList<CatalogueItem> &variants, const QString &localeIdentifier);
// "Все регионы" (looked up), then one per region code.
QList<GlassChoice> regionFilterChoices(const QStringList &regions, const QString &localeIdentifier);
// "Все валюты" (looked up), then one per unit.
QList<GlassChoice> unitFilterChoices(const QStringList &units);
QList<GlassChoice> sortChoices();
QList<GlassChoice> stockChoices();
// One per allowed country: code, name, code; none without a list.
QList<GlassChoice> countryChoices(const std::optional<CatalogueRestriction> &restrictions);

} // namespace CatalogueOrder
