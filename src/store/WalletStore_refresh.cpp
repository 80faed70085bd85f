// The polling job and refresh(): identity, state, notices of new
// notifications, display rates, notification language, contact status and
// the open payment.
#include "store/WalletStore.h"

#include "model/WalletUser.h"
#include "localization/ExactDecimal.h"
#include "localization/L.h"
#include "localization/WalletLanguage.h"
#include "model/WalletPolling.h"
#include "model/WalletViewUpdates.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "store/JsonMembers.h"
#include "store/StoreAnswers.h"
#include "store/WalletFailure.h"
#include "store/WalletRequest.h"
#include "store/WalletService.h"
#include "store/WalletStoreLog.h"

using namespace Qt::StringLiterals;

namespace {
constexpr double paceSlack = 0.5;
constexpr double revocationPause = 60;
constexpr double ratesAfterSuccess = 3600;
constexpr double ratesAfterAttempt = 60;
constexpr int cornerNoticesKept = 3;

// The wall clock: for dates (an operation's age, the rates' day); the waits
// between polls, rate reads and revocations are ElapsedMarks.
double now()
{
    return Clock::instance().wallSeconds();
}
} // namespace

double WalletStore::pollGap() const
{
    if (!m_connected && !browsingAsGuest())
        return 5;
    QStringList watched;
    const std::optional<WalletOperation> shownPayment = payment();
    if (shownPayment)
        watched.append(shownPayment->id);
    if (showReturn() && !m_returnToOpenID.isEmpty())
        watched.append(m_returnToOpenID);
    return WalletPolling::gap(m_snapshot.transactions, watched, now());
}

QCoro::Task<void> WalletStore::pollLoop(CancelToken cancel, qint64 intervalMs)
{
    // The job holds the store weakly: its token counts as cancelled once the
    // store is gone, and every wait below ends then.
    QPointer<WalletStore> self(this);
    // On the monotonic clock: a wall clock set back holds no poll.
    ElapsedMark lastPoll = ElapsedMark::now();
    // Offline, a poll fails every 5 s the same way: logged once, until a
    // poll succeeds or fails otherwise.
    QString loggedFailure;
    while (true) {
        cancel.check();
        co_await cancellableSleep(intervalMs, cancel);
        cancel.check();
        // An inactive window pauses the account's pages, not the launch: a
        // run whose status could not be read yet is asked for again
        // whether the window was ever activated or not.
        if ((!m_applicationActive && !awaitingRunStatus()) || m_pollingRefreshInProgress
            || pollGap() > lastPoll.seconds() + paceSlack)
            continue;
        lastPoll = ElapsedMark::now();
        m_pollingRefreshInProgress = true;
        std::exception_ptr failure;
        try {
            // The job's token goes along: stop() aborts the load in flight,
            // and its answer is never published.
            co_await refresh(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        // A refresh that outlives the store must not touch it.
        if (!self)
            co_return;
        m_pollingRefreshInProgress = false;
        // A failed poll only marks the store offline; no text is shown.
        if (failure && !cancel.isCancelled()) {
            const WalletFailure what = WalletFailure::of(failure);
            if (what.logSummary() != loggedFailure) {
                what.log(lcWalletStore, "the state refresh in the background failed");
                loggedFailure = what.logSummary();
            }
            setConnected(false);
        } else if (!failure) {
            loggedFailure.clear();
        }
        cancel.check();
        if (m_lastRevocationAttempt.seconds() > revocationPause)
            co_await retryRevocations();
    }
}

void WalletStore::refreshAction()
{
    // Under the lock or a code confirmation nothing of the account is on
    // show to refresh: only the screen that waits for the run's status
    // retries (the confirmation's own action).
    if (m_navigation->confirming() && !awaitingRunStatus())
        return;
    perform([this] { return refreshForAction(); });
}

QCoro::Task<void> WalletStore::refreshForAction()
{
    QPointer<WalletStore> self(this);
    // Begun on the account's pages, it is the customer's refresh wherever
    // it ends: behind a lock that fell meanwhile, its failure is kept for
    // after the confirmation, as every action's is.
    const bool ofAccount = !m_navigation->confirming();
    std::exception_ptr failure;
    try {
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    // Pressed again and again on the screen that says the service cannot
    // be reached, a failure tells nothing new: no card above that screen.
    if (ofAccount || !failureStaysOffScreen(failure))
        std::rethrow_exception(failure);
    WalletFailure::of(failure).log(lcWalletStore, "the run's status was asked for again in vain");
    setConnected(false);
}

QCoro::Task<void> WalletStore::refresh(CancelToken cancel)
{
    if (browsingAsGuest() || endpoint().isEmpty())
        co_return;
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    // A cancelled refresh ends with CancelledError and publishes nothing.
    auto changed = [&] {
        cancel.check();
        return !self || sessionChangedSince(endpoint, token);
    };
    const bool onService = this->endpoint() == WalletService::base();

    if (onService && !user()) {
        std::optional<WalletIdentityResponse> identity;
        std::exception_ptr identityFailure;
        try {
            identity = co_await request<WalletIdentityResponse>(u"/auth/me"_s, u"GET"_s, std::nullopt, std::nullopt,
                                                               true, std::nullopt, cancel);
        } catch (...) {
            identityFailure = std::current_exception();
        }
        if (identityFailure) {
            // A token the service no longer takes: nothing is to be waited
            // for, the window goes the way of any signed-out account.
            const WalletFailure what = WalletFailure::of(identityFailure);
            if (self && !sessionChangedSince(endpoint, token) && what.kind == WalletFailure::Kind::Client
                && what.status == 401 && m_refusedToken != token) {
                m_refusedToken = token;
                leaveKeptEmailOut();
                Q_EMIT sessionStateChanged();
            }
            std::rethrow_exception(identityFailure);
        }
        if (changed())
            co_return;
        setUser(identity->user);
        // A restored session without a receipt address takes the account's
        // own, as a sign-in does, so the payment forms start filled in.
        if (m_email.isEmpty() && !WalletUser::isPlaceholderEmail(identity->user.email))
            setEmail(identity->user.email);
    }

    std::optional<WalletSnapshot> state;
    std::exception_ptr failure;
    // An order or a return acted on after this is asked keeps what the
    // action showed (WalletLocalActions).
    const quint64 asked = m_localActions.ask();
    try {
        state = co_await request<WalletSnapshot>(u"/v1/state?activities=1"_s, u"GET"_s, std::nullopt, std::nullopt, true,
                                                 std::nullopt, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!self)
            co_return;
        if (this->endpoint() != WalletService::base() || !user())
            std::rethrow_exception(failure);
        if (!WalletFailure::of(failure).isReauthRequired()) {
            // The state is out of reach, but the service may still confirm
            // runs: a run whose status is not known, not confirmed or locked
            // reads it, so the PIN or a code is asked for and a confirmed
            // status opens the window; so does an absence still to be judged
            // by it.
            if ((!m_verification || !m_runConfirmed || m_appLocked || m_absenceToJudge) && !changed()) {
                try {
                    co_await loadVerification(cancel);
                } catch (...) {
                    logFailure(lcWalletStore, "the run's status after the state failed", std::current_exception());
                }
                if (!self)
                    co_return;
                cancel.check();
            }
            std::rethrow_exception(failure);
        }
        if (changed())
            co_return;
        co_await loadVerification(cancel);
        if (!self)
            co_return;
        cancel.check();
        // A PIN-protected session waiting for its PIN counts as reachable;
        // the session confirmation takes over.
        if (m_verification && m_verification->pinEnabled.value_or(false)
            && !m_verification->confirmedForRun.value_or(false)) {
            if (!m_connected)
                setConnected(true);
            co_return;
        }
        std::rethrow_exception(failure);
    }
    if (changed())
        co_return;
    // An absence still to be judged, or one past the lock's time while the
    // window is still away (a status held with the PIN off may be stale), is
    // judged before anything of this state is published: a lock that is due
    // falls first, and nothing new of the account lands on a window about to
    // lock.
    if ((m_absenceToJudge || (awayPastLockTime() && lockMayBeDue())) && this->endpoint() == WalletService::base()
        && user()) {
        co_await loadVerification(cancel);
        if (changed())
            co_return;
        // That read came back stale (the window returned during it, or a
        // local change outdated it) and left the absence unjudged: the
        // status asked now judges it.
        if (m_absenceToJudge) {
            co_await loadVerification(cancel);
            if (changed())
                co_return;
        }
    }

    if (this->endpoint() == WalletService::base() && user() && user()->identityHidden()) {
        std::optional<WalletIdentityResponse> identity;
        try {
            identity = co_await request<std::optional<WalletIdentityResponse>>(
                u"/auth/me"_s, u"GET"_s, std::nullopt, std::nullopt, true, std::nullopt, cancel);
        } catch (...) {
            // Not shown; a cancellation is reported by changed() below.
            logFailure(lcWalletStore, "the identity read after the state failed", std::current_exception());
        }
        if (changed())
            co_return;
        if (identity) {
            setUser(identity->user);
            if (m_email.isEmpty())
                setEmail(WalletUser::isPlaceholderEmail(identity->user.email) ? QString() : identity->user.email);
        }
    }

    state = m_localActions.held(std::move(*state), asked);
    if (WalletViewUpdates::differs(*state, m_snapshot))
        setSnapshot(*state);
    if (!m_connected)
        setConnected(true);

    co_await announceNewNotifications(state->notificationSummary ? state->notificationSummary->unread : 0, cancel);
    if (!self)
        co_return;
    cancel.check();

    refreshDisplayRatesJob(cancel);

    const QString languageKey = (user() ? user()->id : QString()) + QLatin1Char(':') + WalletLanguages::code(WalletLanguages::current());
    if (user() && m_noticeLanguageSent != languageKey) {
        std::optional<NoticePreferenceResult> answer;
        try {
            answer = co_await request<std::optional<NoticePreferenceResult>>(
                u"/v1/notifications/preferences"_s, u"POST"_s,
                jsonMembers(u"language"_s, WalletLanguages::code(WalletLanguages::current())), std::nullopt, true,
                std::nullopt, cancel);
        } catch (...) {
            // Sent again with the next refresh.
            logFailure(lcWalletStore, "the notification language was not sent", std::current_exception());
        }
        if (!self)
            co_return;
        cancel.check();
        if (answer && !changed())
            m_noticeLanguageSent = languageKey;
    }

    if (this->endpoint() == WalletService::base() && user()) {
        co_await loadVerification(cancel);
        if (changed())
            co_return;
    }

    // An action on it since the state was asked decides what it shows.
    if (const std::optional<WalletOperation> shown = payment(); shown && !m_localActions.actedSince(shown->id, asked)) {
        for (const WalletOperation &operation : state->transactions) {
            if (operation.id == shown->id) {
                if (WalletViewUpdates::differs(operation, *shown))
                    setPayment(operation);
                break;
            }
        }
    }
}

QCoro::Task<void> WalletStore::announceNewNotifications(qint64 unread, CancelToken cancel)
{
    if (!user()) {
        m_unreadBaseline.reset();
        co_return;
    }
    const QString owner = user()->id;
    if (!m_unreadBaseline || m_unreadBaseline->owner != owner || m_unreadBaseline->unread >= unread) {
        m_unreadBaseline = UnreadBaseline{owner, unread};
        co_return;
    }
    const qint64 fresh = unread - m_unreadBaseline->unread;
    if (section() == Section::notifications) {
        m_unreadBaseline = UnreadBaseline{owner, unread};
        co_return;
    }

    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    std::optional<WalletNotificationsPage> page;
    try {
        page = co_await request<std::optional<WalletNotificationsPage>>(u"/v1/notifications"_s, u"GET"_s, std::nullopt,
                                                                        std::nullopt, true, std::nullopt, cancel);
    } catch (...) {
        // No corner notices this time; the count is compared again next time.
        logFailure(lcWalletStore, "the notifications for corner notices were not read", std::current_exception());
    }
    if (!self || !page || cancel.isCancelled())
        co_return;
    if (sessionChangedSince(endpoint, token) || !user() || user()->id != owner)
        co_return;
    m_unreadBaseline = UnreadBaseline{owner, unread};

    QList<WalletNotification> unreadItems;
    for (const WalletNotification &n : page->items) {
        if (!n.read && unreadItems.size() < fresh)
            unreadItems.append(n);
    }
    QList<WalletCornerNotice> notices = cornerNotices();
    for (auto it = unreadItems.crbegin(); it != unreadItems.crend(); ++it) {
        const bool shown = std::any_of(notices.cbegin(), notices.cend(), [&](const WalletCornerNotice &c) { return c.id == it->id; });
        if (!shown)
            notices.append(WalletCornerNotice{it->id, L(WalletRequest::clipServiceText(it->title)),
                                              L(WalletRequest::clipServiceText(it->message)), it->level,
                                              WalletCornerNotice::Target::Notifications});
    }
    if (notices.size() > cornerNoticesKept)
        notices = notices.mid(notices.size() - cornerNoticesKept);
    setCornerNotices(notices);
}

QCoro::Task<void> WalletStore::refreshDisplayRatesJob(CancelToken cancel)
{
    // Started by refresh(), which does not wait for it.
    QPointer<WalletStore> self(this);
    co_await nextTurn();
    if (self && !cancel.isCancelled())
        co_await refreshDisplayRates(false, cancel);
}

QCoro::Task<void> WalletStore::refreshDisplayRates(bool force, CancelToken cancel)
{
    if (cancel.isCancelled() || !user() || browsingAsGuest() || !m_connected || displayRatesLoading() || endpoint().isEmpty())
        co_return;
    if (!force && (m_displayRatesSuccess.seconds() < ratesAfterSuccess || m_displayRatesAttempt.seconds() < ratesAfterAttempt))
        co_return;
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    m_displayRatesAttempt = ElapsedMark::now();
    setDisplayRatesLoading(true);
    std::optional<BalanceDisplayRates> rates;
    bool failed = false;
    try {
        rates = co_await request<BalanceDisplayRates>(u"/v1/display-rates?v=2"_s, u"GET"_s, std::nullopt, std::nullopt,
                                                      true, std::nullopt, cancel);
    } catch (...) {
        // The rates are hidden, and asked again a minute later.
        failed = true;
        logFailure(lcWalletStore, "the display rates were not read", std::current_exception());
    }
    if (!self)
        co_return;
    // A stopped run leaves the rates as they are.
    const bool changed = cancel.isCancelled() || sessionChangedSince(endpoint, token);
    if (failed) {
        if (!changed)
            setDisplayRates(std::nullopt);
    } else if (!changed) {
        if (!rates->rate(BalanceCurrency::usd, now())) {
            setDisplayRates(std::nullopt);
        } else {
            setDisplayRates(*rates);
            m_displayRatesSuccess = ElapsedMark::now();
        }
    }
    setDisplayRatesLoading(false);
}
