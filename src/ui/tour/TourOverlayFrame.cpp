/*
 * Turns the tour's current index into what the overlay shows. A step change runs indexChanged(),
 * which drops the hole and schedules two jobs on Clock: one ends the animating phase, the other
 * settles the step. Once settled, relayout() looks up the target's anchor and recomputes hole and
 * card, and it runs again when anchors, size or card height change and on each animated frame.
 * Until then it works without a target.
 */
#include "ui/tour/TourOverlayFrame.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "ui/tour/TourGeometry.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourAnchors.h"

#include <QQuickWindow>

TourOverlayFrame::TourOverlayFrame(QQuickItem *parent)
    : QQuickItem(parent)
{
    connect(&WalletTourAnchors::instance(), &WalletTourAnchors::changed, this, &TourOverlayFrame::relayout);
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this,
            &TourOverlayFrame::textsChanged);
}

TourOverlayFrame::~TourOverlayFrame()
{
    cancelJobs();
}

void TourOverlayFrame::setTour(WalletTour *tour)
{
    if (m_tour == tour)
        return;
    if (m_tour)
        disconnect(m_tour, nullptr, this, nullptr);
    m_tour = tour;
    if (m_tour)
        connect(m_tour, &WalletTour::indexChanged, this, &TourOverlayFrame::indexChanged);
    Q_EMIT tourChanged();
    // Before completion this is left to componentComplete(), so a tour assigned in QML does not
    // start its jobs on a half-built item.
    if (isComponentComplete())
        indexChanged();
}

void TourOverlayFrame::setCardHeight(double height)
{
    if (qFuzzyCompare(m_cardHeight, height))
        return;
    m_cardHeight = height;
    Q_EMIT cardHeightChanged();
    relayout();
}

bool TourOverlayFrame::running() const
{
    return m_tour && m_tour->running();
}

bool TourOverlayFrame::settled() const
{
    // Comparing with the tour's index ends the settled state as soon as the tour moves, even
    // before indexChanged() has reset m_settledIndex.
    return running() && m_settledIndex == m_tour->index();
}

QString TourOverlayFrame::holePath() const
{
    return m_hole ? TourGeometry::holePath(size(), *m_hole) : QString();
}

double TourOverlayFrame::cardWidth() const
{
    return TourGeometry::cardWidth(width());
}

int TourOverlayFrame::stepNumber() const
{
    return running() ? m_tour->index() + 1 : 0;
}

int TourOverlayFrame::stepCount() const
{
    return int(WalletTourStep::all().size());
}

QString TourOverlayFrame::counter() const
{
    // A left-to-right mark first: digits alone take the paragraph direction,
    // which would turn "1 / 13" into "13 / 1" in a right-to-left language.
    return QStringLiteral("\u200E%1 / %2").arg(stepNumber()).arg(stepCount());
}

QString TourOverlayFrame::title() const
{
    const auto step = m_tour ? m_tour->step() : std::nullopt;
    return step ? L(step->title) : QString();
}

QString TourOverlayFrame::detail() const
{
    const auto step = m_tour ? m_tour->step() : std::nullopt;
    return step ? L(step->detail) : QString();
}

QString TourOverlayFrame::nextTitle() const
{
    return stepNumber() == stepCount() ? L("Готово") : L("Далее");
}

void TourOverlayFrame::next()
{
    if (!running())
        return;
    // advance() stops at the last step, so going on from there has to close the tour.
    if (stepNumber() == stepCount())
        m_tour->close();
    else
        m_tour->advance(1);
}

void TourOverlayFrame::back()
{
    if (running())
        m_tour->advance(-1);
}

void TourOverlayFrame::skip()
{
    if (running())
        m_tour->close();
}

void TourOverlayFrame::relayout()
{
    // Stays empty until the step has settled, or when the target has no registered item;
    // visibleHole() then gives no hole.
    std::optional<QRectF> target;
    if (settled()) {
        if (QQuickItem *item = WalletTourAnchors::instance().item(m_tour->target()))
            target = item->mapRectToItem(this, QRectF(0, 0, item->width(), item->height()));
    }
    const auto hole = TourGeometry::visibleHole(target, TourGeometry::viewport(size()));
    const QPointF centre = TourGeometry::cardCentre(hole, size(), QSizeF(cardWidth(), m_cardHeight));
    // This runs on every frame of a settled step, so bindings are notified only when the hole or
    // the card really moved.
    if (hole == m_hole && centre == m_cardCentre)
        return;
    m_hole = hole;
    m_cardCentre = centre;
    Q_EMIT layoutChanged();
}

void TourOverlayFrame::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    relayout();
}

void TourOverlayFrame::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // The item may move to another window or to none; the old window must no longer drive the
    // layout.
    disconnect(m_frameConnection);
    // Scrolling moves the target without touching the target itself, so the
    // hole is looked up again on every frame the window animates.
    if (value.window)
        m_frameConnection = connect(value.window, &QQuickWindow::afterAnimating, this, [this] {
            if (settled())
                relayout();
        });
}

void TourOverlayFrame::componentComplete()
{
    QQuickItem::componentComplete();
    indexChanged();
}

void TourOverlayFrame::indexChanged()
{
    // With quick steps the jobs of the previous step are still pending and would settle or end the
    // animation at the wrong time.
    cancelJobs();
    const bool wasSettled = m_settledIndex >= 0;
    // Reset before the signal, so that listeners already read settled as false.
    m_settledIndex = -1;
    if (wasSettled)
        Q_EMIT settledChanged();
    if (running()) {
        const bool reduce = Motion::instance().reduceMotion();
        // The flag should be the opposite of reduce, so equal values mean it has to change: false
        // and false turns it on, true and true turns it off.
        if (m_animating == reduce) {
            m_animating = !reduce;
            Q_EMIT animatingChanged();
        }
        const int index = m_tour->index();
        m_settleJob = Clock::instance().schedule(reduce ? settleReducedMs : settleMs, this, [this, index] {
            // The job has run, so its id is cleared and cancelJobs() will not cancel it later.
            m_settleJob = 0;
            settle(index);
        });
        if (!reduce)
            m_transitionJob = Clock::instance().schedule(transitionMs, this, [this] {
                m_transitionJob = 0;
                m_animating = false;
                Q_EMIT animatingChanged();
            });
    } else if (m_animating) {
        m_animating = false;
        Q_EMIT animatingChanged();
    }
    Q_EMIT stepChanged();
    Q_EMIT textsChanged();
    // The step is not settled now, so this removes the old hole at once.
    relayout();
}

void TourOverlayFrame::settle(int index)
{
    // The tour may have closed or moved on since the job was scheduled for this index.
    if (!running() || m_tour->index() != index)
        return;
    m_settledIndex = index;
    Q_EMIT settledChanged();
    // The layout comes before focusNext because nextEnabled follows the hole: the button has to be
    // enabled before it can take the focus.
    relayout();
    Q_EMIT focusNext();
}

void TourOverlayFrame::cancelJobs()
{
    if (m_settleJob)
        Clock::instance().cancel(m_settleJob);
    if (m_transitionJob)
        Clock::instance().cancel(m_transitionJob);
    m_settleJob = 0;
    m_transitionJob = 0;
}
