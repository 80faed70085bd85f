#include "FabricTestSupport.h"

#include "ui/fabric/WalletFabric.h"

#include <QtTest>

#include <sys/resource.h>

int peakBlue(const QImage &image, const QRect &area)
{
    int peak = 0;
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
        for (int x = r.left(); x <= r.right(); ++x)
            n += qBlue(image.pixel(x, y)) > 30;
    }
    return n;
}

bool waitForFrames(const WalletFabric *fabric, int n, int timeoutMs)
{
    const int target = fabric->framesDrawn() + n;
    return QTest::qWaitFor([&] { return fabric->framesDrawn() >= target; }, timeoutMs);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
