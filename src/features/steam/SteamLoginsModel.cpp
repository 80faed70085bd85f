/*
 * Serves a list of saved Steam logins and the form that adds one. The cards are built from the
 * store's snapshot on each read, while the form's two texts live here until clear(). Saving and
 * deleting run as SteamLogins tasks through the store's perform(); their answer becomes a new
 * snapshot, whose signal leads back to changed(). Deleting asks for confirmation first.
 */
#include "features/steam/SteamLoginsModel.h"

#include "buildsettings.h"
#include "features/steam/SteamLogins.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "store/WalletStore.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

SteamLoginsModel::SteamLoginsModel(QObject *parent)
    : SteamLoginsModel(WalletStore::current(), parent)
{
}

SteamLoginsModel::SteamLoginsModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &SteamLoginsModel::changed);
    if (m_store) {
        connect(m_store, &WalletStore::snapshotChanged, this, &SteamLoginsModel::changed);
        connect(m_store, &WalletStore::busyChanged, this, &SteamLoginsModel::changed);
    }
}

QVariantList SteamLoginsModel::cards() const
{
    QVariantList out;
    if (!m_store)
        return out;
    // Marks the top card for the view: three accounts give true, false, false.
    bool first = true;
    for (const SteamAccount &account : m_store->snapshot().accounts) {
        // Only the value 1 counts as verified; any other shows as saved but not checked.
        const bool verified = account.verified == 1;
        out.append(QVariantMap{
            {u"login"_s, account.login},
            {u"name"_s, account.name},
            {u"statusText"_s, verified ? L("Логин проверен") : L("Логин сохранён · проверка не выполнена")},
            {u"statusSymbol"_s, verified ? u"checkmark.seal"_s : u"person.crop.circle"_s},
            {u"first"_s, first},
        });
        first = false;
    }
    return out;
}

bool SteamLoginsModel::empty() const
{
    return !m_store || m_store->snapshot().accounts.isEmpty();
}

void SteamLoginsModel::setLogin(const QString &login)
{
    m_login = login;
    Q_EMIT changed();
}

void SteamLoginsModel::setName(const QString &name)
{
    m_name = name;
    Q_EMIT changed();
}

// Only spaces and tabs count as blank. An empty text is blank because the loop finds nothing,
// while " a" is not.
bool SteamLoginsModel::blankLogin(const QString &login)
{
    for (QChar c : login) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// The name is not checked, so a login alone is enough. A busy store blocks a second save while the
// first runs.
bool SteamLoginsModel::canSave() const
{
    return m_store && !m_store->busy() && !blankLogin(m_login);
}

QUrl SteamLoginsModel::helpURL()
{
    return QUrl(QStringLiteral(WALLET_STEAM_ACCOUNT_URL));
}

void SteamLoginsModel::add()
{
    if (m_store && m_store->requireAccount())
        m_store->setShowAccount(true);
}

void SteamLoginsModel::topUp(const QString &login)
{
    if (!m_store)
        return;
    // Set before the section changes, so whatever reacts to the switch can already read the login.
    m_store->setRequestedSteamLogin(login);
    m_store->setSection(Section::steam);
}

// Looks the login up in the current snapshot, so one that has gone raises no question. The first
// match ends the search, and only one confirmation is set.
void SteamLoginsModel::askDelete(const QString &login)
{
    if (!m_store)
        return;
    for (const SteamAccount &account : m_store->snapshot().accounts) {
        if (account.login != login)
            continue;
        // The answer may come after the store is gone or the snapshot replaced, hence the guarded
        // pointer and the captured copy of the account.
        QPointer<WalletStore> store = m_store;
        m_store->setConfirmation(WalletConfirmation::make(
            Lraw("Удалить сохранённый логин?"),
            Lraw("Удалится только сохранённый логин. История платежей и Steam-аккаунт останутся."), Lraw("Удалить"),
            true, [store, account] {
                if (store)
                    store->perform([store, account] { return SteamLogins::remove(store.data(), account); });
            }));
        return;
    }
}

// Checks canSave() again, since the call does not depend on a button's state. The texts are copied
// for the task and stay in the form, so a failed save loses nothing typed.
void SteamLoginsModel::save()
{
    if (!canSave())
        return;
    WalletStore *store = m_store;
    const QString login = m_login;
    const QString name = m_name;
    store->perform([store, login, name] { return SteamLogins::add(store, login, name); });
}

void SteamLoginsModel::clear()
{
    m_login.clear();
    m_name.clear();
    Q_EMIT changed();
}

void SteamLoginsModel::openHelp()
{
    QDesktopServices::openUrl(helpURL());
}
