/*
 * Reduces two build settings to root page URLs when the singleton is constructed, names them for
 * screen readers and hands them to the default browser. Opening goes through mayOpen() first,
 * which also refuses the empty URL that rootPage() leaves for an unusable setting.
 */
#include "ui/kit/SiteLinks.h"

#include "buildsettings.h"
#include "localization/L.h"
#include "localization/WalletStrings.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QJSEngine>

SiteLinks &SiteLinks::instance()
{
    static SiteLinks *links = new SiteLinks;
    return *links;
}

SiteLinks *SiteLinks::create(QQmlEngine *, QJSEngine *)
{
    SiteLinks *links = &instance();
    // Without this the QML engine would own the object and delete it when it goes, while
    // instance() still hands it out.
    QJSEngine::setObjectOwnership(links, QJSEngine::CppOwnership);
    return links;
}

SiteLinks::SiteLinks()
    : m_mainSite(rootPage(QStringLiteral(WALLET_WEB_SITE)))
    , m_webVersion(rootPage(QStringLiteral(WALLET_SERVICE_BASE)))
{
}

QUrl SiteLinks::rootPage(const QString &setting)
{
    const QUrl url(setting, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    // Built up from scheme, host and port alone, so a path, query or user information in the
    // setting is dropped. A setting without a port gives -1, which setPort takes as none.
    QUrl root;
    root.setScheme(scheme);
    root.setHost(url.host());
    root.setPort(url.port());
    root.setPath(QStringLiteral("/"));
    return root;
}

bool SiteLinks::mayOpen(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || url.path() != QLatin1String("/"))
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // QHostAddress parses numeric addresses and looks up no names, so plain HTTP to a host name is
    // refused, localhost included.
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool SiteLinks::open(const QUrl &url)
{
    if (!mayOpen(url))
        return false;
    return QDesktopServices::openUrl(url);
}

namespace {
WalletLanguage languageOf(const QString &code)
{
    return WalletLanguages::fromCode(code).value_or(WalletLanguages::current());
}
} // namespace

QString SiteLinks::mainSiteAccessibleName(const QString &language) const
{
    const auto L = [&language](const QString &key) { return WalletStrings::text(key, languageOf(language)); };
    const QString dash = QStringLiteral(" \u2014 ");
    return QStringLiteral("VELMORRANT") + dash + L("Главный сайт") + dash + mainSiteHost();
}

QString SiteLinks::webVersionAccessibleName(const QString &language) const
{
    const auto L = [&language](const QString &key) { return WalletStrings::text(key, languageOf(language)); };
    return L("Веб-версия") + QStringLiteral(" \u2014 ") + webVersionHost();
}
