#include "features/money/SubmissionsInDoubt.h"

#include "features/money/BalanceReturnIntent.h"
#include "features/money/BalanceReturnSubmission.h"
#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/MoneyLog.h"
#include "features/money/PurchaseGate.h"
#include "features/money/ReplayWindow.h"
#include "localization/L.h"
#include "platform/Clock.h"
#include "store/WalletStore.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>

#include <algorithm>
#include <array>

SubmissionsInDoubt::SubmissionsInDoubt(WalletStore *store)
    : QObject(store)
    , m_store(store)
{
    connect(store, &WalletStore::isStartingChanged, this, [this] {
        if (!m_store->isStarting())
            trigger();
    });
    connect(store, &WalletStore::accountChanged, this, [this] {
        m_screens.clear();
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
    // What the payment sheet tells in place, while it does.
    for (auto signal : {&WalletStore::appLockedChanged, &WalletStore::sessionStateChanged, &WalletStore::accountChanged,
                        &WalletStore::paymentChanged})
        connect(store, signal, this, &SubmissionsInDoubt::followInPlace);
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
    if (SubmissionsInDoubt *settler = of(store))
        settler->trigger(delayAfter(0));
}

QCoro::Task<std::optional<OrdersInDoubt::Settled>> SubmissionsInDoubt::press(WalletStore *store, std::optional<QString> purchase)
{
    QPointer<SubmissionsInDoubt> settler = of(store);
    if (!settler)
        co_return std::nullopt;
    settler->remember(purchase);
    if (!settler->m_settling)
        co_return std::nullopt;
    settler->m_pressWaiting = true;
    co_await qCoro(settler.data(), &SubmissionsInDoubt::roundFinished);
    if (!settler)
        co_return std::nullopt;
    co_return settler->m_roundSettled;
}

bool SubmissionsInDoubt::Screen::isShown(const WalletNavigation *navigation) const
{
    const QList<WalletNavigation::Entry> &shown = navigation->stack();
    if (navigation->section() != section || shown.size() != sheets.size())
        return false;
    // A sheet's object gone (a product closed): another one may take its
    // address, and it is another screen.
    for (const QPointer<QObject> &object : objects) {
        if (!object)
            return false;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].sheet != sheets[i].sheet || shown[i].argument != sheets[i].argument)
            return false;
    }
    return true;
}

void SubmissionsInDoubt::remember(const std::optional<QString> &purchase)
{
    const WalletNavigation *navigation = m_store->navigation();
    // The screen shows this purchase now, in place of what it showed; a
    // screen gone for good is forgotten.
    m_screens.removeIf([navigation](const Screen &screen) {
        return screen.isShown(navigation)
            || std::any_of(screen.objects.cbegin(), screen.objects.cend(), [](const QPointer<QObject> &object) { return !object; });
    });
    Screen screen{navigation->section(), navigation->stack(), {}, purchase};
    for (const WalletNavigation::Entry &entry : screen.sheets) {
        if (QObject *object = entry.argument.value<QObject *>())
            screen.objects.append(object);
    }
    m_screens.append(screen);
    static constexpr qsizetype kept = 8;
    if (m_screens.size() > kept)
        m_screens.remove(0, m_screens.size() - kept);
}

std::optional<QString> SubmissionsInDoubt::purchaseOnScreen() const
{
    const WalletNavigation *navigation = m_store->navigation();
    for (const Screen &screen : m_screens) {
        if (screen.isShown(navigation))
            return screen.purchase;
    }
    return std::nullopt;
}

void SubmissionsInDoubt::followInPlace()
{
    if (m_inPlace.isEmpty())
        return;
    const std::optional<WalletOperation> showing = m_store->payment();
    const std::optional<WalletUser> user = m_store->user();
    const bool mine = user && !m_store->browsingAsGuest() && !m_store->appLocked();
    QList<InPlace> followed;
    for (InPlace shown : std::as_const(m_inPlace)) {
        const bool shows = mine && user->id == shown.owner && showing && showing->id == shown.operation;
        shown.opened = shown.opened || shows;
        // Shown, or yet to open (the payment sheet follows at once).
        if (shows || (!shown.opened && mine && user->id == shown.owner))
            followed.append(shown);
    }
    const bool gone = followed.size() != m_inPlace.size();
    m_inPlace = followed;
    if (!gone)
        return;
    Q_EMIT inPlaceChanged();
    // Not acknowledged there: kept, and told again.
    trigger();
}

bool SubmissionsInDoubt::tellsInPlace(const WalletStore *store, const QString &operation)
{
    const SubmissionsInDoubt *settler = of(const_cast<WalletStore *>(store));
    return settler && !operation.isEmpty()
        && std::any_of(settler->m_inPlace.cbegin(), settler->m_inPlace.cend(),
                       [&operation](const InPlace &shown) { return shown.operation == operation; });
}

void SubmissionsInDoubt::acknowledged(WalletStore *store, const QString &operation)
{
    SubmissionsInDoubt *settler = of(store);
    if (!settler || operation.isEmpty() || !store->user())
        return;
    const QString owner = store->user()->id;
    QStringList read;
    settler->m_inPlace.removeIf([&](const InPlace &shown) {
        if (shown.operation != operation || shown.owner != owner)
            return false;
        read.append(shown.key);
        return true;
    });
    if (read.isEmpty())
        return;
    try {
        DoubtOutcomes::dismiss(owner, read);
    } catch (...) {
        logFailure(lcWalletMoney, "an outcome acknowledged in place stayed kept", std::current_exception());
    }
    Q_EMIT settler->inPlaceChanged();
}

QList<DoubtOutcome> SubmissionsInDoubt::untold(const WalletStore *store, const QString &owner)
{
    QList<DoubtOutcome> outcomes = DoubtOutcomes::of(owner);
    if (const SubmissionsInDoubt *settler = of(const_cast<WalletStore *>(store))) {
        outcomes.removeIf([settler, &owner](const DoubtOutcome &outcome) {
            return std::any_of(settler->m_inPlace.cbegin(), settler->m_inPlace.cend(), [&](const InPlace &shown) {
                return shown.owner == owner && shown.key == outcome.key;
            });
        });
    }
    return outcomes;
}

void SubmissionsInDoubt::tellAgain(WalletStore *store)
{
    if (SubmissionsInDoubt *settler = of(store))
        settler->trigger();
}

bool SubmissionsInDoubt::mayTell(const WalletStore *store)
{
    return store->user() && !store->browsingAsGuest() && !store->isStarting() && !store->appLocked()
        && !store->needsRunConfirmation();
}

namespace {
// Each press that tells its line is a showing of its own.
int pressesTold = 0;
} // namespace

SubmissionsInDoubt::PressLine SubmissionsInDoubt::lineOf(const QVariant &argument)
{
    const int line = argument.toMap().value(QStringLiteral("line")).toInt();
    return line == int(PressLine::NothingSent) || line == int(PressLine::SameItemPlaced) || line == int(PressLine::MayBeCharged)
        ? PressLine(line)
        : PressLine::None;
}

QCoro::Task<void> SubmissionsInDoubt::tellOutcomes(WalletStore *store, PressLine line)
{
    QPointer<WalletStore> self(store);
    if (!store || !mayTell(store))
        co_return;
    const QString owner = store->user()->id;
    if (untold(store, owner).isEmpty())
        co_return;
    // The balance and the history first: the sheet points there.
    try {
        co_await store->refresh();
    } catch (...) {
        logFailure(lcWalletMoney, "the refresh before telling what became of submissions in doubt", std::current_exception());
    }
    // Read meanwhile (the sheet was open and closed): nothing left to tell.
    if (!self || !mayTell(self) || self->user()->id != owner || untold(self, owner).isEmpty())
        co_return;
    // A round leaves the sheet as it is shown (what it adds comes after
    // "Понятно"); a press's line names the press, so the sheet shows afresh.
    QVariant argument = self->navigation()->argument(WalletNavigation::Sheet::outcomes);
    if (line != PressLine::None)
        argument = QVariantMap{{QStringLiteral("line"), int(line)}, {QStringLiteral("press"), ++pressesTold}};
    self->navigation()->open(WalletNavigation::Sheet::outcomes, argument);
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
        PaymentIntent::prune(owner, ReplayWindow::now());
        DoubtOutcomes::prune(owner, Clock::instance().wallSeconds());
        orders = co_await OrdersInDoubt::settle(store, owner);
    } catch (...) {
        logFailure(lcWalletMoney, "settling the orders in doubt", std::current_exception());
        left = true;
    }
    if (!self)
        co_return;
    // Told here, unless a press waits for this round: the press tells it
    // with what it does.
    const bool toldHere = orders && !m_pressWaiting;
    if (toldHere) {
        co_await tell(store, *orders, purchaseOnScreen());
        if (!self)
            co_return;
    }
    const bool sameAccount = store->user() && store->user()->id == owner && !(orders && orders->accountChanged);
    // A return kept in doubt that cannot be read now is asked about again
    // later, as an order would be.
    bool returnInDoubt = false;
    if (sameAccount) {
        try {
            returnInDoubt = BalanceReturnIntent::load(owner).has_value();
        } catch (...) {
            logFailure(lcWalletMoney, "reading the balance return in doubt", std::current_exception());
            left = true;
        }
    }
    if (returnInDoubt) {
        const bool returnLeft = co_await BalanceReturnSubmission::settle(store);
        if (!self)
            co_return;
        left = left || returnLeft;
    }
    m_settling = false;
    // A press that came while this round told what it found acts on what
    // is kept now, not on what was told (and may have been read) already.
    m_roundSettled = toldHere ? std::nullopt : orders;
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
    if (left)
        schedule(delayAfter(++m_rounds));
    else
        m_rounds = 0;
    // What was learnt, in this round or earlier (a replay window that
    // closed, an account that was signed out meanwhile), unless the press
    // that waited tells it with what it did.
    if (!pressWaiting)
        co_await tellOutcomes(store);
}

QCoro::Task<SubmissionsInDoubt::Told> SubmissionsInDoubt::tell(WalletStore *store, OrdersInDoubt::Settled settled,
                                                               std::optional<QString> onScreen)
{
    Told told;
    // Another account (or none) by now: kept for the one that sent them.
    if (settled.accountChanged || !store->user() || store->user()->id != settled.owner || store->browsingAsGuest())
        co_return told;
    if (settled.found && !settled.inDoubt() && OrdersInDoubt::isInDoubtText(store->error()))
        store->setError(QString());
    for (const OrdersInDoubt::Answered &one : settled.answered) {
        if (one.recordFailure)
            store->setError(WalletFailure::of(one.recordFailure).shownText());
    }
    const OrdersInDoubt::Answered *same = settled.placedWithMark(onScreen);
    told.samePlaced = same;
    told.otherPlaced = settled.placedOtherThan(onScreen);
    // Placed, but which operation it is was not learnt; or the customer
    // cannot see it now, or looks at another operation: the outcomes sheet.
    if (!same || !same->operation || !mayTell(store))
        co_return told;
    const WalletOperation operation = *same->operation;
    const std::exception_ptr recordFailure = same->recordFailure;
    const std::optional<WalletOperation> showing = store->payment();
    if (showing && showing->id != operation.id)
        co_return told;
    // Kept until the customer acknowledges it there.
    QPointer<SubmissionsInDoubt> settler = of(store);
    if (settler) {
        settler->m_inPlace.removeIf([&same](const InPlace &other) { return other.key == same->intent.key; });
        settler->m_inPlace.append(InPlace{settled.owner, same->intent.key, operation.id, showing.has_value()});
        Q_EMIT settler->inPlaceChanged();
    }
    if (showing)
        co_return told;
    // Over the purchase's own sheets, which close under it as after a
    // checkout.
    const QList<WalletNavigation::Entry> sheets = store->navigation()->stack();
    for (const WalletNavigation::Entry &entry : sheets) {
        if (entry.sheet != WalletNavigation::Sheet::outcomes)
            store->navigation()->close(entry.sheet);
    }
    co_await Checkout::show(store, operation, true, recordFailure);
    // Never shown (the sheet could not open): told in the outcomes sheet.
    if (settler)
        settler->followInPlace();
    co_return told;
}
