#include "features/security/SecurityCenterModel.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/AppEvents.h"
#include "platform/UserDefaults.h"
#include "store/BooleanMap.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"

#include <QTimer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
const QString everyOpenKey = u"wallet.appLock.everyOpen"_s;

QJsonObject revokeBody(const QString &id)
{
    return QJsonObject{{u"id"_s, id}};
}

QString revokedToast()
{
    return L("Сессии отозваны");
}
} // namespace

SecurityCenterModel::SecurityCenterModel(QObject *parent)
    : SecurityCenterModel(WalletStore::current(), parent)
{
}

SecurityCenterModel::SecurityCenterModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Texts made here follow the interface language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &SecurityCenterModel::changed);
    connect(&AppEvents::instance(), &AppEvents::appLocked, this, &SecurityCenterModel::closeOnLock);
    if (!store)
        return;
    m_lastPinEnabled = store->hasVerification() ? std::optional(store->pinEnabled()) : std::nullopt;
    connect(store, &WalletStore::busyChanged, this, &SecurityCenterModel::changed);
    connect(store, &WalletStore::runConfirmedChanged, this, &SecurityCenterModel::changed);
    connect(store, &WalletStore::accountChanged, this, &SecurityCenterModel::startOver);
    connect(store, &WalletStore::isStartingChanged, this, &SecurityCenterModel::loadForAccount);
    connect(store, &WalletStore::verificationChanged, this, [this] {
        const std::optional<bool> now
            = m_store->verification() ? m_store->verification()->pinEnabled : std::optional<bool>();
        // The server's PIN state moved: the editor has done its work.
        if (now != m_lastPinEnabled)
            m_pinEditor.clear();
        m_lastPinEnabled = now;
        Q_EMIT changed();
    });
}

bool SecurityCenterModel::busy() const
{
    return m_store && m_store->busy();
}

bool SecurityCenterModel::showPinBlock() const
{
    return m_store && m_store->verification() && m_store->verification()->pinEnabled.has_value();
}

bool SecurityCenterModel::pinEnabled() const
{
    return m_store && m_store->pinEnabled();
}

bool SecurityCenterModel::pinButtonsEnabled() const
{
    return m_store && !busy() && m_store->runConfirmed();
}

bool SecurityCenterModel::fullyConfirmed() const
{
    return m_store && m_store->runConfirmed()
        && !(m_store->verification() && m_store->verification()->pinRun.value_or(false));
}

bool SecurityCenterModel::everyOpen() const
{
    return UserDefaults::standard().boolean(everyOpenKey);
}

void SecurityCenterModel::setEveryOpen(bool on)
{
    UserDefaults::standard().setValue(everyOpenKey, on);
    Q_EMIT changed();
}

void SecurityCenterModel::setPinEditor(const QString &mode)
{
    if (m_pinEditor != mode) {
        m_pinEditor = mode;
        Q_EMIT changed();
    }
}

void SecurityCenterModel::setDeletionText(const QString &text)
{
    if (m_deletionText != text) {
        m_deletionText = text;
        Q_EMIT changed();
    }
}

QVariantList SecurityCenterModel::rows() const
{
    QVariantList out;
    for (const WalletSessions::Item &item : shownPage().items) {
        out.append(QVariantMap{
            {u"id"_s, item.id},
            {u"title"_s, item.current ? L("Этот компьютер") : L("Другой вход")},
            {u"seen"_s, item.seen > 0 ? L("Последнее обращение: {0}", WalletFormat::date(item.seen))
                                      : L("Дата обращения неизвестна")},
            {u"current"_s, item.current},
        });
    }
    return out;
}

QString SecurityCenterModel::counter() const
{
    const WalletSessions::Page page = shownPage();
    return QString::number(page.number) + u" / "_s + QString::number(page.pages);
}

void SecurityCenterModel::previousPage()
{
    m_page = shownPage().number - 1;
    Q_EMIT changed();
}

void SecurityCenterModel::nextPage()
{
    m_page = shownPage().number + 1;
    Q_EMIT changed();
}

QCoro::Task<void> SecurityCenterModel::loadJob(QPointer<SecurityCenterModel> self)
{
    if (!self || !self->m_store)
        co_return;
    const WalletSessions answer = co_await self->m_store->request<WalletSessions>(u"/auth/sessions"_s, u"GET"_s);
    if (!self)
        co_return;
    self->m_sessions = answer.sessions;
    Q_EMIT self->changed();
}

QCoro::Task<void> SecurityCenterModel::firstLoad(QPointer<SecurityCenterModel> self)
{
    QPointer<WalletStore> store = self ? self->m_store.data() : nullptr;
    try {
        co_await loadJob(self);
    } catch (...) {
        // As the action runner shows it: never an empty card.
        const WalletFailure what = WalletFailure::of(std::current_exception());
        if (store && !what.isCancellation())
            store->setError(what.shownText());
    }
}

void SecurityCenterModel::load()
{
    firstLoad(QPointer(this));
}

void SecurityCenterModel::reload()
{
    if (!m_store || busy())
        return;
    QPointer<SecurityCenterModel> self(this);
    m_store->perform([self] { return loadJob(self); });
}

void SecurityCenterModel::revoke(const QString &id)
{
    if (!m_store || busy())
        return;
    QPointer<SecurityCenterModel> self(this);
    m_store->perform([self, id] { return revokeJob(self, id); });
}

QCoro::Task<void> SecurityCenterModel::revokeJob(QPointer<SecurityCenterModel> self, QString id)
{
    if (!self || !self->m_store)
        co_return;
    QPointer<WalletStore> store = self->m_store.data();
    co_await store->request<BooleanMap>(u"/auth/sessions/revoke"_s, u"POST"_s, revokeBody(id));
    // The revocation is done whatever the reload says: tell so first.
    if (store)
        store->setToast(revokedToast());
    co_await loadJob(self);
}

void SecurityCenterModel::createPin()
{
    if (pinButtonsEnabled())
        setPinEditor(u"create"_s);
}

void SecurityCenterModel::changePin()
{
    if (pinButtonsEnabled())
        setPinEditor(u"change"_s);
}

void SecurityCenterModel::removePin()
{
    if (!pinButtonsEnabled())
        return;
    if (fullyConfirmed())
        setPinEditor(u"remove"_s);
    else
        m_store->setReauthRequested(true);
}

void SecurityCenterModel::askDeletion()
{
    if (!m_store || busy())
        return;
    if (!fullyConfirmed()) {
        m_store->setReauthRequested(true);
        return;
    }
    m_deletionText.clear();
    m_showDeletion = true;
    Q_EMIT changed();
}

void SecurityCenterModel::closeDeletion()
{
    if (busy())
        return;
    m_showDeletion = false;
    Q_EMIT changed();
}

void SecurityCenterModel::deleteAccount()
{
    if (!m_store || !canDelete())
        return;
    QPointer<SecurityCenterModel> self(this);
    m_store->perform([self] { return deleteJob(self); });
}

QCoro::Task<void> SecurityCenterModel::deleteJob(QPointer<SecurityCenterModel> self)
{
    if (!self || !self->m_store)
        co_return;
    co_await self->m_store->deleteOwnAccount();
    if (self) {
        self->m_showDeletion = false;
        Q_EMIT self->changed();
    }
}

void SecurityCenterModel::startOver()
{
    m_sessions.clear();
    m_page = 1;
    m_deletionText.clear();
    m_loadForAccount = m_store && m_store->user().has_value();
    closeOnLock();
    // A sign-in restarts the store in the same turn.
    QTimer::singleShot(0, this, &SecurityCenterModel::loadForAccount);
}

void SecurityCenterModel::loadForAccount()
{
    if (!m_loadForAccount || !m_store || m_store->isStarting())
        return;
    m_loadForAccount = false;
    if (m_store->user())
        load();
}

void SecurityCenterModel::closeOnLock()
{
    m_showDeletion = false;
    m_pinEditor.clear();
    Q_EMIT changed();
}
