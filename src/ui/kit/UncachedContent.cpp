#include "ui/kit/UncachedContent.h"

#include <QQuickWindow>

#include <cmath>

namespace {
// The opacity an item is drawn with: its own times its ancestors'.
qreal drawnOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}
} // namespace

UncachedContent::UncachedContent(QQuickItem *parent)
    : QQuickItem(parent)
{
}

UncachedContent::~UncachedContent()
{
    disconnect(m_frames);
    // Content drawn in the overlay goes with this item.
    if (m_content && m_content->parentItem() != this)
        m_content->deleteLater();
}

void UncachedContent::setContent(QQuickItem *content)
{
    if (m_content == content)
        return;
    if (m_content && m_content->parentItem() != this)
        m_content->setParentItem(this);
    m_content = content;
    place();
    Q_EMIT contentChanged();
}

void UncachedContent::setOverlay(QQuickItem *overlay)
{
    if (m_overlay == overlay)
        return;
    m_overlay = overlay;
    place();
    Q_EMIT overlayChanged();
}

void UncachedContent::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        place();
    else if (change == ItemVisibleHasChanged)
        follow();
}

void UncachedContent::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    follow();
}

void UncachedContent::place()
{
    disconnect(m_frames);
    if (!m_content)
        return;
    const bool escapes = m_overlay && window() && m_overlay->window() == window();
    if (!escapes) {
        m_content->setParentItem(this);
        m_content->setPosition({0, 0});
        m_content->setSize(size());
        m_content->setScale(1);
        m_content->setOpacity(1);
        m_content->setVisible(true);
        return;
    }
    m_content->setParentItem(m_overlay);
    m_content->setTransformOrigin(QQuickItem::TopLeft);
    // Every frame, after the animations and the layout of the frame and
    // before it is drawn, the content takes this item's place anew; only a
    // real change marks it for drawing.
    m_frames = connect(window(), &QQuickWindow::afterAnimating, this, &UncachedContent::follow);
    follow();
}

void UncachedContent::follow()
{
    if (!m_content || !m_overlay || m_content->parentItem() != m_overlay)
        return;
    const QPointF origin = mapToItem(m_overlay, QPointF(0, 0));
    const QPointF across = mapToItem(m_overlay, QPointF(width(), 0));
    const qreal scale = width() > 0 ? std::hypot(across.x() - origin.x(), across.y() - origin.y()) / width() : 1;
    const qreal overlayOpacity = drawnOpacity(m_overlay);
    m_content->setPosition(origin);
    m_content->setSize(size());
    m_content->setScale(scale);
    m_content->setOpacity(overlayOpacity > 0 ? drawnOpacity(this) / overlayOpacity : 0);
    m_content->setVisible(isVisible());
}
