#pragma once

#include "model/WalletHistory.h"
#include "model/WalletNotification.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class WalletStore;

// The customer's notifications: a page of them, marking some read, and
// opening one (its return or its order's payment sheet). Each publishes the
// unread counter the service answers with; an answer for a session that
// changed meanwhile ends with CancelledError.
namespace Notifications {
QCoro::Task<void> open(WalletStore *store, WalletNotification notification);
QCoro::Task<WalletNotificationsPage> page(WalletStore *store, std::optional<qint64> before);
QCoro::Task<void> read(WalletStore *store, QStringList ids);
}

// The history pages: empty while the balance is not live.
namespace History {
QCoro::Task<WalletHistory> page(WalletStore *store, qint64 page, QString kind, std::optional<QString> search,
                                std::optional<double> before);
}
