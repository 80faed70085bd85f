#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

// What an item tells the keyboard focus ring and the scrolling that keeps the
// focus in view (read through the attached KeyboardFocus properties):
//     T.TextField { KeyboardFocus.frame: box }  // the ring goes round the box
//     KeyboardFocus.radius: 13                  // its corners (by default the
//                                               // frame's or its background's)
//     Flickable { KeyboardFocus.inset: 28 }     // a band at each end that a
//                                               // fade covers: kept clear
//     FocusScope { KeyboardFocus.fence: true }  // a sheet, a dialog: Tab and
//                                               // Shift+Tab go round inside
//     delegate: ChoiceButton { KeyboardFocus.order: index }
//         // a list's rows: Tab meets them in this order, however the view
//         // made and remade them (Tab follows the order of the items)
//     KitText { KeyboardFocus.next: answer }  // Tab from here goes to answer
class KeyboardFocusAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QQuickItem *frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY insetChanged)
    Q_PROPERTY(bool fence READ fence WRITE setFence NOTIFY fenceChanged)
    Q_PROPERTY(int order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(QObject *next READ nextObject WRITE setNext NOTIFY nextChanged)
public:
    explicit KeyboardFocusAttached(QObject *parent);

    // The item the ring goes round and that is scrolled into view; the
    // focused item itself when unset. A frame set to null hides the ring.
    QQuickItem *frame() const { return m_frame; }
    bool hasFrame() const { return m_frameSet; }
    void setFrame(QQuickItem *frame);
    // Below 0: taken from the frame.
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal inset() const { return m_inset; }
    void setInset(qreal inset);
    bool fence() const { return m_fence; }
    void setFence(bool fence);
    int order() const { return m_order; }
    void setOrder(int order);
    // Where Tab goes from the item, when that can take the keyboard (on
    // show, enabled, in the same fence); else Tab goes the usual way.
    // Shift+Tab always does.
    QQuickItem *next() const { return m_next; }
    QObject *nextObject() const;
    // An item (anything else is none).
    void setNext(QObject *next);

Q_SIGNALS:
    void frameChanged();
    void radiusChanged();
    void insetChanged();
    void fenceChanged();
    void orderChanged();
    void nextChanged();

private:
    QPointer<QQuickItem> m_frame;
    QPointer<QQuickItem> m_next;
    bool m_frameSet = false;
    qreal m_radius = -1;
    // Moves the item among its siblings that have an order to its place.
    void restack();

    qreal m_inset = 0;
    bool m_fence = false;
    int m_order = -1;
    QMetaObject::Connection m_parentWatch;
};

// The keyboard focus of one window, seen: a control that takes the focus
// other than by a click (Tab, Shift+Tab, a shortcut, a screen reader, a sheet
// giving it back) is scrolled into view in every Flickable around it, nearest
// first, with a margin; when it came from the keyboard the ring is drawn
// round it, and a click hides the ring. Return and Enter press the focused
// button, as Space does, and none of the three reaches a focused item that
// is hidden or disabled. Inside a fence (an open sheet) Tab and Shift+Tab go
// round its own controls and never reach what lies under it.
// Mount one per window, above everything else (FocusRingLayer does): the
// ring is drawn by `ring` (its `outset` beyond the frame, its corners
// rounded to the frame's radius plus that) inside `ringClip`, which this
// places over what may show of the frame, grown by the outset, and shows
// only with the ring:
//     KeyboardFocus { layer: ringLayer; ring: ring; ringClip: clipBox }
// Nothing happens while nothing has the keyboard's focus: the ring's place is
// taken anew only on the window's frames while it is shown, and only a real
// change moves it.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(KeyboardFocusAttached)
    // The item the ring is drawn in; its window is the one watched.
    Q_PROPERTY(QQuickItem *layer READ layer WRITE setLayer NOTIFY layerChanged)
    Q_PROPERTY(QQuickItem *ring READ ring WRITE setRing NOTIFY ringItemsChanged)
    Q_PROPERTY(QQuickItem *ringClip READ ringClip WRITE setRingClip NOTIFY ringItemsChanged)
    // The focused item the ring is shown for (null while none is).
    Q_PROPERTY(QQuickItem *target READ target NOTIFY ringChanged)
    Q_PROPERTY(bool ringShown READ ringShown NOTIFY ringChanged)
    // In the layer's coordinates: the frame's rectangle, and the part of the
    // layer the ring may be drawn in (what clips the frame clips the ring).
    Q_PROPERTY(QRectF ringRect READ ringRect NOTIFY ringChanged)
    Q_PROPERTY(QRectF clipRect READ clipRect NOTIFY ringChanged)
    Q_PROPERTY(qreal ringRadius READ ringRadius NOTIFY ringChanged)
    Q_PROPERTY(qreal ringOpacity READ ringOpacity NOTIFY ringChanged)
public:
    explicit KeyboardFocus(QObject *parent = nullptr);
    ~KeyboardFocus() override;

    static KeyboardFocusAttached *qmlAttachedProperties(QObject *object);
    static KeyboardFocusAttached *attachedTo(const QObject *object);

    // Room kept between the focused item and the edge of what scrolls.
    static constexpr qreal revealMargin = 16;

    // Reasons of a focus change that come from the keyboard.
    static bool isKeyboardReason(Qt::FocusReason reason);
    // Return, Enter and Space: the keys that press the focused control.
    static bool pressKey(const QKeyEvent *key);
    // Whether a press key may act on the focused item: it is on the screen
    // (visible with all its parents) and enabled. With no item, the key
    // goes where the window sends it.
    static bool pressable(const QQuickItem *item);
    // The content position along one axis that brings [start, end] (content
    // coordinates) into a viewport of `extent` at `position`, `margin` clear
    // at both ends, moving as little as possible; an item too long to fit
    // shows its start. Clamped to [lowest, highest] (lowest when they cross).
    static qreal revealPosition(qreal position, qreal extent, qreal start, qreal end, qreal margin,
                                qreal lowest, qreal highest);

    QQuickItem *layer() const { return m_layer; }
    void setLayer(QQuickItem *layer);
    QQuickItem *ring() const { return m_ring; }
    void setRing(QQuickItem *ring);
    QQuickItem *ringClip() const { return m_ringClip; }
    void setRingClip(QQuickItem *clip);
    QQuickItem *target() const { return m_ringShown ? m_target.data() : nullptr; }
    bool ringShown() const { return m_ringShown; }
    QRectF ringRect() const { return m_ringRect; }
    QRectF clipRect() const { return m_clipRect; }
    qreal ringRadius() const { return m_ringRadius; }
    qreal ringOpacity() const { return m_ringOpacity; }

    // Scrolls every Flickable around the item (nearest first) so that it lies
    // inside with the margin. Public for tests and for callers that move the
    // focus's frame themselves.
    Q_INVOKABLE static void reveal(QQuickItem *item);
    // The item Tab (forward) or Shift+Tab moves the focus to from `item`:
    // the next in the window's focus chain that lies inside `fence` (any,
    // without one); null when there is none but `item`.
    static QQuickItem *nextInFence(QQuickItem *item, QQuickItem *fence, bool forward);
    // The nearest item around `item` (or itself) marked as a fence.
    static QQuickItem *fenceOf(QQuickItem *item);
    // The fence Tab keeps to from `item`: its own, else the top sheet of its
    // window (a focus left under an open sheet goes into it).
    static QQuickItem *tabFence(QQuickItem *item);

Q_SIGNALS:
    void layerChanged();
    void ringItemsChanged();
    void ringChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    // The focused item's reason or frame changed, or the input's kind.
    void targetStateChanged();

private:
    void watchWindow(QQuickWindow *window);
    void focusChanged();
    // The focused item is a tab stop that took the focus from the keyboard.
    bool keyboardFocus() const;
    bool wantsRing() const;
    QQuickItem *frame() const;
    void follow();
    void showRing(bool shown, QRectF rect, QRectF clip, qreal radius, qreal opacity);
    void placeRing();

    QPointer<QQuickItem> m_layer;
    QPointer<QQuickItem> m_ring;
    QPointer<QQuickItem> m_ringClip;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_target;
    QMetaObject::Connection m_windowFocus;
    QMetaObject::Connection m_layerWindow;
    QList<QMetaObject::Connection> m_targetWatch;
    QMetaObject::Connection m_frames;
    // The last input was the keyboard's; a pointer was pressed since the
    // focus last moved.
    bool m_keyboard = false;
    bool m_pointerSinceFocus = false;
    // The focus came with a pointer's press.
    bool m_byPointer = false;
    // The focused item (or its new frame) has been scrolled into view.
    bool m_revealed = false;
    bool m_ringShown = false;
    QRectF m_ringRect;
    QRectF m_clipRect;
    qreal m_ringRadius = 0;
    qreal m_ringOpacity = 1;
};
