#pragma once

#include <QImage>
#include <QRect>

class WalletFabric;

// Helpers for tests of the glyph background.

// The strongest blue channel in area: the most inked glyph pixel.
int peakBlue(const QImage &image, const QRect &area);
// Pixels in area whose blue channel is clearly above the canvas colour:
// glyph ink.
int inkPixels(const QImage &image, const QRect &area);
// Waits until the background has drawn at least n more frames.
bool waitForFrames(const WalletFabric *fabric, int n, int timeoutMs = 5000);
// User plus system CPU time of this process, in seconds.
double processCpuSeconds();
