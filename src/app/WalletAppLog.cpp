/*
 * Defines the logging category the lifecycle code writes to.
 */
#include "app/WalletAppLog.h"

// Debug messages stay off unless a logging rule enables them.
Q_LOGGING_CATEGORY(lcWalletApp, "wallet.app", QtInfoMsg)
