/*
 * Defines the money log category; debug messages are off by default.
 */
#include "features/money/MoneyLog.h"

Q_LOGGING_CATEGORY(lcWalletMoney, "wallet.money", QtInfoMsg)
