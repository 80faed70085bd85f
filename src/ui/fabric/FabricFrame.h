#pragma once

#include "ui/fabric/WalletFabricPointer.h"

#include <QPointF>

#include <memory>

// What one drawn frame of the background needs, handed from the GUI thread to
// the drawing side. When tracking is set its location is read at drawing
// time; else pointer is used.
struct FabricFrame {
    double time = 0;
    bool dense = false;
    bool paused = false;
    QPointF pointer{-10000.0, -10000.0};
    std::shared_ptr<const FabricPointerCell> tracking;

    QPointF drawnPointer() const
    {
        if (paused)
            return {-10000.0, -10000.0};
        return tracking ? tracking->load() : pointer;
    }
};
