#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The three phases the launch screen names while the store starts.
namespace WalletLaunchPhase {
Q_NAMESPACE
QML_ELEMENT

enum class Phase { Preparing, Connecting, Syncing };
Q_ENUM_NS(Phase)

const QList<Phase> &allCases();
// "preparing", "connecting", "syncing".
QString rawValue(Phase phase);
// The launch screen's line as its Russian source text (look it up to show it).
QString text(Phase phase);

} // namespace WalletLaunchPhase
