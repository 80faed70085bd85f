#include "ui/fabric/FabricGpuLayer.h"

#include "ui/fabric/FabricAtlas.h"
#include "ui/fabric/FabricField.h"

#include <QFile>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <cstring>

namespace {
const QString vertexShader = QStringLiteral(":/qt/qml/Wallet/ui/fabric/fabric.vert.qsb");
const QString fragmentShader = QStringLiteral(":/qt/qml/Wallet/ui/fabric/fabric.frag.qsb");

// The shaders are compiled at build time (qt_add_shaders); a build without
// them has no .qsb resources.
bool shaderUsable(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 0;
}

// Offsets in the std140 block "buf" of fabric.vert / fabric.frag.
constexpr int offMatrix = 0;
constexpr int offOpacity = 64;
constexpr int offSize = 72;
constexpr int offPointer = 80;
constexpr int offTime = 88;
constexpr int offCell = 92;
constexpr int offDense = 96;

class FabricMaterial : public QSGMaterial
{
public:
    FabricMaterial() { setFlag(Blending); }
    ~FabricMaterial() override { delete atlas; }

    QSGMaterialType *type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        // Never merged with another background: each has its own uniforms.
        return this == other ? 0 : (this < other ? -1 : 1);
    }

    // Written at sync (GUI thread blocked).
    FabricFrame frame;
    QSizeF size;
    float cell = 22;
    quint64 serial = 0;
    QSGTexture *atlas = nullptr;
    // Render thread only: the pointer taken when this serial was first drawn,
    // so a repaint caused by another item does not show a newer pointer.
    quint64 drawnSerial = 0;
    QPointF drawnPointer{FabricField::noPointer, FabricField::noPointer};
};

class FabricShader : public QSGMaterialShader
{
public:
    FabricShader()
    {
        setShaderFileName(VertexStage, vertexShader);
        setShaderFileName(FragmentStage, fragmentShader);
    }

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        auto *m = static_cast<FabricMaterial *>(newMaterial);
        if (m->drawnSerial != m->serial) {
            m->drawnSerial = m->serial;
            m->drawnPointer = m->frame.drawnPointer();
        }
        QByteArray *buf = state.uniformData();
        Q_ASSERT(buf->size() >= offDense + 4);
        char *data = buf->data();
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            std::memcpy(data + offMatrix, matrix.constData(), 64);
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + offOpacity, &opacity, 4);
        }
        const float values[] = {float(m->size.width()), float(m->size.height()),
                                float(m->drawnPointer.x()), float(m->drawnPointer.y()),
                                float(m->frame.time), m->cell, m->frame.dense ? 1.0f : 0.0f};
        std::memcpy(data + offSize, values, sizeof values);
        static_assert(offSize + sizeof values == offDense + 4);
        static_assert(offPointer == offSize + 8 && offTime == offPointer + 8 && offCell == offTime + 4);
        return true;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override
    {
        QSGTexture *atlas = static_cast<FabricMaterial *>(newMaterial)->atlas;
        if (binding != 1 || !atlas)
            return;
        // The first use uploads the image.
        atlas->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = atlas;
    }
};

QSGMaterialShader *FabricMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new FabricShader;
}

// Drawn once on the GUI thread (fonts are resolved there), uploaded per window.
QImage &atlasImage()
{
    static QImage image;
    return image;
}

class FabricNode : public QSGGeometryNode
{
public:
    FabricNode()
        : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
    {
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    FabricMaterial &material() { return m_material; }
    QSGGeometry &geometryData() { return m_geometry; }

private:
    QSGGeometry m_geometry;
    FabricMaterial m_material;
};
} // namespace

FabricGpuLayer::FabricGpuLayer(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

bool FabricGpuLayer::resourcesAvailable(QQuickWindow *window)
{
    static int decided = -1;
    if (decided < 0) {
        const auto api = window->rendererInterface()->graphicsApi();
        decided = QSGRendererInterface::isApiRhiBased(api) && shaderUsable(vertexShader)
                && shaderUsable(fragmentShader);
        if (decided) {
            atlasImage() = FabricAtlas::atlas();
            decided = !atlasImage().isNull();
        }
    }
    return decided == 1;
}

void FabricGpuLayer::setFrame(const FabricFrame &frame)
{
    m_frame = frame;
    ++m_serial;
    update();
}

QSGNode *FabricGpuLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QRectF rect = boundingRect();
    if (rect.isEmpty()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<FabricNode *>(old);
    if (!node) {
        node = new FabricNode;
        QSGTexture *texture = window()->createTextureFromImage(atlasImage(), QQuickWindow::TextureHasAlphaChannel);
        if (!texture) {
            delete node;
            return nullptr;
        }
        texture->setFiltering(QSGTexture::Linear);
        texture->setMipmapFiltering(QSGTexture::None);
        texture->setHorizontalWrapMode(QSGTexture::ClampToEdge);
        texture->setVerticalWrapMode(QSGTexture::ClampToEdge);
        node->material().atlas = texture;
    }
    FabricMaterial &m = node->material();
    if (m.size != rect.size()) {
        QSGGeometry::updateTexturedRectGeometry(&node->geometryData(), rect, QRectF(0, 0, 1, 1));
        node->markDirty(QSGNode::DirtyGeometry);
    }
    m.size = rect.size();
    m.cell = float(FabricField::cellSide(rect.width(), rect.height(), m_frame.dense));
    m.frame = m_frame;
    m.serial = m_serial;
    if (m_synced != m_serial) {
        m_synced = m_serial;
        m_framesDrawn.fetch_add(1, std::memory_order_relaxed);
    }
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}
