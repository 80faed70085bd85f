#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// Where SecureStore keeps its items. The real backend talks to the Secret
// Service through libsecret; tests may use MemorySecretBackend.
class SecretBackend
{
public:
    enum class Status { Ok, NotFound, Failed };

    virtual ~SecretBackend() = default;
    // Ok with the bytes, NotFound, or Failed (also when interactive is false
    // and the collection is locked).
    virtual Status read(const QString &account, bool interactive, QByteArray *out) = 0;
    virtual Status write(const QString &account, const QByteArray &data, bool interactive) = 0;
    // Ok also when nothing was there.
    virtual Status remove(const QString &account) = 0;
};

// Items in memory, for unit tests. `failNext` makes the next call fail.
class MemorySecretBackend final : public SecretBackend
{
public:
    Status read(const QString &account, bool interactive, QByteArray *out) override;
    Status write(const QString &account, const QByteArray &data, bool interactive) override;
    Status remove(const QString &account) override;

    QHash<QString, QByteArray> items;
    bool locked = false; // non-interactive calls fail while set
    bool failNext = false;
};
