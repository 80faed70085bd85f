#pragma once

#include "platform/SecretBackend.h"

#include <QString>

// Secrets over another backend whose writes of one item fail: every write
// of `account` after the first `allowed` ones, while `failing` is set.
//     ItemWritesFail flaky(rig.secrets, u"doubtOutcomes"_s);
//     SecureStore::setBackend(&flaky);
class ItemWritesFail final : public SecretBackend
{
public:
    ItemWritesFail(SecretBackend &inner, QString account, int allowed = 0)
        : m_inner(inner)
        , m_account(std::move(account))
        , m_allowed(allowed)
    {
    }
    Status read(const QString &account, bool interactive, QByteArray *out) override { return m_inner.read(account, interactive, out); }
    Status write(const QString &account, const QByteArray &data, bool interactive) override
    {
        if (failing && account == m_account && m_writes++ >= m_allowed)
            return Status::Failed;
        return m_inner.write(account, data, interactive);
    }
    Status remove(const QString &account) override { return m_inner.remove(account); }

    bool failing = true;

private:
    SecretBackend &m_inner;
    QString m_account;
    int m_allowed;
    int m_writes = 0;
};

// Secrets over another backend whose reads of one item fail while `failing`
// is set (the keychain refuses that item; it stays as it was).
//     ItemReadsFail locked(rig.secrets, u"doubtOutcomes"_s);
//     SecureStore::setBackend(&locked);
class ItemReadsFail final : public SecretBackend
{
public:
    ItemReadsFail(SecretBackend &inner, QString account)
        : m_inner(inner)
        , m_account(std::move(account))
    {
    }
    Status read(const QString &account, bool interactive, QByteArray *out) override
    {
        if (failing && account == m_account)
            return Status::Failed;
        return m_inner.read(account, interactive, out);
    }
    Status write(const QString &account, const QByteArray &data, bool interactive) override
    {
        return m_inner.write(account, data, interactive);
    }
    Status remove(const QString &account) override { return m_inner.remove(account); }

    bool failing = true;

private:
    SecretBackend &m_inner;
    QString m_account;
};
