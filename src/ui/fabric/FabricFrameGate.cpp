/*
 * Filters display callbacks by scrolling and pointer movement, and advances the animation clock
 * only for those it accepts.
 */
#include "ui/fabric/FabricFrameGate.h"

#include "ui/fabric/FabricField.h"

#include <algorithm>
#include <cmath>

int FabricFrameGate::preferredRate(double maxFps)
{
    if (maxFps > 0 && maxFps < 60)
        return std::max(1, int(std::lround(maxFps)));
    return 60;
}

bool FabricFrameGate::accept(double now, QPointF pointer, bool paused, double lastScroll)
{
    // Counts from the last accepted frame: a refusal changes no state, so dt keeps growing until a
    // frame is due.
    const double dt = now - m_lastDraw;
    if (!paused) {
        if (now - lastScroll < scrollQuiet)
            return false;
        // Exact comparison on purpose: any movement at all earns a frame.
        if (dt < idleInterval && pointer.x() == m_lastPointer.x() && pointer.y() == m_lastPointer.y())
            return false;
    }
    // After a gap of 0.5 s the clock gains 0.04; a now earlier than the last frame adds 0.
    m_clock += std::min(std::max(dt, 0.0), maxStep);
    m_lastDraw = now;
    m_lastPointer = pointer;
    return true;
}

float FabricFrameGate::shaderTime(bool paused) const
{
    // Wrapped before narrowing, because a float loses fine time steps as its value grows.
    return paused ? 0.0f : float(std::fmod(m_clock, clockPeriod));
}

QPointF FabricFrameGate::shaderPointer(QPointF pointer, bool paused)
{
    return paused ? FabricField::parkedPointer() : pointer;
}
