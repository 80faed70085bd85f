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
    // Made: the order, when its answer could be read.
    std::optional<WalletOperation> operation;
    // Made, but the keychain refused to record it (the order exists).
    std::exception_ptr recordFailure;
    // NotMade, InDoubt: the failure of the request.
    std::exception_ptr failure;
};

// Sends the order with body and the intent's key, and keeps the intent in
// step with what the answer proves: made → the operation is recorded and
// the body let go (one whose 2xx did not read is recorded with an empty
// operation; not paid from the balance, it keeps its body, so that it can
// be asked about again); not made → the intent goes; in doubt → it stays as
// it is. One paid from the balance whose 2xx did not read is told in the
// outcomes sheet: its outcome is kept for the intent's owner first
// (DoubtOutcomes), and when it cannot be, the intent stays as it was and
// the send counts as in doubt (asked about again). Never throws: a failure
// to record a made order goes to recordFailure, one to drop an order never
// made is logged.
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

// One order sent again that stays in doubt: its intent, route and the
// answer that proved nothing.
struct Unsettled {
    PaymentIntent intent;
    QString route;
    std::exception_ptr answer;
};

// One order sent again that an answer settled, but what became of it could
// not be kept (the keychain refused the outcomes item): it stays in doubt
// as it was, to be asked about again and told once it can be kept.
struct Unkept {
    PaymentIntent intent;
    // Made or NotMade.
    WalletFailure::Proof proof = WalletFailure::Proof::NotMade;
    // The keychain's failure.
    std::exception_ptr keychain;

    bool placed() const { return proof == WalletFailure::Proof::Made; }
};

// What settling owner's balance orders in doubt came to.
struct Settled {
    // The account whose orders they are (and who sent them).
    QString owner;
    // There was at least one.
    bool found = false;
    // Those an answer settled (made or never made; the intents of those
    // never made are gone), in the order they were sent. What became of
    // each is kept for owner (DoubtOutcomes) before its intent changed.
    QList<Answered> answered;
    // Those that stay in doubt.
    QList<Unsettled> left;
    // Those an answer settled whose outcome could not be kept: in doubt
    // still, their intents as they were.
    QList<Unkept> unkept;
    // The signed-in account or its session changed during the round: what
    // was not sent yet stays in doubt, and what came back belongs to the
    // account that sent it.
    bool accountChanged = false;

    // The first placed one whose purchase mark is mark, or none.
    const Answered *placedWithMark(const std::optional<QString> &mark) const;
    // Whether one placed is of another purchase than mark.
    bool placedOtherThan(const std::optional<QString> &mark) const;
    // Whether one placed of another purchase than mark is of this item
    // (PaymentIntent::itemMark): the same item at another price.
    bool placedOfItem(const std::optional<QString> &item, const std::optional<QString> &mark) const;
    // The first unkept one of the purchase mark that was placed, or none.
    const Unkept *unkeptPlaced(const std::optional<QString> &mark) const;
    // The first one of the purchase mark still in doubt (left), or none.
    const Unsettled *leftOf(const std::optional<QString> &mark) const;
    // The first unkept one of the purchase mark, or none.
    const Unkept *unkeptOf(const std::optional<QString> &mark) const;
    // Something stays in doubt (left or unkept).
    bool inDoubt() const { return !left.isEmpty() || !unkept.isEmpty(); }
};

// Whether owner has a balance-paid order in doubt, as kept now.
bool any(const QString &owner);
// Whether owner has one of the purchase with this mark in doubt, as kept in
// intents.
bool anyOf(const QMap<QString, PaymentIntent> &intents, const QString &owner, const QString &mark);
// Sends every balance-paid order of owner in doubt again, once, each with
// its own key and body, while the account that asked stays signed in with
// the same session (checked before each send). What an answer settles is
// kept for owner first (DoubtOutcomes), then the intent changes; when that
// cannot be kept, the intent stays as it was (Settled::unkept), and one
// made is remembered for this store until it is (provedMade). One whose
// kept body no longer reads cannot be sent again and is kept as damaged,
// then let go. Other keychain failures (reading the intents, keeping a
// damaged one) pass on, and leave in doubt what they hit.
QCoro::Task<Settled> settle(WalletStore *store, QString owner);

// The store learnt in this run that owner's order of the purchase with
// this mark was made (the service's answer to it sent again), while what
// became of it could not be kept yet: a press of that purchase, paid from
// the balance or otherwise, sends nothing and says so
// (earlierPlacedFailure).
bool provedMade(WalletStore *store, const QString &owner, const QString &mark);
// The failure of such a press: the earlier order of this purchase went
// through, the money was taken once, and it is not to be paid again; what
// became of it is told once it can be kept. Not a press that sent nothing
// (sentNothing): the caller closes its purchase.
std::exception_ptr earlierPlacedFailure();
// The failure is one of earlierPlacedFailure().
bool earlierPlaced(const std::exception_ptr &failure);

// The failure a balance order that stays in doubt ends with: the customer is
// told that it is being checked and not to pay again, with the service's own
// text where it gave one and what happens next (after a session refused or
// a demand to confirm it, the order is asked about again once the same
// account is signed in and confirmed). A demand to confirm the session stays
// a reauthRequired failure, so the store still opens the confirmation.
std::exception_ptr inDoubtFailure(std::exception_ptr answer, const QString &route);
// The failure of a press for the purchase mark that settle() left with
// orders in doubt: inDoubtFailure() when one of them is this purchase's;
// else nothing went for this one, and the text names the purchases still
// being checked (sentNothing() tells it apart).
std::exception_ptr inDoubtFailure(const Settled &settled, const std::optional<QString> &mark);
// The first paragraph of that text; the names follow in a paragraph of
// their own.
QString otherPurchaseText();
// The failure of a balance press that could not check the earlier orders
// (keychain is the keychain's failure to read or keep what is kept of
// them): nothing went now, but an earlier order may have gone through, so
// the customer is told not to pay again until the history shows it. A
// cancellation stays as it is.
std::exception_ptr uncheckedFailure(std::exception_ptr keychain);
// Its text.
QString uncheckedText();
// The failure is the one of a press that sent nothing for its purchase
// because another purchase's order is still in doubt, or the earlier
// orders could not be checked.
bool sentNothing(const std::exception_ptr &failure);
// Whether the store's error is a text of an order in doubt (either).
bool isInDoubtText(const QString &error);

// What the outcomes sheet says of an order in doubt whose kept body no
// longer reads (DoubtOutcome::damaged).
QString unreadableText();

} // namespace OrdersInDoubt
