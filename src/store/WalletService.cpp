/*
 * The base address is chosen at each call: a non-empty override wins, otherwise the address
 * compiled into the build is returned.
 */
#include "store/WalletService.h"

#include "buildsettings.h"

namespace WalletService {
namespace {
QString &overriddenBase()
{
    static QString value;
    return value;
}
} // namespace

QString base()
{
    const QString &value = overriddenBase();
    return value.isEmpty() ? QStringLiteral(WALLET_SERVICE_BASE) : value;
}

void overrideBaseForTests(const QString &base)
{
    overriddenBase() = base;
}

} // namespace WalletService
