#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct WalletOperation;

// How long the store waits before its next refresh: 5 s while a watched or a
// recent (younger than 1800 s) operation is unsettled, or while a watched
// operation has not yet appeared among the operations; 30 s otherwise.
namespace WalletPolling {

// The ten statuses after which an operation no longer moves.
const QSet<QString> &settled();

double gap(const QList<WalletOperation> &transactions, const QStringList &watched, double now);

} // namespace WalletPolling
