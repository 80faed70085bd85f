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

    // The owner's intent, or none. Throws the keychain's read failure or a
    // JsonDecodeError for a damaged item (which is left as it is).
    static std::optional<BalanceReturnIntent> load(const QString &owner);
    // Stores the intent under the owner, or removes the owner's intent when
    // given none; other owners' intents stay. Always writes the item. Throws
    // "Войдите в свой Dodazu" for an empty owner, keychain failures and a
    // JsonDecodeError for a damaged item; nothing is written on failure.
    static void save(const std::optional<BalanceReturnIntent> &intent, const QString &owner);

    // Members it does not know are ignored (an older program's count of
    // "not now" answers, "tryLater", among them) and not written back.
    static BalanceReturnIntent fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const BalanceReturnIntent &) const = default;
};
