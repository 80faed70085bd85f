#include "ui/shell/LayerView.h"

#include "platform/RenderingSetup.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGOpaqueTextureMaterial>
#include <QSGRendererInterface>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

#include <algorithm>
#include <iterator>

namespace {

// Whether layers' textures are given BGRA storage in this process.
bool keepsBgra()
{
    static const bool software = RenderingSetup::softwareOpenGL();
    return software;
}

// Gives an OpenGL texture BGRA storage of its size; what it held is lost.
// Mesa keeps a texture in BGRA when given BGRA bytes with an unsized
// internal format. A texture with immutable storage is left as it is.
void giveBgraStorage(GLuint texture, QSize size)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || !texture || size.isEmpty())
        return;
    QOpenGLExtraFunctions *f = context->extraFunctions();
    GLint bound = 0;
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    GLint immutable = GL_FALSE;
    f->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable == GL_FALSE) {
        // The old storage goes first (to a texel), so the new one can take its memory.
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        nullptr);
    }
    f->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// Draws the layer's texture over the item's rectangle as two triangles.
class LayerViewNode : public QSGGeometryNode
{
public:
    explicit LayerViewNode(bool bgra)
        : m_bgra(bgra)
        , m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4, 6)
    {
        // A list of triangles, not a strip: llvmpipe recognises an upright
        // rectangle only there.
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        static const quint16 corners[] = {0, 1, 2, 2, 1, 3};
        std::copy(std::begin(corners), std::end(corners), m_geometry.indexDataAsUShort());
        setGeometry(&m_geometry);
        setMaterial(&m_material);
        setOpaqueMaterial(&m_opaqueMaterial);
        setFlag(UsePreprocess);
    }

    void setProvider(QSGTextureProvider *provider) { m_provider = provider; }

    void setRect(const QRectF &rect)
    {
        if (rect == m_rect)
            return;
        m_rect = rect;
        m_subRect = QRectF();
    }

    // Runs before the window's pass is recorded. With OpenGL, Qt records
    // the layer's drawing here and carries it out when the frame ends, so
    // storage given now is what the layer is drawn into.
    void preprocess() override
    {
        auto *layer = m_provider ? qobject_cast<QSGDynamicTexture *>(m_provider->texture()) : nullptr;
        if (!layer)
            return;
        layer->updateTexture();
        if (m_bgra) {
            const auto *native = layer->nativeInterface<QNativeInterface::QSGOpenGLTexture>();
            const GLuint texture = native ? GLuint(native->nativeTexture()) : 0;
            if (texture != m_texture || layer->textureSize() != m_textureSize) {
                m_texture = texture;
                m_textureSize = layer->textureSize();
                giveBgraStorage(m_texture, m_textureSize);
            }
        }
        if (layer != m_material.texture() || layer->normalizedTextureSubRect() != m_subRect) {
            m_subRect = layer->normalizedTextureSubRect();
            m_material.setTexture(layer);
            m_opaqueMaterial.setTexture(layer);
            QSGGeometry::updateTexturedRectGeometry(&m_geometry, m_rect, m_subRect);
            markDirty(DirtyMaterial | DirtyGeometry);
        }
        m_material.setFiltering(layer->filtering());
        m_opaqueMaterial.setFiltering(layer->filtering());
    }

private:
    bool m_bgra;
    QPointer<QSGTextureProvider> m_provider;
    QSGGeometry m_geometry;
    QSGTextureMaterial m_material;
    QSGOpaqueTextureMaterial m_opaqueMaterial;
    QRectF m_rect;
    QRectF m_subRect;
    GLuint m_texture = 0;
    QSize m_textureSize;
};

} // namespace

LayerView::LayerView(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void LayerView::setSource(QObject *source)
{
    auto *item = qobject_cast<QQuickItem *>(source);
    if (item == m_source)
        return;
    m_source = item;
    update();
    Q_EMIT sourceChanged();
}

QSGNode *LayerView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGTextureProvider *provider = m_source && m_source->isTextureProvider() ? m_source->textureProvider() : nullptr;
    if (!provider || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<LayerViewNode *>(old);
    if (!node) {
        const bool openGL = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
        node = new LayerViewNode(openGL && keepsBgra());
    }
    node->setProvider(provider);
    node->setRect(boundingRect());
    return node;
}
