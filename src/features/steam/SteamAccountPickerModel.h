#pragma once

#include "model/WalletSnapshot.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The Steam login picker (SteamAccountPicker.qml) and its selection sheet:
// the chosen saved login's face and what assistive technology reads of it,
// and the rows the search finds. The caller owns the selection text.
class SteamAccountPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY changed)
    // The saved logins (steamAccount values) in the snapshot's order.
    Q_PROPERTY(QVariantList accounts READ accountsValue WRITE setAccountsValue NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    // [{login, name, selected, accessibleName}]
    Q_PROPERTY(QVariantList matches READ matches NOTIFY changed)
    Q_PROPERTY(int listHeight READ listHeight NOTIFY changed)

public:
    explicit SteamAccountPickerModel(QObject *parent = nullptr);

    QString selection() const { return m_selection; }
    void setSelection(const QString &login);
    QVariantList accountsValue() const;
    void setAccountsValue(const QVariantList &accounts);
    void setAccounts(const QList<SteamAccount> &accounts);
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    bool showing() const { return m_showing; }
    void setShowing(bool on);

    std::optional<SteamAccount> selected() const;
    QString title() const;
    QString subtitle() const;
    QString accessibleValue() const;
    QVariantList matches() const;
    int listHeight() const;

    // The button: opens the sheet with an empty search.
    Q_INVOKABLE void open();
    // A row: the selection becomes its login; the sheet closes.
    Q_INVOKABLE void choose(const QString &login);
    // The picker asks its owner to write a new selection.
Q_SIGNALS:
    void changed();
    void chosen(const QString &login);

private:
    QString m_selection;
    QList<SteamAccount> m_accounts;
    QString m_search;
    bool m_showing = false;
};
