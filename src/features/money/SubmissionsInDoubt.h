#pragma once

#include "features/money/OrdersInDoubt.h"
#include "store/WalletNavigation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class WalletStore;

// Settles by itself what the service may have made without its answer
// reaching us: the signed-in account's balance-paid orders in doubt
// (OrdersInDoubt) and its balance return in doubt (BalanceReturnSubmission).
// Each round sends them again, with their own keys and bodies, and stops
// asking about one once its answer proves what happened. Rounds come on a
// growing delay while something stays in doubt (delayAfter), and soon after
// the customer is told an order is in doubt, the launch ends, the same or
// another account signs in, the session is confirmed or unlocked, and the
// service is reachable again. Only in a signed-in, confirmed session and
// never beside a checkout in flight (PurchaseGate).
//
// What became of a submission in doubt is told as the doubt was: in the
// outcomes sheet, which stays until the customer closes it (DoubtOutcomes
// keeps what it lists, across relaunches and sign-ins), after a refresh.
// A placed order is shown in place instead, as an order sent again by a
// second press is, when the customer is still where it was placed and no
// press waits for the round. The in-doubt failure, if still on screen,
// goes. A round stops when the signed-in account or its session changes;
// what came back then is kept for the account that sent it and told when
// it is signed in again.
//
// One per store, its child: the application makes it with the store, tests
// with their own.
class SubmissionsInDoubt : public QObject
{
    Q_OBJECT
public:
    explicit SubmissionsInDoubt(WalletStore *store);
    ~SubmissionsInDoubt() override;

    static SubmissionsInDoubt *of(WalletStore *store);

    // A checkout left a balance order in doubt: remembers where the
    // customer is and asks again soon.
    static void watch(WalletStore *store);
    // Waits for a round in flight to end (at once, with none, when none
    // runs); gives what that round's orders came to, for the checkout
    // waiting for it to act on (their outcomes are kept, none is shown).
    static QCoro::Task<std::optional<OrdersInDoubt::Settled>> waitForRound(WalletStore *store);

    // Tells the signed-in account's kept outcomes, if any: the store is
    // refreshed, then the outcomes sheet opens (nothingSent: it also says
    // that nothing went for the purchase pressed for). Only in a confirmed,
    // unlocked session; otherwise the next round tells them.
    static QCoro::Task<void> tellOutcomes(WalletStore *store, bool nothingSent);
    // The outcome of key was told otherwise (shown in place).
    static void forgetOutcome(const QString &owner, const QString &key);
    // The in-doubt failure of a checkout goes, while it is still on screen.
    static void dropInDoubtFailure(WalletStore *store);

    // The wait before the round after `rounds` rounds that left something in
    // doubt (ms): 3 s, 10 s, 30 s, 1 min, 2 min, then every 5 min.
    static qint64 delayAfter(int rounds);

    bool settling() const { return m_settling; }
    // Rounds that left something in doubt since the last trigger.
    int rounds() const { return m_rounds; }
    // A round is planned.
    bool scheduled() const { return m_timer != 0; }

Q_SIGNALS:
    void roundFinished();

private:
    // Where the customer was when the order went into doubt.
    struct Place {
        Section section;
        QList<WalletNavigation::Entry> sheets;
    };

    // A round soon, counting from the first delay again.
    void trigger(qint64 delayMs = 1000);
    void schedule(qint64 delayMs);
    static bool mayTell(const WalletStore *store);
    bool mayRun() const;
    bool stillAt(const Place &place) const;
    QCoro::Task<void> round();
    QCoro::Task<void> tell(QString owner, OrdersInDoubt::Settled settled);

    WalletStore *m_store;
    quint64 m_timer = 0;
    bool m_settling = false;
    // A checkout waits for this round: it acts on what the round found.
    bool m_pressWaiting = false;
    std::optional<OrdersInDoubt::Settled> m_roundSettled;
    int m_rounds = 0;
    std::optional<Place> m_place;
};
