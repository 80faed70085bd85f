#pragma once

#include "localization/BalanceCurrency.h"

// A valid rates record for tests: fetched a minute before `now`, dated the
// day of `now`, RUB 1, USD 90, CNY 12.5, AED 24.5, KZT 0.18, UAH 2.2.
BalanceDisplayRates validDisplayRates(double now);
