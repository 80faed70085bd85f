#pragma once

#include "model/Json.h"
#include "model/MoneyUnits.h"
#include "model/TransactionActivity.h"

#include <QList>
#include <QString>
#include <optional>

// One payout of a balance return. Identity: operation (the source payment).
struct ReturnPart
{
    QString operation;
    QString channel;
    qint64 gross = 0; // kopecks
    qint64 fee = 0;
    qint64 net = 0;
    MoneyUnits receiveAmount; // minor units of receiveCurrency
    QString receiveCurrency;
    qint64 receiveDecimals = 0; // also the decimals of processorFee
    MoneyUnits processorFee;
    QString processorFeeCurrency;
    std::optional<QString> network;
    std::optional<QString> address;
    std::optional<QString> state;
    std::optional<QString> adapterState;

    const QString &id() const { return operation; }

    static ReturnPart fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const ReturnPart &) const = default;
};

// Whether the customer asked to cancel a return and whether it took effect.
struct ReturnCancellation
{
    bool requested = false;
    bool completed = false;
    bool canRequest = false;
    std::optional<QString> reason;

    static ReturnCancellation fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const ReturnCancellation &) const = default;
};

// A return quote (with expires) or an accepted return (with status, created,
// activity, cancellation). Kopecks. Identity: id.
struct BalanceReturn
{
    QString id;
    qint64 amount = 0;
    qint64 serviceFee = 0;
    qint64 net = 0;
    QList<ReturnPart> parts;
    std::optional<double> expires;
    std::optional<double> created;
    std::optional<QString> status; // "PARTIAL", "SUCCEEDED", "FAILED", "REVIEW", else in progress
    std::optional<TransactionActivity> activity;
    std::optional<ReturnCancellation> cancellation;

    // The local check of a quote before it is accepted: it matches the asked
    // amount (1 ₽ ... 15 000 ₽) and destination ("auto" or a UUID every part
    // pays through), the 1 % fee rounded half up, adds up part by part, has
    // 1 to 32 parts and has not expired at now.
    bool validQuote(qint64 amount, const QString &destination, double now) const;
    // Where the return stands, in one sentence of the interface language.
    QString statusText() const;

    static BalanceReturn fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const BalanceReturn &) const = default;
};
