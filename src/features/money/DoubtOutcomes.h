#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What became of a submission the customer was told is in doubt (an order
// paid from the balance, a balance return), kept until the customer has read
// it: the outcomes sheet lists the signed-in account's, and only the
// customer's acknowledgement lets them go (SubmissionsInDoubt). Kept in the keychain item "doubtOutcomes" (one JSON object:
// key → outcome), so that an outcome learnt at the next start, for an
// account signed out meanwhile or while the window is locked is told all
// the same, once.
struct DoubtOutcome
{
    // What the submission was.
    static constexpr const char *order = "order";
    static constexpr const char *balanceReturn = "return";
    // What became of it.
    static constexpr const char *placed = "placed";
    static constexpr const char *notMade = "notMade";
    // The service's replay window ended before an answer proved anything.
    static constexpr const char *unknown = "unknown";
    // What was kept of it no longer reads: it could not be asked about
    // (an order or a return).
    static constexpr const char *damaged = "damaged";
    // Why an unknown one could not be asked about again, where it is not
    // the end of the service's day of replays: the wall clock was found
    // moved back, so how long ago it was sent is not known.
    static constexpr const char *clockBack = "clockBack";

    QString key;     // the submission's idempotency key: one outcome per key
    QString owner;   // the user id of the account it belongs to
    QString subject; // order, balanceReturn
    QString result;  // placed, notMade, unknown, damaged
    // What it bought, as PurchaseAbout describes it (may be empty).
    QJsonObject about;
    // A placed order: its operation, when the answer said which.
    std::optional<QString> operation;
    // An order paid from the balance: the purchase mark of what it bought
    // (PaymentIntent::purchaseMark), so that a press of the same purchase
    // finds it placed while it is unread. Stored as "purchase".
    std::optional<QString> purchase;
    // unknown: why (clockBack), none for the end of the day of replays.
    // Stored as "reason".
    std::optional<QString> reason;
    double at = 0; // when it was learnt (wall seconds)

    // An outcome learnt at wall time at; subject and result as above.
    static DoubtOutcome make(QString key, QString owner, const char *subject, const char *result, QJsonObject about,
                             double at);

    static DoubtOutcome fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DoubtOutcome &) const = default;
};

namespace DoubtOutcomes {

inline constexpr const char *keychainAccount = "doubtOutcomes";
// Outcomes nobody read in this long go (the account was never signed in
// again on this computer).
inline constexpr double keptFor = 90.0 * 24 * 60 * 60;

// Every read below is by an account (owner; the outcome's owner for add;
// none leaves an item that does not read as it was, and the read fails).
// An item that no longer reads, whole or some entries of it, is set aside
// once, and what it lost is kept in its place in the same save, as damaged:
// each lost entry under its key, for the owner it still names (else for the
// account reading, naming nothing it bought), or one for the account reading
// when nothing of it reads. Damaged orders hold balance orders until read.
// When that cannot be saved the item stays as it was and the read fails.

// Keeps outcome in place of any kept under the same key. Keychain failures
// pass on.
void add(const DoubtOutcome &outcome);
// owner's outcomes, oldest first; none when the item cannot be read (what
// is shown).
QList<DoubtOutcome> of(const QString &owner);
// The same, for what decides whether money may move: keychain failures pass
// on.
QList<DoubtOutcome> kept(const QString &owner);
// owner keeps the outcome of an order that nothing could prove (unknown,
// damaged): the customer hears it before another balance order goes.
// Keychain failures pass on.
bool holdsOrders(const QString &owner);
// owner's unread outcome of an order of the purchase with this mark that
// was placed, or none: a press of that purchase tells it and sends nothing.
// Keychain failures pass on.
std::optional<DoubtOutcome> placedOrder(const QString &owner, const QString &purchase);
// owner keeps an order that nothing could prove (unknown, damaged) that may
// have been of the purchase with this mark (it names it, or names no
// purchase): the money for it may have been taken. Keychain failures pass
// on.
bool mayHaveCharged(const QString &owner, const QString &purchase);
// Lets owner's outcomes with these keys go (read by the customer).
void dismiss(const QString &owner, const QStringList &keys);
// Drops other accounts' outcomes older than keptFor at wall time now (read
// by reader, whose own stay until read).
void prune(const QString &reader, double now);

} // namespace DoubtOutcomes
