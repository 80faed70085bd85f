#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Content that changes on its own with every frame (an animated drawing)
// inside a part of the window that is otherwise cached in a layer. Left in
// place it would have the whole layer drawn anew each frame; with an
// `overlay` (an item above the cached layer) the content is drawn there
// instead, kept at this item's place, scale, opacity and visibility as the
// page scrolls, lays out or fades. Without an overlay it is an ordinary
// child filling this item. What the content inherits from its ancestors
// (layout mirroring, for one) it then inherits from the overlay's: set it on
// the content itself.
//     UncachedContent {
//         overlay: KitHooks.uncachedOverlay
//         Item { ... }   // the content
//     }
class UncachedContent : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    Q_CLASSINFO("DefaultProperty", "content")
public:
    explicit UncachedContent(QQuickItem *parent = nullptr);
    ~UncachedContent() override;

    QQuickItem *content() const { return m_content; }
    void setContent(QQuickItem *content);
    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);

Q_SIGNALS:
    void contentChanged();
    void overlayChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void place();
    void follow();

    QPointer<QQuickItem> m_content;
    QPointer<QQuickItem> m_overlay;
    QMetaObject::Connection m_frames;
};
