#pragma once

#include <QImage>
#include <QRectF>
#include <QVector>

// Glyph images of the background, drawn with QPainter.
namespace FabricAtlas {

// The GPU atlas: 192 x 40, six 32 x 40 slots side by side, slot i holding
// glyph i in the background's blue (premultiplied; its alpha is the glyph's
// coverage), 24 px semibold monospace, centred.
inline constexpr int slotWidth = 32;
inline constexpr int slotHeight = 40;
QImage atlas();

// Where glyph i of an atlas can show: the part of its slot (0 ... 1 across
// and down the slot) outside which every point of the slot, sampled with
// linear filtering, reads no ink. Empty for a slot without ink.
QRectF inkBounds(const QImage &atlas, int glyph);

// The CPU painter's six glyphs: bold monospace, 12 px (13 px dense), in the
// accent blue, rendered for the given device pixel ratio.
QVector<QImage> glyphImages(bool dense, qreal devicePixelRatio);

} // namespace FabricAtlas
