#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class WalletStore;

// Purchases: orders, deposits and plans placed at route with the customer's
// fields, made idempotent across retries, crashes and relaunches by payment
// intents kept in the keychain. One at a time per store: a second call while
// one runs ends at once with CancelledError. Opens the placed (or the still
// open earlier) operation's payment sheet and refreshes the store.
//
// It ends normally once the service has accepted the order (or an earlier
// one is shown): the caller closes its own sheet then. A local step that
// fails after that (recording the order in the keychain, the refresh) is
// reported apart through the store's error, never as the order's failure.
//
// balancePurchase, for an order paid from the Dodazu balance, names what it
// buys whatever its quote: the Steam login or the catalogue product and
// offer, the amount and the method (an empty object for every other order).
// While such an order is in doubt (sent, no definite answer), no other order
// for the same purchase of the same owner is sent: the one in doubt is sent
// again first with its own key and body, and the service's answer settles
// it. An order it gives is shown instead, with a notice that it was placed;
// a definite refusal frees the purchase for the new order; anything else
// keeps it in doubt, and the checkout fails with a text that says the order
// is being checked.
namespace Checkout {
QCoro::Task<void> run(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase = {});

// The failure shown while an order paid from the balance is in doubt.
QString inDoubtText();
// The notice that an order in doubt turned out to be placed.
QString placedEarlierText();
// The failure shown when the refresh after an accepted order fails.
QString refreshFailedText();
} // namespace Checkout
