#pragma once

#include <QPointF>

// The glyph field behind the window: a square grid of six glyphs whose ink,
// glyph, size and position follow a slow wave and the pointer. The CPU
// painter evaluates it per cell; the fragment shader (fabric.frag) repeats
// the same formulas per pixel, so the two stay in step.
namespace FabricField {

// ".:;+*#", lightest first.
inline constexpr int glyphCount = 6;
const char *glyphs();

// The pointer position that stands for "no pointer": far from every cell.
inline constexpr double noPointer = -10000.0;
inline QPointF parkedPointer() { return {noPointer, noPointer}; }

// Cell side: about 1600 cells (1800 dense) over the area, never below 22 (18).
double cellSide(double width, double height, bool dense);
// How much a glyph under the pointer may grow: (c - 20) / 20 within 0 ... 0.55.
double greatestGrowth(double cell);

struct Cell {
    double ink = 0;     // opacity of the glyph
    double ripple = 0;  // q
    double scale = 1;   // s
    QPointF offset;     // step aside, away from the pointer
    int glyph = 0;      // index into glyphs()
};

// One cell centred at (x, y) at time t (seconds) with the pointer at p.
// With motion off (paused) the response to the pointer is zero; the caller
// passes t = 0 then as well.
Cell cell(double x, double y, double t, QPointF p, double cellSide, bool dense, bool motion);

// Visits every cell centre c/2, 3c/2, ... inside width x height, columns
// outer and rows inner; nothing when half a cell does not fit.
template<typename Fn>
void forEachCentre(double width, double height, double cellSide, Fn &&fn)
{
    const double half = cellSide / 2;
    if (half >= width || half >= height)
        return;
    for (double x = half; x < width; x += cellSide)
        for (double y = half; y < height; y += cellSide)
            fn(x, y);
}

} // namespace FabricField
