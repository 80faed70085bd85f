/*
 * Decodes the possible targets of a balance return, names them for the interface and writes them
 * back out. Each record has one writeMembers() template that lists its members, and toJson(),
 * writeJson() and listMembers() run that same list against different outputs, so the three cannot
 * drift apart. The templates are defined here and instantiated by these callers; a call from
 * another source file with a new output type would not find the definition.
 */
#include "model/ReturnOptions.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

#include <cmath>

QString ReturnDestination::title() const
{
    // An unknown channel gets the cryptocurrency name too, but the network is added only when the
    // channel is exactly "crypto".
    QStringList parts;
    if (channel == QLatin1String("sbp"))
        parts.append(L("Исходный платёж Т-Банка"));
    else if (channel == QLatin1String("stripe"))
        parts.append(QStringLiteral("Stripe · USD")); // the same in every language
    else
        parts.append(L("Криптовалюта"));
    // Up to the last second of the year 9999.
    if (created && std::isfinite(*created) && *created > 0 && *created <= 253402300799.0)
        parts.append(WalletFormat::dayWithYear(*created));
    if (channel == QLatin1String("crypto") && network)
        parts.append(*network);
    // Drops empty parts, such as a network that is present but blank, so that the join leaves no
    // dangling separator.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

ReturnDestination ReturnDestination::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ReturnDestination");
    // The values fill the fields in declaration order. Several neighbours share a type, so
    // reordering the struct without this list could swap them and still compile.
    return ReturnDestination{r.text("id"),
                             r.text("channel"),
                             r.integer("availableAmount"),
                             r.optionalTime("created"),
                             r.text("currency"),
                             r.optionalText("network"),
                             r.optionalText("label")};
}

// A new field has to be added here as well as in fromJson(). Out needs a chainable set() that
// accepts text, integers and the optional types.
template<typename Out>
void ReturnDestination::writeMembers(Out &out) const
{
    out
        .set("id", id)
        .set("channel", channel)
        .set("availableAmount", availableAmount)
        .set("created", created)
        .set("currency", currency)
        .set("network", network)
        .set("label", label)
        ;
}

QJsonObject ReturnDestination::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void ReturnDestination::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void ReturnDestination::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

// An unknown id gives an empty title, whereas ReturnDestination::title() falls back to a channel
// name.
QString ReturnOtherDestination::title() const
{
    if (id == QLatin1String("tbank-card"))
        return L("Другая карта Т-Банка");
    if (id == QLatin1String("stripe-card"))
        return L("Другая карта Stripe");
    if (id == QLatin1String("crypto-transfer"))
        return L("Перевод в криптовалюте");
    return {};
}

ReturnOtherDestination ReturnOtherDestination::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ReturnOtherDestination");
    return ReturnOtherDestination{r.text("id"), r.flag("available"), r.optionalText("reason")};
}

template<typename Out>
void ReturnOtherDestination::writeMembers(Out &out) const
{
    // The optional reason is handed over as it is; how an absent one is written is up to Out.
    out.set("id", id).set("available", available).set("reason", reason);
}

QJsonObject ReturnOtherDestination::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void ReturnOtherDestination::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void ReturnOtherDestination::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

ReturnOptions ReturnOptions::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ReturnOptions");
    return ReturnOptions{r.list<ReturnDestination>("destinations"),
                         r.list<ReturnOtherDestination>("otherDestinations"), r.text("policy")};
}

template<typename Out>
void ReturnOptions::writeMembers(Out &out) const
{
    // The lists are passed whole, so Out must also accept lists of the two record types.
    out
        .set("destinations", destinations)
        .set("otherDestinations", otherDestinations)
        .set("policy", policy)
        ;
}

QJsonObject ReturnOptions::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void ReturnOptions::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void ReturnOptions::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}
