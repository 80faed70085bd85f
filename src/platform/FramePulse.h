#pragma once

#include <QObject>

// The frames of the glyph background, process-wide: the background announces
// each frame it takes, so that a decoration that moves on its own (the home
// banner's illustration) moves on those same frames and asks for none of its
// own. Every frame of the window redraws all of it, so motion sampled on
// frames of its own would double the window's frames.
class FramePulse : public QObject
{
    Q_OBJECT
public:
    static FramePulse &instance();

    // A frame is about to be drawn (called on the GUI thread).
    void announce() { Q_EMIT frame(); }

Q_SIGNALS:
    void frame();
};
