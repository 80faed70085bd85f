#include "store/WalletService.h"

#include "buildsettings.h"

namespace WalletService {
namespace {
QString &overridden()
{
    static QString value;
    return value;
}
} // namespace

QString base()
{
    const QString &value = overridden();
    return value.isEmpty() ? QStringLiteral(WALLET_SERVICE_BASE) : value;
}

void overrideBaseForTests(const QString &base)
{
    overridden() = base;
}

} // namespace WalletService
