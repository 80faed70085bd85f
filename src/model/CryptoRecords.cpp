/*
 * Decodes crypto assets, invoices and deposit quotes from strict JSON, writes them back, and
 * checks a quote against the price of a subscription plan. Decoding goes through a Json::Reader,
 * where one bad member throws and no record comes out. Each record lists its members once in
 * writeMembers(); toJson(), writeJson() and listMembers() only hand that template a different
 * sink, so the object, the streamed text and the comparison list cover the same members. A new
 * field therefore needs a line in fromJson() and another in writeMembers().
 */
#include "model/CryptoRecords.h"

QString CryptoAsset::symbol(const QString &code)
{
    for (const char *prefix : {"usdt", "usdc", "eth", "bnb"}) {
        const QLatin1String p(prefix);
        // A code such as "usdttrc20" gives "USDT". A code already in capitals matches no prefix
        // and falls through to the last return.
        if (code.startsWith(p))
            return QString(p).toUpper();
    }
    return code.toUpper();
}

CryptoAsset CryptoAsset::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CryptoAsset");
    // The values fill the struct by position, so they must follow the order of its fields; two
    // swapped texts would still compile. Braces evaluate left to right, so of two bad members the
    // earlier one is reported.
    return CryptoAsset{r.text("code"), r.text("name"), r.text("network"), r.integer("decimals")};
}

template<typename Out>
void CryptoAsset::writeMembers(Out &out) const
{
    // Json::MemberList keeps the address of each value, so pass the fields themselves; a temporary
    // is rejected at compile time.
    out.set("code", code).set("name", name).set("network", network).set("decimals", decimals);
}

QJsonObject CryptoAsset::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void CryptoAsset::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void CryptoAsset::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

CryptoInvoice CryptoInvoice::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "CryptoInvoice");
    return CryptoInvoice{r.text("currency"), r.text("name"), r.text("network"), r.text("address"),
                         r.text("amount"), r.integer("decimals"), r.text("state")};
}

template<typename Out>
void CryptoInvoice::writeMembers(Out &out) const
{
    out
        .set("currency", currency)
        .set("name", name)
        .set("network", network)
        .set("address", address)
        .set("amount", amount)
        .set("decimals", decimals)
        .set("state", state)
        ;
}

QJsonObject CryptoInvoice::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void CryptoInvoice::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void CryptoInvoice::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

bool DepositQuote::validSubscription(const QString &plan, const QString &currency, double now) const
{
    qint64 price = 0;
    // Plan names match exactly, case included, and an unknown plan is refused before the quote is
    // looked at.
    if (plan == QLatin1String("lite"))
        price = 9900;
    else if (plan == QLatin1String("ultra"))
        price = 24900;
    else
        return false;
    // A quote whose expires equals now has already expired. Each optional is tested before it is
    // dereferenced, so a missing currency or charge gives false.
    return kind == QLatin1String("crypto_subscription")
        && now < expires
        && amount == price
        && total == amount
        && serviceFee == 0
        && payCurrency && *payCurrency == currency
        && chargeCurrency && *chargeCurrency == QLatin1String("USD")
        && chargeAmount && *chargeAmount >= 1;
}

DepositQuote DepositQuote::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "DepositQuote");
    DepositQuote q;
    q.id = r.text("id");
    q.kind = r.text("kind");
    q.amount = r.integer("amount");
    q.total = r.integer("total");
    q.serviceFee = r.integer("serviceFee");
    q.expires = r.time("expires");
    // From here on a missing or null member leaves the field empty, but one of the wrong type
    // still throws.
    q.chargeAmount = r.optionalInteger("chargeAmount");
    q.chargeCurrency = r.optionalText("chargeCurrency");
    q.payCurrency = r.optionalText("payCurrency");
    q.network = r.optionalText("network");
    q.estimatedCryptoAmount = r.optionalText("estimatedCryptoAmount");
    q.method = r.optionalText("method");
    q.inputAmount = r.optionalText("inputAmount");
    q.inputCurrency = r.optionalText("inputCurrency");
    q.payable = r.optionalFlag("payable");
    q.belowMinimum = r.optionalFlag("belowMinimum");
    q.minimumCryptoAmount = r.optionalText("minimumCryptoAmount");
    q.minimumWalletAmount = r.optionalInteger("minimumWalletAmount");
    // Each element goes through CryptoAsset::fromJson, so one bad asset fails the whole quote.
    q.alternatives = r.optionalList<CryptoAsset>("alternatives");
    return q;
}

template<typename Out>
void DepositQuote::writeMembers(Out &out) const
{
    out
        .set("id", id)
        .set("kind", kind)
        .set("amount", amount)
        .set("total", total)
        .set("serviceFee", serviceFee)
        .set("expires", expires)
        .set("chargeAmount", chargeAmount)
        .set("chargeCurrency", chargeCurrency)
        .set("payCurrency", payCurrency)
        .set("network", network)
        .set("estimatedCryptoAmount", estimatedCryptoAmount)
        .set("method", method)
        .set("inputAmount", inputAmount)
        .set("inputCurrency", inputCurrency)
        .set("payable", payable)
        .set("belowMinimum", belowMinimum)
        .set("minimumCryptoAmount", minimumCryptoAmount)
        .set("minimumWalletAmount", minimumWalletAmount)
        .set("alternatives", alternatives)
        ;
}

QJsonObject DepositQuote::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void DepositQuote::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void DepositQuote::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}
