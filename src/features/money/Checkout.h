#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class WalletStore;

// Purchases: orders, deposits and plans placed at route with the customer's
// fields, made idempotent across retries, crashes and relaunches by payment
// intents kept in the keychain. One at a time per store: a second call while
// one runs ends at once with CancelledError. Opens the placed (or the still
// open earlier) operation's payment sheet and refreshes the store.
namespace Checkout {
QCoro::Task<void> run(WalletStore *store, QString route, QJsonObject fields);
}
