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
// A settled order is told in a notice, after a refresh: placed (shown as an
// order sent again is shown when the customer is still where the order was
// placed, else said) or never made (the purchase is free). The in-doubt
// failure, if still on screen, goes.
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
    // Waits for a round in flight to end (at once when none runs); true when
    // that round found an order in doubt placed and has shown it, so that
    // the checkout waiting for it sends nothing new.
    static QCoro::Task<bool> waitForRound(WalletStore *store);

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
    bool mayRun() const;
    bool stillAt(const Place &place) const;
    QCoro::Task<void> round();
    QCoro::Task<void> tell(OrdersInDoubt::Settled settled);

    WalletStore *m_store;
    quint64 m_timer = 0;
    bool m_settling = false;
    bool m_placedInRound = false;
    int m_rounds = 0;
    std::optional<Place> m_place;
};
