#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// One purchase attempt, kept in the keychain item "paymentIntents" so that a
// repeated checkout of the same purchase reuses its idempotency key or shows
// the operation it already made. The stored set maps fingerprint → intent.
struct PaymentIntent {
    QString key;                      // the idempotency key sent with the order
    std::optional<QString> operation; // the operation the service made, once known
    std::optional<QString> payload;   // the JSON text of the purchase fields
    // For an order paid from the Dodazu balance: purchaseMark() of what it
    // buys, whatever its quote, so that another order for the same purchase
    // finds this one while its answer is in doubt. Stored as the member
    // "purchase", which readers that do not know it ignore.
    std::optional<QString> purchase;

    PaymentIntent() = default;
    PaymentIntent(QString key, std::optional<QString> operation, std::optional<QString> payload,
                  std::optional<QString> purchase = std::nullopt)
        : key(std::move(key))
        , operation(std::move(operation))
        , payload(std::move(payload))
        , purchase(std::move(purchase))
    {
    }

    static PaymentIntent fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const PaymentIntent &) const = default;

    // 64 lowercase hex digits: SHA-256 of the compact JSON text, keys sorted
    // at every depth and "/" written "\/", of {"fields","owner","route"}.
    // "quoteId" is left out of the fields for "/v1/deposits" and
    // "/v1/subscriptions". Throws JsonEncodeError for a value JSON cannot
    // express.
    static QString fingerprint(const QString &route, QJsonObject fields, const QString &owner);
    // 64 lowercase hex digits: SHA-256 of the same compact JSON text of
    // {"owner","purchase","route"}, where purchase names what is bought
    // (the login or product, the amount, the method) without the quote.
    // Throws JsonEncodeError for a value JSON cannot express.
    static QString purchaseMark(const QString &route, const QJsonObject &purchase, const QString &owner);

    // The stored map; empty when there is none. Keychain failures
    // (WalletClientError) and a corrupt item (JsonDecodeError) are passed on;
    // the item is left as it is.
    static QMap<QString, PaymentIntent> load();
    // Replaces the stored map with map.
    static void save(const QMap<QString, PaymentIntent> &map);

    // The stored map as a purchase reads it. An item that is not a JSON
    // object of intents is never a dead end: its text is set aside
    // (SecureStore::setAside), the intents that still read are kept and
    // written back, and the purchases it could have held an intent for are
    // told by couldHold(). Keychain failures pass on.
    struct Book {
        QMap<QString, PaymentIntent> intents;
        // The set-aside text, in memory only; empty when the item read whole.
        QString unreadable;
        // Whether the set-aside text names this fingerprint, which then has
        // no readable intent.
        bool couldHold(const QString &fingerprint) const;
    };
    static Book read();
    // Re-reads the stored map and changes only the entry of fingerprint (set
    // or removed), so that intents written meanwhile by another purchase
    // stay as they are.
    static void put(const QString &fingerprint, const PaymentIntent &intent);
    static void drop(const QString &fingerprint);

    static constexpr const char *keychainAccount = "paymentIntents";
};
