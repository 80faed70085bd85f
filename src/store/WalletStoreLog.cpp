/*
 * Defines the logging category that the header only declares.
 */
#include "store/WalletStoreLog.h"

// QtInfoMsg keeps debug messages off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcWalletStore, "wallet.store", QtInfoMsg)
