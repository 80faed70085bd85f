/*
 * Decodes the service's JSON answers into plain records, each fromJson() wrapping its value in a
 * Json::Reader that is given the type's name. Nested records come from the reader's list and
 * optional-record calls, so decoding a CatalogueDetails goes down into its fields, offers, prices
 * and restriction countries. The accessor chosen for a member settles whether it is required: the
 * plain calls demand it, and the optional ones can yield an empty optional.
 */
#include "features/catalogue/CatalogueRecords.h"

#include "model/Json.h"

namespace {
// What an item of the listing and an offer of its details both carry.
template<typename Record>
Record namedRecord(const Json::Reader &r)
{
    // Works for any record with these four text members; the rest keep their defaults until the
    // caller sets them. The reader comes from the caller, so it carries that type's name and not a
    // shared one.
    Record record;
    record.id = r.text("id");
    record.name = r.text("name");
    record.region = r.text("region");
    record.note = r.text("note");
    return record;
}
} // namespace

CatalogueItem CatalogueItem::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueItem");
    CatalogueItem item = namedRecord<CatalogueItem>(r);
    item.platform = r.optionalText("platform");
    item.cover = r.optionalText("cover");
    return item;
}

CatalogueList CatalogueList::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueList");
    CatalogueList list;
    list.items = r.list<CatalogueItem>("items");
    list.providerTotal = r.optionalInteger("providerTotal");
    list.limited = r.optionalFlag("limited");
    return list;
}

CataloguePrice CataloguePrice::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CataloguePrice");
    // Braces fill the members in declaration order. All three are qint64, so swapping two of them
    // here or in the struct would still compile and could, for example, show the fee as the total.
    return CataloguePrice{r.integer("amount"), r.integer("fee"), r.integer("total")};
}

CatalogueOffer CatalogueOffer::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueOffer");
    CatalogueOffer offer = namedRecord<CatalogueOffer>(r);
    offer.quantityMin = r.integer("quantityMin");
    offer.quantityMax = r.integer("quantityMax");
    offer.available = r.flag("available");
    offer.price = r.optionalRecord<CataloguePrice>("price");
    offer.deliveryMinutes = r.optionalInteger("deliveryMinutes");
    return offer;
}

CatalogueField CatalogueField::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueField");
    return CatalogueField{r.text("id"), r.text("name"), r.flag("sensitive")};
}

CatalogueCountry CatalogueCountry::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueCountry");
    return CatalogueCountry{r.text("code"), r.text("name")};
}

CatalogueRestriction CatalogueRestriction::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueRestriction");
    // A restriction without the list still decodes, leaving `available` an empty optional, which
    // stays distinct from a list of no countries.
    return CatalogueRestriction{r.optionalList<CatalogueCountry>("available")};
}

CatalogueDetails CatalogueDetails::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueDetails");
    CatalogueDetails details;
    details.family = r.text("family");
    details.category = r.text("category");
    details.name = r.text("name");
    details.note = r.text("note");
    details.fields = r.list<CatalogueField>("fields");
    details.offers = r.list<CatalogueOffer>("offers");
    details.restrictions = r.optionalRecord<CatalogueRestriction>("restrictions");
    details.requiresSecureInput = r.flag("requiresSecureInput");
    details.chat = r.flag("chat");
    details.mode = r.text("mode");
    details.fundingNote = r.optionalText("fundingNote");
    return details;
}

CatalogueQuote CatalogueQuote::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueQuote");
    CatalogueQuote quote;
    quote.id = r.text("id");
    quote.name = r.text("name");
    quote.amount = r.integer("amount");
    quote.fee = r.integer("fee");
    quote.total = r.integer("total");
    quote.expires = r.time("expires");
    quote.region = r.text("region");
    quote.quantity = r.integer("quantity");
    quote.deferred = r.optionalFlag("deferred");
    return quote;
}

CatalogueDelivery CatalogueDelivery::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueDelivery");
    CatalogueDelivery delivery;
    delivery.name = r.text("name");
    // The list itself is required, though it may hold nothing; of these members only emailStatus
    // may be left out.
    delivery.codes = r.textList("codes");
    delivery.message = r.text("message");
    delivery.emailStatus = r.optionalText("emailStatus");
    return delivery;
}
