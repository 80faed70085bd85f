// Design: docs/session-lock.md
// The session PIN, the app lock after an absence, and the lock run.
#include "store/WalletStore.h"

#include "platform/WalletAppLock.h"
#include "model/WalletUser.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/JsonMembers.h"
#include "store/SecureStore.h"
#include "store/StoreAnswers.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletRequest.h"
#include "store/WalletStoreLog.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr double lockAfterAway = 30;
const QString everyOpenKey = u"wallet.appLock.everyOpen"_s;
// How often an absence is looked at until it reaches the lock's time.
constexpr qint64 awayLookAgainMs = 1000;

// The pause before a lock that failed is sent again, by failures in a row.
qint64 lockResendDelay(int failures)
{
    static constexpr std::array<qint64, 4> pauses{2'000, 5'000, 15'000, 30'000};
    const int step = qMax(failures, 1) - 1;
    return step < int(pauses.size()) ? pauses[std::size_t(step)] : 60'000;
}

QString pinItem(const QString &owner)
{
    return u"session-pin-"_s + owner;
}
} // namespace

QCoro::Task<WalletSessionPin::Outcome> WalletStore::unlockSession(QString pin)
{
    QPointer<WalletStore> self(this);
    // The lock this PIN is typed for: one that falls before its answer
    // comes (the window opened meanwhile by the run's status, the customer
    // gone again) is not lifted by it.
    const quint64 locks = m_locksFallen;
    const qint64 typedAt = Clock::instance().monotonicMs();
    // Five wrong PINs end the PIN: the service must count this run as
    // locked before the first of them.
    co_await ensureLockHeard();
    if (!self)
        throw CancelledError();
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    confirmationSent(locks, typedAt);
    std::optional<WalletPinResult> result;
    std::exception_ptr unreadable;
    try {
        result = co_await request<WalletPinResult>(u"/auth/pin/unlock"_s, u"POST"_s, jsonMembers(u"pin"_s, pin));
    } catch (const UndecodableAnswer &) {
        // A 2xx: the service took the PIN, but what it said does not read.
        unreadable = std::current_exception();
    }
    if (!self || sessionChangedSince(endpoint, token))
        throw CancelledError();
    if (unreadable) {
        // The run's status says whether the PIN opened it (loadVerification
        // then lifts the lock); otherwise the failure is the customer's to read.
        logFailure(lcWalletStore, "the answer to the PIN did not read", unreadable);
        try {
            co_await refresh();
        } catch (...) {
            logFailure(lcWalletStore, "the status after an unreadable PIN answer was not read", std::current_exception());
        }
        if (!self || sessionChangedSince(endpoint, token))
            throw CancelledError();
        if (m_appLocked || m_confirmByCode || !m_runConfirmed)
            std::rethrow_exception(unreadable);
        co_return WalletSessionPin::Outcome::unlocked();
    }
    const WalletSessionPin::Outcome outcome = result->unlockOutcome();
    switch (outcome.kind) {
    case WalletSessionPin::Outcome::Kind::Unlocked: {
        if (lockFellSince(locks) || lockFallsAgainAfterLateConfirmation())
            throw CancelledError();
        setPinCelebrating(true);
        // A PIN the service confirms is a way in, also while a one-time
        // code was awaited (a PIN set again elsewhere after "Забыли код?"),
        // and it ends an absence still to be judged: it was typed after the
        // return.
        m_confirmByCode = false;
        m_absenceToJudge = false;
        confirmedNow();
        setAppLocked(false);
        // A status load started before the unlock must not undo it.
        outdateStatusReads();
        std::exception_ptr after;
        try {
            co_await refresh();
        } catch (...) {
            after = std::current_exception();
        }
        if (after) {
            if (!self)
                std::rethrow_exception(after);
            if (needsRunConfirmation() || WalletFailure::of(after).isCancellation()) {
                setPinCelebrating(false);
                std::rethrow_exception(after);
            }
            // The run is open (its status read, though the state did not):
            // the PIN's success shows, and the refresh's failure after it.
            handleActionFailure(after);
        }
        break;
    }
    case WalletSessionPin::Outcome::Kind::Wrong:
        break;
    case WalletSessionPin::Outcome::Kind::Exhausted:
        co_await reloadContactsAfterPinDrop();
        break;
    }
    co_return outcome;
}

QCoro::Task<void> WalletStore::changeSessionPin(QString route, QJsonObject body, bool enabled)
{
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    // A status read on its way may have been answered before the change or
    // after it: whatever it says is dropped, from now until the change's
    // own answer is in (a "PIN off" from before a PIN was set would keep
    // the next lock from falling).
    outdateStatusReads();
    std::exception_ptr failure;
    try {
        co_await request<WalletPinResult>(route, u"POST"_s, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw CancelledError();
    outdateStatusReads();
    if (failure) {
        // The PIN's state as the service has it; the change's own failure
        // is what the customer reads.
        try {
            co_await refresh();
        } catch (...) {
            logFailure(lcWalletStore, "the refresh after a failed PIN change failed", std::current_exception());
        }
        std::rethrow_exception(WalletSessionPin::customerError(failure));
    }
    if (sessionChangedSince(endpoint, token))
        throw CancelledError();
    if (m_verification) {
        ContactStatus status = *m_verification;
        status.pinEnabled = enabled;
        setVerification(status);
    }
}

QCoro::Task<void> WalletStore::setSessionPin(QString pin, std::optional<QString> current)
{
    QJsonObject body{{u"pin"_s, pin}};
    if (current)
        body.insert(u"current"_s, *current);
    co_await changeSessionPin(u"/auth/pin/set"_s, body, true);
    WalletAppLock::remember(pin, user() ? std::optional(user()->id) : std::nullopt);
}

QCoro::Task<void> WalletStore::removeSessionPin(QString current)
{
    co_await changeSessionPin(u"/auth/pin/remove"_s, jsonMembers(u"current"_s, current), false);
    if (user()) {
        try {
            SecureStore::remove(pinItem(user()->id));
        } catch (...) {
            // The service has removed the PIN; the local copy only unlocks
            // the app lock, which follows the service's state.
            logFailure(lcWalletStore, "the session PIN item was not removed", std::current_exception());
        }
    }
}

QCoro::Task<void> WalletStore::forgetSessionPin()
{
    // Without the PIN only a one-time code opens the window: the service
    // must have heard of the lock first, or it would still count the run as
    // confirmed.
    QPointer<WalletStore> self(this);
    co_await ensureLockHeard();
    if (!self)
        throw CancelledError();
    co_await changeSessionPin(u"/auth/pin/forget"_s, QJsonObject{}, false);
    co_await reloadContactsAfterPinDrop();
}

QCoro::Task<void> WalletStore::reloadContactsAfterPinDrop()
{
    outdateStatusReads();
    if (m_appLocked)
        holdForCode();
    if (m_verification) {
        ContactStatus status = *m_verification;
        status.pinEnabled = false;
        setVerification(status);
    }
    if (user()) {
        try {
            SecureStore::remove(pinItem(user()->id));
        } catch (...) {
            logFailure(lcWalletStore, "the session PIN item was not removed after the PIN was dropped", std::current_exception());
        }
    }
    QPointer<WalletStore> self(this);
    try {
        co_await loadVerification();
    } catch (...) {
        // Offline until the next poll reads the contacts again.
        logFailure(lcWalletStore, "the contacts were not read after the PIN was dropped", std::current_exception());
        if (self)
            setConnected(false);
    }
}

bool WalletStore::lockDue() const
{
    return lockMayBeDue() && m_runConfirmed && pinOnForLock();
}

bool WalletStore::lockMayBeDue() const
{
    return !m_appLocked && !browsingAsGuest() && user().has_value() && UserDefaults::standard().boolean(everyOpenKey);
}

std::optional<bool> WalletStore::pinOnAsKnown() const
{
    if (m_verification && m_verification->pinEnabled)
        return *m_verification->pinEnabled;
    return m_keptPinOn;
}

bool WalletStore::pinOnForLock() const
{
    // An absent flag is no "off": where the status does not say, the PIN
    // state last known on this computer decides, and where nothing is
    // known the lock falls (the confirmation still offers a way in).
    return pinOnAsKnown().value_or(true);
}

QCoro::Task<void> WalletStore::lockRun()
{
    // The session now waits for confirmation: the navigation closes the
    // account's sheets, and the question, the corner notices and the pages'
    // own sheets go with them (closeForConfirmation, "wallet.appLocked").
    // A confirmation begun before now opens nothing (locksFallen), nor does
    // a status read until one begun under this lock has gone out; a status
    // read asked before now is dropped. The absence it judges is over.
    m_lockedAt = ++m_locksFallen;
    m_confirmationSent = false;
    m_absenceToJudge = false;
    outdateStatusReads();
    setAppLocked(true);
    // The lock closes what a confirmation otherwise leaves open too, and
    // ends every wait for the customer, a web sign-in's too.
    endCustomerWaits(std::nullopt);
    setShowSignIn(false);
    setWhatsNew(WhatsNewMode::Closed);
    setReauthRequested(false);
    co_await deliverLock();
}

QCoro::Task<void> WalletStore::deliverLock()
{
    // Until the service has heard of it, the lock holds on this computer
    // only: it is sent until it is acknowledged.
    m_lockDelivery.unheard = true;
    m_lockDelivery.failures = 0;
    m_lockDelivery.failure = nullptr;
    co_await sendLock();
}

void WalletStore::initLockDelivery()
{
    // The service answers again: a lock it has not heard of goes at once.
    connect(this, &WalletStore::connectedChanged, this, [this] {
        if (m_connected && m_lockDelivery.unheard && !m_lockDelivery.sending) {
            m_lockDelivery.failures = 0;
            sendLock();
        }
    });
}

QCoro::Task<void> WalletStore::sendLock()
{
    QPointer<WalletStore> self(this);
    if (m_lockDelivery.sending) {
        const auto ended = std::make_shared<Wakeup>();
        m_lockDelivery.waiting.append(ended);
        co_await ended->wait();
        co_return;
    }
    if (!m_lockDelivery.unheard)
        co_return;
    if (m_lockDelivery.timer) {
        Clock::instance().cancel(m_lockDelivery.timer);
        m_lockDelivery.timer = 0;
    }
    m_lockDelivery.sending = true;
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    std::optional<LockResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await request<std::optional<LockResult>>(u"/auth/pin/lock"_s, u"POST"_s, QJsonObject{});
    } catch (const UndecodableAnswer &) {
        // Any 2xx: the service has heard of the lock, whatever its body
        // says. As with no record, the lock run ends here.
        logFailure(lcWalletStore, "the answer to the lock did not read", std::current_exception());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_lockDelivery.sending = false;
    // An answer for another session, or after the lock was left, is nobody's.
    const bool current = m_lockDelivery.unheard && !sessionChangedSince(endpoint, token);
    if (current && failure) {
        // The window stays locked on this computer; the lock goes again.
        logFailure(lcWalletStore, "the service did not hear of the lock", failure);
        m_lockDelivery.failure = failure;
        ++m_lockDelivery.failures;
        scheduleLockResend();
    } else if (current) {
        m_lockDelivery.unheard = false;
        m_lockDelivery.failures = 0;
        m_lockDelivery.failure = nullptr;
        // A status read before the service heard of the lock still counts
        // the run as confirmed.
        outdateStatusReads();
    } else if (m_lockDelivery.unheard) {
        // This answer was for the session before; the lock of the one now
        // held goes in a request of its own, and whoever waits, waits for it.
        co_await sendLock();
        co_return;
    }
    for (const std::shared_ptr<Wakeup> &waiting : std::exchange(m_lockDelivery.waiting, {}))
        waiting->wake();
    if (!current || failure || !answer)
        co_return;
    try {
        co_await loadVerification();
    } catch (...) {
        // The lock holds; the contacts are read again by the next poll.
        logFailure(lcWalletStore, "the contacts were not read after the lock", std::current_exception());
    }
}

void WalletStore::scheduleLockResend()
{
    if (m_lockDelivery.timer)
        Clock::instance().cancel(m_lockDelivery.timer);
    m_lockDelivery.timer = Clock::instance().schedule(lockResendDelay(m_lockDelivery.failures), this, [this] {
        m_lockDelivery.timer = 0;
        sendLock();
    });
}

QCoro::Task<void> WalletStore::ensureLockHeard()
{
    if (!m_lockDelivery.unheard)
        co_return;
    QPointer<WalletStore> self(this);
    co_await sendLock();
    if (!self)
        throw CancelledError();
    // Another session meanwhile: its own requests decide.
    if (!m_lockDelivery.unheard)
        co_return;
    if (m_lockDelivery.failure)
        std::rethrow_exception(m_lockDelivery.failure);
    throw CancelledError();
}

void WalletStore::forgetLockDelivery()
{
    if (m_lockDelivery.timer)
        Clock::instance().cancel(m_lockDelivery.timer);
    m_lockDelivery.timer = 0;
    m_lockDelivery.unheard = false;
    m_lockDelivery.failures = 0;
    m_lockDelivery.failure = nullptr;
    m_confirmByCode = false;
    m_confirmationSent = false;
    // The absence was the last session's; so is every status read on its way.
    m_absenceToJudge = false;
    outdateStatusReads();
}

void WalletStore::holdForCode()
{
    m_confirmByCode = true;
    // Not confirmed first, then not locked: the window never reads as open
    // in between.
    if (m_runConfirmed)
        setRunConfirmed(false);
    setAppLocked(false);
}

void WalletStore::confirmationSent(quint64 locksAtStart, qint64 begunAtMs)
{
    m_confirmationSent = !lockFellSince(locksAtStart);
    m_confirmationBegunMs = begunAtMs;
}

bool WalletStore::runConfirmedByCode(quint64 locksAtStart)
{
    if (lockFellSince(locksAtStart) || lockFallsAgainAfterLateConfirmation())
        return false;
    // A status read asked before the code was taken says the run still
    // waits for it.
    outdateStatusReads();
    m_absenceToJudge = false;
    confirmedNow();
    if (std::exchange(m_confirmByCode, false))
        Q_EMIT sessionStateChanged();
    return true;
}

void WalletStore::setApplicationActive(bool active)
{
    applicationPhaseChanged(active);
}

QCoro::Task<void> WalletStore::applicationPhaseChanged(bool active)
{
    if (std::exchange(m_applicationActive, active) != active)
        Q_EMIT applicationActiveChanged();
    if (!active) {
        // The lock falls when the absence reaches its time, while the window
        // is still inactive: the window the customer comes back to (and one
        // left in view on a second screen meanwhile) shows the confirmation.
        if (!m_awaySince)
            startAbsence();
        co_return;
    }
    if (m_awayTimer) {
        Clock::instance().cancel(m_awayTimer);
        m_awayTimer = 0;
    }
    // The timer does not run while the computer sleeps, and the wall clock
    // may be set back: the return judges the absence by both clocks, as the
    // looks during it do.
    const double away = awaySeconds();
    const bool wasAway = m_awaySince.has_value();
    m_awaySince.reset();
    if (!wasAway || away < lockAfterAway)
        co_return;
    if (!lockDue()) {
        // The held status alone says no lock applies (the run not
        // confirmed, the PIN off): it may be stale. The absence is judged
        // by the first status asked from now on, and until then a
        // confirmation begun before now ends nothing of it (lockFellSince).
        if (lockMayBeDue()) {
            m_absenceToJudge = true;
            m_lockedAtBeforeReturn = m_lockedAt;
            m_lockedAt = ++m_locksFallen;
            outdateStatusReads();
        }
        co_return;
    }
    // Whatever runs: an action of the account goes on behind the
    // confirmation, one that waits for the customer ends.
    co_await lockRun();
}

void WalletStore::initAbsenceWatch()
{
    // An unlock while the window is inactive (a web sign-in or a code
    // confirmed in the browser, the desktop leaving the window where it
    // was): the absence starts again from it, and the lock falls when it
    // reaches its time.
    connect(this, &WalletStore::runConfirmedAgain, this, [this] {
        if (!m_applicationActive && m_awaySince)
            startAbsence();
    });
    // Once the absence has reached the lock's time, a lock that becomes due
    // (a PIN switched on behind it, a run confirmed) falls: looked at on the
    // next turn, once whatever changed has settled.
    const auto lookAgain = [this] {
        if (m_applicationActive || !m_awaySince || m_awayTimer || m_absenceLookQueued)
            return;
        m_absenceLookQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_absenceLookQueued = false;
            awayTimeReached();
        });
    };
    connect(this, &WalletStore::sessionStateChanged, this, lookAgain);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this, lookAgain](const QString &key) {
        if (key != everyOpenKey)
            return;
        outdateStatusReads();
        lookAgain();
    });
}

void WalletStore::startAbsence()
{
    m_awaySince = Clock::instance().wallSeconds();
    m_awaySinceMs = Clock::instance().monotonicMs();
    awayTimeReached();
}

double WalletStore::awaySeconds() const
{
    if (!m_awaySince)
        return 0;
    // The clock's calls do not run while the computer sleeps, the wall clock
    // goes on (and may be set back): the absence is the longer of the two.
    return std::max(Clock::instance().wallSeconds() - *m_awaySince,
                    double(Clock::instance().monotonicMs() - m_awaySinceMs) / 1000);
}

bool WalletStore::awayPastLockTime() const
{
    return !m_applicationActive && m_awaySince && awaySeconds() >= lockAfterAway;
}

void WalletStore::confirmedNow()
{
    if (!m_applicationActive && m_awaySince)
        startAbsence();
}

bool WalletStore::typedBeforeAbsencePastLockTime(qint64 typedAtMs) const
{
    // One typed while the window was already inactive (the absence began
    // before it) is a confirmation made while away: the absence starts
    // again from it instead (confirmedNow).
    return awayPastLockTime() && m_awaySinceMs >= typedAtMs && UserDefaults::standard().boolean(everyOpenKey)
        && pinOnForLock();
}

bool WalletStore::lockFallsAgainAfterLateConfirmation()
{
    if (!typedBeforeAbsencePastLockTime(m_confirmationBegunMs))
        return false;
    lockRun();
    return true;
}

void WalletStore::awayTimeReached()
{
    if (m_awayTimer) {
        Clock::instance().cancel(m_awayTimer);
        m_awayTimer = 0;
    }
    if (m_applicationActive || !m_awaySince)
        return;
    // Looked at again every second until it reaches the lock's time, so that
    // a window left in view locks within a moment of waking, not the rest of
    // the lock's time later.
    const double away = awaySeconds();
    if (away < lockAfterAway) {
        const qint64 step = std::min<qint64>(awayLookAgainMs, qint64(std::ceil((lockAfterAway - away) * 1000)));
        m_awayTimer = Clock::instance().schedule(std::max<qint64>(step, 1), this, [this] {
            m_awayTimer = 0;
            awayTimeReached();
        });
        return;
    }
    // From here on the absence is watched by what changes (initAbsenceWatch)
    // until the lock falls or the window is active again.
    if (lockDue())
        lockRun();
}
