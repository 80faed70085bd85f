// Session transitions: accepting credentials, web sign-in, guest mode, the
// account-less state, sign-out with revocation, and account deletion.
#include "store/WalletStore.h"

#include "model/WalletCredentials.h"
#include "model/WalletUser.h"
#include "localization/L.h"
#include "model/Json.h"
#include "platform/UserDefaults.h"
#include "store/BooleanMap.h"
#include "store/JsonMembers.h"
#include "store/SecureStore.h"
#include "store/StoreAnswers.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletService.h"
#include "store/WalletSignInDriver.h"
#include "store/WalletStoreLog.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {
// Texts.
QString signedInToast()
{
    return L("Вы вошли в свой Dodazu");
}

QString signedOutWaitingToast()
{
    return L("Вы вышли на этом компьютере. Отзыв сессии на сервере ожидает подключения.");
}

QString signedOutToast()
{
    return L("Вы вышли из аккаунта. Dodazu доступен без входа.");
}

QString accountDeletedToast()
{
    return L("Аккаунт Dodazu удалён");
}

const QString tokenItem = u"cloud"_s;

// A social sign-in's placeholder address is no e-mail.
QString receiptAddress(const QString &email)
{
    return WalletUser::isPlaceholderEmail(email) ? QString() : email;
}
} // namespace

QCoro::Task<void> WalletStore::acceptCredentials(WalletCredentials credentials, std::optional<quint64> locksAtStart,
                                                 std::optional<qint64> typedAtMs)
{
    QPointer<WalletStore> self(this);
    const quint64 locks = locksAtStart.value_or(m_locksFallen);
    if (m_absenceToJudge && lockFellSince(locks)) {
        // Begun before a return whose absence is still to be judged (the
        // customer was in the browser): the status read now, after the
        // return, says whether a lock was due while away before the last
        // session goes. Not read, the lock counts as fallen.
        try {
            co_await loadVerification();
        } catch (...) {
            logFailure(lcWalletStore, "the run's status before a sign-in's session was not read", std::current_exception());
        }
        if (!self)
            co_return;
    }
    // Only a confirmation made after the lock fell lifts it: one begun
    // before (its answer on the way when the lock fell) leaves the session
    // it begins locked, and the service hears of that lock too. So does a
    // sign-in typed here before the customer stepped away past the lock's
    // time.
    const bool keepLock = lockFellSince(locks) || (typedAtMs && typedBeforeAbsencePastLockTime(*typedAtMs));
    SecureStore::save(credentials.token, tokenItem, true);
    // The new identity and its token in one step: no request of the new
    // account goes out with the last one's token (start() reads the same
    // token back later).
    renewIdentityGeneration();
    setEndpoint(WalletService::base());
    setClientToken(credentials.token);
    keepPinState(true);
    // A lock still to be heard belonged to the old identity, as does a run
    // held for a code.
    forgetLockDelivery();
    setBrowsingAsGuest(false);
    stop();
    // The launch screen takes the window from here: the next account, whose
    // run has no status yet, is never drawn, nor the confirmation's screen
    // for a moment before its start.
    setIsStarting(true);
    resetSessionView();
    setUser(credentials.user);
    if (keepLock) {
        // Locked before anything of the session is read: its run never
        // reads as open (it is still without a status here).
        setAppLocked(true);
        deliverLock();
    } else {
        // A way in made now: an absence goes on from here.
        confirmedNow();
    }
    setEmail(receiptAddress(credentials.user.email));
    UserDefaults::standard().setValue(u"cloudAccount"_s, true);
    setShowSignIn(false);
    co_await start();
    // A sign-in is one of the confirmation's own ways in: its notice shows
    // even when the service asks this run to be confirmed once more, but
    // not over a lock (one kept from before it, or fallen while it started).
    if (self && m_connected)
        setConfirmationToast(signedInToast(), locks);
}

QCoro::Task<void> WalletStore::signIn(QString provider)
{
    QPointer<WalletStore> self(this);
    setAuthenticating(true);
    const quint64 locks = m_locksFallen;
    try {
        const WalletCredentials credentials = co_await m_authentication->signIn(provider);
        if (!self)
            co_return;
        co_await acceptCredentials(credentials, locks);
    } catch (...) {
        if (self)
            setAuthenticating(false);
        throw;
    }
    if (self)
        setAuthenticating(false);
}

void WalletStore::signInAction(const QString &provider)
{
    perform([this, provider] { return signIn(provider); });
}

void WalletStore::enterGuest()
{
    if (m_busy || m_authenticating)
        return;
    renewIdentityGeneration();
    forgetLockDelivery();
    setBrowsingAsGuest(true);
    setReauthRequested(false);
    setCornerNotices({});
    m_unreadBaseline.reset();
    // The account is left before its lock is: its run never reads as
    // confirmed in between.
    setUser(std::nullopt);
    setAppLocked(false);
    setSnapshot(WalletSnapshot::empty());
    setVerification(std::nullopt);
    setRunConfirmed(false);
    setPayment(std::nullopt);
    setConfirmation(std::nullopt);
    setDisplayRates(std::nullopt);
    m_noticeLanguageSent.clear();
    setShowSignIn(false);
    setShowDeposit(false);
    setShowReturn(false);
    setShowAccount(false);
    setShowFeedback(false);
    setReturnToOpenID(QString());
    // Nothing of the account stays for the guest: not its receipt address
    // (the forms' e-mail, an order's receipt), not a login it asked a page
    // to show.
    setRequestedSteamLogin(QString());
    setEmail(QString());
    setConnected(false);
    setError(QString());
    setSection(Section::home);
}

QCoro::Task<void> WalletStore::useLocal()
{
    // A change of identity: every answer of the account still on its way
    // (a refresh outside the polling job, a page's load) ends as cancelled,
    // and nothing it brings is published.
    renewIdentityGeneration();
    setClientToken(QString());
    stop();
    // A lock still to be heard goes with the account.
    forgetLockDelivery();
    if (user()) {
        try {
            SecureStore::remove(u"session-pin-"_s + user()->id);
        } catch (...) {
            // The account is left whatever the keychain says.
            logFailure(lcWalletStore, "the session PIN item was not removed on leaving the account", std::current_exception());
        }
    }
    setReauthRequested(false);
    setCornerNotices({});
    m_unreadBaseline.reset();
    // The account is left before its lock is: its run never reads as
    // confirmed in between.
    setUser(std::nullopt);
    setAppLocked(false);
    setVerification(std::nullopt);
    setRunConfirmed(false);
    keepPinState(true);
    setEmail(QString());
    UserDefaults::standard().remove(u"cloudAccount"_s);
    UserDefaults::standard().remove(u"serverURL"_s);
    setSnapshot(WalletSnapshot::empty());
    co_await start();
}

QCoro::Task<void> WalletStore::signOut()
{
    QPointer<WalletStore> self(this);
    QStringList pending = pendingRevocations(true);
    if (!clientToken().isEmpty() && !pending.contains(clientToken()))
        pending.append(clientToken());
    saveRevocations(pending, true);

    co_await retryRevocations();
    if (!self)
        co_return;
    SecureStore::remove(tokenItem);
    co_await useLocal();
    if (!self)
        co_return;

    // The sign-out is complete and says so; a failing re-read (we cannot tell
    // whether the server has revoked the token yet) is reported after it.
    bool waiting = true;
    std::exception_ptr localFailure;
    try {
        waiting = !pendingRevocations(true).isEmpty();
    } catch (...) {
        localFailure = std::current_exception();
    }
    setToast(waiting ? signedOutWaitingToast()
                     : signedOutToast());
    if (localFailure)
        std::rethrow_exception(localFailure);
}

void WalletStore::signOutAction()
{
    perform([this] { return signOut(); });
}

QCoro::Task<void> WalletStore::deleteOwnAccount()
{
    QPointer<WalletStore> self(this);
    const DeletionProof proof = co_await request<DeletionProof>(u"/auth/deletion"_s, u"POST"_s, QJsonObject{});
    if (!self)
        co_return;
    co_await request<BooleanMap>(u"/auth/deletion/confirm"_s, u"POST"_s,
                                 jsonMembers(u"confirmation"_s, proof.confirmation));
    if (!self)
        co_return;
    // The account is gone at the service: leave it locally whatever the
    // keychain says, then report a token that could not be removed.
    std::exception_ptr localFailure;
    try {
        SecureStore::remove(tokenItem);
    } catch (...) {
        localFailure = std::current_exception();
    }
    co_await useLocal();
    if (!self)
        co_return;
    setToast(accountDeletedToast());
    if (localFailure)
        std::rethrow_exception(localFailure);
}

void WalletStore::deleteOwnAccountAction()
{
    perform([this] { return deleteOwnAccount(); });
}
