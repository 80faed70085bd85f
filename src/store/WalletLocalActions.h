#pragma once

#include "model/BalanceReturn.h"
#include "model/WalletOperation.h"
#include "model/WalletSnapshot.h"

#include <QHash>
#include <QString>

#include <optional>

// What a local action on an order or a balance return showed (its
// cancellation, its payment opened, the order placed), kept against the
// answers to reads asked before it: such an answer may list the order or
// the return as it was before the action (awaiting payment, pending), and
// it changes nothing of what the action showed. Only a read asked after the
// action decides; from then on what that read showed is what an older one
// is held against.
class WalletLocalActions
{
public:
    // A read is asked: the mark it is judged by when its answer comes.
    quint64 ask() { return ++m_tick; }
    // An action on this order (or return) showed it so.
    void acted(const WalletOperation &operation);
    void acted(const BalanceReturn &item);
    // How many actions were taken: a list read before the latest (a page
    // of the history) is read again (HistoryViewModel).
    quint64 acts() const { return m_acts; }
    // Whether an action on this order or return came after the read asked
    // at asked.
    bool actedSince(const QString &id, quint64 asked) const;
    // The state read asked at asked as it may be published: an order or a
    // return acted on since holds what was shown of it last; one not acted
    // on since takes what the state says, which then holds against older
    // reads.
    WalletSnapshot held(WalletSnapshot state, quint64 asked);
    // The account is left (a change of identity, whose reads in flight end
    // unpublished): what its actions showed goes with it. The marks go on
    // counting.
    void forget()
    {
        m_orders.clear();
        m_returns.clear();
    }

private:
    template<typename Item>
    struct Shown {
        quint64 at = 0;
        Item item;
    };
    quint64 m_tick = 0;
    quint64 m_acts = 0;
    QHash<QString, Shown<WalletOperation>> m_orders;
    QHash<QString, Shown<BalanceReturn>> m_returns;
};
