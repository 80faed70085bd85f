#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The catalogue as the service describes it: the product list of a family,
// one product's details with its offers and recipient inputs, a price quote
// and the delivered codes of an order. Decoded strictly (model/Json.h): a
// required member that is missing, null or ill-typed fails the whole answer,
// an optional one reads as absent when missing or null, unknown members are
// ignored. Nothing is trimmed, defaulted or checked against anything else
// here; the pages that use a record test its content. The client never sends
// them back.

// One regional variant of a product; identity `id`.
struct CatalogueItem
{
    QString id;                      // the variant's category; "category" of its offers request
    QString name;
    QString region;                  // "GLOBAL", a two-letter country code or any other text
    std::optional<QString> platform;
    QString note;                    // may be empty
    std::optional<QString> cover;    // path of the cover image on the service host

    static CatalogueItem fromJson(const QJsonValue &value);
    bool operator==(const CatalogueItem &) const = default;
};

// POST "/v1/catalogue/items".
struct CatalogueList
{
    QList<CatalogueItem> items;
    std::optional<qint64> providerTotal; // kept, not used
    std::optional<bool> limited;         // kept, not used

    static CatalogueList fromJson(const QJsonValue &value);
    bool operator==(const CatalogueList &) const = default;
};

// An offer's price in kopecks.
struct CataloguePrice
{
    qint64 amount = 0;
    qint64 fee = 0;
    qint64 total = 0; // what is shown, searched and sorted by

    static CataloguePrice fromJson(const QJsonValue &value);
    bool operator==(const CataloguePrice &) const = default;
};

// One purchasable nominal of a product, identified by its position.
struct CatalogueOffer
{
    QString id;     // sent as "offer" in the quote request
    QString name;
    QString region;
    qint64 quantityMin = 0;
    qint64 quantityMax = 0;
    bool available = false;
    std::optional<CataloguePrice> price; // none: "Недоступно", last when sorted by price
    QString note;
    std::optional<qint64> deliveryMinutes; // kept, not used

    static CatalogueOffer fromJson(const QJsonValue &value);
    bool operator==(const CatalogueOffer &) const = default;
};

// One recipient input an order needs; identity `id`.
struct CatalogueField
{
    QString id; // key in the quote request's "fields"
    QString name;
    bool sensitive = false;

    static CatalogueField fromJson(const QJsonValue &value);
    bool operator==(const CatalogueField &) const = default;
};

// A country the product may be activated in.
struct CatalogueCountry
{
    QString code; // sent upper-cased as "activationCountry"
    QString name;

    static CatalogueCountry fromJson(const QJsonValue &value);
    bool operator==(const CatalogueCountry &) const = default;
};

struct CatalogueRestriction
{
    std::optional<QList<CatalogueCountry>> available;

    static CatalogueRestriction fromJson(const QJsonValue &value);
    bool operator==(const CatalogueRestriction &) const = default;
};

// POST "/v1/catalogue/offers": one variant with everything needed to order
// it. Identity: family immediately followed by category.
struct CatalogueDetails
{
    QString family;
    QString category; // the `id` of the item it was asked for
    QString name;
    QString note;
    QList<CatalogueField> fields;
    QList<CatalogueOffer> offers; // the service's order
    std::optional<CatalogueRestriction> restrictions; // present: a country must be chosen
    bool requiresSecureInput = false;
    bool chat = false;
    QString mode; // "transfer": not orderable online
    std::optional<QString> fundingNote;

    static CatalogueDetails fromJson(const QJsonValue &value);
    bool operator==(const CatalogueDetails &) const = default;
    QString identity() const { return family + category; }
};

// POST "/v1/catalogue/quote"; identity `id`.
struct CatalogueQuote
{
    QString id; // sent as "quoteId" when ordering
    QString name;
    qint64 amount = 0;
    qint64 fee = 0;
    qint64 total = 0;
    double expires = 0; // seconds since 1970
    QString region;
    qint64 quantity = 0;
    std::optional<bool> deferred; // absent counts as false

    static CatalogueQuote fromJson(const QJsonValue &value);
    bool operator==(const CatalogueQuote &) const = default;
    bool isDeferred() const { return deferred.value_or(false); }
};

// GET "/v1/orders/<id>/delivery".
struct CatalogueDelivery
{
    QString name;
    QList<QString> codes; // may be empty
    QString message;
    std::optional<QString> emailStatus; // "SENT", "SENDING", "REVIEW" or another word

    static CatalogueDelivery fromJson(const QJsonValue &value);
    bool operator==(const CatalogueDelivery &) const = default;
};

// The product the catalogue page has opened: the details of the variant
// shown first and every regional variant of the product. Never decoded.
struct CatalogueSelection
{
    CatalogueDetails details;
    QList<CatalogueItem> variants;

    QString identity() const { return details.identity(); }
    bool operator==(const CatalogueSelection &) const = default;
};
