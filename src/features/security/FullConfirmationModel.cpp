#include "features/security/FullConfirmationModel.h"

#include "features/security/ConfirmedContact.h"
#include "store/WalletStore.h"

#include <QCoro/QCoroTimer>

FullConfirmationModel::FullConfirmationModel(QObject *parent)
    : FullConfirmationModel(WalletStore::current(), parent)
{
}

FullConfirmationModel::FullConfirmationModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    if (!store)
        return;
    connect(store, &WalletStore::busyChanged, this, &FullConfirmationModel::changed);
    connect(store, &WalletStore::verificationChanged, this, &FullConfirmationModel::changed);
}

bool FullConfirmationModel::busy() const
{
    return m_store && m_store->busy();
}

bool FullConfirmationModel::showCode() const
{
    return m_store && hasConfirmedContact(m_store->verification());
}

void FullConfirmationModel::repeatSignIn()
{
    if (!m_store || busy())
        return;
    m_store->setReauthRequested(false);
    openSignInLater(m_store);
}

QCoro::Task<void> FullConfirmationModel::openSignInLater(QPointer<WalletStore> store)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (store)
        store->setShowSignIn(true);
}
