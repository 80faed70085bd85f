#pragma once

#include <QPointF>
#include <QtGlobal>

// Decides, for each display callback of the GPU background, whether a frame
// is drawn, and keeps the animation clock. Pure: the caller passes the time.
//   - no frame within 0.14 s of the last scroll (scrolling stays smooth);
//   - while the pointer is still, at most one frame per 0.025 s;
//   - the clock moves by at most 0.04 s per drawn frame, so a gap in drawing
//     never makes the pattern jump;
//   - while paused every callback draws the still field (time 0, no pointer).
class FabricFrameGate
{
public:
    static constexpr double scrollQuiet = 0.14;
    static constexpr double idleInterval = 0.025;
    static constexpr double maxStep = 0.04;
    static constexpr double clockPeriod = 1000.0;

    // Frames per second for a screen whose maximum is maxFps (0 or less:
    // unknown or no screen): the screen's rate below 60, else 60.
    static int preferredRate(double maxFps);

    // now and lastScroll in seconds on one monotonic clock.
    bool accept(double now, QPointF pointer, bool paused, double lastScroll);

    double clock() const { return m_clock; }
    double lastDraw() const { return m_lastDraw; }
    // What the shader gets for the last accepted frame.
    float shaderTime(bool paused) const;
    static QPointF shaderPointer(QPointF pointer, bool paused);

private:
    double m_clock = 0;
    double m_lastDraw = 0;
    QPointF m_lastPointer{-10000.0, -10000.0};
};
