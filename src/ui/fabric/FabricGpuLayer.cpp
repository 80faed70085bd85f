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

#include <algorithm>
#include <array>
#include <cmath>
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

// One corner of a glyph box: its place in points, its place in the atlas
// (0 ... 1 across all six slots) and the cell's ink.
struct GlyphVertex {
    float x;
    float y;
    float u;
    float v;
    float ink;
};

const QSGGeometry::AttributeSet &glyphAttributes()
{
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 1, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, int(sizeof(GlyphVertex)), attributes};
    return set;
}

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
        // Never merged with another background.
        return this == other ? 0 : (this < other ? -1 : 1);
    }

    QSGTexture *atlas = nullptr;
};

class FabricShader : public QSGMaterialShader
{
public:
    FabricShader()
    {
        setShaderFileName(VertexStage, vertexShader);
        setShaderFileName(FragmentStage, fragmentShader);
    }

    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        QByteArray *buf = state.uniformData();
        Q_ASSERT(buf->size() >= offOpacity + 4);
        char *data = buf->data();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            std::memcpy(data + offMatrix, matrix.constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + offOpacity, &opacity, 4);
            changed = true;
        }
        return changed;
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

// Where each glyph of the atlas shows within its box.
std::array<QRectF, FabricField::glyphCount> &glyphInk()
{
    static std::array<QRectF, FabricField::glyphCount> ink;
    return ink;
}

class FabricNode : public QSGGeometryNode
{
public:
    FabricNode()
        : m_geometry(glyphAttributes(), 0, 0, QSGGeometry::UnsignedIntType)
    {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        m_geometry.setVertexDataPattern(QSGGeometry::StreamPattern);
        m_geometry.setIndexDataPattern(QSGGeometry::StaticPattern);
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    FabricMaterial &material() { return m_material; }
    QSGGeometry &geometryData() { return m_geometry; }

private:
    QSGGeometry m_geometry;
    FabricMaterial m_material;
};

// The quads of one frame: one per cell, the cell's 16 x 20 point glyph box
// (grown and moved aside by the pointer) cut to the cell and to the item, so
// every point shows what the per-point formula of the field gives it: the
// glyph of the cell it lies in, where that cell's box covers it. Cells that
// only begin inside the item are drawn as far as they reach. Each box is
// also cut to where its glyph has ink (a "." fills a tenth of its box): what
// is cut away would read no ink and leave the background as it is. A box
// cut away entirely leaves an empty quad.
void fillQuads(GlyphVertex *out, int columns, int rows, QSizeF size, double cellSide, const FabricFrame &frame,
               QPointF pointer)
{
    const double width = size.width();
    const double height = size.height();
    for (int i = 0; i < columns; ++i) {
        const double cx = (i + 0.5) * cellSide;
        const double cellLeft = i * cellSide;
        const double cellRight = std::min(width, (i + 1) * cellSide);
        for (int j = 0; j < rows; ++j, out += 4) {
            const double cy = (j + 0.5) * cellSide;
            const FabricField::Cell cell = FabricField::cell(cx, cy, frame.time, pointer, cellSide, frame.dense, true);
            const double boxWidth = 16.0 * cell.scale;
            const double boxHeight = 20.0 * cell.scale;
            const double gx = cx + cell.offset.x();
            const double gy = cy + cell.offset.y();
            const QRectF &shows = glyphInk()[std::size_t(cell.glyph)];
            const double boxLeft = gx - boxWidth / 2;
            const double boxTop = gy - boxHeight / 2;
            const double left = std::max(cellLeft, boxLeft + shows.left() * boxWidth);
            const double right = std::min(cellRight, boxLeft + shows.right() * boxWidth);
            const double top = std::max(j * cellSide, boxTop + shows.top() * boxHeight);
            const double bottom = std::min(std::min(height, (j + 1) * cellSide), boxTop + shows.bottom() * boxHeight);
            if (right <= left || bottom <= top) {
                for (int k = 0; k < 4; ++k)
                    out[k] = {0, 0, 0, 0, 0};
                continue;
            }
            const auto u = [&](double x) {
                return float((cell.glyph + (x - gx) / boxWidth + 0.5) / FabricField::glyphCount);
            };
            const auto v = [&](double y) { return float((y - gy) / boxHeight + 0.5); };
            const float ink = float(cell.ink);
            out[0] = {float(left), float(top), u(left), v(top), ink};
            out[1] = {float(right), float(top), u(right), v(top), ink};
            out[2] = {float(left), float(bottom), u(left), v(bottom), ink};
            out[3] = {float(right), float(bottom), u(right), v(bottom), ink};
        }
    }
}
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
            for (int i = 0; decided && i < FabricField::glyphCount; ++i)
                glyphInk()[std::size_t(i)] = FabricAtlas::inkBounds(atlasImage(), i);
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
        m_drawnSize = QSizeF();
    }
    // A frame is worked out once, when it is first drawn (the pointer is read
    // then); a repaint caused by another item shows it unchanged.
    if (m_synced == m_serial && m_drawnSize == rect.size())
        return node;
    const double cellSide = FabricField::cellSide(rect.width(), rect.height(), m_frame.dense);
    const int columns = int(std::ceil(rect.width() / cellSide));
    const int rows = int(std::ceil(rect.height() / cellSide));
    QSGGeometry &geometry = node->geometryData();
    if (geometry.vertexCount() != columns * rows * 4) {
        geometry.allocate(columns * rows * 4, columns * rows * 6);
        quint32 *index = geometry.indexDataAsUInt();
        for (quint32 q = 0; q < quint32(columns * rows); ++q, index += 6) {
            const quint32 first = q * 4;
            index[0] = first;
            index[1] = first + 1;
            index[2] = first + 2;
            index[3] = first + 2;
            index[4] = first + 1;
            index[5] = first + 3;
        }
    }
    fillQuads(static_cast<GlyphVertex *>(geometry.vertexData()), columns, rows, rect.size(), cellSide, m_frame,
              m_frame.drawnPointer());
    node->markDirty(QSGNode::DirtyGeometry);
    m_drawnSize = rect.size();
    if (m_synced != m_serial) {
        m_synced = m_serial;
        m_framesDrawn.fetch_add(1, std::memory_order_relaxed);
    }
    return node;
}
