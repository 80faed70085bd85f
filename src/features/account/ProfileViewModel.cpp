/*
 * Turns the store's account state into what a page shows, and the page's taps into store calls or
 * opened links. The account getters keep no copy: they read the store when asked, and the single
 * signal changed() makes bindings read again after a store signal or a language switch. Without a
 * store they give the signed-out values, so the page can exist before or after one. Documents and
 * contacts go to the desktop's URL handler instead of the store.
 */
#include "features/account/ProfileViewModel.h"

#include "buildsettings.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletPaymentLink.h"
#include "model/WalletUser.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QDesktopServices>
#include <QFile>

ProfileViewModel::ProfileViewModel(QObject *parent)
    : QObject(parent)
{
    setStore(WalletStore::current());
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &ProfileViewModel::changed);
}

void ProfileViewModel::setStore(WalletStore *store)
{
    // The old store's connections go first, so a replaced store no longer triggers changed() and
    // setting the same store twice does not connect it twice.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (!m_store)
        return;
    for (auto signal : {&WalletStore::userChanged, &WalletStore::busyChanged, &WalletStore::endpointChanged,
                        &WalletStore::sessionStateChanged})
        connect(m_store, signal, this, &ProfileViewModel::changed);
}

bool ProfileViewModel::signedIn() const
{
    return m_store && m_store->user().has_value();
}

QString ProfileViewModel::accountTitle() const
{
    // signedIn() guards both the store pointer and the user; the dereference relies on it.
    return signedIn() ? m_store->user()->accountTitle() : L("Войдите в свой Dodazu");
}

QString ProfileViewModel::visibleEmail(const QString &email, const QString &title)
{
    // A placeholder becomes empty before the comparison, so the title is compared with what would
    // really be shown.
    const QString shown = WalletUser::isPlaceholderEmail(email) ? QString() : email;
    return shown == title ? QString() : shown;
}

QString ProfileViewModel::emailLine() const
{
    return signedIn() ? visibleEmail(m_store->user()->email, accountTitle()) : QString();
}

bool ProfileViewModel::showAccountCards() const
{
    // An exact text comparison: a base that differs by even a trailing slash hides the cards.
    return signedIn() && m_store->endpoint() == WalletService::base();
}

bool ProfileViewModel::tourEnabled() const
{
    return signedIn() && !m_store->needsRunConfirmation();
}

bool ProfileViewModel::busy() const
{
    return m_store && m_store->busy();
}

QString ProfileViewModel::supportEmail() const
{
    return QStringLiteral(WALLET_SUPPORT_EMAIL);
}

QUrl ProfileViewModel::documentURL(const QString &base, const QString &path, const QString &language)
{
    // The slash is added here, so base must not end with one: "legal/terms" and "ru" give base +
    // "/legal/terms?lang=ru". StrictMode makes a malformed result an invalid URL instead of
    // repairing it.
    return QUrl(base + u'/' + path + QStringLiteral("?lang=") + language, QUrl::StrictMode);
}

QUrl ProfileViewModel::documentURL(const QString &path) const
{
    return documentURL(WalletService::base(), path, WalletLocalization::instance().language());
}

QUrl ProfileViewModel::hostedPage(const QString &name)
{
    const QString path = QStringLiteral("/qt/qml/Wallet/features/security/") + name + QStringLiteral(".qml");
    // The same resource has two spellings: QFile needs ":/qt/…", while the QML engine loads
    // "qrc:/qt/…".
    return QFile::exists(u':' + path) ? QUrl(QStringLiteral("qrc:") + path) : QUrl();
}

void ProfileViewModel::openDocument(const QString &path) const
{
    // The path comes from QML, so only an exact match with one of these is opened; anything else
    // is ignored.
    static const QStringList documents{QStringLiteral("support"), QStringLiteral("legal/privacy"),
                                       QStringLiteral("legal/terms")};
    if (documents.contains(path))
        QDesktopServices::openUrl(documentURL(path));
}

void ProfileViewModel::openTelegram() const
{
    const QUrl url = WalletSupport::telegramURL();
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

void ProfileViewModel::openEmail() const
{
    const QUrl url = WalletSupport::emailURL();
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

void ProfileViewModel::signIn()
{
    if (!m_store || m_store->busy())
        return;
    // An earlier error is cleared before the sign-in is shown, so that it does not carry over.
    m_store->setError(QString());
    m_store->setShowSignIn(true);
}

void ProfileViewModel::signOut()
{
    if (!m_store || m_store->busy() || !signedIn())
        return;
    // The lambda captures the store and not this, so the running sign-out does not depend on the
    // page still existing.
    WalletStore *store = m_store;
    store->perform([store] { return store->signOut(); });
}
