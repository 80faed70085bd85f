#pragma once

#include <QString>

// The service's own base address: an "https" origin without a trailing "/"
// (WALLET_SERVICE_BASE of the build).
namespace WalletService {

QString base();

// Tests only: makes base() return another address (the service double on
// loopback) so requests to it are treated as requests to the service. An
// empty text restores the build's value.
void overrideBaseForTests(const QString &base);

} // namespace WalletService
