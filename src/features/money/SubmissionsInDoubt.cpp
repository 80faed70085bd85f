#include "features/money/SubmissionsInDoubt.h"

#include "features/money/BalanceReturnSubmission.h"
#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/MoneyLog.h"
#include "features/money/PurchaseGate.h"
#include "localization/L.h"
#include "platform/Clock.h"
#include "store/WalletStore.h"

#include <QCoro/QCoroSignal>

#include <array>

void SubmissionsInDoubt::dropInDoubtFailure(WalletStore *store)
{
    if (store->error().startsWith(Checkout::inDoubtText()))
        store->setError(QString());
}

SubmissionsInDoubt::SubmissionsInDoubt(WalletStore *store)
    : QObject(store)
    , m_store(store)
{
    connect(store, &WalletStore::isStartingChanged, this, [this] {
        if (!m_store->isStarting())
            trigger();
    });
    connect(store, &WalletStore::accountChanged, this, [this] {
        m_place.reset();
        trigger();
    });
    connect(store, &WalletStore::runConfirmedChanged, this, [this] {
        if (m_store->runConfirmed())
            trigger();
    });
    connect(store, &WalletStore::appLockedChanged, this, [this] {
        if (!m_store->appLocked())
            trigger();
    });
    // The service answers again after a failure: the network is back.
    connect(store, &WalletStore::connectedChanged, this, [this] {
        if (m_store->connected())
            trigger();
    });
}

SubmissionsInDoubt::~SubmissionsInDoubt()
{
    if (m_timer)
        Clock::instance().cancel(m_timer);
}

SubmissionsInDoubt *SubmissionsInDoubt::of(WalletStore *store)
{
    return store ? store->findChild<SubmissionsInDoubt *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

qint64 SubmissionsInDoubt::delayAfter(int rounds)
{
    static constexpr std::array<qint64, 5> delays{3'000, 10'000, 30'000, 60'000, 120'000};
    if (rounds < 0)
        rounds = 0;
    return rounds < int(delays.size()) ? delays[std::size_t(rounds)] : 300'000;
}

void SubmissionsInDoubt::watch(WalletStore *store)
{
    SubmissionsInDoubt *settler = of(store);
    if (!settler)
        return;
    const WalletNavigation *navigation = store->navigation();
    settler->m_place = Place{navigation->section(), navigation->stack()};
    settler->trigger(delayAfter(0));
}

QCoro::Task<std::optional<OrdersInDoubt::Settled>> SubmissionsInDoubt::waitForRound(WalletStore *store)
{
    QPointer<SubmissionsInDoubt> settler = of(store);
    if (!settler || !settler->m_settling)
        co_return std::nullopt;
    settler->m_pressWaiting = true;
    co_await qCoro(settler.data(), &SubmissionsInDoubt::roundFinished);
    if (!settler)
        co_return std::nullopt;
    co_return settler->m_roundSettled;
}

bool SubmissionsInDoubt::mayTell(const WalletStore *store)
{
    return store->user() && !store->browsingAsGuest() && !store->isStarting() && !store->appLocked()
        && !store->needsRunConfirmation();
}

QCoro::Task<void> SubmissionsInDoubt::tellOutcomes(WalletStore *store, bool nothingSent)
{
    QPointer<WalletStore> self(store);
    if (!store || !mayTell(store))
        co_return;
    const QString owner = store->user()->id;
    if (DoubtOutcomes::of(owner).isEmpty())
        co_return;
    // The balance and the history first: the sheet points there.
    try {
        co_await store->refresh();
    } catch (...) {
        logFailure(lcWalletMoney, "the refresh before telling what became of submissions in doubt", std::current_exception());
    }
    if (!self || !mayTell(self) || self->user()->id != owner)
        co_return;
    const QVariant argument = nothingSent ? QVariant(true) : self->navigation()->argument(WalletNavigation::Sheet::outcomes);
    self->navigation()->open(WalletNavigation::Sheet::outcomes, argument);
}

void SubmissionsInDoubt::forgetOutcome(const QString &owner, const QString &key)
{
    try {
        DoubtOutcomes::dismiss(owner, {key});
    } catch (...) {
        logFailure(lcWalletMoney, "an outcome told in place stayed kept", std::current_exception());
    }
}

void SubmissionsInDoubt::trigger(qint64 delayMs)
{
    m_rounds = 0;
    schedule(delayMs);
}

void SubmissionsInDoubt::schedule(qint64 delayMs)
{
    if (m_timer)
        Clock::instance().cancel(m_timer);
    m_timer = Clock::instance().schedule(delayMs, this, [this] {
        m_timer = 0;
        round();
    });
}

bool SubmissionsInDoubt::mayRun() const
{
    return mayTell(m_store);
}

bool SubmissionsInDoubt::stillAt(const Place &place) const
{
    const WalletNavigation *navigation = m_store->navigation();
    const QList<WalletNavigation::Entry> &sheets = navigation->stack();
    if (navigation->section() != place.section || sheets.size() != place.sheets.size())
        return false;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        if (sheets[i].sheet != place.sheets[i].sheet || sheets[i].argument != place.sheets[i].argument)
            return false;
    }
    return true;
}

QCoro::Task<void> SubmissionsInDoubt::round()
{
    // Not now: the events that make it possible again trigger a round.
    if (!mayRun())
        co_return;
    // Beside a round or a checkout in flight: a little later.
    if (m_settling || PurchaseGate::of(m_store)) {
        schedule(delayAfter(0));
        co_return;
    }
    QPointer<SubmissionsInDoubt> self(this);
    WalletStore *store = m_store;
    const QString owner = store->user()->id;
    m_settling = true;
    m_pressWaiting = false;
    m_roundSettled.reset();

    bool left = false;
    std::optional<OrdersInDoubt::Settled> orders;
    try {
        // Signed in: what the keychain keeps of earlier orders is tidied
        // first (other accounts' answered ones go; one whose replay window
        // closed is kept as told unknown).
        PaymentIntent::prune(owner, Clock::instance().wallSeconds());
        DoubtOutcomes::prune(Clock::instance().wallSeconds());
        orders = co_await OrdersInDoubt::settle(store, owner);
    } catch (...) {
        logFailure(lcWalletMoney, "settling the orders in doubt", std::current_exception());
        left = true;
    }
    if (!self)
        co_return;
    if (orders)
        co_await tell(owner, *orders);
    if (!self)
        co_return;
    const bool sameAccount = store->user() && store->user()->id == owner && !(orders && orders->accountChanged);
    if (sameAccount && BalanceReturnSubmission::inDoubt(store)) {
        const bool returnLeft = co_await BalanceReturnSubmission::settle(store);
        if (!self)
            co_return;
        left = left || returnLeft;
    }
    m_settling = false;
    m_roundSettled = orders;
    const bool pressWaiting = m_pressWaiting;
    Q_EMIT roundFinished();
    if (!self)
        co_return;
    m_pressWaiting = false;

    if (!left && store->user() && store->user()->id == owner) {
        try {
            left = OrdersInDoubt::any(owner);
        } catch (...) {
            logFailure(lcWalletMoney, "reading the orders in doubt", std::current_exception());
            left = true;
        }
    }
    if (left) {
        schedule(delayAfter(++m_rounds));
    } else {
        m_rounds = 0;
        m_place.reset();
    }
    // What was learnt, in this round or earlier (a replay window that
    // closed, an account that was signed out meanwhile), unless the press
    // that waited tells it with what it did.
    if (!pressWaiting)
        co_await tellOutcomes(store, false);
}

QCoro::Task<void> SubmissionsInDoubt::tell(QString owner, OrdersInDoubt::Settled settled)
{
    WalletStore *store = m_store;
    // Another account (or none) by now: kept for the one that sent them.
    if (settled.accountChanged) {
        for (const OrdersInDoubt::Answered &one : settled.answered)
            OrdersInDoubt::keepOutcome(owner, one);
        co_return;
    }
    if (settled.found && !settled.inDoubt)
        dropInDoubtFailure(store);
    bool shownInPlace = false;
    for (const OrdersInDoubt::Answered &one : settled.answered) {
        // Still where the order was placed, and no press waits: it opens
        // there, as an order sent again by a second press does; the
        // purchase's own sheets close under it, as after a checkout.
        if (one.placed() && one.operation && !shownInPlace && !m_pressWaiting && m_place && stillAt(*m_place) && !store->payment()) {
            for (const WalletNavigation::Entry &entry : m_place->sheets)
                store->navigation()->close(entry.sheet);
            store->setPayment(*one.operation);
            store->setToast(Checkout::placedEarlierText());
            shownInPlace = true;
        } else {
            OrdersInDoubt::keepOutcome(owner, one);
        }
        if (one.recordFailure)
            store->setError(WalletFailure::of(one.recordFailure).shownText());
    }
    if (settled.unreadable && store->error().isEmpty())
        store->setError(OrdersInDoubt::unreadableText());
    if (shownInPlace) {
        try {
            co_await store->refresh();
        } catch (...) {
            logFailure(lcWalletMoney, "the refresh after an order in doubt was settled", std::current_exception());
        }
    }
}
