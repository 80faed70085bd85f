/*
 * Measures what a window draws and what that costs: ink in pictures, frames of the glyph
 * background, CPU time of the process. The waiting helpers run the event loop through QtTest, so
 * the window goes on working meanwhile. Frame counts and CPU time are running totals, so a stretch
 * is measured as the difference between two readings.
 */
#include "FabricTestSupport.h"

#include "ui/fabric/WalletFabric.h"

#include <QFile>
#include <QQuickWindow>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/resource.h>

int peakBlue(const QImage &image, const QRect &area)
{
    int peak = 0;
    // Clipping keeps pixel() inside the image. An area wholly outside leaves an empty rectangle,
    // the loops do not run and the result is 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            peak = std::max(peak, qBlue(image.pixel(x, y)));
    }
    return peak;
}

int inkPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // The comparison adds 1 or 0: a blue of 31 counts as ink, 30 does not.
        for (int x = r.left(); x <= r.right(); ++x)
            n += qBlue(image.pixel(x, y)) > 30;
    }
    return n;
}

bool waitForFrames(const WalletFabric *fabric, int n, int timeoutMs)
{
    // Frames drawn before the call do not count: with 40 drawn and n = 3 the wait is for 43.
    const int target = fabric->framesDrawn() + n;
    return QTest::qWaitFor([&] { return fabric->framesDrawn() >= target; }, timeoutMs);
}

bool waitUntilStill(const WalletFabric *fabric, int quietMs, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int frames = fabric->framesDrawn();
    QElapsedTimer quiet;
    quiet.start();
    while (timer.elapsed() < timeoutMs) {
        QTest::qWait(50);
        // The count is looked at every 50 ms or so, and the quiet time starts again at the look
        // that finds a new frame, not at the moment it was drawn.
        if (fabric->framesDrawn() != frames) {
            frames = fabric->framesDrawn();
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QString IdleFigures::describe(const QString &label) const
{
    // Needs seconds above zero. For example, 120 window frames and 0.3 s of CPU in 2 s read as
    // 60.0 fps, 15 % of a core and 2.5 ms per frame.
    return QStringLiteral("%1: background %2 fps, window %3 fps; CPU %4 % of one core, %5 ms per window frame "
                          "(%6 frames in %7 s)")
        .arg(label)
        .arg(backgroundFrames / seconds, 0, 'f', 1)
        .arg(windowFrames / seconds, 0, 'f', 1)
        .arg(100.0 * cpuSeconds / seconds, 0, 'f', 0)
        .arg(cpuPerFrameMs(), 0, 'f', 1)
        .arg(windowFrames)
        .arg(seconds, 0, 'f', 2);
}

IdleFigures measureIdle(QQuickWindow *window, const WalletFabric *fabric, int ms)
{
    // frameSwapped comes from the render thread.
    auto swapped = std::make_shared<std::atomic<int>>(0);
    // The direct connection counts in the emitting thread, without waiting for this one's event
    // loop, hence the atomic. The lambda holds its own share of the counter, so a call still
    // running at the disconnect has a live one.
    const QMetaObject::Connection connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [swapped] { swapped->fetch_add(1); }, Qt::DirectConnection);
    IdleFigures figures;
    const int frames = fabric ? fabric->framesDrawn() : 0;
    const double cpu = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(ms);
    // The time that really passed, not ms: the wait may overrun on a busy machine, and the rates
    // are divided by this.
    figures.seconds = double(timer.elapsed()) / 1000.0;
    figures.cpuSeconds = processCpuSeconds() - cpu;
    figures.backgroundFrames = fabric ? fabric->framesDrawn() - frames : 0;
    QObject::disconnect(connection);
    figures.windowFrames = swapped->load();
    return figures;
}

QByteArray minimalWindowQml()
{
    // ShaderEffect passes properties to the shader's uniforms by name, so the names here have to
    // match those in the shader.
    return "import QtQuick\n"
           "Window { width: Screen.desktopAvailableWidth; height: Screen.desktopAvailableHeight\n"
           "  visible: true; color: \"#05070d\"\n"
           "  ShaderEffect { anchors.fill: parent\n"
           "    property real radius: 24\n"
           "    property color startColor: \"#123a8c\"\n"
           "    property color endColor: \"#05070d\"\n"
           "    property color midColor: \"#0c204c\"\n"
           "    property point startPoint: Qt.point(0, 0)\n"
           "    property point endPoint: Qt.point(1, 1)\n"
           "    property size itemSize: Qt.size(width, height)\n"
           "    fragmentShader: \"qrc:/qt/qml/Wallet/ui/kit/shaders/roundedgradient.frag.qsb\" }\n"
           "  Text { anchors.centerIn: parent; text: \"Hello\"; color: \"white\"; font.pixelSize: 24 } }\n";
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The first three fields are the averages: "0.50 0.40 0.30 2/345 6789" gives "0.50, 0.40,
    // 0.30".
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(", "));
}

ImageDifference compareImages(const QImage &a, const QImage &b)
{
    ImageDifference difference;
    // One 32-bit format for both, so that a row can be read as QRgb values and equal colours
    // compare equal whatever format the pictures came in.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    // Pictures of different sizes count as wholly different: 10 by 10 against 10 by 12 gives 100
    // pixels and 255.
    if (left.size() != right.size())
        return {left.width() * left.height(), 255};
    for (int y = 0; y < left.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if (p[x] == q[x])
                continue;
            ++difference.pixels;
            // Channels are compared one by one, not summed: (10, 20, 30) against (12, 20, 25) with
            // equal alpha gives 5.
            const int largest = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            difference.largest = std::max(difference.largest, largest);
        }
    }
    return difference;
}

QImage settledPicture(QQuickWindow *window, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QImage last = window->grabWindow();
    while (timer.elapsed() < timeoutMs) {
        QTest::qWait(200);
        QImage now = window->grabWindow();
        // Each grab is compared with the one just before it, so a picture that changed and then
        // settled is accepted too.
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}
