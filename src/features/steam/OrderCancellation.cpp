#include "features/steam/OrderCancellation.h"

#include "features/money/MoneyLog.h"
#include "localization/L.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// The store's property: the orders whose cancellation may have been made
// and that no read has shown still open since.
constexpr const char *heldProperty = "wallet.cancellationsHeld";

void setHeld(WalletStore *store, const QString &operation, bool held)
{
    if (!store)
        return;
    QStringList ids = store->property(heldProperty).toStringList();
    const bool was = ids.contains(operation);
    if (was == held)
        return;
    if (held)
        ids.append(operation);
    else
        ids.removeAll(operation);
    store->setProperty(heldProperty, ids.isEmpty() ? QVariant() : QVariant(ids));
}

// The service cancelled it: plainly, or while it waited in the queue (the
// money back on the balance).
bool cancelled(const WalletOperation &operation)
{
    return operation.status == u"CANCELLED"_s || operation.status == u"REFUNDED"_s;
}

// A read of the order: still open (not cancelled), its link and its
// cancellation are offered again.
void read(WalletStore *store, const WalletOperation &operation)
{
    if (!cancelled(operation))
        setHeld(store, operation.id, false);
}
} // namespace

namespace OrderCancellation {

QString unknownText()
{
    return L("Не удалось узнать, отменён ли заказ: ответ сервиса не дошёл. Не оплачивайте его, пока не нажмёте «Обновить статус» и не увидите, чем закончилась отмена.");
}

bool held(const WalletStore *store, const QString &operation)
{
    return store && !operation.isEmpty() && store->property(heldProperty).toStringList().contains(operation);
}

QCoro::Task<void> cancel(WalletStore *store, WalletOperation operation)
{
    QPointer<WalletStore> self(store);
    std::exception_ptr failure;
    try {
        co_await store->cancelOrder(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The service did nothing (a cancellation of ours, a demand to confirm
    // the session first), or the store is gone: said as it is.
    const WalletFailure what = WalletFailure::of(failure);
    if (what.isCancellation() || what.isReauthRequired() || !self)
        std::rethrow_exception(failure);
    what.log(lcWalletMoney, "an order's cancellation failed");
    setHeld(self, operation.id, true);
    const QString path = WalletPaths::order(operation.id);
    const QString method = u"GET"_s;
    std::optional<WalletOperation> now;
    std::exception_ptr readFailure;
    try {
        now = co_await store->request<WalletOperation>(path, method);
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (!self)
        std::rethrow_exception(readFailure ? readFailure : failure);
    if (readFailure) {
        if (WalletFailure::of(readFailure).isCancellation())
            std::rethrow_exception(readFailure);
        logFailure(lcWalletMoney, "an order could not be read after its cancellation failed", readFailure);
        throw WalletClientError::message(unknownText());
    }
    read(self, *now);
    // What the cancellation came to: a state read asked before it changes
    // nothing of it.
    self->localActions().acted(*now);
    if (const std::optional<WalletOperation> shown = self->payment(); shown && shown->id == now->id)
        self->setPayment(*now);
    try {
        co_await self->refresh();
    } catch (...) {
        logFailure(lcWalletMoney, "the refresh after an order's cancellation was read", std::current_exception());
    }
    // Cancelled: what was asked for was done, whatever the answer said.
    if (cancelled(*now))
        co_return;
    std::rethrow_exception(failure);
}

QCoro::Task<void> refresh(WalletStore *store, WalletOperation operation)
{
    QPointer<WalletStore> self(store);
    // WalletStore::refreshOrder, whose answer is also a read of the order.
    const QString path = WalletPaths::orderRefresh(operation.id);
    const QString method = u"POST"_s;
    const QJsonObject body;
    const WalletOperation answer = co_await store->request<WalletOperation>(path, method, body);
    if (!self)
        co_return;
    read(self, answer);
    // Another operation's payment sheet is left alone.
    if (const std::optional<WalletOperation> shown = self->payment(); shown && shown->id == operation.id)
        self->setPayment(answer);
    co_await self->refresh();
}

} // namespace OrderCancellation
