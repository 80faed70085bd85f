#pragma once

#include "store/WalletStore.h"

// Seeds a store's state in tests through the writers only its own
// operations use:
//     StoreWriter(store).setConnected(true);
class StoreWriter
{
public:
    explicit StoreWriter(WalletStore &store) : m_store(store) {}
    explicit StoreWriter(WalletStore *store) : m_store(*store) {}

    void setBrowsingAsGuest(bool guest) { m_store.setBrowsingAsGuest(guest); }
    void setUser(const std::optional<WalletUser> &user) { m_store.setUser(user); }
    void setEndpoint(const QString &endpoint) { m_store.setEndpoint(endpoint); }
    void setClientToken(const QString &token) { m_store.setClientToken(token); }
    void setDisplayRates(const std::optional<BalanceDisplayRates> &rates) { m_store.setDisplayRates(rates); }
    void setDisplayRatesLoading(bool loading) { m_store.setDisplayRatesLoading(loading); }
    void setConnected(bool on) { m_store.setConnected(on); }
    void setIsStarting(bool on) { m_store.setIsStarting(on); }
    void setAppLocked(bool on) { m_store.setAppLocked(on); }
    void setVerification(const std::optional<ContactStatus> &status) { m_store.setVerification(status); }
    void setRunConfirmed(bool on) { m_store.setRunConfirmed(on); }
    // The lock as it falls (sent to the service), and the PIN that opens it.
    QCoro::Task<void> lockRun() { return m_store.lockRun(); }
    QCoro::Task<WalletSessionPin::Outcome> unlockSession(const QString &pin) { return m_store.unlockSession(pin); }

private:
    WalletStore &m_store;
};
