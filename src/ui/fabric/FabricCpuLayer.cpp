/*
 * Paints the glyph field from a snapshot of the latest frame. setFrame stores the frame and asks
 * for a repaint; updatePaintNode copies it together with the item's size, renews the glyph images
 * if needed and hands on to the base class, which has paint called. paint works from those copies,
 * not from the GUI-side frame.
 */
#include "ui/fabric/FabricCpuLayer.h"

#include "ui/fabric/FabricAtlas.h"
#include "ui/fabric/FabricField.h"

#include <QPainter>
#include <QQuickWindow>

FabricCpuLayer::FabricCpuLayer(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
    setAntialiasing(true);
}

void FabricCpuLayer::setFrame(const FabricFrame &frame)
{
    m_frame = frame;
    update();
}

QSGNode *FabricCpuLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *data)
{
    m_drawn = m_frame;
    m_size = size();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Resolved once per change of variant or screen, never per cell.
    if (m_glyphs.isEmpty() || m_glyphsDense != m_drawn.dense || m_glyphsRatio != ratio) {
        m_glyphs = FabricAtlas::glyphImages(m_drawn.dense, ratio);
        m_glyphsDense = m_drawn.dense;
        m_glyphsRatio = ratio;
    }
    // Comes last, so that the copies and glyphs are in place before the base class has anything
    // painted.
    return QQuickPaintedItem::updatePaintNode(old, data);
}

void FabricCpuLayer::paint(QPainter *painter)
{
    m_framesDrawn.fetch_add(1, std::memory_order_relaxed);
    if (m_glyphs.size() != FabricField::glyphCount)
        return;
    const double width = m_size.width();
    const double height = m_size.height();
    const double c = FabricField::cellSide(width, height, m_drawn.dense);
    const QPointF p = m_drawn.drawnPointer();
    const bool motion = !m_drawn.paused;
    // Paused means time 0, a parked pointer and no motion, so repeated paints at one size give the
    // same picture.
    const double t = m_drawn.paused ? 0.0 : m_drawn.time;
    const QTransform base = painter->transform();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    FabricField::forEachCentre(width, height, c, [&](double x, double y) {
        const FabricField::Cell cell = FabricField::cell(x, y, t, p, c, m_drawn.dense, motion);
        const QImage &glyph = m_glyphs.at(cell.glyph);
        const QSizeF box = glyph.deviceIndependentSize();
        // Starting from base keeps the moves of earlier cells from adding up. Translating before
        // scaling leaves the offset unscaled, and the image, centred on the origin, grows about
        // its own middle.
        QTransform transform = base;
        transform.translate(x + cell.offset.x(), y + cell.offset.y());
        transform.scale(cell.scale, cell.scale);
        painter->setTransform(transform);
        painter->setOpacity(cell.ink);
        painter->drawImage(QPointF(-box.width() / 2, -box.height() / 2), glyph);
    });
    painter->setTransform(base);
    painter->setOpacity(1);
}
