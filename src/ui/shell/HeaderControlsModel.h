#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class UserDefaults;
class WalletStore;

// The row of global controls at the top of every page: the notification
// bell, "Что нового" with its badge of unread releases, "Обратная связь",
// the profile button and refresh. Opening the release notes, by whatever
// means, marks every release read.
class HeaderControlsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int unreadReleases READ unreadReleases NOTIFY changed)
    Q_PROPERTY(int unreadNotifications READ unreadNotifications NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString profileName READ profileName NOTIFY changed)
    // Feedback and profile wait while an action runs.
    Q_PROPERTY(bool accountButtonsEnabled READ accountButtonsEnabled NOTIFY changed)
public:
    explicit HeaderControlsModel(QObject *parent = nullptr);
    HeaderControlsModel(WalletStore *store, UserDefaults *defaults, QObject *parent = nullptr);

    // The count badge: nothing below 1, the number up to 99, "99+" above.
    Q_INVOKABLE static QString badgeText(int count);

    int unreadReleases() const;
    int unreadNotifications() const;
    bool signedIn() const;
    QString profileName() const;
    bool accountButtonsEnabled() const;

    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openWhatsNew();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    void init();
    QPointer<WalletStore> m_store;
    UserDefaults *m_defaults;
    bool m_whatsNewOpen = false;
};

// QML's access to the count badge's rule:  CountBadgeRule.text(count)
class CountBadgeRule : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CountBadgeRule(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static QString text(int count) { return HeaderControlsModel::badgeText(count); }
};
