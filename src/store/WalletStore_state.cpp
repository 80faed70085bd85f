// Published values of the store: setters, derived values and the rule that
// large values are replaced only when they differ.
#include "store/WalletStore.h"

#include "model/WalletCredentials.h"
#include "model/WalletUser.h"
#include "model/WalletFormat.h"
#include "platform/AppEvents.h"
#include "platform/UserDefaults.h"
#include "store/WalletService.h"
#include "store/WalletSignInDriver.h"
#include "store/WalletStoreLog.h"

using namespace Qt::StringLiterals;

namespace {
// Not a secret: whether the signed-in account's PIN was on at its last
// status known here.
const QString pinOnKey = u"wallet.appLock.pinOn"_s;

// Stands in until the web sign-in driver is installed: every sign-in fails
// with the general customer text.
class UnavailableSignInDriver final : public WalletSignInDriver
{
public:
    QCoro::Task<WalletCredentials> signIn(QString) override
    {
        throw std::runtime_error("web sign-in is not available");
        co_return WalletCredentials{};
    }
    bool receive(const QUrl &) override { return false; }
};
} // namespace

void WalletStore::initStoreState()
{
    m_email = UserDefaults::standard().string(u"receiptEmail"_s);
    if (UserDefaults::standard().contains(pinOnKey))
        m_keptPinOn = UserDefaults::standard().boolean(pinOnKey);
    m_authentication = std::make_unique<UnavailableSignInDriver>();
    // The parts' values are published by the store too.
    connect(m_walletSession, &WalletSession::browsingAsGuestChanged, this, &WalletStore::browsingAsGuestChanged);
    connect(m_walletSession, &WalletSession::userChanged, this, &WalletStore::userChanged);
    connect(m_client, &WalletClient::endpointChanged, this, &WalletStore::endpointChanged);
    connect(m_notices, &WalletNotices::errorChanged, this, &WalletStore::errorChanged);
    connect(m_notices, &WalletNotices::toastChanged, this, &WalletStore::toastChanged);
    connect(m_notices, &WalletNotices::confirmationChanged, this, &WalletStore::confirmationChanged);
    connect(m_notices, &WalletNotices::noticeBlockingChanged, this, &WalletStore::noticeBlockingChanged);
    connect(m_notices, &WalletNotices::cornerNoticesChanged, this, &WalletStore::cornerNoticesChanged);
    connect(m_notices, &WalletNotices::cornerNoticeOpened, this, &WalletStore::cornerNoticeOpened);
    // The published values that name a section or a sheet follow the navigation.
    connect(m_navigation, &WalletNavigation::sectionChanged, this, &WalletStore::sectionChanged);
    connect(m_navigation, &WalletNavigation::sheetChanged, this, [this](WalletNavigation::Sheet sheet) {
        using S = WalletNavigation::Sheet;
        switch (sheet) {
        case S::feedback: Q_EMIT showFeedbackChanged(); break;
        case S::deposit: Q_EMIT showDepositChanged(); break;
        case S::balanceReturn:
            // Closed, whoever closed it, the sheet forgets the return it was
            // opened on: the next opening starts a new request.
            if (!m_navigation->isOpen(sheet) && !m_returnToOpenID.isEmpty())
                setReturnToOpenID(QString());
            Q_EMIT showReturnChanged();
            break;
        case S::account: Q_EMIT showAccountChanged(); break;
        case S::reauth:
            // A demand to confirm again: no question stays to be answered
            // over the full confirmation.
            if (m_navigation->isOpen(sheet))
                dropPendingNotices();
            Q_EMIT reauthRequestedChanged();
            break;
        case S::signIn: Q_EMIT showSignInChanged(); break;
        case S::payment: Q_EMIT paymentChanged(); break;
        default: break;
        }
    });
    // Derived values follow every input they read.
    for (auto signal : {&WalletStore::connectedChanged, &WalletStore::snapshotChanged, &WalletStore::appLockedChanged,
                        &WalletStore::verificationChanged, &WalletStore::runConfirmedChanged, &WalletStore::userChanged,
                        &WalletStore::endpointChanged, &WalletStore::browsingAsGuestChanged})
        connect(this, signal, this, &WalletStore::sessionStateChanged);
    // Whether the PIN is on outlives the run: a launch that cannot read the
    // status knows it.
    connect(this, &WalletStore::verificationChanged, this, [this] { keepPinState(); });
    // Another account (or none): whatever showed the last one starts over.
    connect(this, &WalletStore::userChanged, this, [this] {
        const std::optional<QString> id = user() ? std::optional<QString>(user()->id) : std::nullopt;
        if (id == m_accountId)
            return;
        const bool hadAccount = m_accountId.has_value();
        m_accountId = id;
        // Nothing of the last account stays: what it asked the pages to
        // open, its sheets, and a question whose action would now run
        // against the next one.
        if (!m_returnToOpenID.isEmpty())
            setReturnToOpenID(QString());
        if (!m_requestedSteamLogin.isEmpty())
            setRequestedSteamLogin(QString());
        m_heldOutcome = HeldOutcome{};
        if (hadAccount) {
            m_navigation->closeAccountSheets();
            dropPendingNotices();
            // And what the pages opened outside the navigation (a sheet of
            // an order's codes, a picker), as the lock closes it.
            AppEvents::instance().postAccountChanged();
        }
        Q_EMIT accountChanged();
    });
    // While the session waits for confirmation the navigation opens nothing
    // but the sign-in and the full confirmation, whoever asks; when it
    // begins, whatever the cause (the app lock, a status check that finds
    // the run unconfirmed), everything else over the dashboard closes.
    connect(this, &WalletStore::sessionStateChanged, this,
            [this] { m_navigation->setConfirming(needsRunConfirmation()); });
    connect(m_navigation, &WalletNavigation::confirmingChanged, this, [this] {
        if (m_navigation->confirming()) {
            closeForConfirmation();
        } else {
            actionsBehindConfirmation(false);
            // Only an account's run is confirmed: leaving the account (a
            // sign-out or guest mode from the confirmation) reloads nothing.
            if (accountId())
                Q_EMIT runConfirmedAgain();
        }
    });
    // An opened corner card shows its target.
    connect(this, &WalletStore::cornerNoticeOpened, this, [this](WalletCornerNotice::Target target) {
        if (target == WalletCornerNotice::Target::Release)
            setWhatsNew(WhatsNewMode::Latest);
        else
            setSection(Section::notifications);
    });
    // Views ask for rates through the display-rates region; the fetch is here.
    connect(this, &WalletStore::displayRatesRequested, this, [this](bool force) { refreshDisplayRates(force); });
}

void WalletStore::setAuthentication(std::unique_ptr<WalletSignInDriver> driver)
{
    if (driver)
        m_authentication = std::move(driver);
}

void WalletStore::setSnapshot(const WalletSnapshot &snapshot)
{
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}

void WalletStore::setSection(Section section)
{
    m_navigation->setSection(section);
}

void WalletStore::setSectionIndex(int section)
{
    m_navigation->setSectionIndex(section);
}

void WalletStore::setRequestedSteamLogin(const QString &login)
{
    m_requestedSteamLogin = login;
    Q_EMIT requestedSteamLoginChanged();
}

void WalletStore::setConnected(bool on)
{
    m_connected = on;
    Q_EMIT connectedChanged();
}

void WalletStore::setBusy(bool on)
{
    m_busy = on;
    Q_EMIT busyChanged();
}

void WalletStore::setPinCelebrating(bool on)
{
    m_pinCelebrating = on;
    Q_EMIT pinCelebratingChanged();
}

void WalletStore::setAppLocked(bool on)
{
    m_appLocked = on;
    Q_EMIT appLockedChanged();
}

void WalletStore::setConfirmation(std::optional<WalletConfirmation> confirmation)
{
    if (confirmation && m_navigation->confirming()) {
        // Nobody can answer it now: it is declined at once, so that whoever
        // waits for the answer goes on (and ends its action).
        confirmation->decline();
        return;
    }
    m_notices->setConfirmation(std::move(confirmation));
}

void WalletStore::dropPendingNotices()
{
    if (m_notices->hasConfirmation())
        m_notices->setConfirmation(std::nullopt);
    if (!m_notices->cornerNotices().isEmpty())
        m_notices->setCornerNotices({});
}

void WalletStore::closeForConfirmation()
{
    dropPendingNotices();
    // The error card and the toast float above the confirmation and may
    // name the account's purchases: they go too. What still matters is told
    // again once the run is confirmed (kept outcomes, the next refresh).
    if (!m_notices->error().isEmpty())
        m_notices->setError(QString());
    if (!m_notices->toast().isEmpty())
        m_notices->setToast(QString());
    // Whatever waits for the customer's answer about the account ends too:
    // a chooser closes.
    endCustomerWaits(CustomerWait::Kind::Account);
    // The actions of the account go on behind the confirmation; its own
    // actions run in front of them.
    actionsBehindConfirmation(true);
    Q_EMIT sessionLocked();
    // Sheets, pickers and editors of the pages listen here.
    AppEvents::instance().postAppLocked();
}

void WalletStore::setReauthRequested(bool on)
{
    // The full confirmation is asked for over a confirmed run: looked at as
    // it opens, so a demand whose turn comes after the lock fell (or the run
    // was found unconfirmed) opens nothing over the session confirmation.
    if (on && m_navigation->confirming()) {
        qCInfo(lcWalletStore) << "the full confirmation does not open while the session waits for confirmation";
        Q_EMIT reauthRequestedChanged();
        return;
    }
    m_navigation->setOpen(WalletNavigation::Sheet::reauth, on);
}

void WalletStore::setAuthenticating(bool on)
{
    m_authenticating = on;
    Q_EMIT authenticatingChanged();
}

void WalletStore::setPayment(const std::optional<WalletOperation> &operation)
{
    // The payment an action behind the confirmation opens is opened once
    // the run is confirmed again (the navigation holds it back meanwhile).
    if (operation && !m_navigation->mayOpen(WalletNavigation::Sheet::payment)
        && holdOutcome([&operation](HeldOutcome &held) { held.payment = operation; }))
        return;
    if (operation)
        m_navigation->open(WalletNavigation::Sheet::payment, QVariant::fromValue(*operation));
    else
        m_navigation->close(WalletNavigation::Sheet::payment);
}

std::optional<WalletOperation> WalletStore::payment() const
{
    const QVariant value = m_navigation->argument(WalletNavigation::Sheet::payment);
    if (!value.canConvert<WalletOperation>())
        return std::nullopt;
    return value.value<WalletOperation>();
}

QVariant WalletStore::paymentValue() const
{
    return m_navigation->argument(WalletNavigation::Sheet::payment);
}

void WalletStore::setPaymentValue(const QVariant &value)
{
    if (value.canConvert<WalletOperation>() && value.isValid() && !value.isNull())
        setPayment(value.value<WalletOperation>());
    else
        setPayment(std::nullopt);
}

void WalletStore::setIsStarting(bool on)
{
    m_isStarting = on;
    Q_EMIT isStartingChanged();
}

void WalletStore::setLaunchPhase(WalletLaunchPhase::Phase phase)
{
    m_launchPhase = phase;
    Q_EMIT launchPhaseChanged();
}

void WalletStore::setShowDeposit(bool on)
{
    m_navigation->setOpen(WalletNavigation::Sheet::deposit, on);
}

void WalletStore::setReturnToOpenID(const QString &id)
{
    m_returnToOpenID = id;
    Q_EMIT returnToOpenIDChanged();
}

void WalletStore::setShowReturn(bool on)
{
    m_navigation->setOpen(WalletNavigation::Sheet::balanceReturn, on);
}

void WalletStore::setShowFeedback(bool on)
{
    m_navigation->setOpen(WalletNavigation::Sheet::feedback, on);
}

void WalletStore::setWhatsNew(WhatsNewMode mode)
{
    m_whatsNew = mode;
    Q_EMIT whatsNewChanged();
}

void WalletStore::setShowAccount(bool on)
{
    m_navigation->setOpen(WalletNavigation::Sheet::account, on);
}

void WalletStore::setVerification(const std::optional<ContactStatus> &status)
{
    m_verification = status;
    Q_EMIT verificationChanged();
}

void WalletStore::setRunConfirmed(bool on)
{
    m_runConfirmed = on;
    Q_EMIT runConfirmedChanged();
}

void WalletStore::setClientToken(const QString &token)
{
    if (m_client->token() == token)
        return;
    m_client->setToken(token);
    // A token without a known user may be enough to keep the account closed.
    Q_EMIT sessionStateChanged();
}

void WalletStore::keepPinState(bool forget)
{
    std::optional<bool> on = m_keptPinOn;
    if (forget) {
        on.reset();
        UserDefaults::standard().remove(pinOnKey);
    } else if (user() && !browsingAsGuest() && m_verification && m_verification->pinEnabled) {
        on = *m_verification->pinEnabled;
        if (*on != UserDefaults::standard().boolean(pinOnKey) || !UserDefaults::standard().contains(pinOnKey))
            UserDefaults::standard().setValue(pinOnKey, *on);
    }
    if (on == m_keptPinOn)
        return;
    m_keptPinOn = on;
    Q_EMIT sessionStateChanged();
}

void WalletStore::setEmail(const QString &email)
{
    m_email = email;
    // Every assignment is saved, an empty or unchanged one too.
    UserDefaults::standard().setValue(u"receiptEmail"_s, email);
    Q_EMIT emailChanged();
}

bool WalletStore::fullyConfirmed() const
{
    return m_runConfirmed && !(m_verification && m_verification->pinRun.value_or(false));
}

bool WalletStore::paymentsAvailable() const
{
    return m_connected && m_snapshot.paymentsAvailable.value_or(false) && m_snapshot.isLive();
}

QString WalletStore::customerPlan() const
{
    return m_snapshot.isLive() ? m_snapshot.plan : u"standard"_s;
}

bool WalletStore::needsRunConfirmation() const
{
    if (!user())
        return awaitingRunStatus();
    if (m_appLocked || m_confirmByCode)
        return true;
    // Fails closed: without a status nothing says this run is confirmed.
    return endpoint() == WalletService::base() && (!m_verification || !m_runConfirmed);
}

bool WalletStore::awaitingRunStatus() const
{
    if (browsingAsGuest() || endpoint() != WalletService::base() || m_appLocked || m_confirmByCode)
        return false;
    if (user())
        return !m_verification;
    // Who signed in is not known yet (the identity did not read): the
    // account stays closed all the same, unless the service refused its
    // token (a signed-out account, nothing to wait for).
    return !clientToken().isEmpty() && clientToken() != m_refusedToken;
}

QList<WalletOperation> WalletStore::customerTransactions() const
{
    QList<WalletOperation> out;
    if (!m_snapshot.isLive())
        return out;
    for (const WalletOperation &operation : m_snapshot.transactions) {
        if (operation.mode == QLatin1String("live"))
            out.append(operation);
    }
    return out;
}

QVariantList WalletStore::customerTransactionsValue() const
{
    QVariantList out;
    for (const WalletOperation &operation : customerTransactions())
        out.append(QVariant::fromValue(operation));
    return out;
}

QString WalletStore::customerMoney(qint64 minor) const
{
    return m_snapshot.isLive() ? WalletFormat::money(minor) : u"—"_s;
}

bool WalletStore::sessionChangedSince(const QString &endpoint, const QString &token) const
{
    // Guest mode keeps the token, but no answer asked for the account is
    // the guest's.
    return this->endpoint() != endpoint || clientToken() != token || browsingAsGuest();
}

void WalletStore::resetSessionView()
{
    setSnapshot(WalletSnapshot::empty());
    setVerification(std::nullopt);
    setRunConfirmed(false);
    setPayment(std::nullopt);
    setAppLocked(false);
    setReauthRequested(false);
    setCornerNotices({});
    m_unreadBaseline.reset();
}
