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
    // When it was first sent and when its age was last looked at (wall
    // seconds, ReplayWindow): the service replays its answer for a day only.
    // Stored as "at" and "seen"; save() fills at in.
    std::optional<double> at;
    std::optional<double> seen;
    // The service's time at the first send (ServiceTime), where an answer
    // had said it; stored as "serviceAt", and filled in with at.
    std::optional<double> serviceAt;

    // The owner's intent, or none. Throws the keychain's read failure. An
    // item that no longer reads is never a dead end: it is set aside once
    // (SecureStore::setAside), the owners' entries that still read are kept,
    // and each owner whose entry was lost (owner, when the whole item was
    // lost) is told so once through DoubtOutcomes.
    static std::optional<BalanceReturnIntent> load(const QString &owner);
    // Stores the intent under the owner, or removes the owner's intent when
    // given none; other owners' intents stay. An intent with the key of the
    // one kept keeps its first send's time; one without a time is given the
    // wall time now. Always writes the item. Throws "Войдите в свой Dodazu"
    // for an empty owner and keychain failures; nothing is written on
    // failure.
    static void save(const std::optional<BalanceReturnIntent> &intent, const QString &owner);

    // Members it does not know are ignored (an older program's count of
    // "not now" answers, "tryLater", among them) and not written back.
    static BalanceReturnIntent fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const BalanceReturnIntent &) const = default;
};
