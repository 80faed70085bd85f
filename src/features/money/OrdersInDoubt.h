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

// One order in doubt sent again that an answer settled.
struct Answered {
    QString fingerprint;
    // The intent as it was sent (its key, purchase mark and description).
    PaymentIntent intent;
    // Made or NotMade.
    WalletFailure::Proof proof = WalletFailure::Proof::NotMade;
    // Made: the order, when its answer could be read (else it is only in
    // the history).
    std::optional<WalletOperation> operation;
    // Made, but the keychain refused to record it (the order exists).
    std::exception_ptr recordFailure;

    bool placed() const { return proof == WalletFailure::Proof::Made; }
};

// What settling owner's balance orders in doubt came to.
struct Settled {
    // There was at least one.
    bool found = false;
    // Those an answer settled (made or never made; the intents of those
    // never made are gone), in the order they were sent.
    QList<Answered> answered;
    // The answer of one that stays in doubt (the last), or none.
    std::exception_ptr inDoubt;
    QString inDoubtRoute;
    // One whose kept body no longer reads was let go: it cannot be sent
    // again, so only the history can tell whether it was made.
    bool unreadable = false;
    // The signed-in account or its session changed during the round: what
    // was not sent yet stays in doubt, and what came back belongs to the
    // account that sent it.
    bool accountChanged = false;

    // The first placed one whose purchase mark is mark, or none.
    const Answered *placedWithMark(const std::optional<QString> &mark) const;
    bool anyPlaced() const;
};

// Whether owner has a balance-paid order in doubt, as kept now.
bool any(const QString &owner);
// Sends every balance-paid order of owner in doubt again, once, each with
// its own key and body, while the account that asked stays signed in with
// the same session (checked before each send). Keychain failures pass on.
QCoro::Task<Settled> settle(WalletStore *store, QString owner);

// Keeps what became of an answered order for owner until the customer has
// read it (DoubtOutcomes). Keychain failures are logged.
void keepOutcome(const QString &owner, const Answered &answered);
// The same for an order sent once whose 2xx answer did not read.
void keepPlacedUnread(const QString &owner, const PaymentIntent &intent);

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
