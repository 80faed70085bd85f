/*
 * Drives an animated background: a timer ticks at the display rate, and each tick may build a
 * frame from the current inputs and hand it to a single drawing child, GPU or CPU. Setters and
 * changes of window, visibility, size or motion settings all end in inputsChanged(), which either
 * keeps the timer running or stops it and draws one still frame. On the GPU path the gate decides
 * which ticks become frames. The drawing child is created when the item first enters a window, so
 * nothing is drawn before that.
 */
#include "ui/fabric/WalletFabric.h"

#include "platform/Clock.h"
#include "platform/FramePulse.h"
#include "platform/Motion.h"
#include "ui/fabric/FabricCpuLayer.h"
#include "ui/fabric/FabricFrameRate.h"
#include "ui/fabric/FabricGpuLayer.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

namespace {
// The fallback's time is the calendar date in seconds since 1 January 2001.
constexpr double referenceDate = 978307200.0;
} // namespace

WalletFabric::WalletFabric(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Qt's default coarse timer may be 5 % off its interval, which would make the motion uneven.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WalletFabric::tick);
    connect(&Motion::instance(), &Motion::reduceMotionChanged, this, &WalletFabric::inputsChanged);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &WalletFabric::inputsChanged);
}

WalletFabric::~WalletFabric() = default;

void WalletFabric::setTracking(WalletFabricPointer *tracking)
{
    // The tracker is held in a QPointer: once it is destroyed this reads as null, and
    // currentPointer() falls back to m_pointer.
    if (m_tracking == tracking)
        return;
    m_tracking = tracking;
    Q_EMIT trackingChanged();
    inputsChanged();
}

void WalletFabric::setDense(bool dense)
{
    if (m_dense == dense)
        return;
    m_dense = dense;
    Q_EMIT denseChanged();
    inputsChanged();
}

void WalletFabric::setPointer(QPointF pointer)
{
    if (m_pointer == pointer)
        return;
    m_pointer = pointer;
    Q_EMIT pointerChanged();
    inputsChanged();
}

void WalletFabric::setAllowsMotion(bool allows)
{
    if (m_allowsMotion == allows)
        return;
    m_allowsMotion = allows;
    Q_EMIT allowsMotionChanged();
    inputsChanged();
}

bool WalletFabric::paused() const
{
    // The scene phase counts only when the first two allow motion.
    if (Motion::instance().reduceMotion() || !m_allowsMotion)
        return true;
    return QGuiApplication::applicationState() != Qt::ApplicationActive;
}

int WalletFabric::framesDrawn() const
{
    if (m_gpu)
        return m_gpu->framesDrawn();
    return m_cpu ? m_cpu->framesDrawn() : 0;
}

void WalletFabric::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The argument carries the new window, or null on leaving one, so the link to the previous
        // window's screen changes is dropped in both cases.
        disconnect(m_screenConnection);
        if (value.window) {
            // The order matters: refreshRate() picks its rate by the layer chosen here, and
            // inputsChanged() may then start the timer with that interval.
            chooseLayer();
            m_screenConnection = connect(value.window, &QWindow::screenChanged, this, &WalletFabric::refreshRate);
            refreshRate();
        }
        inputsChanged();
    } else if (change == ItemVisibleHasChanged) {
        inputsChanged();
    }
}

void WalletFabric::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A child item does not follow its parent's size by itself.
    if (m_gpu)
        m_gpu->setSize(newGeometry.size());
    if (m_cpu)
        m_cpu->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        inputsChanged();
}

void WalletFabric::chooseLayer()
{
    // A later move to another window keeps the first choice.
    if (m_gpu || m_cpu)
        return;
    if (FabricGpuLayer::resourcesAvailable(window())) {
        m_gpu = new FabricGpuLayer(this);
        m_gpu->setSize(size());
        FabricFrameRate::installMonitor();
    } else {
        m_cpu = new FabricCpuLayer(this);
        m_cpu->setSize(size());
    }
    Q_EMIT gpuChanged();
}

void WalletFabric::refreshRate()
{
    int rate = cpuFrameRate;
    if (m_gpu) {
        QScreen *screen = window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
        // Without this, each call would add one more connection, and a screen the window has left
        // could still trigger a refresh.
        disconnect(m_rateConnection);
        if (screen)
            m_rateConnection = connect(screen, &QScreen::refreshRateChanged, this, &WalletFabric::refreshRate);
        rate = FabricFrameGate::preferredRate(screen ? screen->refreshRate() : 0);
    }
    // Rounded up, so the callbacks never come faster than the rate.
    m_timer.setInterval(int(std::ceil(1000.0 / rate)));
    if (m_frameRate != rate) {
        m_frameRate = rate;
        Q_EMIT frameRateChanged();
    }
}

void WalletFabric::inputsChanged()
{
    const bool isPaused = paused();
    // paused() is worked out afresh on each call; the stored copy serves only to notice a change
    // for the signal.
    if (isPaused != m_lastPaused) {
        m_lastPaused = isPaused;
        Q_EMIT pausedChanged();
    }
    const bool drawable = window() && isVisible() && (m_gpu || m_cpu);
    if (drawable && !isPaused) {
        // Starting a running timer again would reset its wait, so a steady stream of pointer
        // changes could hold off the next tick. While it runs, that tick picks up the new inputs.
        if (!m_timer.isActive())
            m_timer.start();
        return;
    }
    m_timer.stop();
    if (!drawable)
        return;
    // Paused: every change draws exactly one still frame.
    if (m_gpu) {
        // The result is ignored on purpose: the gate is told about the still frame but cannot
        // refuse it.
        m_gate.accept(now(), currentPointer(), true, FabricFrameRate::lastScroll());
        m_gpu->setFrame(frameFor(0, true));
    } else {
        m_cpu->setFrame(frameFor(0, true));
    }
}

void WalletFabric::tick()
{
    if (m_gpu) {
        // A refused tick hands over nothing and announces no pulse.
        if (m_gate.accept(now(), currentPointer(), false, FabricFrameRate::lastScroll())) {
            m_gpu->setFrame(frameFor(m_gate.shaderTime(false), false));
            FramePulse::instance().announce();
        }
    } else if (m_cpu) {
        // The CPU path has no gate, so each tick draws, timed by the wall clock instead of the
        // gate's shader time.
        m_cpu->setFrame(frameFor(Clock::instance().wallSeconds() - referenceDate, false));
        FramePulse::instance().announce();
    }
}

FabricFrame WalletFabric::frameFor(double time, bool isPaused) const
{
    FabricFrame frame;
    frame.time = time;
    frame.dense = m_dense;
    frame.paused = isPaused;
    frame.pointer = m_pointer;
    // The frame gets the shared cell, not a copied position, so the drawing side can load the
    // newest location when it draws.
    if (m_tracking)
        frame.tracking = m_tracking->cell();
    return frame;
}

QPointF WalletFabric::currentPointer() const
{
    return m_tracking ? m_tracking->location() : m_pointer;
}

double WalletFabric::now() const
{
    // Monotonic time keeps the gate unaffected when the wall clock is set; 1500 ms gives 1.5.
    return double(Clock::instance().monotonicMs()) / 1000.0;
}
