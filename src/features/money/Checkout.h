#pragma once

#include "model/WalletOperation.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <exception>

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
// about names the purchase as the customer knows it (PurchaseAbout), so
// that what became of it can be told by name should its answer be lost.
//
// While any balance-paid order of the signed-in account is in doubt (sent,
// no answer that proves what happened: WalletFailure::proof), no new one
// goes: each in doubt is sent again first with its own key and body
// (OrdersInDoubt), or the background round doing so is waited for. What
// they come to is told by SubmissionsInDoubt::tell, and decides the press:
//   - one placed is this same purchase (its purchase mark): it is shown with
//     a notice that it was placed, nothing new is sent (EarlierShown);
//   - one placed is another purchase: nothing is sent for this one, and the
//     outcomes sheet names what was placed and says so; the caller keeps
//     this purchase open, so that one more press buys it (NothingSent).
//     When it is the same item quoted at another price, the sheet says
//     instead that this item was bought by the earlier order, that nothing
//     more was, and that a second one comes only from a new press;
//   - one stays in doubt: the checkout ends with a text that says it is
//     being checked (and SubmissionsInDoubt asks again by itself); when it
//     is another purchase's, the text names it and says that nothing went
//     for this one, and the caller keeps this purchase open as for
//     NothingSent (sentNothing);
//   - all proven never made: the new order goes, and the outcomes sheet
//     tells what became of the earlier ones.
// An order of this same purchase proved made by its answer sent again while
// what became of it cannot be kept (the keychain refuses the outcomes item)
// stays in doubt, to be told once it can be kept: the press ends with a
// failure that says it went through and not to pay again (earlierPlaced()),
// and the caller closes its purchase. So does a press of the same purchase
// paid otherwise (sameAsBalance) meanwhile, sending nothing. A press paid
// otherwise whose purchase's balance order is still in doubt as kept (its
// proof forgotten with the run that learnt it, or not sent again yet), or
// placed and not read yet, is decided as a balance press of it would be
// (that order sent again first): only once it is proved never made does
// the press send its own order.
// An order of this same purchase found placed earlier whose outcome the
// customer has not read yet (DoubtOutcomes::placedOrder: told while a press
// failed first, the window was locked or another account was signed in) is
// told by the press as if it had just found it, and nothing is sent
// (EarlierShown); the press after it is read buys again. An order of the
// account that nothing can prove any more (its replay window ended, its
// record is damaged, the intents item no longer read:
// DoubtOutcomes::holdsOrders) is told in the outcomes sheet before another
// balance order goes: that press sends nothing (NothingSent), the next one
// buys; where that order may have been of this purchase, the sheet says
// that it may have been charged, not that nothing was. While what is kept
// of the earlier orders cannot be read (or a damaged one kept), a balance
// press sends nothing and says that they could not be checked and that an
// earlier order may have been charged, as a failure for which
// sentNothing() holds. A press that waited for a
// background round which settled orders tells what they came to (the
// outcomes sheet) even when it then ends with a failure.
//
// The first send of a fresh key that the service refuses (any 4xx) ends
// with the service's own text and leaves no intent; an order paid from the
// balance whose answer proves nothing stays in doubt. An order paid
// otherwise whose 2xx answer did not read is asked about again under its
// key (the service replays its answer) and opens; while its answer does not
// read, the customer is told that it was created and is in the history.
namespace Checkout {
enum class Result {
    Placed,       // this order was placed (or is open): its payment sheet shows
    EarlierShown, // this purchase's earlier order was placed: it shows
    NothingSent,  // another purchase's earlier order was placed: nothing went
};
// sameAsBalance, for an order not paid from the balance: what a balance
// order of the same purchase would buy (balancePurchase's shape), so that
// it is held while that one is known made and not yet told.
QCoro::Task<Result> run(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase = {},
                        QJsonObject about = {}, QJsonObject sameAsBalance = {});
// The failure of run() is one after which nothing went for its purchase:
// another purchase's order is still in doubt, or the earlier orders could
// not be checked. The caller keeps its purchase open, as for NothingSent.
bool sentNothing(const std::exception_ptr &failure);
// The failure of run() says that this purchase's earlier order went
// through (its outcome is told once it can be kept): the caller closes its
// purchase, as after EarlierShown.
bool earlierPlaced(const std::exception_ptr &failure);

// Shows an order the service accepted in place: its payment sheet opens
// (the deposit sheet closes), then the state is refreshed. placedEarlier:
// with the notice that it was placed before. A local failure after the
// success (localFailure: the order could not be recorded; or the refresh)
// is said apart through the store's error.
QCoro::Task<void> show(WalletStore *store, WalletOperation operation, bool placedEarlier, std::exception_ptr localFailure);

// The failure shown while an order paid from the balance is in doubt.
QString inDoubtText();
// The notice that an order in doubt turned out to be placed.
QString placedEarlierText();
// Where the outcomes sheet says that nothing went for the purchase pressed
// for, because an earlier order of another purchase was placed.
QString nothingSentText();
// Said there in its place when the earlier order placed was of the same
// item, quoted at another price.
QString sameItemPlacedText();
// Said there in its place when an earlier order that nothing could prove
// may have been of this purchase.
QString mayBeChargedText();
// The failure of a press whose purchase's earlier order was proved made
// while what became of it could not be kept.
QString earlierPlacedText();
// The failure shown when the refresh after an accepted order fails.
QString refreshFailedText();
// Said when an order not paid from the balance was created but its answer
// does not read.
QString createdUnreadText();
} // namespace Checkout
