/*
 * Setters store the new value before emitting, so a slot that reads the session back sees it;
 * equal values emit nothing.
 */
#include "store/WalletSession.h"

void WalletSession::setBrowsingAsGuest(bool guest)
{
    if (m_browsingAsGuest == guest)
        return;
    m_browsingAsGuest = guest;
    Q_EMIT browsingAsGuestChanged();
}

void WalletSession::setUser(const std::optional<WalletUser> &user)
{
    if (m_user == user)
        return;
    m_user = user;
    Q_EMIT userChanged();
}

QVariant WalletSession::userValue() const
{
    return m_user ? QVariant::fromValue(*m_user) : QVariant();
}
