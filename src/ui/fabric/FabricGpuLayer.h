#pragma once

#include "ui/fabric/FabricFrame.h"

#include <QQuickItem>

#include <atomic>

class QQuickWindow;

// The GPU drawing of the glyph field: one textured quad per cell, its glyph
// box with the glyph from the atlas at the cell's ink (fabric.vert,
// fabric.frag). Only the boxes are filled, and the per-cell formulas run once
// per cell, not per pixel. The owning WalletFabric hands it a frame
// (setFrame) for every frame its gate accepts; the pointer of that frame is
// read on the render thread when the frame is first drawn.
class FabricGpuLayer : public QQuickItem
{
    Q_OBJECT
public:
    explicit FabricGpuLayer(QQuickItem *parent);

    // Whether the GPU path can run in this process (an RHI scene graph, the
    // compiled shaders, the atlas). Decided once on first call, never retried.
    static bool resourcesAvailable(QQuickWindow *window);

    void setFrame(const FabricFrame &frame);
    int framesDrawn() const { return m_framesDrawn.load(std::memory_order_relaxed); }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    FabricFrame m_frame;
    quint64 m_serial = 0;
    quint64 m_synced = 0;
    // Render thread: the size the quads were last worked out for.
    QSizeF m_drawnSize;
    std::atomic<int> m_framesDrawn{0};
};
