/*
 * Chooses the seconds until the next refresh by looking first for an unsettled operation worth
 * following, then for watched ids not yet listed.
 */
#include "model/WalletPolling.h"

#include "model/WalletOperation.h"

namespace WalletPolling {

const QSet<QString> &settled()
{
    static const QSet<QString> statuses{
        QStringLiteral("COMPLETED"),        QStringLiteral("FAILED"),
        QStringLiteral("CANCELLED"),        QStringLiteral("REFUNDED"),
        QStringLiteral("PARTIALLY_REFUNDED"), QStringLiteral("MANUAL_REVIEW"),
        QStringLiteral("RETURN_SUCCEEDED"), QStringLiteral("RETURN_FAILED"),
        QStringLiteral("RETURN_REVIEW"),    QStringLiteral("RETURN_PARTIAL"),
    };
    return statuses;
}

double gap(const QList<WalletOperation> &transactions, const QStringList &watched, double now)
{
    constexpr double fast = 5;
    constexpr double slow = 30;
    const QSet<QString> watchedIds(watched.cbegin(), watched.cend());
    const QSet<QString> &done = settled();
    for (const WalletOperation &operation : transactions) {
        if (done.contains(operation.status))
            continue;
        // With created at 1000, now at 2799 gives 1799 and the fast pace, while 2800 gives 1800
        // and does not. Both values must be seconds on the same clock; a creation time ahead of
        // now counts as recent.
        if (watchedIds.contains(operation.id) || now - operation.created < 1800)
            return fast;
    }
    if (watched.isEmpty())
        return slow;
    QSet<QString> present;
    present.reserve(transactions.size());
    for (const WalletOperation &operation : transactions)
        present.insert(operation.id);
    // A watched operation that is listed and settled no longer keeps the pace fast; only an id
    // missing from the list does.
    for (const QString &id : watched) {
        if (!present.contains(id))
            return fast;
    }
    return slow;
}

} // namespace WalletPolling
