// The single-flight action runner and the sign-in gate.
#include "store/WalletStore.h"

#include "platform/Cancellation.h"
#include "store/WalletFailure.h"
#include "store/WalletStoreLog.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <utility>

void WalletStore::perform(Action action)
{
    // Tested and set in one main-thread turn: a second tap leaves no trace.
    if (m_busy)
        return;
    const bool ofConfirmation = m_navigation->confirming();
    // One action of the account at a time, also while one runs behind the
    // confirmation; the confirmation's own run in front of it.
    if (!ofConfirmation && actionBehind())
        return;
    auto run = std::make_shared<ActionRun>();
    run->ofConfirmation = ofConfirmation;
    run->account = accountId();
    m_actionRuns.append(run);
    updateBusy();
    runAction(std::move(action), std::move(run));
}

QCoro::Task<void> WalletStore::runAction(Action action, std::shared_ptr<ActionRun> run)
{
    QPointer<WalletStore> self(this);
    // The caller returns first; the action runs as a job of its own.
    co_await nextTurn();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_actionRuns.removeOne(run);
    if (failure && run->behind) {
        // Ended behind the confirmation: told once the run is confirmed
        // again, to the account it ran for.
        const WalletFailure what = WalletFailure::of(failure);
        if (!what.isCancellation()) {
            what.log(lcWalletStore, "an action ended behind the session confirmation");
            if (run->account && run->account == accountId()) {
                if (m_heldOutcome.account != run->account)
                    m_heldOutcome = HeldOutcome{run->account, {}, {}, {}};
                m_heldOutcome.error = what.shownText();
            }
        }
    } else if (failure) {
        handleActionFailure(failure, run->ofConfirmation);
    }
    updateBusy();
}

void WalletStore::updateBusy()
{
    const bool front = std::any_of(m_actionRuns.cbegin(), m_actionRuns.cend(),
                                   [](const std::shared_ptr<ActionRun> &run) { return !run->behind; });
    if (front != m_busy)
        setBusy(front);
}

bool WalletStore::actionBehind() const
{
    return std::any_of(m_actionRuns.cbegin(), m_actionRuns.cend(),
                       [](const std::shared_ptr<ActionRun> &run) { return run->behind; });
}

bool WalletStore::confirmationActionRuns() const
{
    return std::any_of(m_actionRuns.cbegin(), m_actionRuns.cend(),
                       [](const std::shared_ptr<ActionRun> &run) { return !run->behind && run->ofConfirmation; });
}

std::optional<QString> WalletStore::accountId() const
{
    if (!user() || browsingAsGuest())
        return std::nullopt;
    return user()->id;
}

void WalletStore::actionsBehindConfirmation(bool behind)
{
    const std::optional<QString> account = accountId();
    for (const std::shared_ptr<ActionRun> &run : std::as_const(m_actionRuns)) {
        // An action of the account goes behind; one begun without an
        // account (a sign-in from guest mode) is a way in and stays in
        // front, as the confirmation's own do. Whatever is behind comes
        // back in front once the waiting ends (an action of an account left
        // meanwhile ends soon: its answers are dropped).
        if (behind && !run->ofConfirmation && run->account && run->account == account)
            run->behind = true;
        else if (!behind)
            run->behind = false;
    }
    updateBusy();
    if (behind)
        return;
    // What the actions that ended behind the confirmation held back.
    HeldOutcome held = std::exchange(m_heldOutcome, HeldOutcome{});
    if (!held.account || held.account != account)
        return;
    if (held.payment)
        setPayment(held.payment);
    if (!held.toast.isEmpty())
        setToast(held.toast);
    if (!held.error.isEmpty())
        setError(held.error);
}

bool WalletStore::holdOutcome(const std::function<void(HeldOutcome &)> &keep)
{
    // Only an action of the account on show now speaks for it.
    const std::optional<QString> account = accountId();
    const bool behind = std::any_of(m_actionRuns.cbegin(), m_actionRuns.cend(), [&account](const std::shared_ptr<ActionRun> &run) {
        return run->behind && account && run->account == account;
    });
    if (!behind)
        return false;
    if (m_heldOutcome.account != account)
        m_heldOutcome = HeldOutcome{account, {}, {}, {}};
    keep(m_heldOutcome);
    return true;
}

void WalletStore::handleActionFailure(std::exception_ptr failure, std::optional<bool> ofConfirmation)
{
    const WalletFailure what = WalletFailure::of(failure);
    if (what.isCancellation())
        return;
    // An action of the account that ends over the confirmation: no card;
    // its page reloads once the run is confirmed. The confirmation's own
    // action (the PIN, a code, a sign-in, a retry) says how it ended.
    const bool ownOfConfirmation = ofConfirmation.value_or(confirmationActionRuns());
    if (noticeHeldBack() && !ownOfConfirmation) {
        what.log(lcWalletStore, "an action ended while the run waited for confirmation");
        return;
    }
    // After a PIN-only confirmation the service wants the full one: close the
    // money sheets and open it instead of showing the text; the sheet looks
    // again as it opens on the next turn (setReauthRequested), and stays
    // shut if the session waits for confirmation by then.
    if (what.isReauthRequired() && m_runConfirmed && m_verification && m_verification->pinRun.value_or(false)
        && !m_navigation->confirming()) {
        setShowDeposit(false);
        setShowReturn(false);
        setShowAccount(false);
        setShowFeedback(false);
        QTimer::singleShot(0, this, [this] { setReauthRequested(true); });
        return;
    }
    if (ownOfConfirmation)
        m_notices->setError(what.shownText());
    else
        setError(what.shownText());
}

bool WalletStore::noticeHeldBack() const
{
    // Whoever speaks: a page's reload may fail while the confirmation's own
    // action runs, or while the launch still reads the run's status.
    return m_navigation->confirming();
}

void WalletStore::setConfirmationToast(const QString &text, quint64 locksAtStart)
{
    // A way in that the lock overtook opened nothing: it says nothing over
    // the confirmation either.
    if (m_appLocked || lockFellSince(locksAtStart)) {
        qCInfo(lcWalletStore).noquote() << "not shown over the lock:" << text;
        return;
    }
    m_notices->setToast(text);
}

void WalletStore::setError(const QString &text)
{
    if (!text.isEmpty() && noticeHeldBack()) {
        // An action behind the confirmation that says how it ended (an
        // order created whose answer did not read) is told once the run is
        // confirmed again, as its failure would be.
        if (holdOutcome([&text](HeldOutcome &held) { held.error = text; }))
            qCInfo(lcWalletStore).noquote() << "held back behind the session confirmation:" << text;
        else
            qCInfo(lcWalletStore).noquote() << "not shown over the session confirmation:" << text;
        return;
    }
    m_notices->setError(text);
}

void WalletStore::setToast(const QString &text)
{
    if (!text.isEmpty() && noticeHeldBack()) {
        // An action behind the confirmation says how it went once the run
        // is confirmed again.
        if (holdOutcome([&text](HeldOutcome &held) { held.toast = text; }))
            qCInfo(lcWalletStore).noquote() << "held back behind the session confirmation:" << text;
        else
            qCInfo(lcWalletStore).noquote() << "not shown over the session confirmation:" << text;
        return;
    }
    m_notices->setToast(text);
}

bool WalletStore::failureStaysOffScreen(std::exception_ptr failure) const
{
    return failure && needsRunConfirmation() && WalletFailure::of(failure).isOutOfReach();
}

WalletStore::CustomerWait::CustomerWait(WalletStore *store, Kind kind)
    : m_store(store)
    , m_kind(kind)
    , m_token(CancelToken::make(store))
{
    if (!store) {
        m_token.cancel();
        return;
    }
    CustomerWaits &waits = store->m_customerWaits[std::size_t(kind)];
    if (waits.held++ == 0 || waits.token.isCancelled())
        waits.token = m_token;
    else
        m_token = waits.token;
    // Nobody can answer about the account while the session waits for
    // confirmation.
    if (kind == Kind::Account && store->m_navigation->confirming())
        m_token.cancel();
}

WalletStore::CustomerWait::~CustomerWait()
{
    if (m_store)
        --m_store->m_customerWaits[std::size_t(m_kind)].held;
}

int WalletStore::customerWaitsHeld() const
{
    int held = 0;
    for (const CustomerWaits &waits : m_customerWaits)
        held += waits.held;
    return held;
}

void WalletStore::endCustomerWaits(std::optional<CustomerWait::Kind> kind)
{
    for (std::size_t i = 0; i < m_customerWaits.size(); ++i) {
        if (m_customerWaits[i].held > 0 && (!kind || std::size_t(*kind) == i))
            m_customerWaits[i].token.cancel();
    }
}

bool WalletStore::requireAccount()
{
    if (user() && !browsingAsGuest())
        return true;
    setError(QString());
    setShowSignIn(true);
    return false;
}

QCoro::Task<void> WalletStore::nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
