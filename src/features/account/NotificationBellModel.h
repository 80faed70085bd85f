#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WalletStore;

// The header's notification bell: shown only while signed in, the account's
// unread count on its badge, the full count to assistive technology, and a
// press opens the notifications page.
class NotificationBellModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // The full count in decimal digits ("150", "0").
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)

public:
    explicit NotificationBellModel(QObject *parent = nullptr);
    void setStore(WalletStore *store);

    // The count badge: nothing below 1, the number up to 99, "99+" above.
    static QString badgeText(qint64 count);

    bool shown() const;
    int count() const;
    QString accessibleValue() const;
    Q_INVOKABLE void open();

Q_SIGNALS:
    void changed();

private:
    qint64 unread() const;
    QPointer<WalletStore> m_store;
};
