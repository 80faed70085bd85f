#pragma once

#include "model/Json.h"

#include <QList>
#include <QString>
#include <optional>

// One crypto asset on one network, as the service accepts it. Identity: code.
struct CryptoAsset
{
    QString code;
    QString name;
    QString network;
    qint64 decimals = 0;

    // The ticker shown for an asset code: the prefix "usdt", "usdc", "eth" or
    // "bnb" (case-sensitive, in that order) upper-cased, else the whole code
    // upper-cased.
    static QString symbol(const QString &code);

    static CryptoAsset fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const CryptoAsset &) const = default;
};

// The crypto payment of one operation: what to send, where, and how much.
struct CryptoInvoice
{
    QString currency;
    QString name;
    QString network;
    QString address;
    QString amount; // decimal text exactly as the service sent it
    qint64 decimals = 0;
    QString state;

    static CryptoInvoice fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const CryptoInvoice &) const = default;
};

// The priced answer to a deposit (preview or quote) or to a plan paid in
// crypto. Rouble amounts in kopecks; crypto amounts as decimal text.
struct DepositQuote
{
    QString id;
    QString kind; // "wallet_deposit" or "crypto_subscription"
    qint64 amount = 0;
    qint64 total = 0;
    qint64 serviceFee = 0;
    double expires = 0;
    std::optional<qint64> chargeAmount;
    std::optional<QString> chargeCurrency;
    std::optional<QString> payCurrency;
    std::optional<QString> network;
    std::optional<QString> estimatedCryptoAmount;
    std::optional<QString> method;
    std::optional<QString> inputAmount;
    std::optional<QString> inputCurrency;
    std::optional<bool> payable;
    std::optional<bool> belowMinimum;
    std::optional<QString> minimumCryptoAmount;
    std::optional<qint64> minimumWalletAmount;
    std::optional<QList<CryptoAsset>> alternatives;

    // The local check of a plan paid in crypto: the plan's price, no fee, the
    // chosen asset, a positive USD charge, and not yet expired at now.
    bool validSubscription(const QString &plan, const QString &currency, double now) const;

    static DepositQuote fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const DepositQuote &) const = default;
};
