/*
 * Keeps the items in memory and fails on demand: failNext fails one call and is cleared by it,
 * locked fails reads and writes that are not interactive.
 */
#include "platform/SecretBackend.h"

SecretBackend::Status MemorySecretBackend::read(const QString &account, bool interactive, QByteArray *out)
{
    // The exchange stands first, so failNext is spent even on a locked call.
    if (std::exchange(failNext, false) || (locked && !interactive))
        return Status::Failed;
    const auto it = items.constFind(account);
    if (it == items.constEnd())
        return Status::NotFound;
    *out = *it;
    return Status::Ok;
}

SecretBackend::Status MemorySecretBackend::write(const QString &account, const QByteArray &data, bool interactive)
{
    if (std::exchange(failNext, false) || (locked && !interactive))
        return Status::Failed;
    items.insert(account, data);
    return Status::Ok;
}

// Removing an absent account is Ok too.
SecretBackend::Status MemorySecretBackend::remove(const QString &account)
{
    if (std::exchange(failNext, false))
        return Status::Failed;
    items.remove(account);
    return Status::Ok;
}
