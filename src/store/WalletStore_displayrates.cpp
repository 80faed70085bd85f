/*
 * Keeps the display rates and their loading flag, signalling only when a value differs; a request
 * for rates merely emits a signal.
 */
#include "store/WalletStore.h"

void WalletStore::setDisplayRates(const std::optional<BalanceDisplayRates> &rates)
{
    if (rates == m_displayRates)
        return;
    // Stored before the signal, so a directly connected slot already reads the new rates.
    m_displayRates = rates;
    Q_EMIT displayRatesChanged();
}

void WalletStore::setDisplayRatesLoading(bool loading)
{
    if (loading == m_displayRatesLoading)
        return;
    m_displayRatesLoading = loading;
    Q_EMIT displayRatesLoadingChanged();
}

void WalletStore::requestDisplayRates(bool force)
{
    Q_EMIT displayRatesRequested(force);
}
