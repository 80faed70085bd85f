/*
 * Holds the account state as plain values that can be copied, compared, written as JSON and read
 * from QML. SteamAccount is an element of WalletSnapshot, and both follow one pattern: a static
 * fromJson() creates the value, and a private-bodied writeMembers() template serves every writer.
 * Members that may be missing are std::optional in C++, and the few of them QML needs pass through
 * getters. Equality is defaulted, so a new member takes part in it without further work.
 */
#pragma once

#include "model/BalanceReturn.h"
#include "model/CryptoRecords.h"
#include "model/Json.h"
#include "model/ReturnOptions.h"
#include "model/WalletNotificationSummary.h"
#include "model/WalletOperation.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One saved Steam login. Equal (and hashed) over all four fields; identity in
// lists: login.
struct SteamAccount
{
    // A gadget has no signals, so a change to one member is not announced to QML bindings; they
    // follow the property that holds the whole value.
    Q_GADGET
    QML_VALUE_TYPE(steamAccount)
    Q_PROPERTY(QString login MEMBER login)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 verified MEMBER verified)
    Q_PROPERTY(double created MEMBER created)
    Q_PROPERTY(bool isVerified READ isVerified)

public:
    QString login;
    QString name;
    qint64 verified = 0; // 1 when the service has verified the login
    double created = 0;

    // Exactly 1 counts; any other number, 2 included, is unverified.
    bool isVerified() const { return verified == 1; }

    static SteamAccount fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    // The times compare exactly as doubles, so an account whose created is NaN would not even
    // equal itself.
    bool operator==(const SteamAccount &) const = default;
};

// The default seed stands only in this declaration; C++ does not allow the definition to repeat
// it.
size_t qHash(const SteamAccount &account, size_t seed = 0);

// The whole account state (GET "/v1/state?activities=1"). Kopecks; times in
// seconds since 1970.
//
// QML reads it as the value type `walletSnapshot`: the fields the overview
// shows by name, optional ones as undefined when absent, `transactions` and
// `accounts` as lists of `walletOperation` / `steamAccount`, and
// `unreadNotifications` (0 without a counter).
struct WalletSnapshot
{
    Q_GADGET
    QML_VALUE_TYPE(walletSnapshot)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(bool live READ isLive)
    Q_PROPERTY(qint64 balance MEMBER balance)
    Q_PROPERTY(qint64 bonus MEMBER bonus)
    Q_PROPERTY(QString plan MEMBER plan)
    Q_PROPERTY(double expires MEMBER expires)
    Q_PROPERTY(qint64 periodUsed MEMBER periodUsed)
    Q_PROPERTY(qint64 dayUsed MEMBER dayUsed)
    Q_PROPERTY(bool firstEligible MEMBER firstEligible)
    Q_PROPERTY(QVariant balanceAvailable READ qmlBalanceAvailable)
    Q_PROPERTY(QVariant balancePending READ qmlBalancePending)
    Q_PROPERTY(QVariant monthSpent READ qmlMonthSpent)
    Q_PROPERTY(QVariant returnableBalance READ qmlReturnableBalance)
    Q_PROPERTY(qint64 unreadNotifications READ unreadNotifications)
    Q_PROPERTY(QVariantList transactions READ qmlTransactions)
    Q_PROPERTY(QVariantList accounts READ qmlAccounts)

public:
    // Testing such an optional in a condition asks whether it is present, not whether it is true:
    // a paymentsAvailable that holds false still passes "if (s.paymentsAvailable)". Use
    // value_or(false) or compare with true.
    std::optional<bool> paymentsAvailable;
    std::optional<bool> deferredAvailable;
    std::optional<qint64> steamMaxMinor;
    // In kopecks, like balance: 12345 stands for 123.45 roubles.
    std::optional<qint64> balanceAvailable;
    std::optional<qint64> balancePending;
    std::optional<bool> bonusPaymentsAvailable;
    std::optional<bool> walletSubscriptionAvailable;
    std::optional<bool> stripeAvailable;
    std::optional<bool> stripeDepositsAvailable;
    std::optional<qint64> walletServiceFeeBps;
    std::optional<bool> cryptoAvailable;
    // An absent list and an empty one are different values and compare unequal.
    std::optional<QList<CryptoAsset>> cryptoAssets;
    std::optional<bool> returnsAvailable;
    std::optional<qint64> returnableBalance;
    std::optional<QList<BalanceReturn>> balanceReturns;
    std::optional<QList<CryptoAsset>> returnCryptoAssets;
    std::optional<ReturnOptions> returnOptions;
    std::optional<WalletNotificationSummary> notificationSummary;
    // Starting from "sandbox" keeps isLive() false until an answer says otherwise.
    QString mode = QStringLiteral("sandbox");
    qint64 balance = 0;
    qint64 bonus = 0;
    QString plan = QStringLiteral("standard");
    double expires = 0;
    qint64 periodUsed = 0;
    qint64 dayUsed = 0;
    bool firstEligible = true;
    QList<SteamAccount> accounts;
    QList<WalletOperation> transactions;
    std::optional<qint64> monthSpent;

    // The state before any answer: every optional absent, "sandbox",
    // "standard", zero balances, first top-up still free.
    static const WalletSnapshot &empty();

    // The comparison is exact, so "Live" or an empty mode is not live.
    bool isLive() const { return mode == QLatin1String("live"); }
    qint64 unreadNotifications() const { return notificationSummary ? notificationSummary->unread : 0; }

    static WalletSnapshot fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    void writeJson(Json::ObjectStream &out) const;
    void listMembers(Json::MemberList &out) const;
    template<typename Out>
    void writeMembers(Out &out) const;
    // The order inside the lists counts: the same transactions in another order make two snapshots
    // unequal.
    bool operator==(const WalletSnapshot &) const = default;

private:
    // Private to C++ callers, who use the optional members themselves; the property system still
    // reaches these getters, because the code moc generates belongs to the class.
    QVariant qmlBalanceAvailable() const;
    QVariant qmlBalancePending() const;
    QVariant qmlMonthSpent() const;
    QVariant qmlReturnableBalance() const;
    QVariantList qmlTransactions() const;
    QVariantList qmlAccounts() const;
};
