/*
 * Carries out the menu commands by calling the store, the localization and the updater, which are
 * held as weak pointers, so a command whose target is gone does nothing. The first object built
 * registers itself as the current one, and create() gives QML that object or builds one parented
 * to the engine. The deposit, Steam and refresh commands test their own condition again before
 * acting, so a call that arrives while the item is off has no effect.
 */
#include "app/WalletMenuCommands.h"

#include "localization/WalletLanguage.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "store/WalletStore.h"
#include "update/offer/WalletUpdater.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
WalletMenuCommands *g_currentMenuCommands = nullptr;
}

WalletMenuCommands::WalletMenuCommands(WalletStore *store, WalletLocalization *localization, WalletUpdater *updater,
                                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_localization(localization)
    , m_updater(updater)
{
    // A second object built while the first lives does not take its place.
    if (!g_currentMenuCommands)
        g_currentMenuCommands = this;
    if (m_store) {
        // paymentsAvailable and user both announce themselves here.
        connect(m_store, &WalletStore::sessionStateChanged, this, &WalletMenuCommands::depositEnabledChanged);
        connect(m_store, &WalletStore::browsingAsGuestChanged, this, &WalletMenuCommands::depositEnabledChanged);
        // depositEnabled() also asks the navigation, so without this signal QML would keep a stale
        // value when confirming starts or ends.
        connect(m_store->navigation(), &WalletNavigation::confirmingChanged, this,
                &WalletMenuCommands::depositEnabledChanged);
    }
}

WalletMenuCommands::~WalletMenuCommands()
{
    // An object that never became the current one leaves the pointer alone when it dies.
    if (g_currentMenuCommands == this)
        g_currentMenuCommands = nullptr;
}

WalletMenuCommands *WalletMenuCommands::current()
{
    return g_currentMenuCommands;
}

WalletMenuCommands *WalletMenuCommands::create(QQmlEngine *engine, QJSEngine *)
{
    if (g_currentMenuCommands) {
        // QML's engine would otherwise take ownership of a singleton it gets from create() and
        // delete it.
        QJSEngine::setObjectOwnership(g_currentMenuCommands, QJSEngine::CppOwnership);
        return g_currentMenuCommands;
    }
    // Owned by the engine that asked.
    auto *commands = new WalletMenuCommands(WalletStore::current(), &WalletLocalization::instance(),
                                            WalletUpdater::current(), engine);
    // Leaves deletion to the QObject parent, the engine. The constructor has already made this the
    // current object, so later calls return it while it lives.
    QJSEngine::setObjectOwnership(commands, QJSEngine::CppOwnership);
    return commands;
}

QVariantList WalletMenuCommands::languageItems() const
{
    QVariantList items;
    for (WalletLanguage language : WalletLanguages::all()) {
        items.append(QVariantMap{
            {u"code"_s, WalletLanguages::code(language)},
            {u"title"_s, WalletLanguages::flag(language) + QLatin1Char(' ') + WalletLanguages::name(language)},
        });
    }
    return items;
}

bool WalletMenuCommands::depositEnabled() const
{
    // Without a store the item shows as enabled, yet openDeposit() does nothing.
    return !m_store || depositEnabled(*m_store);
}

// A guest passes the first test even when payments are unavailable, so mayOpen() decides; a
// signed-in user without payments gets false whatever the navigation says.
bool WalletMenuCommands::depositEnabled(const WalletStore &store)
{
    // The navigation holds the deposit sheet back while the session waits
    // for confirmation; the item says so.
    return !(store.user().has_value() && !store.paymentsAvailable())
        && store.navigation()->mayOpen(WalletNavigation::Sheet::deposit);
}

bool WalletMenuCommands::accountCommandsEnabled() const
{
    return !m_store || !m_store->navigation()->confirming();
}

void WalletMenuCommands::selectLanguage(const QString &code)
{
    if (m_localization)
        m_localization->select(code);
}

void WalletMenuCommands::checkForUpdates()
{
    if (m_updater)
        m_updater->check(true);
}

void WalletMenuCommands::openSteam()
{
    if (m_store && accountCommandsEnabled())
        m_store->setSection(Section::steam);
}

void WalletMenuCommands::openDeposit()
{
    if (!m_store || !depositEnabled(*m_store))
        return;
    // The enabling rule lets guests through, so the account is demanded here, and the sheet opens
    // only if requireAccount() returns true.
    if (m_store->requireAccount())
        m_store->setShowDeposit(true);
}

void WalletMenuCommands::refresh()
{
    if (m_store && accountCommandsEnabled())
        m_store->refreshAction();
}
