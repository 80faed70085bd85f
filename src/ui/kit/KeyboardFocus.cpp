/*
 * Follows the window's focus item and draws one ring round it while the keyboard is in use. An
 * event filter on the layer's window notes whether a key or a pointer came last, keeps Tab inside
 * fences and handles press keys. A focus change picks a new target, scrolls it into view and
 * decides on the ring; while the ring is wanted, its place is worked out again each frame. The
 * attached objects let single items set the frame, radius, fence, order, next item and inset. A
 * layer must be set before anything is watched.
 */
#include "ui/kit/KeyboardFocus.h"

#include "ui/kit/KitActions.h"
#include "ui/kit/WalletSheets.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace {
// Round a control without a radius of its own.
constexpr qreal defaultRingRadius = 8;

bool same(qreal a, qreal b)
{
    return std::abs(a - b) < 1e-6;
}

// Opacity multiplies down the tree: an item at 0.5 in a parent at 0.5 is drawn at 0.25, though its
// own property still says 0.5.
qreal drawnOpacityOf(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

QRectF sceneRectOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Falls back only when the object is null or has no such property; a value that is no number reads
// as 0.
qreal realProperty(const QObject *object, const char *name, qreal otherwise)
{
    const QVariant value = object ? object->property(name) : QVariant();
    return value.isValid() ? value.toReal() : otherwise;
}

// Popups (the menus) show the keyboard's item with a highlight of their own.
bool insidePopup(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

// Where the item says Tab goes from it (KeyboardFocus.next), when that can
// take the keyboard inside the fence; else none.
QQuickItem *chosenNext(QQuickItem *item, QQuickItem *fence)
{
    const KeyboardFocusAttached *attached = KeyboardFocus::attachedTo(item);
    QQuickItem *next = attached ? attached->next() : nullptr;
    // An item in another window is refused, as the filter and the ring serve one window at a time.
    if (!next || !next->isVisible() || !next->isEnabled() || next->window() != item->window())
        return nullptr;
    return !fence || fence == next || fence->isAncestorOf(next) ? next : nullptr;
}

// The vertical or horizontal state of a Flickable along one axis.
struct Axis {
    // Name of the scroll property that revealAlong reads and writes, contentY or contentX.
    const char *position;
    qreal extent;
    // Where the content begins; in a ListView this need not be 0.
    qreal origin;
    qreal content;
    qreal leadingMargin;
    qreal trailingMargin;
};

void revealAlong(QQuickItem *flickable, const Axis &axis, qreal start, qreal end, qreal margin)
{
    // The scroll range: a view 400 high over content of 1000, with no margins and origin 0, runs
    // from 0 to 600. Content that fits leaves no range, and the view stays put.
    const qreal lowest = axis.origin - axis.leadingMargin;
    const qreal highest = axis.origin + axis.content + axis.trailingMargin - axis.extent;
    if (highest <= lowest)
        return;
    const qreal position = flickable->property(axis.position).toReal();
    const qreal wanted = KeyboardFocus::revealPosition(position, axis.extent, start, end, margin, lowest, highest);
    // Shifts under half a unit are skipped, so a view that is already in place is not nudged by
    // rounding.
    if (std::abs(wanted - position) >= 0.5)
        flickable->setProperty(axis.position, wanted);
}
} // namespace

KeyboardFocusAttached::KeyboardFocusAttached(QObject *parent)
    : QObject(parent)
{
}

void KeyboardFocusAttached::setFrame(QQuickItem *frame)
{
    // The first call counts as a change even for null, so "set to none" stays distinct from "never
    // set".
    if (m_frameSet && m_frame == frame)
        return;
    m_frame = frame;
    m_frameSet = true;
    Q_EMIT frameChanged();
}

void KeyboardFocusAttached::setRadius(qreal radius)
{
    if (same(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
}

void KeyboardFocusAttached::setFence(bool fence)
{
    if (m_fence == fence)
        return;
    m_fence = fence;
    Q_EMIT fenceChanged();
}

void KeyboardFocusAttached::setOrder(int order)
{
    if (m_order == order)
        return;
    m_order = order;
    // The order may be set before the item has a parent, when restack can do nothing. The watch
    // runs it again on each new parent, and is connected only once however often the order
    // changes.
    if (auto *item = qobject_cast<QQuickItem *>(parent()); item && !m_parentWatch)
        m_parentWatch = connect(item, &QQuickItem::parentChanged, this, &KeyboardFocusAttached::restack);
    restack();
    Q_EMIT orderChanged();
}

QObject *KeyboardFocusAttached::nextObject() const
{
    return m_next;
}

void KeyboardFocusAttached::setNext(QObject *next)
{
    // Anything that is not a QQuickItem is stored as none.
    auto *item = qobject_cast<QQuickItem *>(next);
    if (m_next == item)
        return;
    m_next = item;
    Q_EMIT nextChanged();
}

// Moves the item among its siblings, since child order decides both stacking and the Tab chain.
// Only siblings with an order of 0 or more count. With siblings at 2 and 5, an item of order 3
// goes right after the 2; with only the 5 there, it goes right before it. Equal orders are passed
// over.
void KeyboardFocusAttached::restack()
{
    auto *item = qobject_cast<QQuickItem *>(parent());
    if (!item || !item->parentItem() || m_order < 0)
        return;
    // After the sibling of the highest order below, else before the one of
    // the lowest above: a view's rows made in any order keep theirs.
    QQuickItem *after = nullptr;
    QQuickItem *before = nullptr;
    int afterOrder = -1;
    int beforeOrder = 0;
    for (QQuickItem *sibling : item->parentItem()->childItems()) {
        const KeyboardFocusAttached *other = sibling == item ? nullptr : KeyboardFocus::attachedTo(sibling);
        if (!other || other->m_order < 0)
            continue;
        if (other->m_order < m_order && other->m_order > afterOrder) {
            after = sibling;
            afterOrder = other->m_order;
        } else if (other->m_order > m_order && (!before || other->m_order < beforeOrder)) {
            before = sibling;
            beforeOrder = other->m_order;
        }
    }
    // The lower neighbour is preferred; the upper one serves only when no lower one exists.
    if (after)
        item->stackAfter(after);
    else if (before)
        item->stackBefore(before);
}

void KeyboardFocusAttached::setInset(qreal inset)
{
    if (same(m_inset, inset))
        return;
    m_inset = inset;
    Q_EMIT insetChanged();
}

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
}

KeyboardFocus::~KeyboardFocus()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

KeyboardFocusAttached *KeyboardFocus::qmlAttachedProperties(QObject *object)
{
    return new KeyboardFocusAttached(object);
}

// Looks up without creating: passing false keeps a mere question from attaching an object to every
// item on the way. Callers must expect null.
KeyboardFocusAttached *KeyboardFocus::attachedTo(const QObject *object)
{
    if (!object)
        return nullptr;
    return qobject_cast<KeyboardFocusAttached *>(qmlAttachedPropertiesObject<KeyboardFocus>(object, false));
}

bool KeyboardFocus::pressKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
}

bool KeyboardFocus::pressable(const QQuickItem *item)
{
    // No item counts as pressable, so that keys pass through when nothing has the focus.
    return !item || (item->isVisible() && item->isEnabled());
}

bool KeyboardFocus::isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Works out the smallest scroll that shows start to end with a margin on both sides. From position
// 0 with extent 400, an item at 500 to 540 and margin 10 needs 490 to 550, so the result is 550 -
// 400 = 150. An item already in view keeps the position, apart from the final clamp.
qreal KeyboardFocus::revealPosition(qreal position, qreal extent, qreal start, qreal end, qreal margin,
                                    qreal lowest, qreal highest)
{
    const qreal from = start - margin;
    const qreal to = end + margin;
    qreal wanted = position;
    if (to - from > extent) {
        // Too long to show whole: its start, unless that is on show already.
        if (from < position || from > position + extent - 2 * margin)
            wanted = from;
    } else if (from < position) {
        wanted = from;
    } else if (to > position + extent) {
        wanted = to - extent;
    }
    // std::clamp needs its upper bound no smaller than the lower one, hence the inner max.
    return std::clamp(wanted, lowest, std::max(lowest, highest));
}

// Scrolls every Flickable round the item, from the innermost outwards. The box is measured anew at
// each level, so an outer view reckons with what an inner one has just scrolled.
void KeyboardFocus::reveal(QQuickItem *item)
{
    if (!item)
        return;
    for (QQuickItem *flickable = item->parentItem(); flickable; flickable = flickable->parentItem()) {
        if (!flickable->inherits("QQuickFlickable"))
            continue;
        auto *content = flickable->property("contentItem").value<QQuickItem *>();
        // Items that sit on the Flickable but outside its content do not move with it, so
        // scrolling would not help them.
        if (!content || !content->isAncestorOf(item))
            continue;
        // In content coordinates: the viewport shows [contentY, contentY + height].
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const KeyboardFocusAttached *attached = attachedTo(flickable);
        const qreal margin = revealMargin + (attached ? attached->inset() : 0);
        revealAlong(flickable,
                    {"contentY", flickable->height(), realProperty(flickable, "originY", 0),
                     realProperty(flickable, "contentHeight", 0), realProperty(flickable, "topMargin", 0),
                     realProperty(flickable, "bottomMargin", 0)},
                    box.top(), box.bottom(), margin);
        revealAlong(flickable,
                    {"contentX", flickable->width(), realProperty(flickable, "originX", 0),
                     realProperty(flickable, "contentWidth", 0), realProperty(flickable, "leftMargin", 0),
                     realProperty(flickable, "rightMargin", 0)},
                    box.left(), box.right(), margin);
    }
}

// The nearest fence wins, and the item itself can be one.
QQuickItem *KeyboardFocus::fenceOf(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (const KeyboardFocusAttached *attached = attachedTo(item); attached && attached->fence())
            return item;
    }
    return nullptr;
}

// A fence marked on the item or an ancestor comes first; otherwise the top sheet acts as one, if
// it is in the same window. This holds even while the focus is still on an item outside that
// sheet, so Tab leads into it.
QQuickItem *KeyboardFocus::tabFence(QQuickItem *item)
{
    if (QQuickItem *own = fenceOf(item))
        return own;
    QQuickItem *sheet = WalletSheets::instance().top();
    return item && sheet && sheet->window() == item->window() ? sheet : nullptr;
}

// Walks the focus chain until it meets an item in the fence; a null fence accepts the first one.
// Coming back to the starting item means there is no other, and the result is null.
QQuickItem *KeyboardFocus::nextInFence(QQuickItem *item, QQuickItem *fence, bool forward)
{
    if (!item)
        return nullptr;
    QQuickItem *next = item;
    // The chain is finite and comes back round; a bound guards a chain that
    // changes under the walk.
    for (int step = 0; step < 100000; ++step) {
        next = next->nextItemInFocusChain(forward);
        if (!next || next == item)
            return nullptr;
        if (!fence || fence == next || fence->isAncestorOf(next))
            return next;
    }
    return nullptr;
}

void KeyboardFocus::setLayer(QQuickItem *layer)
{
    if (m_layer == layer)
        return;
    disconnect(m_layerWindow);
    m_layer = layer;
    // The layer may not be in a window yet, or may move to another; this signal brings the window
    // when it comes. The call below handles the one it has now.
    if (layer)
        m_layerWindow = connect(layer, &QQuickItem::windowChanged, this, &KeyboardFocus::watchWindow);
    watchWindow(layer ? layer->window() : nullptr);
    Q_EMIT layerChanged();
}

void KeyboardFocus::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_windowFocus);
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        m_windowFocus = connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocus::focusChanged);
    }
    // The new window may already have a focus item, and no signal would tell of it. With no window
    // this clears the target.
    focusChanged();
}

// Sees the window's events before the window does; returning true swallows an event. Key presses
// switch to keyboard mode, pointer presses to pointer mode, and the rest only pass through.
bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Any key counts, not just Tab: after a click, the first key press can bring the ring back
        // on the item that still has the focus.
        if (!m_keyboard || m_pointerSinceFocus) {
            m_keyboard = true;
            m_pointerSinceFocus = false;
            targetStateChanged();
        }
        // Inside a fence Tab goes round its own controls.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Shift and the keypad flag are masked out, so Tab with Ctrl, Alt or Meta is left to
        // others.
        const Qt::KeyboardModifiers shift = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        QQuickItem *fence = tab && shift == Qt::NoModifier ? tabFence(m_target) : nullptr;
        if (fence) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            // The item's own choice of next holds only forwards; going back follows the chain.
            QQuickItem *next = forward ? chosenNext(m_target, fence) : nullptr;
            if (!next)
                next = nextInFence(m_target, fence, forward);
            if (next)
                next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Swallowed even when no next item was found, or the window would carry the focus out
            // of the fence.
            return true;
        }
        // A press key acts only on a control on the screen: the focus may
        // rest a moment on one that has just been hidden (under the session
        // confirmation, on a sheet held back) before it moves on.
        if (pressKey(key) && !pressable(m_target))
            return true;
        // Return and Enter press the focused button, as Space does.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Auto-repeat is left out, so holding Enter down presses the button once here.
        if (enter && modifiers == Qt::NoModifier && !key->isAutoRepeat() && m_target
            && m_target->inherits("QQuickAbstractButton")) {
            KitActions::press(m_target);
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
        // Space clicks on its release: not on a control hidden since.
        if (pressKey(static_cast<QKeyEvent *>(event)) && !pressable(m_target))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // The press arrives before the focus it causes moves, so focusChanged can tell from this
        // flag that a pointer brought the focus. If the click moves no focus, the flag stays set
        // and wantsRing hides the ring until the next key.
        if (m_keyboard || !m_pointerSinceFocus) {
            m_keyboard = false;
            m_pointerSinceFocus = true;
            targetStateChanged();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::focusChanged()
{
    // Drops the watches on the previous target, which could otherwise still trigger updates for an
    // item without the focus.
    for (const QMetaObject::Connection &connection : std::as_const(m_targetWatch))
        disconnect(connection);
    m_targetWatch.clear();
    m_target = m_window ? m_window->activeFocusItem() : nullptr;
    // The flag is used up here: m_byPointer remembers how this focus came, and later presses are
    // counted afresh.
    m_byPointer = m_pointerSinceFocus;
    m_pointerSinceFocus = false;
    if (QQuickItem *target = m_target) {
        // Controls learn why they took the focus after the window has told
        // of the new item.
        const QMetaObject *meta = target->metaObject();
        // The signals are found by name at run time, as only some controls have them, so the
        // receiver must be a QMetaMethod too. targetStateChanged must stay known to the
        // meta-object under this exact signature, or these watches do not connect.
        const QMetaMethod update = metaObject()->method(metaObject()->indexOfMethod("targetStateChanged()"));
        for (const char *signal : {"visualFocusChanged()", "focusReasonChanged()"}) {
            const int index = meta->indexOfSignal(signal);
            if (index >= 0)
                m_targetWatch.append(connect(target, meta->method(index), this, update));
        }
        if (KeyboardFocusAttached *attached = attachedTo(target)) {
            m_targetWatch.append(connect(attached, &KeyboardFocusAttached::frameChanged, this, [this] {
                // Another frame may lie elsewhere, so it earns a new scroll into view; a new
                // radius only redraws the ring.
                m_revealed = false;
                targetStateChanged();
            }));
            m_targetWatch.append(connect(attached, &KeyboardFocusAttached::radiusChanged, this, &KeyboardFocus::follow));
        }
    }
    m_revealed = false;
    targetStateChanged();
}

// Decides whether the target holds the focus because of the keyboard. An item that Tab cannot
// reach never does. A visualFocus property has the last word, then focusReason, then the input
// used last.
bool KeyboardFocus::keyboardFocus() const
{
    QQuickItem *target = m_target;
    if (!target || !target->activeFocusOnTab())
        return false;
    // Controls know why they took the focus; a bare item goes by the input
    // used last.
    const QVariant visualFocus = target->property("visualFocus");
    if (visualFocus.isValid())
        return visualFocus.toBool();
    const QVariant reason = target->property("focusReason");
    if (reason.isValid()) {
        const auto why = Qt::FocusReason(reason.toInt());
        // Focus given from code, as by a plain forceActiveFocus(), carries OtherFocusReason and
        // says nothing of the keyboard, so the last input decides.
        return isKeyboardReason(why) || (why == Qt::OtherFocusReason && m_keyboard);
    }
    return m_keyboard;
}

bool KeyboardFocus::wantsRing() const
{
    return m_layer && !m_pointerSinceFocus && keyboardFocus();
}

// The item the ring goes round. An attached frame replaces the target, and a null one leads follow
// to hide the ring.
QQuickItem *KeyboardFocus::frame() const
{
    const KeyboardFocusAttached *attached = attachedTo(m_target);
    return attached && attached->hasFrame() ? attached->frame() : m_target.data();
}

void KeyboardFocus::targetStateChanged()
{
    // Any focus but a click's is brought into view (Tab's, a screen
    // reader's, a sheet's given back), once.
    if (!m_revealed && m_target && m_target->activeFocusOnTab() && !m_byPointer) {
        // Set before the scroll, so that a call coming back here meanwhile does not scroll again.
        m_revealed = true;
        reveal(frame());
    }
    if (!wantsRing()) {
        // Without a ring there is no work per frame. The old geometry is passed on, so only the
        // shown flag changes.
        disconnect(m_frames);
        showRing(false, m_ringRect, m_clipRect, m_ringRadius, m_ringOpacity);
        return;
    }
    // The test keeps this to one connection. Running once per frame catches scrolling, animation
    // and fading without watching every ancestor.
    if (!m_frames && m_window)
        m_frames = connect(m_window, &QQuickWindow::afterAnimating, this, &KeyboardFocus::follow);
    follow();
}

// Measures the framed item in scene coordinates, cuts the clip down by each clipping ancestor,
// finds the radius and hands it all to showRing in the layer's coordinates.
void KeyboardFocus::follow()
{
    QQuickItem *box = wantsRing() ? frame() : nullptr;
    if (!box || !m_layer || box->window() != m_window || !box->isVisible() || insidePopup(box)) {
        showRing(false, m_ringRect, m_clipRect, m_ringRadius, m_ringOpacity);
        return;
    }
    const QRectF scene = sceneRectOf(box);
    QRectF clip = sceneRectOf(m_layer);
    for (const QQuickItem *up = box->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            clip &= sceneRectOf(up);
    }
    // -1 means not found yet. The order is the target's attached radius, the frame's, the frame's
    // own radius property, its background's, and last defaultRingRadius.
    qreal radius = -1;
    for (const QObject *source : {static_cast<const QObject *>(m_target.data()), static_cast<const QObject *>(box)}) {
        if (const KeyboardFocusAttached *attached = attachedTo(source); attached && attached->radius() >= 0) {
            radius = attached->radius();
            break;
        }
    }
    if (radius < 0)
        radius = realProperty(box, "radius", -1);
    if (radius < 0)
        radius = realProperty(box->property("background").value<QObject *>(), "radius", defaultRingRadius);
    // An item 100 wide drawn 150 wide gives 1.5, so a radius of 8 becomes 12. It is then capped at
    // half the shorter side: at a drawn height of 20 it ends at 10.
    const qreal scale = box->width() > 0 ? scene.width() / box->width() : 1;
    const qreal opacity = drawnOpacityOf(box);
    const bool shown = opacity > 0.01 && clip.intersects(scene);
    showRing(shown, m_layer->mapRectFromScene(scene), m_layer->mapRectFromScene(clip),
            std::min(radius * scale, std::min(scene.width(), scene.height()) / 2), opacity);
}

void KeyboardFocus::setRing(QQuickItem *ring)
{
    if (m_ring == ring)
        return;
    m_ring = ring;
    // showRing places the ring only when its state changes, so a new item must be given the
    // present state here.
    placeRing();
    Q_EMIT ringItemsChanged();
}

void KeyboardFocus::setRingClip(QQuickItem *clip)
{
    if (m_ringClip == clip)
        return;
    m_ringClip = clip;
    placeRing();
    Q_EMIT ringItemsChanged();
}

void KeyboardFocus::placeRing()
{
    if (m_ringClip)
        m_ringClip->setVisible(m_ringShown);
    if (!m_ringShown || !m_ring || !m_ringClip)
        return;
    // The clip grows by the outset, or a ring round a control flush with the clip's edge would be
    // cut off.
    const qreal outset = realProperty(m_ring, "outset", 0);
    const QRectF clip = m_clipRect.adjusted(-outset, -outset, outset, outset);
    m_ringClip->setPosition(clip.topLeft());
    m_ringClip->setSize(clip.size());
    // The position counts from the clip's corner. With outset 3, a rect at x 100 and width 80, and
    // a clip starting at 0, the clip moves to -3 and the ring gets x 100 + 3 - 3 = 100 and width
    // 86, which is 97 in the layer.
    m_ring->setPosition(m_ringRect.topLeft() - clip.topLeft() - QPointF(outset, outset));
    m_ring->setSize(m_ringRect.size() + QSizeF(2 * outset, 2 * outset));
    m_ring->setProperty("radius", m_ringRadius + outset);
    m_ring->setOpacity(m_ringOpacity);
}

void KeyboardFocus::showRing(bool shown, QRectF rect, QRectF clip, qreal radius, qreal opacity)
{
    // follow calls this every frame, so unchanged values must stop here, or ringChanged would fire
    // each time.
    if (shown == m_ringShown && rect == m_ringRect && clip == m_clipRect && same(radius, m_ringRadius)
        && same(opacity, m_ringOpacity))
        return;
    m_ringShown = shown;
    m_ringRect = rect;
    m_clipRect = clip;
    m_ringRadius = radius;
    m_ringOpacity = opacity;
    placeRing();
    Q_EMIT ringChanged();
}
