#include "features/money/SubmissionsInDoubt.h"

#include "features/money/BalanceReturnSubmission.h"
#include "features/money/Checkout.h"
#include "features/money/MoneyLog.h"
#include "features/money/PurchaseGate.h"
#include "localization/L.h"
#include "platform/Clock.h"
#include "store/WalletStore.h"

#include <QCoro/QCoroSignal>

#include <array>

namespace {
QString placedText()
{
    return Lraw("Проверили заказ: он оформлен, деньги списаны один раз. Он есть в истории операций.");
}

QString notMadeText()
{
    return Lraw("Проверили заказ: он не был создан, и деньги не списаны. Покупку можно оформить снова.");
}

// The in-doubt failure of a checkout, while it is still on screen.
void dropInDoubtFailure(WalletStore *store)
{
    if (store->error().startsWith(Checkout::inDoubtText()))
        store->setError(QString());
}
} // namespace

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

QCoro::Task<bool> SubmissionsInDoubt::waitForRound(WalletStore *store)
{
    QPointer<SubmissionsInDoubt> settler = of(store);
    if (!settler || !settler->m_settling)
        co_return false;
    co_await qCoro(settler.data(), &SubmissionsInDoubt::roundFinished);
    co_return settler && settler->m_placedInRound;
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
    const WalletStore *store = m_store;
    return store->user() && !store->browsingAsGuest() && !store->isStarting() && !store->appLocked()
        && !store->needsRunConfirmation();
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
    m_placedInRound = false;

    bool left = false;
    std::optional<OrdersInDoubt::Settled> orders;
    try {
        // Signed in: what the keychain keeps of earlier orders is tidied
        // first (other accounts' answered ones go).
        PaymentIntent::prune(owner, Clock::instance().wallSeconds());
        orders = co_await OrdersInDoubt::settle(store, owner);
    } catch (...) {
        logFailure(lcWalletMoney, "settling the orders in doubt", std::current_exception());
        left = true;
    }
    if (!self)
        co_return;
    if (orders && orders->found) {
        co_await tell(*orders);
        if (!self)
            co_return;
    }
    if (BalanceReturnSubmission::inDoubt(store)) {
        const bool returnLeft = co_await BalanceReturnSubmission::settle(store);
        if (!self)
            co_return;
        left = left || returnLeft;
    }
    m_settling = false;
    Q_EMIT roundFinished();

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
}

QCoro::Task<void> SubmissionsInDoubt::tell(OrdersInDoubt::Settled settled)
{
    WalletStore *store = m_store;
    if (!settled.inDoubt)
        dropInDoubtFailure(store);
    if (settled.placed) {
        m_placedInRound = true;
        // Still where the order was placed: it opens there, as an order sent
        // again by a second press does; the purchase's own sheets close
        // under it, as after a checkout.
        if (m_place && stillAt(*m_place) && !store->payment()) {
            for (const WalletNavigation::Entry &entry : m_place->sheets)
                store->navigation()->close(entry.sheet);
            store->setPayment(*settled.placed);
            store->setToast(Checkout::placedEarlierText());
        } else {
            store->setToast(placedText());
        }
        if (settled.recordFailure)
            store->setError(WalletFailure::of(settled.recordFailure).shownText());
    } else if (!settled.freed.isEmpty() && !settled.inDoubt) {
        store->setToast(notMadeText());
    }
    if (settled.unreadable && store->error().isEmpty())
        store->setError(OrdersInDoubt::unreadableText());
    if (!settled.placed && settled.freed.isEmpty())
        co_return;
    try {
        co_await store->refresh();
    } catch (...) {
        logFailure(lcWalletMoney, "the refresh after an order in doubt was settled", std::current_exception());
    }
}
