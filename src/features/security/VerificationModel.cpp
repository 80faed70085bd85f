#include "features/security/VerificationModel.h"

#include "features/security/ContactMask.h"
#include "features/security/WalletAuthentication.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/ContactStatus.h"
#include "model/WalletCredentials.h"
#include "model/WalletFormat.h"
#include "platform/Clock.h"
#include "store/BooleanMap.h"
#include "store/WalletFailure.h"
#include "store/WalletRequest.h"
#include "store/WalletStoreLog.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QUuid>
#include <QVariantMap>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
const QString email = u"email"_s;
const QString phone = u"phone"_s;

// Request bodies.
QJsonObject startBody(const QString &channel, const QString &target, const QString &challenge, const QString &purpose)
{
    return QJsonObject{{u"channel"_s, channel}, {u"target"_s, target}, {u"challenge"_s, challenge}, {u"purpose"_s, purpose}};
}

QJsonObject confirmBody(const QString &id, const QString &code, const QString &verifier, const QString &purpose)
{
    return QJsonObject{{u"id"_s, id}, {u"code"_s, code}, {u"verifier"_s, verifier}, {u"purpose"_s, purpose}};
}

std::optional<QString> baseFor(bool signingIn)
{
    return signingIn ? std::optional(WalletService::base()) : std::nullopt;
}

QString confirmedText()
{
    return L("Контакт подтверждён");
}
QString reauthToast()
{
    return L("Вход подтверждён до закрытия приложения");
}
QString contactToast()
{
    return L("Контакт подтверждён");
}
} // namespace

VerificationModel::VerificationModel(QObject *parent)
    : VerificationModel(WalletStore::current(), parent)
{
}

VerificationModel::VerificationModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Texts made here follow the interface language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &VerificationModel::changed);
    if (!store)
        return;
    connect(store, &WalletStore::busyChanged, this, &VerificationModel::changed);
    // Contacts show whole once the run is confirmed, masked again when it
    // waits for confirmation.
    m_masked = masksContacts();
    connect(store, &WalletStore::sessionStateChanged, this, [this] {
        const bool masked = masksContacts();
        if (std::exchange(m_masked, masked) != masked)
            Q_EMIT changed();
    });
    connect(store, &WalletStore::verificationChanged, this, [this] {
        selectVerifiedContact();
        Q_EMIT changed();
    });
    // Nothing typed for one account, nor a code asked for it, is left for
    // the next; nor in a sheet that closed.
    connect(store, &WalletStore::accountChanged, this, [this] { startOver(false); });
    connect(store->navigation(), &WalletNavigation::sheetChanged, this, [this](WalletNavigation::Sheet sheet) {
        if (hostSheet() == sheet && m_store && !m_store->navigation()->isOpen(sheet))
            clear();
    });
}

std::optional<WalletNavigation::Sheet> VerificationModel::hostSheet() const
{
    // The sign-in form lives on the sign-in sheet only; a re-confirmation
    // form on the full confirmation sheet or on the session confirmation,
    // which is made afresh each time it shows.
    if (m_signingIn)
        return WalletNavigation::Sheet::signIn;
    if (m_reauthenticating)
        return WalletNavigation::Sheet::reauth;
    return std::nullopt;
}

void VerificationModel::setSigningIn(bool on)
{
    if (m_signingIn != on) {
        m_signingIn = on;
        Q_EMIT changed();
    }
}

void VerificationModel::setReauthenticating(bool on)
{
    if (m_reauthenticating != on) {
        m_reauthenticating = on;
        shown();
    }
}

void VerificationModel::setChannel(const QString &channel)
{
    if (m_channel == channel || (channel != email && channel != phone))
        return;
    m_channel = channel;
    selectVerifiedContact();
    Q_EMIT changed();
}

void VerificationModel::setTarget(const QString &target)
{
    // A new confirmation's target is the account's confirmed contact, never
    // typed (nor the masked text its field shows written back).
    if (m_reauthenticating)
        return;
    if (m_target != target) {
        m_target = target;
        Q_EMIT changed();
    }
}

void VerificationModel::setCode(const QString &code)
{
    if (m_code != code) {
        m_code = code;
        Q_EMIT changed();
    }
}

QString VerificationModel::shownTarget() const
{
    // A new confirmation fills the target from the account's status and
    // never lets it be typed: it is the account's, not the customer's text.
    return m_reauthenticating && masksContacts() ? maskedContact(m_channel, m_target) : m_target;
}

bool VerificationModel::masksContacts() const
{
    return m_store && m_store->needsRunConfirmation();
}

bool VerificationModel::busy() const
{
    return m_store && m_store->busy();
}

bool VerificationModel::eligible(const QString &channel) const
{
    return m_store && channelEligible(m_store->verification(), channel);
}

QString VerificationModel::title() const
{
    if (m_reauthenticating)
        return L("Подтвердить вход заново");
    if (m_signingIn)
        return L("Или войдите по коду");
    return L("Подтверждённые контакты");
}

QVariantList VerificationModel::contacts() const
{
    QVariantList rows;
    if (m_signingIn || !m_store || !m_store->verification())
        return rows;
    for (const ContactStatus::Contact &contact : m_store->verification()->contacts) {
        if (m_reauthenticating && contact.channel != m_channel)
            continue;
        const QString shown = masksContacts() ? maskedContact(contact.channel, contact.target) : contact.target;
        rows.append(QVariantMap{{u"channel"_s, contact.channel}, {u"target"_s, shown}});
    }
    return rows;
}

bool VerificationModel::showChooser() const
{
    return !m_reauthenticating || (eligible(email) && eligible(phone));
}

bool VerificationModel::showEmailButton() const
{
    return !m_reauthenticating || eligible(email);
}

bool VerificationModel::showPhoneButton() const
{
    const bool available = m_store && m_store->verification() && m_store->verification()->phoneAvailable;
    return available && (!m_reauthenticating || eligible(phone));
}

bool VerificationModel::showEmailNotice() const
{
    return !m_signingIn && !m_reauthenticating && m_channel == email && !m_editingEmail && m_store
        && m_store->verification() && m_store->verification()->emailConfirmed();
}

QString VerificationModel::targetTitle() const
{
    return m_channel == email ? L("Почта") : L("Номер с кодом страны");
}

QString VerificationModel::targetPlaceholder() const
{
    return m_channel == email ? u"name@example.com"_s : u"+7 900 000-00-00"_s;
}

QString VerificationModel::confirmTitle() const
{
    return m_signingIn ? L("Подтвердить и войти") : L("Подтвердить контакт");
}

QString VerificationModel::expiryText() const
{
    return m_pending ? L("Действует до {0}. Не сообщайте код другим.", WalletFormat::date(m_pending->expires))
                     : QString();
}

QString VerificationModel::hint() const
{
    return m_channel == phone
        ? L("Код приходит в Telegram на этот номер, не по SMS. Если Telegram нет — используйте почту.")
        : L("Отправим письмо с кодом. Если его нет во входящих, проверьте папку «Спам».");
}

QString VerificationModel::purpose() const
{
    return m_reauthenticating ? u"reauth"_s : u"contact"_s;
}

void VerificationModel::shown()
{
    chooseEligibleChannel();
    selectVerifiedContact();
    Q_EMIT changed();
}

void VerificationModel::chooseEligibleChannel()
{
    if (m_reauthenticating && !eligible(m_channel))
        m_channel = eligible(email) ? email : phone;
}

void VerificationModel::selectVerifiedContact()
{
    if (!m_reauthenticating || !m_store || !m_store->verification())
        return;
    for (const ContactStatus::Contact &contact : m_store->verification()->contacts) {
        if (contact.channel == m_channel) {
            m_target = contact.target;
            return;
        }
    }
}

QString VerificationModel::makeVerifier()
{
    const auto part = [] { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); };
    return part() + part();
}

void VerificationModel::send()
{
    if (!m_store || !canSend())
        return;
    QPointer<VerificationModel> self(this);
    m_store->perform([self] { return sendJob(self); });
}

void VerificationModel::confirm()
{
    if (!m_store || !canConfirm())
        return;
    QPointer<VerificationModel> self(this);
    const OTPRequest request = *m_pending;
    m_store->perform([self, request] { return confirmJob(self, request); });
}

QCoro::Task<void> VerificationModel::sendJob(QPointer<VerificationModel> self)
{
    if (!self || !self->m_store)
        co_return;
    WalletStore *store = self->m_store;
    const quint64 form = self->m_form;
    self->m_verifier = makeVerifier();
    const QJsonObject body = startBody(self->m_channel, self->m_target,
                                       WalletAuthentication::challengeFor(self->m_verifier), self->purpose());
    const bool signingIn = self->m_signingIn;
    const std::optional<QString> base = baseFor(signingIn);
    // Before the session confirmation asks the service anything, the
    // service hears of the lock this computer holds.
    if (!signingIn) {
        co_await store->ensureLockHeard();
        if (!self || self->m_form != form)
            co_return;
    }
    const OTPRequest answer = co_await store->request<OTPRequest>(u"/auth/otp/start"_s, u"POST"_s, body, base,
                                                                  !signingIn);
    // A form that started over meanwhile (another account, its sheet
    // closed) asked for nothing.
    if (!self || self->m_form != form)
        co_return;
    self->m_pending = answer;
    self->m_code.clear();
    self->m_message = answer.message;
    Q_EMIT self->changed();
}

QCoro::Task<void> VerificationModel::confirmJob(QPointer<VerificationModel> self, OTPRequest request)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store.data();
    const quint64 form = self->m_form;
    const QJsonObject body = confirmBody(request.id, self->m_code, self->m_verifier, self->purpose());
    if (self->m_signingIn) {
        const std::optional<QString> base = baseFor(true);
        const quint64 locks = store->locksFallen();
        const qint64 typedAt = Clock::instance().monotonicMs();
        const WalletCredentials credentials
            = co_await store->request<WalletCredentials>(u"/auth/otp/confirm"_s, u"POST"_s, body, base, false);
        if (!store)
            co_return;
        co_await store->acceptCredentials(credentials, locks, typedAt);
        // The sign-in closed the sheet: its form starts empty next time, with
        // neither this address nor a note about it.
        if (self)
            self->clear();
        co_return;
    }
    const bool reauth = self->m_reauthenticating;
    const QString channel = self->m_channel;
    const QString target = self->m_target;
    // A code confirms only the lock it was typed for, as the PIN does: one
    // that falls before its answer comes (the customer gone meanwhile) is
    // not lifted by it, and no notice of it shows over the lock.
    const quint64 locks = store->locksFallen();
    const qint64 typedAt = Clock::instance().monotonicMs();
    co_await store->ensureLockHeard();
    if (!store)
        co_return;
    if (reauth)
        store->confirmationSent(locks, typedAt);
    try {
        co_await store->request<BooleanMap>(u"/auth/otp/confirm"_s, u"POST"_s, body);
    } catch (const UndecodableAnswer &) {
        // A 2xx: the service took the code, whatever its body says (a run
        // held for a code would otherwise never open: no status read may
        // open it).
        logFailure(lcWalletStore, "the answer to a confirmed code did not read", std::current_exception());
    }
    if (!store)
        co_return;
    const bool confirmedRun = reauth && store->runConfirmedByCode(locks);
    if (!reauth && channel == email)
        store->adoptConfirmedEmail(target);
    // The code is spent: the form starts over and the customer hears of the
    // confirmation even when the refresh after it fails.
    if (self && self->m_form == form)
        self->resetForm();
    // A code that confirms the run is a way in: it says so over the
    // confirmation; a contact confirmed from a page is the page's notice.
    // Typed on the lock screen, it opens the window by the status the
    // refresh reads: its notice comes then, never over the lock.
    const bool toldOnceOpen = confirmedRun && store->appLocked();
    if (confirmedRun && !toldOnceOpen)
        store->setConfirmationToast(reauthToast(), locks);
    else if (!reauth)
        store->setToast(contactToast());
    co_await store->refresh();
    if (toldOnceOpen && store)
        store->setConfirmationToast(reauthToast(), locks);
}

void VerificationModel::resetForm()
{
    m_pending.reset();
    m_code.clear();
    m_verifier.clear();
    m_editingEmail = false;
    m_message = confirmedText();
    Q_EMIT changed();
}

void VerificationModel::clear()
{
    startOver(true);
}

void VerificationModel::startOver(bool refill)
{
    ++m_form;
    m_pending.reset();
    m_code.clear();
    m_verifier.clear();
    m_target.clear();
    m_message.clear();
    m_editingEmail = false;
    m_channel = email;
    // The status still held may be the last account's (a sign-out drops the
    // user before it): the next one's fills the form when it loads.
    if (refill) {
        chooseEligibleChannel();
        selectVerifiedContact();
    }
    Q_EMIT changed();
}

void VerificationModel::changeContact()
{
    m_pending.reset();
    m_code.clear();
    m_verifier.clear();
    Q_EMIT changed();
}

void VerificationModel::editEmail()
{
    m_editingEmail = true;
    m_target.clear();
    m_message.clear();
    Q_EMIT changed();
}

void VerificationModel::cancelEditing()
{
    m_editingEmail = false;
    m_pending.reset();
    m_code.clear();
    m_verifier.clear();
    m_target.clear();
    m_message.clear();
    Q_EMIT changed();
}
