#pragma once

#include "ui/fabric/FabricFrame.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QVector>

#include <atomic>

// The CPU drawing of the glyph field, for scene graphs without shader support
// (the software backend) or when the GPU resources could not be made. Paints
// every cell of FabricField with QPainter; the owner ticks it at most 24
// times a second.
class FabricCpuLayer : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit FabricCpuLayer(QQuickItem *parent);

    void setFrame(const FabricFrame &frame);
    int framesDrawn() const { return m_framesDrawn.load(std::memory_order_relaxed); }

    void paint(QPainter *painter) override;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    // GUI side.
    FabricFrame m_frame;
    // Drawing side, copied at sync while the GUI thread waits.
    FabricFrame m_drawn;
    QSizeF m_size;
    QVector<QImage> m_glyphs;
    bool m_glyphsDense = false;
    qreal m_glyphsRatio = 0;
    std::atomic<int> m_framesDrawn{0};
};
