/*
 * Computes the glyph field from position, time and pointer alone, so a cell needs nothing from its
 * neighbours or an earlier frame.
 */
#include "ui/fabric/FabricField.h"

#include <algorithm>
#include <cmath>

namespace FabricField {

const char *glyphs()
{
    return ".:;+*#";
}

double cellSide(double width, double height, bool dense)
{
    const double minimum = dense ? 18.0 : 22.0;
    const double cells = dense ? 1800.0 : 1600.0;
    // At 1200 x 800, not dense, this is sqrt(960000 / 1600) = 24.5; at 400 x 400 the root is 10
    // and the minimum of 22 holds.
    return std::max(minimum, std::sqrt(std::max(0.0, width * height) / cells));
}

double greatestGrowth(double cell)
{
    return std::clamp((cell - 20.0) / 20.0, 0.0, 0.55);
}

Cell cell(double x, double y, double t, QPointF p, double c, bool dense, bool motion)
{
    Cell out;
    const double w = std::sin(x / 110.0 + 0.7 * t) * std::cos(y / 85.0 - 0.5 * t);
    const double dx = x - p.x();
    const double dy = y - p.y();
    const double d = std::sqrt(dx * dx + dy * dy);
    const double r = motion ? std::max(0.0, 1.0 - d / 190.0) : 0.0;
    if (dense) {
        out.ink = std::max(0.025, 0.18 + 0.15 * w + 0.6 * r);
    } else {
        out.ink = std::clamp(0.14 + 0.045 * w + 0.04 * r, 0.08, 0.20);
        out.ripple = r * std::sin(d / 22.0) * 0.65;
        out.scale = 1.0 + greatestGrowth(c) * r;
        // Limited to the room beside the grown glyph: c = 24 and r = 0.5 give scale 1.1 and (24 -
        // 22) / 2 = 1, not 5.
        const double travel = std::min(10.0 * r, std::max(0.0, (c - 20.0 * out.scale) / 2.0));
        const double k = travel / std::max(d, 1.0);
        out.offset = QPointF(dx * k, dy * k);
    }
    // w = 0 without ripple gives floor(2.8) = 2; ripple can push the sum past either end, hence
    // the clamp.
    out.glyph = std::clamp(int(std::floor((w + out.ripple + 1.0) * 2.8)), 0, glyphCount - 1);
    return out;
}

} // namespace FabricField
