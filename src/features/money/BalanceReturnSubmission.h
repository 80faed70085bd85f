#pragma once

#include <QCoro/QCoroTask>

class WalletStore;

namespace BalanceReturnSubmission {
// The signed-in owner keeps a return intent (a submission in doubt).
bool inDoubt(WalletStore *store);
// Sends the kept intent again once and settles it; true while it stays in
// doubt. Never throws.
QCoro::Task<bool> settle(WalletStore *store);
} // namespace BalanceReturnSubmission
