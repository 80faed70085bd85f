#pragma once

#include <QByteArray>
#include <QList>

// Process-wide settings for drawing, applied before the application object
// exists (they are read when the first window and its OpenGL context are
// made). They change how frames are made, never what they show.
namespace RenderingSetup {

// Whether OpenGL is drawn on the CPU (Mesa's llvmpipe): asked for through
// Mesa's variables, or no GPU render node to drive (a virtual machine or a
// remote desktop without a GPU driver).
bool softwareOpenGL();

// Under software OpenGL the window is drawn on the GUI thread (the threaded
// render loop adds a thread, its malloc arena and hand-overs to the same
// CPU work), and llvmpipe rasterises with two threads instead of one per
// core: an idle window's frames are small, and eight threads cost more in
// hand-overs than they save (about a fifth of the CPU per frame). The
// scene graph draws without a depth or stencil buffer there (the window
// holds little opaque content to spare drawing under, and its clips are
// upright rectangles). malloc keeps at most two arenas, so the rasteriser's
// and the QML engine's threads do not each hold memory of their own, and
// maps large blocks on their own at a fixed threshold. A variable already
// set by the user is left as it is. Call first thing in main().
void apply();

// The variables apply() set in this process (none the user had set): a
// program this one starts in its place (an update's new build on trial)
// makes its own choice, as a start of its own does.
QList<QByteArray> variablesSet();

} // namespace RenderingSetup
