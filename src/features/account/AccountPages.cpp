// The notifications page and the history pages.
#include "features/account/AccountPages.h"

#include "store/JsonMembers.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

// Marking the notification read comes first, so if that request throws, neither the return nor the
// order is shown. A return only sets store state; any other kind needs a second request for its
// order.
QCoro::Task<void> Notifications::open(WalletStore *store, WalletNotification notification)
{
    QPointer<WalletStore> self(store);
    const QString endpoint = store->endpoint();
    const QString token = store->clientToken();
    co_await read(store, QStringList(notification.id));
    // The store may be destroyed or the session switched during the wait, so the pointer is tested
    // before its endpoint and token are compared with those captured at the start.
    if (!self || self->sessionChangedSince(endpoint, token))
        throw CancelledError();
    if (notification.isReturn()) {
        store->setReturnToOpenID(notification.subject);
        store->setShowReturn(true);
        co_return;
    }
    const WalletOperation operation = co_await store->request<WalletOperation>(WalletPaths::order(notification.subject), u"GET"_s);
    // The second wait needs its own check: without it, an order fetched for the earlier session
    // could become the payment of the current one.
    if (!self || self->sessionChangedSince(endpoint, token))
        throw CancelledError();
    store->setPayment(operation);
}

QCoro::Task<WalletNotificationsPage> Notifications::page(WalletStore *store, std::optional<qint64> before)
{
    QPointer<WalletStore> self(store);
    const QString endpoint = store->endpoint();
    const QString token = store->clientToken();
    const WalletNotificationsPage page = co_await store->request<WalletNotificationsPage>(WalletPaths::notifications(before), u"GET"_s);
    if (!self || self->sessionChangedSince(endpoint, token))
        throw CancelledError();
    // The snapshot is copied after the wait, not before, so changes made to it during the request
    // survive and only the unread summary is replaced.
    WalletSnapshot updated = store->snapshot();
    updated.notificationSummary = WalletNotificationSummary{page.unread};
    store->setSnapshot(updated);
    co_return page;
}

QCoro::Task<void> Notifications::read(WalletStore *store, QStringList ids)
{
    QPointer<WalletStore> self(store);
    const QString endpoint = store->endpoint();
    const QString token = store->clientToken();
    const WalletNotificationSummary summary = co_await store->request<WalletNotificationSummary>(
        u"/v1/notifications/read"_s, u"POST"_s,
        jsonMembers(u"ids"_s, QJsonArray::fromStringList(ids)));
    if (!self || self->sessionChangedSince(endpoint, token))
        throw CancelledError();
    WalletSnapshot updated = store->snapshot();
    updated.notificationSummary = summary;
    store->setSnapshot(updated);
}

QCoro::Task<WalletHistory> History::page(WalletStore *store, qint64 page, QString kind, std::optional<QString> search,
                                         std::optional<double> before)
{
    // No request is made without a live snapshot; the empty result still carries the requested
    // page number.
    if (!store->snapshot().isLive())
        co_return WalletHistory{{}, 0, page};
    co_return co_await store->request<WalletHistory>(WalletPaths::history(page, kind, before), u"GET"_s, std::nullopt, std::nullopt, true, search);
}
