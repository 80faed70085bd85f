#pragma once

#include "model/Section.h"

#include <QString>
#include <QVector>

// One step of the guided tour: the anchor it points at, the page that must
// be shown for it, and its card texts (Russian source texts, translated
// where shown).
struct WalletTourStep {
    QString target;
    Section section;
    QString title;
    QString detail;

    // The 13 steps in order.
    static const QVector<WalletTourStep> &all();
};
