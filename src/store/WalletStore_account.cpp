// Orders: their payment page, refresh and cancellation.
#include "store/WalletStore.h"

#include "localization/L.h"
#include "localization/WalletLanguage.h"
#include "model/WalletPaymentLink.h"
#include "store/JsonMembers.h"
#include "store/WalletPaths.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;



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
    // A browser that cannot be started is said, not passed over in silence.
    if (!QDesktopServices::openUrl(*url)) {
        setError(L("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."));
        return;
    }
    m_localActions.acted(operation);
}

void WalletStore::showActed(const WalletOperation &operation)
{
    m_localActions.acted(operation);
    // Held against every read: the state's copy is what was shown last.
    setSnapshot(m_localActions.held(m_snapshot, 0));
}

void WalletStore::showActed(const BalanceReturn &item)
{
    m_localActions.acted(item);
    setSnapshot(m_localActions.held(m_snapshot, 0));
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
    // A state read asked before it no longer shows the order open.
    showActed(answer);
    if (const auto shown = payment(); shown && shown->id == operation.id)
        setPayment(answer);
    co_await refresh();
}




