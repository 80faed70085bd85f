#pragma once

#include "localization/BalanceCurrency.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <optional>

// --- request layer includes ---
#include "model/WalletUser.h"
#include "model/Json.h"
#include "platform/Cancellation.h"
#include "platform/ElapsedMark.h"
#include "store/WalletClient.h"
#include "store/WalletSession.h"
#include "store/WalletTransport.h"

#include <QJsonObject>
#include <QUuid>
#include <QVariant>

// --- notices includes ---
#include "store/WalletNotices.h"

#include <QList>

// --- store state includes ---
#include "model/WalletNotification.h"
#include "model/ContactStatus.h"
#include "store/WalletSessionPin.h"
#include "model/Section.h"
#include "model/WalletHistory.h"
#include "model/WalletOperation.h"
#include "model/WalletSnapshot.h"
#include "store/WalletLaunchPhase.h"
#include "store/WalletLocalActions.h"
#include "store/WalletNavigation.h"
#include "store/WalletSignInDriver.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;
struct WalletCredentials;

// The one observable application state. Created once in main() (or by a
// test), handed to QML as the singleton "WalletStore" with C++ ownership, and
// used on the main thread only. The class is split by concern over several
// .cpp files (WalletStore_<concern>.cpp).
class WalletStore : public QObject
{
    Q_OBJECT
    // Registered for QML by WalletStoreSingleton below.
    QML_ANONYMOUS

    // --- published values: session -------------------------------------
    Q_PROPERTY(bool browsingAsGuest READ browsingAsGuest NOTIFY browsingAsGuestChanged)
    // The signed-in account (a walletUser), or null.
    Q_PROPERTY(QVariant user READ userValue NOTIFY userChanged)
    Q_PROPERTY(bool showSignIn READ showSignIn WRITE setShowSignIn NOTIFY showSignInChanged)
    Q_PROPERTY(QString endpoint READ endpoint NOTIFY endpointChanged)

    // --- published values: notices -------------------------------------
    // Texts are absent when empty. error and the confirmation block the
    // window (noticeBlocking); a toast alone does not.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString toast READ toast WRITE setToast NOTIFY toastChanged)
    Q_PROPERTY(bool hasConfirmation READ hasConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool noticeBlocking READ noticeBlocking NOTIFY noticeBlockingChanged)
    Q_PROPERTY(int cornerNoticeCount READ cornerNoticeCount NOTIFY cornerNoticesChanged)

    // --- published values: display rates -------------------------------
    // The last accepted rates record is C++-only (displayRates()); QML sees
    // whether one is held. Readers re-validate it at every use.
    Q_PROPERTY(bool hasDisplayRates READ hasDisplayRates NOTIFY displayRatesChanged)
    Q_PROPERTY(bool displayRatesLoading READ displayRatesLoading NOTIFY displayRatesLoadingChanged)

    // --- published values: store state ---------------------------------
    // Every write notifies, also of an equal value, except where the store
    // compares first (snapshot, payment, verification, connected).
    Q_PROPERTY(WalletSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
    // A Section as an integer (QML: Sections.home ...).
    Q_PROPERTY(int section READ sectionIndex WRITE setSectionIndex NOTIFY sectionChanged)
    // Empty: none.
    Q_PROPERTY(QString requestedSteamLogin READ requestedSteamLogin WRITE setRequestedSteamLogin NOTIFY requestedSteamLoginChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool pinCelebrating READ pinCelebrating WRITE setPinCelebrating NOTIFY pinCelebratingChanged)
    Q_PROPERTY(bool appLocked READ appLocked NOTIFY appLockedChanged)
    Q_PROPERTY(bool reauthRequested READ reauthRequested WRITE setReauthRequested NOTIFY reauthRequestedChanged)
    Q_PROPERTY(bool authenticating READ authenticating NOTIFY authenticatingChanged)
    // walletOperation, or undefined while the payment sheet is closed;
    // writing undefined closes it.
    Q_PROPERTY(QVariant payment READ paymentValue WRITE setPaymentValue NOTIFY paymentChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(WalletLaunchPhase::Phase launchPhase READ launchPhase NOTIFY launchPhaseChanged)
    // The Russian source text of the launch line (show it through L.t).
    Q_PROPERTY(QString launchPhaseText READ launchPhaseText NOTIFY launchPhaseChanged)
    Q_PROPERTY(bool showDeposit READ showDeposit WRITE setShowDeposit NOTIFY showDepositChanged)
    // Empty: none.
    Q_PROPERTY(QString returnToOpenID READ returnToOpenID WRITE setReturnToOpenID NOTIFY returnToOpenIDChanged)
    Q_PROPERTY(bool showReturn READ showReturn WRITE setShowReturn NOTIFY showReturnChanged)
    Q_PROPERTY(bool showFeedback READ showFeedback WRITE setShowFeedback NOTIFY showFeedbackChanged)
    Q_PROPERTY(WhatsNewMode whatsNew READ whatsNew WRITE setWhatsNew NOTIFY whatsNewChanged)
    Q_PROPERTY(bool showAccount READ showAccount WRITE setShowAccount NOTIFY showAccountChanged)
    Q_PROPERTY(bool runConfirmed READ runConfirmed NOTIFY runConfirmedChanged)
    // The receipt e-mail; every write is saved as "receiptEmail".
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    // Derived values; sessionStateChanged fires whenever an input changes.
    Q_PROPERTY(bool paymentsAvailable READ paymentsAvailable NOTIFY sessionStateChanged)
    Q_PROPERTY(QString customerPlan READ customerPlan NOTIFY sessionStateChanged)
    Q_PROPERTY(bool needsRunConfirmation READ needsRunConfirmation NOTIFY sessionStateChanged)
    // Part of needsRunConfirmation: the account is signed in, but whether
    // this run is confirmed is not known (no status could be read yet).
    Q_PROPERTY(bool awaitingRunStatus READ awaitingRunStatus NOTIFY sessionStateChanged)
    // The account's PIN was on at its last status known on this computer.
    Q_PROPERTY(bool keptPinOn READ keptPinOn NOTIFY sessionStateChanged)
    Q_PROPERTY(QVariantList customerTransactions READ customerTransactionsValue NOTIFY sessionStateChanged)
    // PIN and verification flags of the held contact status, for views.
    Q_PROPERTY(bool hasVerification READ hasVerification NOTIFY verificationChanged)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY verificationChanged)
    Q_PROPERTY(bool fullyConfirmed READ fullyConfirmed NOTIFY verificationChanged)

public:
    explicit WalletStore(QObject *parent = nullptr);
    ~WalletStore() override;

    // The store QML sees; set by whoever creates it (main() or a test).
    static WalletStore *current();
    static WalletStore *create(QQmlEngine *, QJSEngine *);

    // --- request layer and session -------------------------------------
    // The parts the store is composed of; the values below are their
    // forwards.
    WalletClient *client() const { return m_client; }
    WalletSession *walletSession() const { return m_walletSession; }

    // The one call to the service interface (WalletClient::request).
    template<typename T>
    QCoro::Task<T> request(QString path, QString method, std::optional<QJsonObject> body = {},
                           std::optional<QString> baseURL = {}, bool authenticated = true,
                           std::optional<QString> search = {}, CancelToken cancel = {})
    {
        return m_client->request<T>(std::move(path), std::move(method), std::move(body), std::move(baseURL),
                                    authenticated, std::move(search), std::move(cancel));
    }
    QCoro::Task<QByteArray> requestData(QString path, QString method, std::optional<QJsonObject> body,
                                        std::optional<QString> baseURL, bool authenticated,
                                        std::optional<QString> search, CancelToken cancel = {})
    {
        return m_client->requestData(std::move(path), std::move(method), std::move(body), std::move(baseURL),
                                     authenticated, std::move(search), std::move(cancel));
    }
    QUuid identityGeneration() const { return m_client->identityGeneration(); }
    void renewIdentityGeneration()
    {
        m_client->renewIdentityGeneration();
        // Nothing asked before publishes now, and nothing the last identity
        // did on an order is held for the next.
        m_localActions.forget();
    }
    // The catalogue's look-ups: POST path with body, answer T (defined with
    // the catalogue, features/catalogue/CatalogueLookups.h).
    template<typename T>
    QCoro::Task<T> catalogueMetadata(QString path, QJsonObject body, CancelToken cancel = {});

    bool browsingAsGuest() const { return m_walletSession->browsingAsGuest(); }
    const std::optional<WalletUser> &user() const { return m_walletSession->user(); }
    QVariant userValue() const { return m_walletSession->userValue(); }
    bool showSignIn() const { return m_navigation->isOpen(WalletNavigation::Sheet::signIn); }
    void setShowSignIn(bool show);
    // The base in use; empty until start() sets it.
    QString endpoint() const { return m_client->endpoint(); }
    // The bearer token of the signed-in account (not published).
    QString clientToken() const { return m_client->token(); }
    // The one HTTP session, made with the store and never replaced.
    QNetworkAccessManager *session() const { return m_client->session(); }
    // Tokens still to revoke at the service (keychain item "revocations", a
    // JSON array of texts): empty when there is no item. A malformed item is
    // set aside (SecureStore::setAside) and the texts that still read are
    // kept; keychain failures (WalletClientError) pass on.
    static QStringList pendingRevocations(bool interactive);

    // --- notices -------------------------------------------------------
    // The notices object; the store's values are its forwards.
    WalletNotices *notices() const { return m_notices; }
    QString error() const { return m_notices->error(); }
    // While the session waits for confirmation (the launch's own wait for
    // the run's status included), what a page or an action of the account
    // says goes to the log, whatever runs meanwhile (noticeHeldBack); only
    // the confirmation's own action (handleActionFailure), the launch's own
    // failure and a way in (setConfirmationToast) raise a card or a notice
    // then. Clearing always goes through.
    void setError(const QString &text);
    QString toast() const { return m_notices->toast(); }
    void setToast(const QString &text);
    // A way in (a sign-in, a code) begun at locksAtStart (locksFallen())
    // says it opened the run: shown over a run still to confirm, where
    // setToast holds a notice back, but never over the lock, nor once a
    // lock has fallen since it began (only the log hears it then).
    void setConfirmationToast(const QString &text, quint64 locksAtStart);
    const std::optional<WalletConfirmation> &confirmation() const { return m_notices->confirmation(); }
    bool hasConfirmation() const { return m_notices->hasConfirmation(); }
    // Refused while the session waits for confirmation (only the
    // confirmation takes an answer then): the question is declined at once.
    void setConfirmation(std::optional<WalletConfirmation> confirmation);
    bool noticeBlocking() const { return m_notices->noticeBlocking(); }
    void confirmNotice(const QUuid &id) { m_notices->confirmNotice(id); }
    void cancelConfirmation(const QUuid &id) { m_notices->cancelConfirmation(id); }
    const QList<WalletCornerNotice> &cornerNotices() const { return m_notices->cornerNotices(); }
    int cornerNoticeCount() const { return m_notices->cornerNoticeCount(); }
    void setCornerNotices(const QList<WalletCornerNotice> &notices) { m_notices->setCornerNotices(notices); }
    void appendCornerNotice(const WalletCornerNotice &notice) { m_notices->appendCornerNotice(notice); }
    void closeCornerNotice(const QString &id) { m_notices->closeCornerNotice(id); }
    void openCornerNotice(const WalletCornerNotice &notice) { m_notices->openCornerNotice(notice); }

    // --- display rates -------------------------------------------------
    const std::optional<BalanceDisplayRates> &displayRates() const { return m_displayRates; }
    bool hasDisplayRates() const { return m_displayRates.has_value(); }
    bool displayRatesLoading() const { return m_displayRatesLoading; }
    // A view asks for fresh rates (force lifts only the store's waiting
    // intervals). Emits displayRatesRequested(force), which the rate fetch
    // answers; the views wait for nothing.
    Q_INVOKABLE void requestDisplayRates(bool force);

    // --- store state ---------------------------------------------------
    // The release-notes overlay: closed, or open on the newest or on all
    // releases.
    enum class WhatsNewMode { Closed, Latest, All };
    Q_ENUM(WhatsNewMode)

    // A customer action: a job that may suspend and may fail.
    using Action = std::function<QCoro::Task<void>()>;

    const WalletSnapshot &snapshot() const { return m_snapshot; }
    // What local actions on orders and returns showed, held against the
    // answers to reads asked before them (refresh(), WalletLocalActions).
    WalletLocalActions &localActions() { return m_localActions; }
    // An action on this order (or return) showed it so: the state shows it
    // so too, whatever a read asked before says.
    void showActed(const WalletOperation &operation);
    void showActed(const BalanceReturn &item);
    // Where the customer is: the section and the open sheets. The values
    // below that name a section or a sheet are its forwards.
    WalletNavigation *navigation() const { return m_navigation; }
    Section section() const { return m_navigation->section(); }
    void setSection(Section section);
    int sectionIndex() const { return m_navigation->sectionIndex(); }
    void setSectionIndex(int section);
    QString requestedSteamLogin() const { return m_requestedSteamLogin; }
    void setRequestedSteamLogin(const QString &login);
    bool connected() const { return m_connected; }
    bool busy() const { return m_busy; }
    bool pinCelebrating() const { return m_pinCelebrating; }
    void setPinCelebrating(bool on);
    bool appLocked() const { return m_appLocked; }
    bool reauthRequested() const { return m_navigation->isOpen(WalletNavigation::Sheet::reauth); }
    void setReauthRequested(bool on);
    bool authenticating() const { return m_authenticating; }
    std::optional<WalletOperation> payment() const;
    void setPayment(const std::optional<WalletOperation> &operation);
    QVariant paymentValue() const;
    void setPaymentValue(const QVariant &value);
    bool isStarting() const { return m_isStarting; }
    WalletLaunchPhase::Phase launchPhase() const { return m_launchPhase; }
    QString launchPhaseText() const { return WalletLaunchPhase::text(m_launchPhase); }
    bool showDeposit() const { return m_navigation->isOpen(WalletNavigation::Sheet::deposit); }
    void setShowDeposit(bool on);
    QString returnToOpenID() const { return m_returnToOpenID; }
    void setReturnToOpenID(const QString &id);
    bool showReturn() const { return m_navigation->isOpen(WalletNavigation::Sheet::balanceReturn); }
    void setShowReturn(bool on);
    bool showFeedback() const { return m_navigation->isOpen(WalletNavigation::Sheet::feedback); }
    void setShowFeedback(bool on);
    WhatsNewMode whatsNew() const { return m_whatsNew; }
    void setWhatsNew(WhatsNewMode mode);
    bool showAccount() const { return m_navigation->isOpen(WalletNavigation::Sheet::account); }
    void setShowAccount(bool on);
    const std::optional<ContactStatus> &verification() const { return m_verification; }
    bool hasVerification() const { return m_verification.has_value(); }
    bool pinEnabled() const { return m_verification && m_verification->pinEnabled.value_or(false); }
    // Confirmed for this run by a code or a sign-in, not by the PIN alone.
    bool fullyConfirmed() const;
    bool runConfirmed() const { return m_runConfirmed; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    // The window is the active one; false until it is first activated.
    bool applicationActive() const { return m_applicationActive; }

    // The snapshot the service answered with; feature jobs publish theirs.
    void setSnapshot(const WalletSnapshot &snapshot);

    bool paymentsAvailable() const;
    QString customerPlan() const;
    // Nothing of the account shows while this is true: the run waits for
    // its confirmation (the app lock, a status that says so, a PIN dropped
    // while locked), or a signed-in account's run has no status yet
    // (awaitingRunStatus).
    bool needsRunConfirmation() const;
    bool awaitingRunStatus() const;
    bool keptPinOn() const { return m_keptPinOn.value_or(false); }
    // Whether the PIN is on as far as this computer knows: the held
    // status's flag, else the state kept here; nothing when neither says.
    std::optional<bool> pinOnAsKnown() const;
    QList<WalletOperation> customerTransactions() const;
    QVariantList customerTransactionsValue() const;
    // Kopecks as money text in "live" mode, else "—".
    Q_INVOKABLE QString customerMoney(qint64 minor) const;

    // The web sign-in driver; the store keeps it for its lifetime.
    WalletSignInDriver *authentication() const { return m_authentication.get(); }
    void setAuthentication(std::unique_ptr<WalletSignInDriver> driver);

    // Whether the endpoint or the token changed since an answer was asked
    // for, or guest mode was entered (jobs check it after every suspension).
    bool sessionChangedSince(const QString &endpoint, const QString &token) const;

    // Start and stop (WalletStore_start.cpp). start() ends after the launch
    // screen's minimum time.
    QCoro::Task<void> start();
    Q_INVOKABLE void stop();
    // QML and the app: start without waiting for the end.
    Q_INVOKABLE void startInBackground();

    // Polling and refresh (WalletStore_refresh.cpp). A cancelled token ends
    // the refresh with CancelledError, aborting the request in flight, and
    // nothing more is published.
    QCoro::Task<void> refresh(CancelToken cancel = {});
    QCoro::Task<void> refreshDisplayRates(bool force, CancelToken cancel = {});
    // The refresh button and the "Обновить" menu command: refresh as an action.
    Q_INVOKABLE void refreshAction();

    // Actions (WalletStore_actions.cpp). perform() returns at once; the
    // action runs as a job of its own.
    void perform(Action action);
    // An action of the signed-in account runs behind the session
    // confirmation (busy() does not count it).
    bool actionBehind() const;
    Q_INVOKABLE bool requireAccount();
    // An action of the account that runs when the session begins to wait
    // for confirmation (the lock falls, whatever runs) goes on behind it:
    // busy() no longer counts it, so the confirmation's own actions run,
    // and what it ends with (its failure, a notice, the payment sheet it
    // opens) is held back and told once the run is confirmed again.
    //
    // Held by an action while it waits for the customer rather than for the
    // service (a file chooser, a question it asks, the browser of a web
    // sign-in): the lock cancels the token, so a chooser given it closes and
    // the action ends without going on.
    //     const WalletStore::CustomerWait waiting(store);
    //     QCoro::Task<FileChoice> choosing = chooser->saveFile(options, waiting.token());
    class CustomerWait
    {
    public:
        enum class Kind {
            // Something of the account (a chooser, a question): the token is
            // cancelled whenever the session begins to wait for confirmation
            // (the lock, a run found unconfirmed), and from the start while
            // it waits already.
            Account,
            // A way to confirm the session (the web sign-in's browser): it
            // goes on while the session waits for confirmation; only the
            // lock falling cancels it.
            Confirmation,
        };
        explicit CustomerWait(WalletStore *store, Kind kind = Kind::Account);
        ~CustomerWait();
        CustomerWait(const CustomerWait &) = delete;
        CustomerWait &operator=(const CustomerWait &) = delete;
        CancelToken token() const { return m_token; }

    private:
        QPointer<WalletStore> m_store;
        Kind m_kind;
        CancelToken m_token;
    };


    // Session transitions (WalletStore_session.cpp).
    // locksAtStart: locksFallen() when the confirmation that gave the
    // credentials began (a web sign-in, a code); if a lock has fallen since
    // (lockFellSince; a return still to be judged is judged first), or
    // they were typed here (typedAtMs, a sign-in by code) before an absence
    // that has since reached the lock's time, the session they begin starts
    // locked and the customer confirms again.
    QCoro::Task<void> acceptCredentials(WalletCredentials credentials,
                                        std::optional<quint64> locksAtStart = std::nullopt,
                                        std::optional<qint64> typedAtMs = std::nullopt);
    QCoro::Task<void> signIn(QString provider);
    Q_INVOKABLE void enterGuest();
    QCoro::Task<void> useLocal();
    QCoro::Task<void> signOut();
    QCoro::Task<void> deleteOwnAccount();
    // A contact e-mail the service has confirmed: in lower case, the receipt
    // e-mail and the signed-in user's own (WalletStore_verification.cpp).
    void adoptConfirmedEmail(const QString &address);
    Q_INVOKABLE void signInAction(const QString &provider);
    Q_INVOKABLE void signOutAction();
    Q_INVOKABLE void deleteOwnAccountAction();

    // Session PIN and app lock (WalletStore_pin.cpp).
    QCoro::Task<WalletSessionPin::Outcome> unlockSession(QString pin);
    QCoro::Task<void> setSessionPin(QString pin, std::optional<QString> current);
    QCoro::Task<void> removeSessionPin(QString current);
    QCoro::Task<void> forgetSessionPin();
    QCoro::Task<void> changeSessionPin(QString route, QJsonObject body, bool enabled);
    QCoro::Task<void> reloadContactsAfterPinDrop();
    QCoro::Task<void> applicationPhaseChanged(bool active);
    // Before a request of the session confirmation (the PIN, "Забыли код?",
    // a one-time code): a lock the service has not acknowledged is sent
    // again and its answer awaited; fails with that request's failure when it
    // cannot be, so the window stays locked and the customer is told why.
    QCoro::Task<void> ensureLockHeard();
    // Whether the window is locked here and the service has not yet
    // acknowledged it (it is sent again until it is).
    bool lockUnheard() const { return m_lockDelivery.unheard; }
    // How many times the app lock has fallen in this process, or an
    // absence that reached the lock's time came back to a status that alone
    // said no lock applied (m_absenceToJudge): every confirmation (the PIN,
    // a one-time code, a sign-in) notes it when it begins, and opens
    // nothing if a lock fell since (lockFellSince).
    quint64 locksFallen() const { return m_locksFallen; }
    // Whether a lock fell since locksFallen() was locksAtStart: the window
    // locked, or a return whose absence is still to be judged, or was ended
    // otherwise than by the status read after it. A return that read judged
    // with no lock due (the run truly waiting, the PIN truly off) was none.
    bool lockFellSince(quint64 locksAtStart) const { return locksAtStart < m_lockedAt; }
    // A confirmation begun at locksAtStart goes to the service now (the
    // PIN, a one-time code): when no lock has fallen since, a status read
    // that counts the run as confirmed lifts the lock it was made for (its
    // answer lost or unreadable); otherwise no status read does. begunAtMs
    // is the monotonic time it was typed at: answered once an absence that
    // began after it has reached the lock's time, it opens nothing.
    void confirmationSent(quint64 locksAtStart, qint64 begunAtMs);
    // A one-time code begun at locksAtStart has confirmed this run: a run
    // held after its PIN went during a lock counts as confirmed again as the
    // service says, and an absence waiting for its judgement ends. False,
    // and nothing changes, when a lock has fallen since it began.
    bool runConfirmedByCode(quint64 locksAtStart);
    // The scene-phase relay of the app (fire and forget).
    Q_INVOKABLE void setApplicationActive(bool active);

    // Orders (WalletStore_account.cpp). Saved logins are SteamLogins, the
    // notifications and history pages Notifications and History (features).
    Q_INVOKABLE void openPayment(const WalletOperation &operation);
    QCoro::Task<void> refreshOrder(WalletOperation operation);
    QCoro::Task<void> cancelOrder(WalletOperation operation);

Q_SIGNALS:
    // --- session -------------------------------------------------------
    void browsingAsGuestChanged();
    void userChanged();
    // The signed-in account is another one, or none (signed out, guest):
    // the forms and lists of the last one clear. Not for a change of the
    // same account's details.
    void accountChanged();
    // The run is confirmed after the session waited for confirmation (a
    // launch, the lock, a run found unconfirmed): the pages on show load
    // again, what they said meanwhile having gone to the log.
    void runConfirmedAgain();
    void showSignInChanged();
    void endpointChanged();

    // --- notices -------------------------------------------------------
    void errorChanged();
    void toastChanged();
    void confirmationChanged();
    void noticeBlockingChanged();
    void cornerNoticesChanged();
    // A corner card was opened: show the notifications page or the latest
    // release notes.
    void cornerNoticeOpened(WalletCornerNotice::Target target);

    // --- display rates -------------------------------------------------
    void displayRatesChanged();
    void displayRatesLoadingChanged();
    void displayRatesRequested(bool force);

    // --- store state ---------------------------------------------------
    void snapshotChanged();
    void sectionChanged();
    void requestedSteamLoginChanged();
    void connectedChanged();
    void busyChanged();
    void pinCelebratingChanged();
    void appLockedChanged();
    // The window became active or went to the background.
    void applicationActiveChanged();
    void reauthRequestedChanged();
    void authenticatingChanged();
    void paymentChanged();
    void isStartingChanged();
    void launchPhaseChanged();
    void showDepositChanged();
    void returnToOpenIDChanged();
    void showReturnChanged();
    void showFeedbackChanged();
    void whatsNewChanged();
    void showAccountChanged();
    void verificationChanged();
    void runConfirmedChanged();
    void emailChanged();
    void sessionStateChanged();
    // The in-process "wallet.appLocked": the session began to wait for
    // confirmation (the app lock, or a run the service does not count as
    // confirmed); views that show the account close themselves when they
    // hear it. Posted with AppEvents::appLocked().
    void sessionLocked();

private:
    // Tests seed a state through it (tests/support/StoreWriter.h).
    friend class StoreWriter;

    // Writers of the store's own operations.
    void setBrowsingAsGuest(bool guest) { m_walletSession->setBrowsingAsGuest(guest); }
    void setUser(const std::optional<WalletUser> &user) { m_walletSession->setUser(user); }
    void setEndpoint(const QString &endpoint) { m_client->setEndpoint(endpoint); }
    void setClientToken(const QString &token);
    // Publish a new value; a value equal to the held one notifies nobody.
    void setDisplayRates(const std::optional<BalanceDisplayRates> &rates);
    void setDisplayRatesLoading(bool loading);
    void setConnected(bool on);
    void setAppLocked(bool on);
    void setVerification(const std::optional<ContactStatus> &status);
    void setRunConfirmed(bool on);
    // Keeps on this computer whether the signed-in account's PIN is on, as
    // its held status says ("wallet.appLock.pinOn"); forgotten with the
    // account (forget true).
    void keepPinState(bool forget = false);
    // Whoever signed in is not known to be here (the sign-in did not read,
    // there is none, or the service refused it): the receipt e-mail kept of
    // the account leaves the store (it stays saved for a launch that reads
    // the sign-in).
    void leaveKeptEmailOut();

    // --- the parts --------------------------------------------------------
    WalletNavigation *m_navigation = new WalletNavigation(this);
    WalletSession *m_walletSession = new WalletSession(this);
    WalletClient *m_client = new WalletClient(m_walletSession, m_navigation, this);

    // --- notices -------------------------------------------------------
    WalletNotices *m_notices = new WalletNotices(this);

    // --- display rates -------------------------------------------------
    std::optional<BalanceDisplayRates> m_displayRates;
    bool m_displayRatesLoading = false;
    // --- store state ---------------------------------------------------
    // Called by the constructor: reads "receiptEmail", wires derived values.
    void initStoreState();

    struct UnreadBaseline
    {
        QString owner;
        qint64 unread = 0;
    };

    void setBusy(bool on);
    void setAuthenticating(bool on);
    void setIsStarting(bool on);
    void setLaunchPhase(WalletLaunchPhase::Phase phase);
    // The session view group of the session transitions.
    void resetSessionView();
    // The session began to wait for confirmation: the pending question and
    // the corner notices go, and every view over the dashboard is told to
    // close (sessionLocked, AppEvents::appLocked).
    void closeForConfirmation();
    // Drops the pending question (its action never runs) and the corner
    // notices: nothing but a confirmation takes input.
    void dropPendingNotices();
    static void saveRevocations(const QStringList &tokens, bool interactive);
    // Lets the event loop run once before going on.
    static QCoro::Task<void> nextTurn();

    // An action of perform as the runner keeps it: whether it is one of the
    // confirmation's own (it began while the session waited for
    // confirmation), the account it began for, and whether it runs behind
    // the confirmation now.
    struct ActionRun
    {
        bool ofConfirmation = false;
        std::optional<QString> account;
        bool behind = false;
    };
    QCoro::Task<void> runAction(Action action, std::shared_ptr<ActionRun> run);
    // ofConfirmation: whether the failing action is one of the
    // confirmation's own; none: whether one of them runs now.
    void handleActionFailure(std::exception_ptr failure, std::optional<bool> ofConfirmation = std::nullopt);
    // busy() follows the actions in front of the confirmation.
    void updateBusy();
    // The session began (true) or ended (false) to wait for confirmation:
    // the actions of the account go behind it, or come back in front, and
    // what those that ended behind it held back is told.
    void actionsBehindConfirmation(bool behind);
    bool confirmationActionRuns() const;
    std::optional<QString> accountId() const;
    // Whether a failure goes to the log only: the service is out of reach
    // while the window keeps the account closed on a screen that already
    // says so or asks for the confirmation (no card above it).
    bool failureStaysOffScreen(std::exception_ptr failure) const;
    // A card or a notice of the account raised now would lie over the
    // session confirmation (or over the launch that waits for the run).
    bool noticeHeldBack() const;
    // refresh() as the retry of the screen that waits for the run's
    // status: a failure that screen speaks for is only logged.
    QCoro::Task<void> refreshForAction();
    QCoro::Task<void> pollLoop(CancelToken cancel, qint64 intervalMs);
    QCoro::Task<void> startupRevocationPass();
    QCoro::Task<void> lockRun();
    // Looks at the absence while the window is inactive: once it reaches
    // the lock's time the lock falls if it is due, and later when it becomes
    // due (initAbsenceWatch); until then it looks again in a moment.
    void awayTimeReached();
    // The absence begins now (the window went inactive, or it was unlocked
    // while inactive).
    void startAbsence();
    // The absence so far, by the longer of the wall clock and the monotonic
    // clock; 0 while none is watched.
    double awaySeconds() const;
    // Whether the window is inactive and its absence has reached the lock's
    // time: a status read then that makes the lock due lets it fall before
    // it is announced (loadVerification).
    bool awayPastLockTime() const;
    // A confirmation made now (the PIN, a code, a sign-in): while the window
    // is inactive, the absence starts again from it.
    void confirmedNow();
    // Whether a confirmation typed at typedAtMs (monotonic) comes back once
    // an absence that began after it has reached the lock's time, with the
    // lock due once the run is confirmed: the customer left after typing it.
    bool typedBeforeAbsencePastLockTime(qint64 typedAtMs) const;
    // Then, for the confirmation sent (confirmationSent), the lock is due
    // again and falls anew (true), and the confirmation opens nothing.
    bool lockFallsAgainAfterLateConfirmation();
    // An unlock while inactive starts the absence again; after its time, a
    // change that makes the lock due lets it fall.
    void initAbsenceWatch();
    // Whether the window locks now: a user, not a guest, a confirmed run not
    // yet locked, the PIN on and "wallet.appLock.everyOpen" set (the absence
    // is the caller's to judge).
    bool lockDue() const;
    // Whether the lock may be due by what the held status alone says: all
    // of lockDue() but the run's confirmation and the PIN.
    bool lockMayBeDue() const;
    // A local change of what a status answer carries (a PIN set, changed,
    // removed or forgotten, a lock or an unlock, the lock-on-every-opening
    // switch, a sign-in, a sign-out): every status read asked before now is
    // dropped when its answer comes (loadVerification), neither taken nor
    // kept on this computer.
    void outdateStatusReads() { ++m_verificationGeneration; }
    // Whether the PIN is on as far as the lock is concerned: as far as
    // known (pinOnAsKnown), and on when nothing is known (fails closed).
    bool pinOnForLock() const;
    // The customer waits of a kind (all of them with none) end: their
    // tokens are cancelled.
    void endCustomerWaits(std::optional<CustomerWait::Kind> kind);
    int customerWaitsHeld() const;
    // The lock's delivery to the service (WalletStore_pin.cpp): one request
    // at a time (a caller that finds one on its way waits for its end), sent
    // again after a failure with a growing pause and at once when the
    // service answers again, until it is acknowledged.
    void initLockDelivery();
    QCoro::Task<void> sendLock();
    // The lock of the session now held goes to the service, until heard.
    QCoro::Task<void> deliverLock();
    void scheduleLockResend();
    // A session transition: no lock is waiting to be heard, no run is held.
    void forgetLockDelivery();
    // The PIN went while the window was locked: the lock gives way to a run
    // that waits for a one-time code (m_confirmByCode).
    void holdForCode();
    QCoro::Task<void> announceNewNotifications(qint64 unread, CancelToken cancel);
    QCoro::Task<void> loadVerification(CancelToken cancel = {});
    QCoro::Task<void> retryRevocations();
    QCoro::Task<void> refreshDisplayRatesJob(CancelToken cancel);
    double pollGap() const;

    WalletSnapshot m_snapshot = WalletSnapshot::empty();
    WalletLocalActions m_localActions;
    QString m_requestedSteamLogin;
    bool m_connected = false;
    // The waits counted from these hold whatever the wall clock does.
    ElapsedMark m_displayRatesAttempt;
    ElapsedMark m_displayRatesSuccess;
    bool m_busy = false;
    QList<std::shared_ptr<ActionRun>> m_actionRuns;
    // What the actions that ended behind the confirmation held back, for
    // the account they ran for: told once its run is confirmed again.
    struct HeldOutcome
    {
        std::optional<QString> account;
        QString error;
        QString toast;
        std::optional<WalletOperation> payment;
    };
    HeldOutcome m_heldOutcome;
    // Keeps what an action behind the confirmation ends with (a failure's
    // text, a notice, a payment sheet); false when none runs.
    bool holdOutcome(const std::function<void(HeldOutcome &)> &keep);
    bool m_pinCelebrating = false;
    bool m_appLocked = false;
    std::optional<double> m_awaySince;
    // The monotonic time the absence began at.
    qint64 m_awaySinceMs = 0;
    // The call that looks at the absence again until it reaches the lock's
    // time.
    quint64 m_awayTimer = 0;
    // A look at the absence waits for the next turn.
    bool m_absenceLookQueued = false;
    quint64 m_locksFallen = 0;
    // locksFallen() as it stood right after the last lock that counts
    // (lockFellSince), and before the return whose absence is to be judged
    // (what it goes back to when that return's status read finds no lock due).
    quint64 m_lockedAt = 0;
    quint64 m_lockedAtBeforeReturn = 0;
    // An absence reached the lock's time, and at the return the held status
    // alone said no lock applied (the run not confirmed, the PIN off): the
    // first status read asked after the return judges it, and the lock
    // falls if that read says it is due (loadVerification).
    bool m_absenceToJudge = false;
    // A confirmation begun under the lock now held has gone to the service
    // (confirmationSent): only then may a status read lift the lock.
    bool m_confirmationSent = false;
    // The monotonic time the last confirmation sent was typed at.
    qint64 m_confirmationBegunMs = 0;
    // The customer waits held now, by kind, and the token each kind shares.
    struct CustomerWaits
    {
        int held = 0;
        CancelToken token;
    };
    std::array<CustomerWaits, 2> m_customerWaits;
    struct LockDelivery
    {
        bool unheard = false;
        bool sending = false;
        int failures = 0;             // in a row: the step of the pause
        quint64 timer = 0;            // the next attempt on the clock
        std::exception_ptr failure;   // the last attempt's
        QList<std::shared_ptr<Wakeup>> waiting;
    };
    LockDelivery m_lockDelivery;
    // The PIN went while the window was locked: the run counts as not
    // confirmed until a one-time code confirms it, whatever the service says,
    // or a PIN set again is confirmed by the service.
    bool m_confirmByCode = false;
    std::optional<UnreadBaseline> m_unreadBaseline;
    bool m_authenticating = false;
    bool m_isStarting = true;
    WalletLaunchPhase::Phase m_launchPhase = WalletLaunchPhase::Phase::Preparing;
    bool m_hasStarted = false;
    QString m_returnToOpenID;
    WhatsNewMode m_whatsNew = WhatsNewMode::Closed;
    std::optional<ContactStatus> m_verification;
    bool m_runConfirmed = false;
    // Nothing when this computer keeps no PIN state for the account.
    std::optional<bool> m_keptPinOn;
    // The token the service answered 401 to when asked who it belongs to:
    // a dead token, not an out-of-reach service (nothing to wait for).
    QString m_refusedToken;
    QString m_email;
    // The id accountChanged() last announced.
    std::optional<QString> m_accountId;
    QString m_noticeLanguageSent;
    // Moved by every local change of what a status answer carries
    // (outdateStatusReads): an answer asked under another one is stale.
    qint64 m_verificationGeneration = 0;
    CancellableJob m_polling;
    bool m_pollingRefreshInProgress = false;
    ElapsedMark m_lastRevocationAttempt;
    // As the window is: inactive until it is first activated.
    bool m_applicationActive = false;
    std::unique_ptr<WalletSignInDriver> m_authentication;

};

// QML's "WalletStore" singleton is the store C++ made. Qt 6.4 would construct
// a second store for QML whenever the class itself is default-constructible,
// so the registration goes through this wrapper and its factory.
struct WalletStoreSingleton {
    Q_GADGET
    QML_FOREIGN(WalletStore)
    QML_NAMED_ELEMENT(WalletStore)
    QML_SINGLETON
public:
    static WalletStore *create(QQmlEngine *engine, QJSEngine *js) { return WalletStore::create(engine, js); }
};
