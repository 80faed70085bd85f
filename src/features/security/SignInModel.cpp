#include "features/security/SignInModel.h"

#include "features/security/WalletAuthentication.h"
#include "store/WalletStore.h"

SignInModel::SignInModel(QObject *parent)
    : SignInModel(WalletStore::current(), parent)
{
}

SignInModel::SignInModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    if (!store)
        return;
    connect(store, &WalletStore::busyChanged, this, &SignInModel::changed);
    connect(store, &WalletStore::authenticatingChanged, this, &SignInModel::changed);
    connect(store, &WalletStore::errorChanged, this, &SignInModel::changed);
}

bool SignInModel::busy() const
{
    return m_store && m_store->busy();
}

bool SignInModel::authenticating() const
{
    return m_store && m_store->authenticating();
}

QString SignInModel::error() const
{
    return m_store ? m_store->error() : QString();
}

WalletAuthentication *SignInModel::driver() const
{
    return m_store ? dynamic_cast<WalletAuthentication *>(m_store->authentication()) : nullptr;
}

void SignInModel::signIn(const QString &provider)
{
    if (m_store && !busy())
        m_store->signInAction(provider);
}

void SignInModel::openInBrowser()
{
    if (WalletAuthentication *auth = driver())
        auth->openInBrowser();
}

void SignInModel::cancel()
{
    if (WalletAuthentication *auth = driver())
        auth->cancel();
}

void SignInModel::continueAsGuest()
{
    if (m_store && !busy())
        m_store->enterGuest();
}
