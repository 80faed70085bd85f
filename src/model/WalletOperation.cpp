/*
 * Converts catalogue products, operations and quotes between JSON and structs, and hands optional
 * fields of an operation to QML. For each type, fromJson() reads the keys and one writeMembers()
 * template lists them for output; toJson(), writeJson() and listMembers() all go through it, so
 * the three outputs are given the same keys in the same order. The input side is a separate list,
 * so a new field has to be added in both.
 */
#include "model/WalletOperation.h"

#include "model/OptionalVariant.h"

CatalogueProduct CatalogueProduct::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CatalogueProduct");
    // The braces fill the members in declaration order, so reordering the three strings in the
    // struct would swap their values without a compile error.
    return CatalogueProduct{r.text("name"), r.text("family"), r.text("region"), r.integer("quantity")};
}

// Out is whichever target the caller passes; it needs a set() whose result can be chained. The
// template body is in this source, not in the header, so a new kind of target needs a method here
// that calls it.
template<typename Out>
void CatalogueProduct::writeMembers(Out &out) const
{
    out.set("name", name).set("family", family).set("region", region).set("quantity", quantity);
}

QJsonObject CatalogueProduct::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void CatalogueProduct::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void CatalogueProduct::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

WalletOperation WalletOperation::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletOperation");
    WalletOperation o;
    o.id = r.text("id");
    o.kind = r.text("kind");
    o.amount = r.integer("amount");
    o.total = r.integer("total");
    o.fee = r.integer("fee");
    o.login = r.text("login");
    o.plan = r.text("plan");
    o.status = r.text("status");
    o.created = r.time("created");
    o.paymentURL = r.text("paymentURL");
    o.note = r.text("note");
    o.source = r.text("source");
    o.mode = r.text("mode");
    // From here on absence is kept: an empty optional stays distinct from 0 or false, both in
    // memory and in what writeMembers() passes on.
    o.chargeAmount = r.optionalInteger("chargeAmount");
    o.chargeCurrency = r.optionalText("chargeCurrency");
    o.crypto = r.optionalRecord<CryptoInvoice>("crypto");
    o.deferred = r.optionalFlag("deferred");
    o.queuePosition = r.optionalInteger("queuePosition");
    o.paidAt = r.optionalTime("paidAt");
    o.supportAvailable = r.optionalFlag("supportAvailable");
    o.activity = r.optionalRecord<TransactionActivity>("activity");
    o.canCancel = r.optionalFlag("canCancel");
    o.canCancelQueued = r.optionalFlag("canCancelQueued");
    o.cancellationStatus = r.optionalText("cancellationStatus");
    o.product = r.optionalRecord<CatalogueProduct>("product");
    return o;
}

// Optionals are passed whole, not unwrapped, so the target's set() decides how an absent one is
// written.
template<typename Out>
void WalletOperation::writeMembers(Out &out) const
{
    out
        .set("id", id)
        .set("kind", kind)
        .set("amount", amount)
        .set("total", total)
        .set("fee", fee)
        .set("login", login)
        .set("plan", plan)
        .set("status", status)
        .set("created", created)
        .set("paymentURL", paymentURL)
        .set("note", note)
        .set("source", source)
        .set("mode", mode)
        .set("chargeAmount", chargeAmount)
        .set("chargeCurrency", chargeCurrency)
        .set("crypto", crypto)
        .set("deferred", deferred)
        .set("queuePosition", queuePosition)
        .set("paidAt", paidAt)
        .set("supportAvailable", supportAvailable)
        .set("activity", activity)
        .set("canCancel", canCancel)
        .set("canCancelQueued", canCancelQueued)
        .set("cancellationStatus", cancellationStatus)
        .set("product", product)
        ;
}

QJsonObject WalletOperation::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void WalletOperation::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void WalletOperation::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

QVariant WalletOperation::qmlChargeAmount() const { return optionalVariant(chargeAmount); }
QVariant WalletOperation::qmlChargeCurrency() const { return optionalVariant(chargeCurrency); }
// Keeps absent apart from false for QML, while supportAvailable, canCancel and canCancelQueued
// read as false when absent.
QVariant WalletOperation::qmlDeferred() const { return optionalVariant(deferred); }
QVariant WalletOperation::qmlQueuePosition() const { return optionalVariant(queuePosition); }
QVariant WalletOperation::qmlPaidAt() const { return optionalVariant(paidAt); }
QVariant WalletOperation::qmlCancellationStatus() const { return optionalVariant(cancellationStatus); }

Quote Quote::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "Quote");
    Quote q;
    q.id = r.text("id");
    q.login = r.text("login");
    q.amount = r.integer("amount");
    q.fee = r.integer("fee");
    q.bonusUsed = r.integer("bonusUsed");
    q.total = r.integer("total");
    q.method = r.text("method");
    q.promo = r.flag("promo");
    // promo is a plain flag and promoCode an optional text, so a quote can have promo set and
    // still hold no code.
    q.promoCode = r.optionalText("promoCode");
    q.expires = r.time("expires");
    q.mode = r.text("mode");
    q.deferred = r.optionalFlag("deferred");
    return q;
}

template<typename Out>
void Quote::writeMembers(Out &out) const
{
    out
        .set("id", id)
        .set("login", login)
        .set("amount", amount)
        .set("fee", fee)
        .set("bonusUsed", bonusUsed)
        .set("total", total)
        .set("method", method)
        .set("promo", promo)
        .set("promoCode", promoCode)
        .set("expires", expires)
        .set("mode", mode)
        .set("deferred", deferred)
        ;
}

QJsonObject Quote::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

// Adds the members to the caller's stream and returns nothing, where toJson() fills a writer of
// its own and returns the finished object.
void Quote::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void Quote::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}
