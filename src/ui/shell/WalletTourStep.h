#pragma once

#include <QString>
#include <QVector>

// One step of the guided tour: the anchor it points at, the page that must
// be shown for it (a Section case name: "home", "steam", ... "settings"),
// and its card texts (Russian source texts, translated where shown).
struct WalletTourStep {
    QString target;
    QString section;
    QString title;
    QString detail;

    // The 13 steps in order.
    static const QVector<WalletTourStep> &all();
};
