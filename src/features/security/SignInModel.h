#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WalletStore;
class WalletAuthentication;

// What the sign-in sheet does: a web sign-in through the store, moving it to
// the browser once more or cancelling it, and guest mode.
class SignInModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool authenticating READ authenticating NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    explicit SignInModel(QObject *parent = nullptr);
    explicit SignInModel(WalletStore *store, QObject *parent = nullptr);

    bool busy() const;
    bool authenticating() const;
    QString error() const;

    Q_INVOKABLE void signIn(const QString &provider);
    Q_INVOKABLE void openInBrowser();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void continueAsGuest();

Q_SIGNALS:
    void changed();

private:
    WalletAuthentication *driver() const;
    QPointer<WalletStore> m_store;
};
