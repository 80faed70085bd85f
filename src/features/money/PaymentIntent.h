#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include "features/money/ReplayWindow.h"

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
    // With it, itemMark() of what it buys: the same item quoted at another
    // price has the same one. Stored as "item".
    std::optional<QString> item;
    // The route the order went to and its owner (the user id, "local"
    // without one), so that every order of an account can be found and
    // sent again whatever its quote; and when the intent was made (wall
    // seconds), since the service replays a key's answer for a day only.
    // Stored as "route", "owner" and "at"; intents kept by earlier versions
    // have none of them (see routeFor, prune).
    std::optional<QString> route;
    std::optional<QString> owner;
    std::optional<double> at;
    // An order paid from the balance: what it buys as the customer knows it
    // (PurchaseAbout), to tell what became of it by name. Stored as "about".
    std::optional<QJsonObject> about;
    // The latest wall time its age was looked at (ReplayWindow), stored as
    // "seen": a wall clock moved back behind it shows.
    std::optional<double> seen;
    // The service's time at the first send (ServiceTime), where an answer
    // had said it: across runs it tells how old the intent is whatever the
    // wall clock did meanwhile. Stored as "serviceAt".
    std::optional<double> serviceAt;

    PaymentIntent() = default;
    PaymentIntent(QString key, std::optional<QString> operation, std::optional<QString> payload,
                  std::optional<QString> purchase = std::nullopt)
        : key(std::move(key))
        , operation(std::move(operation))
        , payload(std::move(payload))
        , purchase(std::move(purchase))
    {
    }

    // The route this intent's order went to, when it is owner's: from the
    // stored route and owner, or, for an intent kept without them, the
    // purchase route whose fingerprint of the stored body and owner is the
    // intent's own. None when it is another owner's or cannot be told.
    std::optional<QString> routeFor(const QString &fingerprint, const QString &owner) const;
    // The body first sent (without "idempotency"), or none when none was
    // kept or it does not read as a JSON object.
    std::optional<QJsonObject> firstBody() const;
    // Answered in 2xx with a body that did not read: the order exists, but
    // which operation it is was not learnt (its operation is kept empty).
    bool placedUnread() const { return operation && operation->isEmpty(); }
    // An order paid from the balance, sent and never answered.
    bool inDoubt() const { return purchase && !operation; }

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
    // purchaseMark() of the item bought, whatever it costs: the purchase
    // without its "amount", which names the price of a catalogue product
    // or a plan. A Steam top-up's amount is what it buys, and stays.
    static QString itemMark(const QString &route, QJsonObject purchase, const QString &owner);

    // The stored map; empty when there is none. Keychain failures
    // (WalletClientError) and a corrupt item (JsonDecodeError) are passed on;
    // the item is left as it is.
    static QMap<QString, PaymentIntent> load();
    // Replaces the stored map with map.
    static void save(const QMap<QString, PaymentIntent> &map);

    // The stored map as reader (a user id, "local", or empty when unknown)
    // reads it. An item that is not a JSON object of intents is never a dead
    // end: its text is set aside (SecureStore::setAside), the intents that
    // still read are kept and written back, and the purchases it could have
    // held an intent for are told by couldHold(). What was lost may have
    // been a balance order in doubt: before the text is set aside, each
    // entry that could have been one is kept as a damaged order outcome
    // (DoubtOutcomes) for its owner (the reader, when its owner does not
    // read or nothing of the item does), which holds that account's balance
    // orders until it is read. An outcome that cannot be kept leaves the
    // item as it was, and the read fails. Keychain failures pass on.
    struct Book {
        QMap<QString, PaymentIntent> intents;
        // The set-aside text, in memory only; empty when the item read whole.
        QString unreadable;
        // Whether the set-aside text names this fingerprint, which then has
        // no readable intent.
        bool couldHold(const QString &fingerprint) const;
    };
    static Book read(const QString &reader);
    // Re-reads the stored map and changes only the entry of fingerprint (set
    // or removed), so that intents written meanwhile by another purchase
    // stay as they are. The reader is the intent's owner, or reader.
    static void put(const QString &fingerprint, const PaymentIntent &intent);
    static void drop(const QString &fingerprint, const QString &reader);

    // How long the service replays the answer to a key.
    static constexpr double replayWindow = ReplayWindow::length;
    // Tidies the stored map for owner at wall time now: intents older than
    // the service's replay window go (an answer to their key proves nothing
    // any more), answered intents of other owners go, and an answered
    // intent keeps only what showing its order needs (no body, which holds
    // the receipt e-mail; one whose 2xx did not read keeps what asking
    // again needs). An intent without a time is given now.
    // A balance order still in doubt is never dropped unsaid: once its
    // window has closed (ReplayWindow::ended, by this computer's clock or
    // the service's time; a wall clock moved back too)
    // its outcome is kept as unknown for its owner (DoubtOutcomes) before
    // it goes; one kept by an earlier version without an owner counts as
    // owner's when its fingerprint says so. Writes only when something
    // changed; keychain failures pass on (and then nothing went).
    static void prune(const QString &owner, double now);

    static constexpr const char *keychainAccount = "paymentIntents";
};
