#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class WalletStore;

// The saved Steam logins page (AccountsView.qml) and the add-login sheet
// (AddAccountSheet.qml): the cards, "Пополнить", the delete question, and
// the sheet's two texts with the rule that enables saving.
class SteamLoginsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{login, name, verified, statusText, statusSymbol, first}]
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The add-login sheet.
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QUrl helpURL READ helpURL CONSTANT)

public:
    explicit SteamLoginsModel(QObject *parent = nullptr);
    explicit SteamLoginsModel(WalletStore *store, QObject *parent = nullptr);

    QVariantList cards() const;
    bool empty() const;
    QString login() const { return m_login; }
    void setLogin(const QString &login);
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool canSave() const;
    static QUrl helpURL();
    // The login as the save rule sees it: spaces and tabs (not line breaks)
    // off both ends.
    static bool blankLogin(const QString &login);

    // "Добавить Steam".
    Q_INVOKABLE void add();
    // "Пополнить": the Steam page with this login chosen.
    Q_INVOKABLE void topUp(const QString &login);
    // The trash button: the delete question for this login.
    Q_INVOKABLE void askDelete(const QString &login);
    // "Сохранить логин" with the texts as typed.
    Q_INVOKABLE void save();
    // A new sheet starts with empty texts.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void openHelp();

Q_SIGNALS:
    void changed();

private:
    QPointer<WalletStore> m_store;
    QString m_login;
    QString m_name;
};
