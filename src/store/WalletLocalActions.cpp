#include "store/WalletLocalActions.h"

namespace {
// Each item of the list: one acted on after asked is replaced by what was
// shown of it; one the read may decide becomes what is shown of it.
template<typename Item, typename Kept>
void hold(QList<Item> &items, Kept &kept, quint64 asked)
{
    for (Item &item : items) {
        const auto it = kept.find(item.id);
        if (it == kept.end())
            continue;
        if (it->at > asked)
            item = it->item;
        else
            *it = {asked, item};
    }
}
} // namespace

void WalletLocalActions::acted(const WalletOperation &operation)
{
    if (operation.id.isEmpty())
        return;
    m_orders.insert(operation.id, {++m_tick, operation});
    ++m_acts;
}

void WalletLocalActions::acted(const BalanceReturn &item)
{
    if (item.id.isEmpty())
        return;
    m_returns.insert(item.id, {++m_tick, item});
    ++m_acts;
}

bool WalletLocalActions::actedSince(const QString &id, quint64 asked) const
{
    const auto order = m_orders.constFind(id);
    if (order != m_orders.cend() && order->at > asked)
        return true;
    const auto item = m_returns.constFind(id);
    return item != m_returns.cend() && item->at > asked;
}

WalletSnapshot WalletLocalActions::held(WalletSnapshot state, quint64 asked)
{
    hold(state.transactions, m_orders, asked);
    if (state.balanceReturns)
        hold(*state.balanceReturns, m_returns, asked);
    return state;
}
