#pragma once

#include "model/CryptoRecords.h"
#include "model/Json.h"
#include "model/TransactionActivity.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The catalogue product of a catalogue order.
struct CatalogueProduct
{
    QString name;
    QString family;
    QString region;
    qint64 quantity = 0;

    static CatalogueProduct fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const CatalogueProduct &) const = default;
};

// One row of the deposit breakdown of the payment sheet.
struct BreakdownRow
{
    QString title;
    QString value;
    bool operator==(const BreakdownRow &) const = default;
};

// One operation of the customer: a Steam top-up, a catalogue order, a
// deposit, a subscription or a balance return. Amounts in kopecks unless a
// field says otherwise; times in seconds since 1970. Identity: id.
//
// QML reads it as the value type `walletOperation`: the plain fields by name,
// optional ones as undefined when absent, and the derived title, statusText,
// statusSymbol, isQueued and showsPaymentStages.
struct WalletOperation
{
    Q_GADGET
    QML_VALUE_TYPE(walletOperation)

    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(qint64 amount MEMBER amount)
    Q_PROPERTY(qint64 total MEMBER total)
    Q_PROPERTY(qint64 fee MEMBER fee)
    Q_PROPERTY(QString login MEMBER login)
    Q_PROPERTY(QString plan MEMBER plan)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(double created MEMBER created)
    Q_PROPERTY(QString paymentURL MEMBER paymentURL)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QVariant chargeAmount READ qmlChargeAmount)
    Q_PROPERTY(QVariant chargeCurrency READ qmlChargeCurrency)
    Q_PROPERTY(QVariant deferred READ qmlDeferred)
    Q_PROPERTY(QVariant queuePosition READ qmlQueuePosition)
    Q_PROPERTY(QVariant paidAt READ qmlPaidAt)
    Q_PROPERTY(bool supportAvailable READ qmlSupportAvailable)
    Q_PROPERTY(bool canCancel READ qmlCanCancel)
    Q_PROPERTY(bool canCancelQueued READ qmlCanCancelQueued)
    Q_PROPERTY(QVariant cancellationStatus READ qmlCancellationStatus)
    Q_PROPERTY(bool hasActivity READ qmlHasActivity)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString statusText READ statusText)
    Q_PROPERTY(QString statusSymbol READ statusSymbol)
    Q_PROPERTY(bool isQueued READ isQueued)
    Q_PROPERTY(bool showsPaymentStages READ showsPaymentStages)

public:
    QString id;
    QString kind; // "steam", "catalog", "deposit", "subscription", "return"
    qint64 amount = 0;
    qint64 total = 0;
    qint64 fee = 0;
    QString login;
    QString plan;
    QString status;
    double created = 0;
    QString paymentURL;
    QString note;
    QString source;
    QString mode;
    std::optional<qint64> chargeAmount; // minor units of chargeCurrency
    std::optional<QString> chargeCurrency;
    std::optional<CryptoInvoice> crypto;
    std::optional<bool> deferred;
    std::optional<qint64> queuePosition;
    std::optional<double> paidAt;
    std::optional<bool> supportAvailable;
    std::optional<TransactionActivity> activity;
    std::optional<bool> canCancel;
    std::optional<bool> canCancelQueued;
    std::optional<QString> cancellationStatus;
    std::optional<CatalogueProduct> product;

    // Labels (OperationLabels.cpp), in the current interface language.
    QString title() const;
    QString statusText() const;
    // A symbol name of the kit's symbol table.
    QString statusSymbol() const;
    bool isQueued() const;
    bool showsPaymentStages() const;
    QList<BreakdownRow> depositBreakdown() const;
    Q_INVOKABLE bool delayed(double now) const;

    static WalletOperation fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const WalletOperation &) const = default;

private:
    QVariant qmlChargeAmount() const;
    QVariant qmlChargeCurrency() const;
    QVariant qmlDeferred() const;
    QVariant qmlQueuePosition() const;
    QVariant qmlPaidAt() const;
    bool qmlSupportAvailable() const { return supportAvailable.value_or(false); }
    bool qmlCanCancel() const { return canCancel.value_or(false); }
    bool qmlCanCancelQueued() const { return canCancelQueued.value_or(false); }
    QVariant qmlCancellationStatus() const;
    bool qmlHasActivity() const { return activity.has_value(); }
};

// The price quote of a Steam top-up (POST "/v1/quote"). Kopecks. Identity: id.
struct Quote
{
    QString id;
    QString login;
    qint64 amount = 0;
    qint64 fee = 0;
    qint64 bonusUsed = 0;
    qint64 total = 0;
    QString method; // "sbp", "card", "wallet"
    bool promo = false;
    std::optional<QString> promoCode;
    double expires = 0;
    QString mode;
    std::optional<bool> deferred;

    static Quote fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    bool operator==(const Quote &) const = default;
};
