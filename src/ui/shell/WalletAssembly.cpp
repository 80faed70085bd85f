/*
 * Moves and fades items through attached QML properties, keeping one progress value for the block
 * entrance and one for the one-shot reveal. A block looks for its scope among its ancestors and
 * follows that scope's shown signal, while a reveal needs only an order and a window. Both paths
 * write their own progress and end in apply(), which combines the two into one translation and one
 * opacity. Finding a new scope sets the state at once; a later change of shown to true is
 * animated.
 */
#include "ui/shell/WalletAssembly.h"

#include "localization/WalletLocalization.h"
#include "platform/Motion.h"

#include <QMatrix4x4>
#include <QQuickTransform>
#include <QTimer>
#include <QVariantAnimation>

// The translation a block or a reveal adds to its item.
class AssemblyShift : public QQuickTransform
{
public:
    using QQuickTransform::QQuickTransform;
    void setOffset(QPointF offset)
    {
        if (offset == m_offset)
            return;
        m_offset = offset;
        update();
    }
    void applyTo(QMatrix4x4 *matrix) const override { matrix->translate(float(m_offset.x()), float(m_offset.y())); }

private:
    QPointF m_offset;
};

QPointF WalletAssembly::hiddenOffset(int block, bool rightToLeft)
{
    if (block < Sidebar || block > Footer)
        return {};
    const qreal dir = rightToLeft ? -1 : 1;
    if (block == Sidebar)
        return {-12 * dir, 0};
    if (block == Header)
        return {0, -6};
    // Even blocks wait on the left and odd ones on the right, so neighbours come in from opposite
    // sides. Left to right, Introduction (2) waits at (-6, 12) and Balance (3) at (6, 12); right
    // to left, the two x values swap sign.
    return {(block % 2 == 0 ? -6 : 6) * dir, 12};
}

int WalletAssembly::delayMs(int block, bool reduceMotion)
{
    if (reduceMotion || block < Sidebar || block > Footer)
        return 0;
    // The enum value is the place in the queue: Balance (3) waits 60 ms and Footer (10) 200 ms, so
    // a block inserted in the enum delays those after it.
    return block * 20;
}

WalletAssemblyAttached *WalletAssembly::qmlAttachedProperties(QObject *object)
{
    return new WalletAssemblyAttached(object);
}

WalletAssemblyAttached::WalletAssemblyAttached(QObject *parent)
    : QObject(parent)
    , m_item(qobject_cast<QQuickItem *>(parent))
{
    // On an object that is not a QQuickItem, m_item stays null, and the methods that would move or
    // fade it return early.
    if (m_item) {
        connect(m_item, &QQuickItem::parentChanged, this, &WalletAssemblyAttached::resolveScope);
        // A reveal order set before the item had a window starts here. The window is null when the
        // item leaves its scene, and m_revealed keeps the reveal from playing again in a later
        // window.
        connect(m_item, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
            resolveScope();
            if (window && m_reveal >= 0 && !m_revealed)
                startReveal();
        });
    }
}

WalletAssemblyAttached::~WalletAssemblyAttached() = default;

void WalletAssemblyAttached::setBlock(int block)
{
    if (m_block == block)
        return;
    m_block = block;
    Q_EMIT blockChanged();
    resolveScope();
    // The scopes around may be completed only after this block: look again
    // once the objects being created are done.
    QMetaObject::invokeMethod(this, &WalletAssemblyAttached::resolveScope, Qt::QueuedConnection);
}

void WalletAssemblyAttached::setScope(bool scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
}

void WalletAssemblyAttached::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void WalletAssemblyAttached::setReveal(int order)
{
    if (m_reveal == order)
        return;
    m_reveal = order;
    Q_EMIT revealChanged();
    if (order >= 0 && !m_revealed && m_item && m_item->window())
        startReveal();
}

void WalletAssemblyAttached::resolveScope()
{
    if (m_block < 0 || !m_item)
        return;
    WalletAssemblyAttached *owner = nullptr;
    // The walk begins at the parent, so an item that is both scope and block follows a scope
    // further out. Passing false keeps the lookup from creating attached objects on the ancestors
    // it passes.
    for (QQuickItem *up = m_item->parentItem(); up; up = up->parentItem()) {
        auto *attached = qobject_cast<WalletAssemblyAttached *>(qmlAttachedPropertiesObject<WalletAssembly>(up, false));
        if (attached && attached->scope()) {
            owner = attached;
            break;
        }
    }
    // Parent, window and queued lookups often find the same owner again. Going on would call
    // follow() without animation and cut short an entrance in progress.
    if (owner == m_scopeOwner && (owner || m_scopeConnection))
        return;
    disconnect(m_scopeConnection);
    m_scopeOwner = owner;
    if (owner) {
        m_scopeConnection = connect(owner, &WalletAssemblyAttached::shownChanged, this,
                                    [this] { follow(m_scopeOwner && m_scopeOwner->shown(), true); });
        // The first state is taken without animation.
        follow(owner->shown(), false);
    } else {
        m_scopeConnection = {};
        follow(true, false);
    }
}

void WalletAssemblyAttached::ensureShift()
{
    if (!m_shift && m_item) {
        m_shift = new AssemblyShift(this);
        m_shift->appendToItem(m_item);
    }
}

void WalletAssemblyAttached::follow(bool visible, bool animate)
{
    if (visible != m_visibleNow) {
        m_visibleNow = visible;
        Q_EMIT visibleNowChanged();
    }
    // A running entrance would overwrite the progress set below with its next value.
    if (m_blockAnimation)
        m_blockAnimation->stop();
    const bool reduce = Motion::instance().reduceMotion();
    if (!visible || !animate) {
        // Hiding is never animated.
        m_blockProgress = visible ? 1 : 0;
        apply();
        return;
    }
    if (!m_blockAnimation) {
        m_blockAnimation = new QVariantAnimation(this);
        m_blockAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_blockAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_blockProgress = value.toReal();
            apply();
        });
    }
    // With reduce motion the block still fades, over 120 ms and without a delay; apply() leaves
    // out the movement.
    const int delay = WalletAssembly::delayMs(m_block, reduce);
    m_blockAnimation->setStartValue(m_blockProgress);
    m_blockAnimation->setEndValue(1.0);
    m_blockAnimation->setDuration(WalletAssembly::durationMs(reduce));
    QPointer<QVariantAnimation> animation = m_blockAnimation;
    QTimer::singleShot(delay, this, [this, animation] {
        // The scope may have hidden the block again during the delay, and then it must stay
        // hidden.
        if (animation && m_visibleNow && m_blockProgress < 1)
            animation->start();
    });
}

void WalletAssemblyAttached::startReveal()
{
    m_revealed = true;
    if (Motion::instance().reduceMotion()) {
        m_revealProgress = 1;
        apply();
        return;
    }
    // Progress 0 is applied now, not when the animation starts, so the item is invisible during
    // its delay (165 ms for order 3).
    m_revealProgress = 0;
    apply();
    m_revealAnimation = new QVariantAnimation(this);
    // A soft spring: a little past its place and back.
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot(0.6);
    m_revealAnimation->setEasingCurve(curve);
    m_revealAnimation->setStartValue(0.0);
    m_revealAnimation->setEndValue(1.0);
    m_revealAnimation->setDuration(WalletAssembly::revealMs);
    connect(m_revealAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_revealProgress = value.toReal();
        apply();
    });
    QPointer<QVariantAnimation> animation = m_revealAnimation;
    QTimer::singleShot(WalletAssembly::revealDelayMs(m_reveal), this, [animation] {
        if (animation)
            animation->start();
    });
}

void WalletAssemblyAttached::apply()
{
    if (!m_item)
        return;
    const bool reduce = Motion::instance().reduceMotion();
    const bool rtl = WalletLocalization::instance().isRTL();
    QPointF offset;
    // Balance at progress 0.25 in a left-to-right layout is moved by (6, 12) * 0.75 = (4.5, 9).
    if (m_block >= 0 && !reduce)
        offset += WalletAssembly::hiddenOffset(m_block, rtl) * (1 - m_blockProgress);
    if (m_reveal >= 0 && !reduce)
        offset += QPointF(0, WalletAssembly::revealRise * (1 - m_revealProgress));
    // The spring curve runs past 1. At 1.02 the rise is 16 * -0.02 = -0.32, slightly above the
    // final place, but an opacity has to stay within 0 and 1.
    const qreal revealOpacity = qBound<qreal>(0, m_revealProgress, 1);
    const qreal opacity = (m_block >= 0 ? m_blockProgress : 1) * (m_reveal >= 0 ? revealOpacity : 1);
    // The transform is created at the first offset that is not zero. Once it exists it must
    // receive zero too, or the item would stop short of its place.
    if (!offset.isNull() || m_shift) {
        ensureShift();
        m_shift->setOffset(offset);
    }
    m_item->setOpacity(opacity);
}
