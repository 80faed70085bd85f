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

    static PaymentIntent fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const PaymentIntent &) const = default;

    // 64 lowercase hex digits: SHA-256 of the compact JSON text, keys sorted
    // at every depth and "/" written "\/", of {"fields","owner","route"}.
    // "quoteId" is left out of the fields for "/v1/deposits" and
    // "/v1/subscriptions". Throws JsonEncodeError for a value JSON cannot
    // express.
    static QString fingerprint(const QString &route, QJsonObject fields, const QString &owner);

    // The stored map; empty when there is none. Keychain failures
    // (WalletClientError) and a corrupt item (JsonDecodeError) are passed on;
    // the item is left as it is.
    static QMap<QString, PaymentIntent> load();
    // Replaces the stored map with map.
    static void save(const QMap<QString, PaymentIntent> &map);

    static constexpr const char *keychainAccount = "paymentIntents";
};
