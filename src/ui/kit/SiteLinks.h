#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The two web pages the kit links to: the root page of the service's main web
// site (MainSiteLink) and of the service host's web version (WalletWebLink).
// Both come from settings of the build and open in the default browser only
// after they pass mayOpen().
class SiteLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl mainSite READ mainSite CONSTANT)
    Q_PROPERTY(QString mainSiteHost READ mainSiteHost CONSTANT)
    Q_PROPERTY(QUrl webVersion READ webVersion CONSTANT)
    Q_PROPERTY(QString webVersionHost READ webVersionHost CONSTANT)
public:
    static SiteLinks &instance();
    static SiteLinks *create(class QQmlEngine *, class QJSEngine *);

    // The root page ("/", no query) of the origin in a build setting; an
    // empty URL when the setting is not an http(s) address with a host.
    static QUrl rootPage(const QString &setting);
    // A page may open when it is a root page of an HTTPS host (plain HTTP
    // only on the loopback host of a development build), without user
    // information, query or fragment.
    static bool mayOpen(const QUrl &url);

    QUrl mainSite() const { return m_mainSite; }
    QString mainSiteHost() const { return m_mainSite.host(); }
    QUrl webVersion() const { return m_webVersion; }
    QString webVersionHost() const { return m_webVersion.host(); }

    // The screen-reader names: "VELMORRANT — Главный сайт — host" and
    // "Веб-версия — host", in the language of the code (the interface
    // language when it is no language's code). QML passes
    // WalletLocalization.language, so the names follow a change of language.
    Q_INVOKABLE QString mainSiteAccessibleName(const QString &language = {}) const;
    Q_INVOKABLE QString webVersionAccessibleName(const QString &language = {}) const;

    // Opens the page in the default browser; false when it was refused.
    Q_INVOKABLE bool openMainSite() const { return open(m_mainSite); }
    Q_INVOKABLE bool openWebVersion() const { return open(m_webVersion); }
    static bool open(const QUrl &url);

private:
    SiteLinks();
    QUrl m_mainSite;
    QUrl m_webVersion;
};
