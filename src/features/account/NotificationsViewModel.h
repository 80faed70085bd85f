#pragma once

#include "model/WalletNotification.h"
#include "platform/Cancellation.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <optional>

class WalletStore;

// The rules of the notifications page over one page of notifications.
namespace NotificationRules {
bool hasUnread(const WalletNotificationsPage &page);
// The ids of the unread items, in page order.
QStringList unreadIds(const WalletNotificationsPage &page);
bool hasOlder(const WalletNotificationsPage &page);
// The symbol by level: error, success, every other level a bell.
QString symbol(const WalletNotification &notification);
} // namespace NotificationRules

// The state of the notifications page (NotificationsView.qml): the page on
// screen and the cursor of the page to show. While shown it loads the page
// for the cursor and again every 10 s; a new cursor restarts that job. An
// answer is kept only for the account that asked and the job still running.
class NotificationsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasPage READ hasPage NOTIFY pageChanged)
    // [{id, title, message, date, read, symbol, color, error, review}] in the
    // page's order; texts in the interface language.
    Q_PROPERTY(QVariantList items READ items NOTIFY pageChanged)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY pageChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY pageChanged)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY pageChanged)
    Q_PROPERTY(bool showLatest READ showLatest NOTIFY beforeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr qint64 reloadIntervalMs = 10'000;

    explicit NotificationsViewModel(QObject *parent = nullptr);
    ~NotificationsViewModel() override;
    void setStore(WalletStore *store);

    const std::optional<WalletNotificationsPage> &page() const { return m_page; }
    std::optional<qint64> before() const { return m_before; }
    bool hasPage() const { return m_page.has_value(); }
    QVariantList items() const;
    bool hasUnread() const { return m_page && NotificationRules::hasUnread(*m_page); }
    bool isEmpty() const { return m_page && m_page->items.isEmpty(); }
    bool hasOlder() const { return m_page && NotificationRules::hasOlder(*m_page); }
    bool showLatest() const { return m_before.has_value(); }
    bool busy() const;

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // "Ранее" and "Последние уведомления".
    Q_INVOKABLE void older();
    Q_INVOKABLE void latest();
    // "Отметить прочитанными": the page's unread ids only.
    Q_INVOKABLE void markAll();
    // "Прочитано" of one card.
    Q_INVOKABLE void markRead(const QString &id);
    // "Открыть операцию" of one card.
    Q_INVOKABLE void open(const QString &id);

    // One load for the current cursor.
    QCoro::Task<void> load(CancelToken cancel = {});

Q_SIGNALS:
    void pageChanged();
    void beforeChanged();
    void busyChanged();

private:
    void setPage(std::optional<WalletNotificationsPage> page);
    void setBefore(std::optional<qint64> before);
    void restartJob();
    void userChanged();
    QString userId() const;
    QCoro::Task<void> poll(CancelToken cancel);
    // The actions, run by the store; the page may be gone when they end.
    static QCoro::Task<void> markThenLoad(WalletStore *store, QStringList ids, QPointer<NotificationsViewModel> page);
    static QCoro::Task<void> openThenLoad(WalletStore *store, WalletNotification notification,
                                          QPointer<NotificationsViewModel> page);
    static QCoro::Task<void> reload(WalletStore *store, QPointer<NotificationsViewModel> page);

    QPointer<WalletStore> m_store;
    std::optional<WalletNotificationsPage> m_page;
    std::optional<qint64> m_before;
    QString m_user;
    bool m_shown = false;
    CancellableJob m_job;
};
