// Design: docs/money-in-doubt.md
#pragma once

#include "features/money/DoubtOutcomes.h"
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
// outcomes sheet, which stays until the customer acknowledges it
// (DoubtOutcomes keeps what it lists, across relaunches and sign-ins),
// after a refresh.
// Where an order is told is decided in one place, tell(), for a press and a
// round alike: a placed order opens in place only while the customer is on
// its own purchase. A press is on the purchase it is for. Each press
// remembers its screen (the section and the sheets over it) with the
// purchase it was for, so the screen an order went into doubt on keeps its
// purchase mark until a press for another purchase is made on that same
// screen; a press elsewhere moves nothing. A round finds the order's own
// purchase only while the customer is on such a screen; anywhere else the
// order goes to the outcomes sheet and the screen stays as it is. The
// in-doubt failure, if still on screen, goes. A round stops when the
// signed-in account or its session changes; what came back then is kept
// for the account that sent it and told when it is signed in again.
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

    // Something went into doubt: a round soon.
    static void watch(WalletStore *store);
    // A press for the purchase with this mark (none: one not paid from the
    // balance) on the screen the customer is on: remembered as what that
    // screen shows, then a round in flight is waited for (at once, with
    // none, when none runs). Gives what that round's orders came to, for
    // the press to act on (Settled::owner says whose they are; the round
    // keeps their outcomes and tells none: the press tells them, also when
    // it ends with a failure first).
    static QCoro::Task<std::optional<OrdersInDoubt::Settled>> press(WalletStore *store, std::optional<QString> purchase);

    // What tell() found for the purchase on screen.
    struct Told {
        // One of its orders was placed: shown in place, or in the outcomes
        // sheet when which operation it is was not learnt.
        bool samePlaced = false;
        // An order of another purchase was placed.
        bool otherPlaced = false;
    };
    // Tells what a press or a round learnt of settled.owner's orders in
    // doubt (their outcomes are kept already): a placed order of the
    // purchase on screen (onScreen: its mark) opens in place, over that
    // purchase's own sheets, with the notice that it was placed, and its
    // outcome stays kept until the customer acknowledges it there (below);
    // the rest stay for the outcomes sheet (tellOutcomes). Nothing is told once
    // another account (or none) is signed in.
    static QCoro::Task<Told> tell(WalletStore *store, OrdersInDoubt::Settled settled, std::optional<QString> onScreen);

    // What the outcomes sheet says of the press that told it, under its
    // heading: nothing went for its purchase (NothingSent); or an earlier
    // order of the same item, quoted at another price, was placed, and
    // nothing more was bought (SameItemPlaced); or nothing went now, but an
    // earlier order nothing could prove may have been of this purchase and
    // charged (MayBeCharged).
    enum class PressLine { None, NothingSent, SameItemPlaced, MayBeCharged };
    // Tells the signed-in account's kept outcomes not told in place now
    // (untold), if any: the store is refreshed, then the outcomes sheet
    // opens, with the press's line. A press that sent nothing is told
    // whether the sheet is up already or not: up, it shows afresh with what
    // is kept now and the line (its navigation argument names the press);
    // what a round tells while it is up waits for a showing of its own.
    // Only in a confirmed, unlocked session; otherwise the next round tells
    // them.
    static QCoro::Task<void> tellOutcomes(WalletStore *store, PressLine line = PressLine::None);
    // The line the outcomes sheet's navigation argument carries.
    static PressLine lineOf(const QVariant &argument);

    // An outcome is read only by the customer's acknowledgement: a press
    // of the acknowledging button where it is told (the outcomes sheet's
    // "Понятно" or a card's action; the payment sheet's "Готово" for an
    // order told in place there). No other close reads it: not the veil,
    // Esc, the lock, a run to confirm, an account change, another sheet,
    // another operation put on the payment sheet, a quit, the window's
    // focus or a toast running out. Until read it stays kept: a press of
    // its purchase finds it (DoubtOutcomes::placedOrder), and it is told
    // again (tellOutcomes) by a round soon, after the PIN, at the next
    // start, at that account's next sign-in. While the payment sheet shows
    // it, the outcomes sheet leaves it out.
    // The customer pressed the payment sheet's acknowledging button on this
    // operation: what it tells in place is read.
    static void acknowledged(WalletStore *store, const QString &operation);
    // The payment sheet tells a kept outcome of this operation in place now.
    static bool tellsInPlace(const WalletStore *store, const QString &operation);
    // owner's kept outcomes that are not being told in place now: what the
    // outcomes sheet lists.
    static QList<DoubtOutcome> untold(const WalletStore *store, const QString &owner);
    // A sheet that told kept outcomes closed before the customer read them
    // there: a round soon tells them again (tellOutcomes), once the session
    // allows.
    static void tellAgain(WalletStore *store);
    // The signed-in account's customer may be told something now: a
    // confirmed, unlocked session, the launch over.
    static bool mayTell(const WalletStore *store);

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
    // What the payment sheet tells in place changed.
    void inPlaceChanged();

private:
    // A screen a press was made on, and the purchase it was for.
    struct Screen {
        Section section;
        QList<WalletNavigation::Entry> sheets;
        // The objects the sheets were given (a product's sheet): one gone
        // means the screen is.
        QList<QPointer<QObject>> objects;
        std::optional<QString> purchase;

        bool isShown(const WalletNavigation *navigation) const;
    };

    // An outcome shown in place: its order's operation on the payment
    // sheet.
    struct InPlace {
        QString owner;
        QString key;
        QString operation;
        // The sheet showed it (else it has yet to open).
        bool opened = false;
    };
    // Follows the payment sheet that tells in place: an outcome whose sheet
    // closed or was given another operation, or whose account is no longer
    // signed in, is no longer told there (kept, and told again).
    void followInPlace();

    // A round soon, counting from the first delay again.
    void trigger(qint64 delayMs = 1000);
    void schedule(qint64 delayMs);
    bool mayRun() const;
    void remember(const std::optional<QString> &purchase);
    // The purchase of the last press made on the screen the customer is on.
    std::optional<QString> purchaseOnScreen() const;
    QCoro::Task<void> round();

    WalletStore *m_store;
    quint64 m_timer = 0;
    bool m_settling = false;
    // A checkout waits for this round: it acts on what the round found.
    bool m_pressWaiting = false;
    std::optional<OrdersInDoubt::Settled> m_roundSettled;
    int m_rounds = 0;
    // The latest few, one per screen.
    QList<Screen> m_screens;
    QList<InPlace> m_inPlace;
};
