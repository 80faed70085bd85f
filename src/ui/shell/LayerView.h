#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Shows an item's cached layer unchanged, as its `layer.effect`:
//     layer.enabled: true
//     layer.effect: Component { LayerView {} }
// A layer drawn once and shown over an animated background is blended with
// every frame. Under software OpenGL (Mesa's llvmpipe) that blend takes the
// rasteriser's fast 8-bit path only for an upright rectangle given as a list
// of triangles, from a texture kept in BGRA: Qt's own drawing of a layer is
// a strip, and its layers are RGBA. Here the layer is drawn as two triangles
// and its texture is given BGRA storage each time the layer makes a new one,
// before anything is drawn into it (the overview: about 6 ms less a frame,
// a third). Elsewhere (a GPU, or another graphics API) only the two
// triangles differ.
class LayerView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Set by the layer: the item whose texture provider is the layer.
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
public:
    explicit LayerView(QQuickItem *parent = nullptr);

    QObject *source() const { return m_source; }
    void setSource(QObject *source);

Q_SIGNALS:
    void sourceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QPointer<QQuickItem> m_source;
};
