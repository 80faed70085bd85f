#pragma once

#include "TestWaits.h"

#include <QImage>
#include <QRect>
#include <QByteArray>
#include <QString>

class QQuickWindow;
class WalletFabric;

// Helpers for tests of the glyph background.

// The strongest blue channel in area: the most inked glyph pixel.
int peakBlue(const QImage &image, const QRect &area);
// Pixels in area whose blue channel is clearly above the canvas colour:
// glyph ink.
int inkPixels(const QImage &image, const QRect &area);
// Waits until the background has drawn at least n more frames.
bool waitForFrames(const WalletFabric *fabric, int n, int timeoutMs = WalletTestMain::waitMs);
// Waits until the background has drawn nothing for quietMs: a frame it still
// owes (the one still frame after motion stops) may come late on a busy
// machine. False when it keeps drawing.
bool waitUntilStill(const WalletFabric *fabric, int quietMs = 500, int timeoutMs = WalletTestMain::waitMs);
// User plus system CPU time of this process, in seconds.
double processCpuSeconds();

// What a stretch of idle time cost: frames of the background (accepted by its
// gate), frames the window swapped, and the process's CPU time.
struct IdleFigures {
    int backgroundFrames = 0;
    int windowFrames = 0;
    double seconds = 0;
    double cpuSeconds = 0;

    double cpuPerFrameMs() const { return windowFrames > 0 ? 1000.0 * cpuSeconds / windowFrames : 0; }
    // One line: fps of the background and of the window, CPU per second and
    // per window frame.
    QString describe(const QString &label) const;
};
// Lets the window idle for ms milliseconds and counts (no background frames
// without a fabric).
IdleFigures measureIdle(QQuickWindow *window, const WalletFabric *fabric, int ms);
// The idle benchmarks' yardstick: a Qt Quick window with one shader effect
// and a line of text, nothing of ours, as large as the application's window
// (which fills the screen's usable area once it opens): buffers of the
// window grow with its size.
QByteArray minimalWindowQml();
// The machine's load averages, as uptime prints them.
QString loadAverage();

// How far two pictures of the same size differ: pixels with any channel
// apart, and the largest difference of one channel.
struct ImageDifference {
    int pixels = 0;
    int largest = 0;
};
ImageDifference compareImages(const QImage &a, const QImage &b);
// The window's picture once it holds still: the same in two grabs 200 ms
// apart, in place of a fixed sleep before a picture (what a change starts,
// a page's load or a fade, takes longer on a busy machine). After timeoutMs
// the last grab, for a window in which something keeps moving.
QImage settledPicture(QQuickWindow *window, int timeoutMs = WalletTestMain::waitMs);
