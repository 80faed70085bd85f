// The single-flight action runner and the sign-in gate.
#include "store/WalletStore.h"

#include "platform/Cancellation.h"
#include "store/WalletFailure.h"
#include "store/WalletStoreLog.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

void WalletStore::perform(Action action)
{
    // Tested and set in one main-thread turn: a second tap leaves no trace.
    if (m_busy)
        return;
    m_actionOfConfirmation = m_navigation->confirming();
    setBusy(true);
    runAction(std::move(action));
}

QCoro::Task<void> WalletStore::runAction(Action action)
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
    if (failure)
        handleActionFailure(failure);
    setBusy(false);
    // A lock held back for the action runs now, if it is still due then.
    if (m_lockPending) {
        m_lockPending = false;
        startLockRun();
    }
}

void WalletStore::handleActionFailure(std::exception_ptr failure)
{
    const WalletFailure what = WalletFailure::of(failure);
    if (what.isCancellation())
        return;
    // An action of the account that ends over the confirmation: no card;
    // its page reloads once the run is confirmed. The confirmation's own
    // action (the PIN, a code, a sign-in, a retry) says how it ended.
    const bool ownOfConfirmation = m_busy && m_actionOfConfirmation;
    if (noticeHeldBack() && !ownOfConfirmation) {
        what.log(lcWalletStore, "an action ended while the run waited for confirmation");
        return;
    }
    // After a PIN-only confirmation the service wants the full one: close the
    // money sheets and open it instead of showing the text.
    if (what.isReauthRequired() && m_runConfirmed && m_verification && m_verification->pinRun.value_or(false)) {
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

void WalletStore::setConfirmationToast(const QString &text)
{
    m_notices->setToast(text);
}

void WalletStore::setError(const QString &text)
{
    if (!text.isEmpty() && noticeHeldBack()) {
        qCInfo(lcWalletStore).noquote() << "not shown over the session confirmation:" << text;
        return;
    }
    m_notices->setError(text);
}

void WalletStore::setToast(const QString &text)
{
    if (!text.isEmpty() && noticeHeldBack()) {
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
    // A lock held back while the action waited for the service falls now:
    // the action waits for the customer.
    if (store->m_lockPending) {
        store->m_lockPending = false;
        store->startLockRun();
    }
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
