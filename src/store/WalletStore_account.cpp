// Saved Steam logins, orders, notifications and history pages.
#include "store/WalletStore.h"

#include "localization/L.h"
#include "localization/WalletLanguage.h"
#include "model/WalletPaymentLink.h"
#include "store/JsonMembers.h"
#include "store/WalletPaths.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Texts, looked up outside the coroutines (GCC mishandles literal arrays
// in coroutine frames).
QString savedLoginToast()
{
    return L("Логин сохранён");
}
} // namespace

QCoro::Task<void> WalletStore::addAccount(QString login, QString name)
{
    QPointer<WalletStore> self(this);
    const WalletSnapshot answer = co_await request<WalletSnapshot>(
        u"/v1/accounts"_s, u"POST"_s, jsonMembers(u"login"_s, login, u"name"_s, name));
    if (!self)
        co_return;
    setSnapshot(answer);
    setShowAccount(false);
    setToast(savedLoginToast());
}

QCoro::Task<void> WalletStore::deleteAccount(SteamAccount account)
{
    QPointer<WalletStore> self(this);
    const WalletSnapshot answer = co_await request<WalletSnapshot>(
        WalletPaths::steamAccount(account.login), u"DELETE"_s);
    if (self)
        setSnapshot(answer);
}

void WalletStore::openPayment(const WalletOperation &operation)
{
    if (!paymentsAvailable() || operation.mode != QLatin1String("live")) {
        setError(L("Оплата временно недоступна."));
        return;
    }
    const std::optional<QUrl> url = WalletPaymentLink::url(operation.paymentURL, endpoint(), m_snapshot.mode, WalletLanguages::current());
    if (!url) {
        setError(Lraw("Безопасная ссылка оплаты пока не получена. Обновите статус."));
        return;
    }
    QDesktopServices::openUrl(*url);
}

QCoro::Task<void> WalletStore::refreshOrder(WalletOperation operation)
{
    QPointer<WalletStore> self(this);
    const WalletOperation answer = co_await request<WalletOperation>(
        WalletPaths::orderRefresh(operation.id), u"POST"_s, QJsonObject{});
    if (!self)
        co_return;
    // Another operation's payment sheet is left alone.
    if (const auto shown = payment(); shown && shown->id == operation.id)
        setPayment(answer);
    co_await refresh();
}

QCoro::Task<void> WalletStore::cancelOrder(WalletOperation operation)
{
    QPointer<WalletStore> self(this);
    const WalletOperation answer = co_await request<WalletOperation>(
        WalletPaths::orderCancel(operation.id, operation.canCancelQueued.value_or(false)), u"POST"_s, QJsonObject{});
    if (!self)
        co_return;
    if (const auto shown = payment(); shown && shown->id == operation.id)
        setPayment(answer);
    co_await refresh();
}

QCoro::Task<void> WalletStore::openNotification(WalletNotification notification)
{
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    co_await readNotifications(QStringList(notification.id));
    if (!self || sessionChangedSince(endpoint, token))
        throw CancelledError();
    if (notification.isReturn()) {
        setReturnToOpenID(notification.subject);
        setShowReturn(true);
        co_return;
    }
    const WalletOperation operation = co_await request<WalletOperation>(WalletPaths::order(notification.subject), u"GET"_s);
    if (!self || sessionChangedSince(endpoint, token))
        throw CancelledError();
    setPayment(operation);
}

QCoro::Task<WalletNotificationsPage> WalletStore::customerNotifications(std::optional<qint64> before)
{
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    const WalletNotificationsPage page = co_await request<WalletNotificationsPage>(WalletPaths::notifications(before), u"GET"_s);
    if (!self || sessionChangedSince(endpoint, token))
        throw CancelledError();
    WalletSnapshot updated = m_snapshot;
    updated.notificationSummary = WalletNotificationSummary{page.unread};
    setSnapshot(updated);
    co_return page;
}

QCoro::Task<void> WalletStore::readNotifications(QStringList ids)
{
    QPointer<WalletStore> self(this);
    const QString endpoint = this->endpoint();
    const QString token = this->clientToken();
    const WalletNotificationSummary summary = co_await request<WalletNotificationSummary>(
        u"/v1/notifications/read"_s, u"POST"_s,
        jsonMembers(u"ids"_s, QJsonArray::fromStringList(ids)));
    if (!self || sessionChangedSince(endpoint, token))
        throw CancelledError();
    WalletSnapshot updated = m_snapshot;
    updated.notificationSummary = summary;
    setSnapshot(updated);
}

QCoro::Task<WalletHistory> WalletStore::history(qint64 page, QString kind, std::optional<QString> search, std::optional<double> before)
{
    if (!m_snapshot.isLive())
        co_return WalletHistory{{}, 0, page};
    co_return co_await request<WalletHistory>(WalletPaths::history(page, kind, before), u"GET"_s, std::nullopt, std::nullopt, true, search);
}
