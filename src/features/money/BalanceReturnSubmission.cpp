#include "features/money/BalanceReturnSubmission.h"

namespace BalanceReturnSubmission {
bool inDoubt(WalletStore *)
{
    return false;
}

QCoro::Task<bool> settle(WalletStore *)
{
    co_return false;
}
} // namespace BalanceReturnSubmission
