/*
 * Converts a balance return, its payout parts and its cancellation state between JSON and structs.
 * Each type lists its members once for output, in the template writeMembers(), and toJson(),
 * writeJson() and listMembers() run that same list over three different targets. A new member
 * therefore has to be added in two places, fromJson() and writeMembers(), under the same key.
 * Amounts are taken as they come; validQuote() is where a quote's sums are checked.
 */
#include "model/BalanceReturn.h"

ReturnPart ReturnPart::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ReturnPart");
    ReturnPart p;
    p.operation = r.text("operation");
    p.channel = r.text("channel");
    p.gross = r.integer("gross");
    p.fee = r.integer("fee");
    p.net = r.integer("net");
    p.receiveAmount = r.record<MoneyUnits>("receiveAmount");
    p.receiveCurrency = r.text("receiveCurrency");
    p.receiveDecimals = r.integer("receiveDecimals");
    p.processorFee = r.record<MoneyUnits>("processorFee");
    p.processorFeeCurrency = r.text("processorFeeCurrency");
    // These last four are optional. somePartAwaits() skips a part that has no adapterState.
    p.network = r.optionalText("network");
    p.address = r.optionalText("address");
    p.state = r.optionalText("state");
    p.adapterState = r.optionalText("adapterState");
    return p;
}

// The body lives in this source file, so only code here can instantiate it. Each Out type needs a
// chainable set() that accepts every member type used below, including MoneyUnits and optional
// texts.
template<typename Out>
void ReturnPart::writeMembers(Out &out) const
{
    out
        .set("operation", operation)
        .set("channel", channel)
        .set("gross", gross)
        .set("fee", fee)
        .set("net", net)
        .set("receiveAmount", receiveAmount)
        .set("receiveCurrency", receiveCurrency)
        .set("receiveDecimals", receiveDecimals)
        .set("processorFee", processorFee)
        .set("processorFeeCurrency", processorFeeCurrency)
        .set("network", network)
        .set("address", address)
        .set("state", state)
        .set("adapterState", adapterState)
        ;
}

QJsonObject ReturnPart::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

// Adds the members to the caller's stream; nothing here opens or closes the surrounding object.
void ReturnPart::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void ReturnPart::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

ReturnCancellation ReturnCancellation::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "ReturnCancellation");
    // The values are matched by position, so their order must follow the declaration in the
    // struct. Swapping two of the three flags would still compile and silently change their
    // meaning.
    return ReturnCancellation{r.flag("requested"), r.flag("completed"), r.flag("canRequest"), r.optionalText("reason")};
}

template<typename Out>
void ReturnCancellation::writeMembers(Out &out) const
{
    out
        .set("requested", requested)
        .set("completed", completed)
        .set("canRequest", canRequest)
        .set("reason", reason)
        ;
}

QJsonObject ReturnCancellation::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void ReturnCancellation::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void ReturnCancellation::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}

BalanceReturn BalanceReturn::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "BalanceReturn");
    BalanceReturn b;
    b.id = r.text("id");
    b.amount = r.integer("amount");
    b.serviceFee = r.integer("serviceFee");
    b.net = r.integer("net");
    b.parts = r.list<ReturnPart>("parts");
    // The optional members let one type hold both a quote and an accepted return. A quote without
    // expires can be read here, but validQuote() refuses it.
    b.expires = r.optionalTime("expires");
    b.created = r.optionalTime("created");
    // The status word is stored unchecked; statusText() gives an unknown word the general "in
    // progress" sentence.
    b.status = r.optionalText("status");
    b.activity = r.optionalRecord<TransactionActivity>("activity");
    b.cancellation = r.optionalRecord<ReturnCancellation>("cancellation");
    return b;
}

// Parts, activity and cancellation are records of their own, so each Out type's set() must also
// accept a list of records and optional records.
template<typename Out>
void BalanceReturn::writeMembers(Out &out) const
{
    out
        .set("id", id)
        .set("amount", amount)
        .set("serviceFee", serviceFee)
        .set("net", net)
        .set("parts", parts)
        .set("expires", expires)
        .set("created", created)
        .set("status", status)
        .set("activity", activity)
        .set("cancellation", cancellation)
        ;
}

QJsonObject BalanceReturn::toJson() const
{
    Json::Writer out;
    writeMembers(out);
    return out.object();
}

void BalanceReturn::writeJson(Json::ObjectStream &out) const
{
    writeMembers(out);
}

void BalanceReturn::listMembers(Json::MemberList &out) const
{
    writeMembers(out);
}
