#pragma once

#include "features/money/BalanceReturnIntent.h"
#include "model/BalanceReturn.h"
#include "store/WalletFailure.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class WalletStore;

// A balance-return submission under its idempotency key, from its first send
// to an answer that proves its outcome (WalletFailure::proof). The return
// sheet sends through send(); a submission whose answer proved nothing stays
// as the owner's intent in the keychain, and settle() sends it again by
// itself, as the background checks of the program call it (a growing delay,
// the network back, a sign-in of the same account, the start):
//     if (BalanceReturnSubmission::inDoubt(store))
//         again = co_await BalanceReturnSubmission::settle(store); // true: check again later
namespace BalanceReturnSubmission {
// The signed-in owner keeps a return intent (a submission in doubt).
bool inDoubt(WalletStore *store);
// Sends the kept intent again once, with its key, quote id and consent,
// and settles it by WalletFailure::proof(Sending::Again): made or not made,
// what became of it is kept (learnt()) before the intent goes, and the
// outcomes sheet tells it (the round that called this opens it), also for
// an answer that came once another account (or none) was signed in, told
// when the one that sent it is signed in again. A return sheet still open
// on that submission shows it as well (the created return, or the form
// again), which reads nothing: only the outcomes sheet's acknowledgement
// does. A keychain failure keeps the intent, and it is sent again later.
// In doubt — kept. A submission whose replay window closed is not sent
// (expire()). Once settled, the sheet's in-doubt text
// (BalanceReturnRules::inDoubtText) goes from the store's error while it is
// still shown. Returns true while it stays in doubt. Nothing when no
// intent, no signed-in confirmed session, or a submission of the sheet is
// in flight. Never throws (failures are logged with logFailure).
QCoro::Task<bool> settle(WalletStore *store);

// owner's kept intent, when the service's replay window for it has closed
// (ReplayWindow: its day is over, or the wall clock was found moved back):
// its outcome is kept as unknown, with why, to be told, then it goes; true
// then. Otherwise its seen time
// moves on. Keychain failures pass on (and then nothing went).
bool expire(const QString &owner);
// What became of owner's submission sent with intent was learnt (result: a
// DoubtOutcome result; reason: why an unknown one is, DoubtOutcome::reason):
// the one way in for every path that learns it (a round, the sheet's retry,
// a replay window that closed). The outcome is kept until the customer
// acknowledges it (DoubtOutcomes), then the intent goes; the caller tells
// it (SubmissionsInDoubt::tellOutcomes). Keychain failures pass on: an
// outcome not kept keeps the intent as it was.
void learnt(const QString &owner, const BalanceReturnIntent &intent, const char *result, const char *reason = nullptr);
// What a resend of owner's submission sent with key that the service
// answered proved: placed when made; never made (notMade) only while the
// service still held its key (ReplayWindow::heldKey, the kept intent's
// times); else unknown. Keychain failures pass on.
const char *resendResult(const QString &owner, const QString &key, WalletFailure::Proof proof);
// Removes owner's intent when it is still the one sent with key: once what
// became of it is kept, or the service refused its first send. Keychain
// failures pass on.
void forget(const QString &owner, const QString &key);

// What one send of an intent proved.
struct Answer {
    WalletFailure::Proof proof = WalletFailure::Proof::InDoubt;
    std::optional<BalanceReturn> created; // Made: the return, when its answer read
    std::exception_ptr failure;           // NotMade, InDoubt: the failure as it came
};
// The one send of a submission, for the sheet and settle() alike: POST
// "/v1/returns" with the intent's key, quote id and consent, read by
// WalletFailure::proof(sending). The intent stays as it is: the caller lets
// it go (forget()) once what became of it is told or kept. Marks the store
// as sending until the answer is in; the caller checks sending() first.
// Throws nothing of its own.
QCoro::Task<Answer> send(WalletStore *store, BalanceReturnIntent intent, WalletFailure::Sending sending);
// A send() of this store waits for its answer.
bool sending(WalletStore *store);
} // namespace BalanceReturnSubmission

// Where settle() lets a return sheet still showing the submission sent with
// key show how it settled (the outcomes sheet tells it all the same).
class BalanceReturnSettlements : public QObject
{
    Q_OBJECT
public:
    static BalanceReturnSettlements *instance();

    // Emits made (a return whose answer read), createdUnread or notMade.
    void tell(WalletStore *store, const QString &key, WalletFailure::Proof proof, const std::optional<BalanceReturn> &created);

Q_SIGNALS:
    void made(WalletStore *store, const QString &key, const BalanceReturn &created);
    // Created, but its answer did not read: nothing to show in place.
    void createdUnread(WalletStore *store, const QString &key);
    void notMade(WalletStore *store, const QString &key);
};
