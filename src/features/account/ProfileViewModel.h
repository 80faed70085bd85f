#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class WalletStore;

// The rules of the profile page (ProfileView.qml): the account card's
// title, e-mail line and button, whether the contact check and the security
// centre show, the tour replay, and the support and legal links.
class ProfileViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    // The e-mail line; empty when it is not shown.
    Q_PROPERTY(QString emailLine READ emailLine NOTIFY changed)
    // The contacts and security cards: signed in on the service's own base.
    Q_PROPERTY(bool showAccountCards READ showAccountCards NOTIFY changed)
    Q_PROPERTY(bool tourEnabled READ tourEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    // The hosted pages of the security feature, when this build has them.
    Q_PROPERTY(QUrl verificationPage READ verificationPage CONSTANT)
    Q_PROPERTY(QUrl securityCenterPage READ securityCenterPage CONSTANT)

public:
    explicit ProfileViewModel(QObject *parent = nullptr);
    void setStore(WalletStore *store);

    bool signedIn() const;
    QString accountTitle() const;
    QString emailLine() const;
    bool showAccountCards() const;
    bool tourEnabled() const;
    bool busy() const;
    QString supportEmail() const;
    QUrl verificationPage() const { return hostedPage(QStringLiteral("VerificationView")); }
    QUrl securityCenterPage() const { return hostedPage(QStringLiteral("SecurityCenterView")); }

    // The e-mail line of a signed-in account: its e-mail unless that is a
    // social sign-in placeholder or the same as the title.
    static QString visibleEmail(const QString &email, const QString &title);
    // The service base, "/", path, "?lang=" and the language code.
    static QUrl documentURL(const QString &base, const QString &path, const QString &language);
    // The QML file of a page of the security feature, or an empty URL.
    static QUrl hostedPage(const QString &name);

    Q_INVOKABLE QUrl documentURL(const QString &path) const;
    // "support", "legal/privacy", "legal/terms".
    Q_INVOKABLE void openDocument(const QString &path) const;
    Q_INVOKABLE void openTelegram() const;
    Q_INVOKABLE void openEmail() const;
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    // true when the tour may start now (the page then asks the root view).
    Q_INVOKABLE bool mayReplayTour() const { return tourEnabled(); }

Q_SIGNALS:
    void changed();

private:
    QPointer<WalletStore> m_store;
};
