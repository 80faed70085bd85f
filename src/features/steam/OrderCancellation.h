#pragma once

#include "model/WalletOperation.h"

#include <QCoro/QCoroTask>
#include <QString>

class WalletStore;

// «Отменить заказ» and «Обновить статус» of the payment sheet, around
// WalletStore::cancelOrder and WalletStore::refreshOrder. A cancellation
// whose answer is lost or refused may have been made all the same: the
// order is read again before anything is told or offered again. Cancelled
// by the service, it shows so and nothing fails; still open, the failure is
// told as it came (a refusal then agrees with what the order is). Until a
// read shows it still open, its payment link and its cancellation are held
// (held()): never a link to pay an order the service cancelled. When that
// read fails too, the customer is told that whether it was cancelled is not
// known, and «Обновить статус» reads it.
namespace OrderCancellation {

QCoro::Task<void> cancel(WalletStore *store, WalletOperation operation);
// WalletStore::refreshOrder; its answer is a read of the order.
QCoro::Task<void> refresh(WalletStore *store, WalletOperation operation);
// The payment link and the cancellation of this order are held.
bool held(const WalletStore *store, const QString &operation);
// Said when a cancellation failed and the order could not be read again.
QString unknownText();

} // namespace OrderCancellation
