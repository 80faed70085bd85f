#pragma once

#include "model/WalletSnapshot.h"

#include <QCoro/QCoroTask>
#include <QString>

class WalletStore;

// The customer's saved Steam logins. Each call publishes the snapshot the
// service answers with; failures pass on to the caller (WalletStore::perform).
namespace SteamLogins {
// Saves a login under a name; closes the add-login sheet and says so.
QCoro::Task<void> add(WalletStore *store, QString login, QString name);
QCoro::Task<void> remove(WalletStore *store, SteamAccount account);
}
