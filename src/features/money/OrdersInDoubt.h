#pragma once

#include "features/money/PaymentIntent.h"
#include "model/WalletOperation.h"
#include "store/WalletFailure.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

class WalletStore;

// Orders sent under a payment intent, and the balance-paid ones the service
// may have made without the answer reaching us (sent, never answered: "in
// doubt"). Only the service's answer to the same order sent again, with its
// own key and body, settles one: the service replays the first answer to a
// key, so WalletFailure::proof(Sending::Again) of that answer says whether
// the order exists, was never made, or is still unknown.
namespace OrdersInDoubt {

// What one send of an order under its intent brought.
struct Sent {
    WalletFailure::Proof proof = WalletFailure::Proof::InDoubt;
    // Made: the order, recorded in the intent.
    std::optional<WalletOperation> operation;
    // Made, but the keychain refused to record it (the order exists).
    std::exception_ptr recordFailure;
    // NotMade, InDoubt: the failure of the request.
    std::exception_ptr failure;
};

// Sends the order with body and the intent's key, and keeps the intent in
// step with what the answer proves: made → the operation is recorded and
// the body let go; not made → the intent goes; in doubt → it stays as it is.
// Never throws.
QCoro::Task<Sent> send(WalletStore *store, QString route, QString fingerprint, PaymentIntent intent, QJsonObject body,
                       WalletFailure::Sending sending);

// What settling owner's balance orders in doubt came to.
struct Settled {
    // There was at least one.
    bool found = false;
    // The first that turned out placed, with its intent's fingerprint.
    std::optional<WalletOperation> placed;
    QString placedFingerprint;
    std::exception_ptr recordFailure;
    // Fingerprints of those proven never made (their intents are gone).
    QStringList freed;
    // The answer of one that stays in doubt (the last), or none.
    std::exception_ptr inDoubt;
    QString inDoubtRoute;
    // One whose kept body no longer reads was let go: it cannot be sent
    // again, so only the history can tell whether it was made.
    bool unreadable = false;
};

// Whether owner has a balance-paid order in doubt, as kept now.
bool any(const QString &owner);
// Sends every balance-paid order of owner in doubt again, once, each with
// its own key and body. Keychain failures pass on.
QCoro::Task<Settled> settle(WalletStore *store, QString owner);

// The failure a balance order that stays in doubt ends with: the customer is
// told that it is being checked and not to pay again, with the service's own
// text where it gave one and what happens next (after a session refused or
// a demand to confirm it, the order is asked about again once the same
// account is signed in and confirmed). A demand to confirm the session stays
// a reauthRequired failure, so the store still opens the confirmation.
std::exception_ptr inDoubtFailure(std::exception_ptr answer, const QString &route);

// The failure shown once for an order in doubt whose kept body no longer
// reads (Settled::unreadable).
QString unreadableText();

} // namespace OrdersInDoubt
