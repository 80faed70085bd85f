#pragma once

#include "model/WalletSnapshot.h"

// A busy account's records for benchmarks and writing tests: operations of
// every kind with optional members set in turn, crypto invoices, products
// and step logs.
WalletOperation sampleOperation(int i);
WalletSnapshot sampleState(int operationCount);
