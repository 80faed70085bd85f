/*
 * Computes the header's texts, counts and enabled state from the store and the defaults whenever
 * they are read, and turns button presses into store calls. init() joins the language, store and
 * read-mark signals into the one changed() signal. Between signals it remembers whether the
 * release notes were open, to tell an opening from a change of mode. Without a store the account
 * getters give signed-out values and the actions do nothing.
 */
#include "ui/shell/HeaderControlsModel.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "features/account/NotificationBellModel.h"
#include "features/home/ReleaseMarks.h"

HeaderControlsModel::HeaderControlsModel(QObject *parent)
    : HeaderControlsModel(nullptr, nullptr, parent)
{
}

// A null argument selects the shared object. The store can still be null after that, which is why
// the methods check it; the defaults cannot.
HeaderControlsModel::HeaderControlsModel(WalletStore *store, UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store ? store : WalletStore::current())
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    init();
}

void HeaderControlsModel::init()
{
    connect(m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String("wallet.whatsNew.read"))
            Q_EMIT changed();
    });
    // Connected before the store check, so a language change is reported even without a store.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &HeaderControlsModel::changed);
    if (!m_store)
        return;
    // Recorded before connecting, so notes that are already open here do not count as an opening.
    m_whatsNewOpen = m_store->whatsNew() != WalletStore::WhatsNewMode::Closed;
    for (auto signal : {&WalletStore::userChanged, &WalletStore::busyChanged, &WalletStore::isStartingChanged,
                        &WalletStore::snapshotChanged})
        connect(m_store, signal, this, &HeaderControlsModel::changed);
    // Only a change from closed to open marks the releases read.
    connect(m_store, &WalletStore::whatsNewChanged, this, [this] {
        const bool open = m_store->whatsNew() != WalletStore::WhatsNewMode::Closed;
        if (open && !m_whatsNewOpen)
            ReleaseMarks::markRead(*m_defaults, ReleaseMarks::releases());
        // Updated on closing too, so that the next opening counts again.
        m_whatsNewOpen = open;
    });
}

QString HeaderControlsModel::badgeText(int count)
{
    return NotificationBellModel::badgeText(count);
}

int HeaderControlsModel::unreadReleases() const
{
    return ReleaseMarks::unreadCount(*m_defaults);
}

int HeaderControlsModel::unreadNotifications() const
{
    // Capped while still 64-bit, so that narrowing to int cannot overflow: 3000000000 gives
    // 100000.
    return m_store ? int(qMin<qint64>(m_store->snapshot().unreadNotifications(), 100000)) : 0;
}

bool HeaderControlsModel::signedIn() const
{
    return m_store && m_store->user().has_value();
}

QString HeaderControlsModel::profileName() const
{
    if (!signedIn())
        return L("Войти");
    return m_store->user()->name;
}

bool HeaderControlsModel::accountButtonsEnabled() const
{
    // Nothing under the launch screen acts, also for a screen reader that
    // reaches the header through it.
    return !(m_store && (m_store->busy() || m_store->isStarting()));
}

void HeaderControlsModel::openNotifications()
{
    if (m_store)
        m_store->setSection(Section::notifications);
}

void HeaderControlsModel::openWhatsNew()
{
    if (m_store)
        m_store->setWhatsNew(WalletStore::WhatsNewMode::All);
}

void HeaderControlsModel::openFeedback()
{
    // The store needs its own check, because accountButtonsEnabled() returns true without one.
    if (!m_store || !accountButtonsEnabled())
        return;
    if (signedIn())
        m_store->setShowFeedback(true);
    else
        m_store->setShowSignIn(true);
}

void HeaderControlsModel::openProfile()
{
    if (!m_store || !accountButtonsEnabled())
        return;
    if (signedIn()) {
        m_store->setSection(Section::settings);
    } else {
        // Clears the error first, so that sign-in does not start with an earlier message still
        // set.
        m_store->setError(QString());
        m_store->setShowSignIn(true);
    }
}

void HeaderControlsModel::refresh()
{
    if (m_store)
        m_store->refreshAction();
}
