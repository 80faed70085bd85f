/*
 * Keeps the time of the latest scroll in one process-wide value, fed by an application event
 * filter for wheel events and by direct calls to noteScroll.
 */
#include "ui/fabric/FabricFrameRate.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>

#include <atomic>

namespace {
std::atomic<double> g_lastScroll{-1.0e9};
} // namespace

FabricFrameRate &FabricFrameRate::instance()
{
    static FabricFrameRate *rate = new FabricFrameRate;
    return *rate;
}

FabricFrameRate *FabricFrameRate::create(QQmlEngine *, QJSEngine *)
{
    FabricFrameRate *rate = &instance();
    // Otherwise the QML engine could take ownership and delete the object that instance() still
    // hands out.
    QJSEngine::setObjectOwnership(rate, QJSEngine::CppOwnership);
    return rate;
}

double FabricFrameRate::lastScroll()
{
    return g_lastScroll.load(std::memory_order_relaxed);
}

void FabricFrameRate::noteScroll()
{
    g_lastScroll.store(double(Clock::instance().monotonicMs()) / 1000.0, std::memory_order_relaxed);
}

void FabricFrameRate::installMonitor()
{
    static bool installed = false;
    // Without an application the flag stays false, so a later call can still install the filter.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(&instance());
}

bool FabricFrameRate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        noteScroll();
    // The base returns false, so the wheel event still reaches its target.
    return QObject::eventFilter(watched, event);
}
