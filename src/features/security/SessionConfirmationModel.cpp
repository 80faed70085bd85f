#include "features/security/SessionConfirmationModel.h"
#include "model/WalletFormat.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "features/security/ConfirmedContact.h"
#include "platform/Cancellation.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"

using namespace Qt::StringLiterals;
using Outcome = WalletSessionPin::Outcome;

SessionConfirmationModel::SessionConfirmationModel(QObject *parent)
    : SessionConfirmationModel(WalletStore::current(), parent)
{
}

SessionConfirmationModel::SessionConfirmationModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Texts made here follow the interface language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &SessionConfirmationModel::changed);
    if (!store)
        return;
    for (auto signal : {&WalletStore::busyChanged, &WalletStore::verificationChanged, &WalletStore::userChanged,
                        &WalletStore::sessionStateChanged})
        connect(store, signal, this, &SessionConfirmationModel::changed);
    // The overlay may stay up across a change of account (it fades while
    // the next one loads): the last one's digits and answers go.
    connect(store, &WalletStore::accountChanged, this, &SessionConfirmationModel::clear);
}

void SessionConfirmationModel::clear()
{
    m_pin.clear();
    m_outcome.reset();
    setFeedback(Visual::Idle, std::nullopt);
}

qint64 SessionConfirmationModel::celebrationMs()
{
    return Motion::instance().reduceMotion() ? 0 : 650;
}

qint64 SessionConfirmationModel::settleMs()
{
    return Motion::instance().reduceMotion() ? 0 : 350;
}

qint64 SessionConfirmationModel::wrongMs()
{
    return Motion::instance().reduceMotion() ? 0 : 480;
}

bool SessionConfirmationModel::busy() const
{
    return m_store && m_store->busy();
}

QString SessionConfirmationModel::visual() const
{
    switch (m_visual) {
    case Visual::Idle:
        return u"idle"_s;
    case Visual::Checking:
        return u"checking"_s;
    case Visual::Wrong:
        return u"wrong"_s;
    case Visual::Success:
        return u"success"_s;
    }
    return u"idle"_s;
}

bool SessionConfirmationModel::awaiting() const
{
    return m_store && m_store->awaitingRunStatus();
}

bool SessionConfirmationModel::pinExpected() const
{
    return awaiting() && m_store->keptPinOn();
}

bool SessionConfirmationModel::showGate() const
{
    // A status without the flag: the PIN state kept here decides; where
    // nothing is known the one-time code (or the sign-in) is the way in.
    return m_store && m_store->pinOnAsKnown().value_or(false) && !awaiting();
}

bool SessionConfirmationModel::hasContact() const
{
    return m_store && hasConfirmedContact(m_store->verification());
}

bool SessionConfirmationModel::showHint() const
{
    return !showGate() && !hasContact() && m_store && m_store->hasVerification();
}

bool SessionConfirmationModel::exhausted() const
{
    return !showGate() && m_outcome && m_outcome->kind == Outcome::Kind::Exhausted;
}

QString SessionConfirmationModel::attemptsText() const
{
    if (!m_outcome || m_outcome->kind != Outcome::Kind::Wrong || m_visual == Visual::Success)
        return QString();
    return L("Неверный код. Осталось попыток: {0}", WalletFormat::count(m_outcome->attemptsLeft));
}

bool SessionConfirmationModel::canUnlock() const
{
    return m_store && !busy() && m_pin.size() == 4 && WalletSessionPin::sanitized(m_pin) == m_pin;
}

void SessionConfirmationModel::setPin(const QString &pin)
{
    QString value = m_visual == Visual::Idle ? WalletSessionPin::sanitized(pin) : QString();
    if (value == m_pin) {
        // The field may hold what was dropped: tell it to show ours again.
        if (value != pin)
            Q_EMIT changed();
        return;
    }
    m_pin = value;
    Q_EMIT changed();
    if (m_pin.size() == 4)
        unlock();
}

void SessionConfirmationModel::setFeedback(Visual visual, std::optional<int> held)
{
    m_visual = visual;
    m_heldDots = held;
    Q_EMIT changed();
}

void SessionConfirmationModel::unlock()
{
    if (!canUnlock())
        return;
    const QString value = m_pin;
    m_pin.clear();
    submit(value);
}

void SessionConfirmationModel::submit(const QString &pin)
{
    if (busy() || !m_store)
        return;
    setFeedback(Visual::Checking, int(pin.size()));
    QPointer<SessionConfirmationModel> self(this);
    m_store->perform([self, pin] { return submitJob(self, pin); });
}

QCoro::Task<void> SessionConfirmationModel::submitJob(QPointer<SessionConfirmationModel> self, QString pin)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store.data();
    Outcome outcome;
    try {
        outcome = co_await store->unlockSession(pin);
    } catch (...) {
        if (self)
            self->setFeedback(Visual::Idle, std::nullopt);
        throw;
    }
    if (!self)
        co_return;
    self->m_outcome = outcome;
    switch (outcome.kind) {
    case Outcome::Kind::Exhausted:
        self->setFeedback(Visual::Idle, std::nullopt);
        co_return;
    case Outcome::Kind::Unlocked:
        self->setFeedback(Visual::Success, self->m_heldDots);
        // A token that is never cancelled: the wait cannot fail.
        co_await cancellableSleep(celebrationMs(), CancelToken());
        if (store)
            store->setPinCelebrating(false);
        settleLater(self);
        co_return;
    case Outcome::Kind::Wrong:
        self->setFeedback(Visual::Wrong, self->m_heldDots);
        co_await cancellableSleep(wrongMs(), CancelToken());
        if (self)
            self->setFeedback(Visual::Idle, std::nullopt);
        co_return;
    }
}

QCoro::Task<void> SessionConfirmationModel::settleLater(QPointer<SessionConfirmationModel> self)
{
    co_await cancellableSleep(settleMs(), CancelToken());
    if (self)
        self->setFeedback(Visual::Idle, std::nullopt);
}

void SessionConfirmationModel::forget()
{
    if (busy() || !m_store)
        return;
    m_pin.clear();
    Q_EMIT changed();
    QPointer<SessionConfirmationModel> self(this);
    m_store->perform([self] { return forgetJob(self); });
}

QCoro::Task<void> SessionConfirmationModel::forgetJob(QPointer<SessionConfirmationModel> self)
{
    if (!self || !self->m_store)
        co_return;
    co_await self->m_store->forgetSessionPin();
    if (!self)
        co_return;
    self->m_outcome.reset();
    Q_EMIT self->changed();
}

void SessionConfirmationModel::repeatSignIn()
{
    if (m_store && !busy())
        m_store->setShowSignIn(true);
}

void SessionConfirmationModel::continueAsGuest()
{
    if (m_store)
        m_store->enterGuest();
}

void SessionConfirmationModel::retry()
{
    if (m_store && !busy() && awaiting())
        m_store->refreshAction();
}

void SessionConfirmationModel::signOut()
{
    if (m_store && !busy())
        m_store->signOutAction();
}
