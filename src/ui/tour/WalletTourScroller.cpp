/*
 * Turns each index change of the tour into at most one delayed scroll. restart() cancels the
 * pending job and schedules a new one carrying the step's target id; when it fires, scroll() looks
 * the item up among the anchors and writes the flickable's contentY. m_job is 0 while nothing is
 * pending.
 */
#include "ui/tour/WalletTourScroller.h"

#include "platform/Clock.h"
#include "platform/Motion.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourAnchors.h"

#include <algorithm>

WalletTourScroller::WalletTourScroller(QObject *parent)
    : QObject(parent)
{
}

WalletTourScroller::~WalletTourScroller()
{
    // The job's lambda captures this, so it must not outlive the scroller.
    if (m_job)
        Clock::instance().cancel(m_job);
}

void WalletTourScroller::setTour(WalletTour *tour)
{
    if (m_tour == tour)
        return;
    if (m_tour)
        disconnect(m_tour, nullptr, this, nullptr);
    m_tour = tour;
    if (m_tour)
        connect(m_tour, &WalletTour::indexChanged, this, &WalletTourScroller::restart);
    Q_EMIT tourChanged();
    // During QML creation the properties may arrive in any order; componentComplete() makes the
    // first start.
    if (m_complete)
        restart();
}

void WalletTourScroller::setFlickable(QQuickItem *flickable)
{
    if (m_flickable == flickable)
        return;
    m_flickable = flickable;
    Q_EMIT flickableChanged();
}

void WalletTourScroller::componentComplete()
{
    m_complete = true;
    restart();
}

void WalletTourScroller::restart()
{
    if (m_job)
        Clock::instance().cancel(m_job);
    m_job = 0;
    if (!m_tour || !m_tour->running())
        return;
    const QString target = m_tour->target();
    const int delay = Motion::instance().reduceMotion() ? 0 : delayMs;
    m_job = Clock::instance().schedule(delay, this, [this, target] {
        // Cleared before scrolling, so a later restart() does not cancel a job that has already
        // run.
        m_job = 0;
        scroll(target);
    });
}

void WalletTourScroller::scroll(const QString &target)
{
    // Looked up after the delay, not when scheduling: the step's page may only just have been
    // asked for, and items not on show are not found.
    QQuickItem *item = WalletTourAnchors::instance().item(target);
    if (!m_flickable || !item)
        return;
    if (const auto y = centredContentY(m_flickable, item))
        m_flickable->setProperty("contentY", *y);
}

std::optional<qreal> WalletTourScroller::centredContentY(QQuickItem *flickable, QQuickItem *target)
{
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content || !target)
        return std::nullopt;
    bool inside = false;
    for (QQuickItem *p = target; p; p = p->parentItem()) {
        if (p == content) {
            inside = true;
            break;
        }
    }
    if (!inside)
        return std::nullopt;
    // In content coordinates, so the current scroll position does not affect the result.
    const QRectF rect = target->mapRectToItem(content, QRectF(0, 0, target->width(), target->height()));
    const qreal view = flickable->height();
    const qreal originY = flickable->property("originY").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    const qreal top = originY - flickable->property("topMargin").toReal();
    const qreal bottom = originY + contentHeight + flickable->property("bottomMargin").toReal() - view;
    const qreal wanted = rect.center().y() - view / 2;
    // Content 2000 high in a view of 600, without margins or origin, allows 0 to 1400: a target
    // centred at 1000 gives 700, one at 100 gives -200, clamped to 0. The inner max covers content
    // shorter than the view, where bottom falls below top and std::clamp would be undefined.
    return std::clamp(wanted, top, std::max(top, bottom));
}
