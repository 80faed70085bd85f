#pragma once

#include "model/BalanceReturn.h"

#include <QString>
#include <optional>

// A return submission the service has not confirmed yet, kept in the keychain
// item "balanceReturnIntents" (one JSON object: owner id → intent) so a later
// attempt resends the same quote under the same idempotency key.
struct BalanceReturnIntent
{
    QString key; // the idempotency key (UUID text)
    BalanceReturn quote;
    std::optional<QString> destination; // "auto" or a destination id
    // The service's "not now" answers to this key so far (408, 425, 429, a
    // 409 that is not a quote code): after a few the customer may start
    // over (BalanceReturnRules::letGo). Stored as "tryLater" only when above
    // 0; a reader that does not know the member ignores it.
    int tryLater = 0;

    // The owner's intent, or none. Throws the keychain's read failure or a
    // JsonDecodeError for a damaged item (which is left as it is).
    static std::optional<BalanceReturnIntent> load(const QString &owner);
    // Stores the intent under the owner, or removes the owner's intent when
    // given none; other owners' intents stay. Always writes the item. Throws
    // "Войдите в свой Dodazu" for an empty owner, keychain failures and a
    // JsonDecodeError for a damaged item; nothing is written on failure.
    static void save(const std::optional<BalanceReturnIntent> &intent, const QString &owner);

    static BalanceReturnIntent fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const BalanceReturnIntent &) const = default;
};
