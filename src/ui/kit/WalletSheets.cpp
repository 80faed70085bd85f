#include "ui/kit/WalletSheets.h"

#include "platform/Clock.h"
#include "store/WalletNotices.h"
#include "ui/kit/KeyboardFocus.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <algorithm>
#include <utility>

WalletSheets &WalletSheets::instance()
{
    static WalletSheets *sheets = new WalletSheets;
    return *sheets;
}

WalletSheets *WalletSheets::create(QQmlEngine *, QJSEngine *)
{
    WalletSheets *sheets = &instance();
    QJSEngine::setObjectOwnership(sheets, QJSEngine::CppOwnership);
    return sheets;
}

int WalletSheets::outsideClickTarget(const QList<OpenSheet> &stack, QPointF point, Qt::MouseButton button,
                                     bool noticeBlocking)
{
    if (button != Qt::LeftButton || stack.isEmpty() || noticeBlocking)
        return -1;
    const int top = int(stack.size()) - 1;
    if (stack[top].rect.contains(point))
        return -1;
    // The window under the click: the highest lower sheet that holds the
    // point, else the main window (-1).
    int under = -1;
    for (int k = top - 1; k >= 0; --k) {
        if (stack[k].rect.contains(point)) {
            under = k;
            break;
        }
    }
    // Only a click on the window the top sheet is attached to counts; a
    // sheet with another sheet attached never closes this way.
    if (under != top - 1 || !stack[top].closable)
        return -1;
    return top;
}

qreal WalletSheets::heightLimit(std::optional<qreal> screenVisibleHeight)
{
    return screenVisibleHeight ? *screenVisibleHeight - 40 : 760;
}

qreal WalletSheets::moneySheetHeight(qreal measuredContentHeight)
{
    if (measuredContentHeight <= 0)
        return moneySheetLimit;
    return std::min(measuredContentHeight, moneySheetLimit);
}

bool WalletSheets::moneySheetScrolls(qreal measuredContentHeight)
{
    return measuredContentHeight > moneySheetLimit;
}

void WalletSheets::setLayer(QQuickItem *layer)
{
    if (m_layer == layer)
        return;
    if (m_layer)
        disconnect(m_layer, nullptr, this, nullptr);
    m_layer = layer;
    if (m_layer) {
        connect(m_layer, &QQuickItem::windowChanged, this, &WalletSheets::watchWindow);
        connect(m_layer, &QQuickItem::heightChanged, this, &WalletSheets::heightLimitChanged);
        connect(m_layer, &QQuickItem::widthChanged, this, &WalletSheets::topRectChanged);
        connect(m_layer, &QQuickItem::heightChanged, this, &WalletSheets::topRectChanged);
        connect(m_layer, &QObject::destroyed, this, [this] { setLayer(nullptr); });
    }
    watchWindow();
    Q_EMIT layerChanged();
    Q_EMIT topRectChanged();
}

void WalletSheets::watchWindow()
{
    for (const auto &c : std::as_const(m_windowConnections))
        disconnect(c);
    m_windowConnections.clear();
    if (m_layer && m_layer->window()) {
        QQuickWindow *window = m_layer->window();
        m_windowConnections.append(
            connect(window, &QWindow::screenChanged, this, &WalletSheets::updateHeightLimit));
        // Another window in front, or the keyboard taken by anything over
        // the top sheet (a menu, a card): not seen, the pause starts again.
        m_windowConnections.append(connect(window, &QWindow::activeChanged, this, &WalletSheets::updateSeen));
        m_windowConnections.append(
            connect(window, &QQuickWindow::activeFocusItemChanged, this, &WalletSheets::focusMoved));
    }
    updateHeightLimit();
    updateSeen();
}

void WalletSheets::updateHeightLimit()
{
    std::optional<qreal> visible;
    if (m_layer && m_layer->window() && m_layer->window()->screen())
        visible = m_layer->window()->screen()->availableGeometry().height();
    else if (QGuiApplication::primaryScreen())
        visible = QGuiApplication::primaryScreen()->availableGeometry().height();
    m_heightLimit = heightLimit(visible);
    Q_EMIT heightLimitChanged();
}

qreal WalletSheets::fittedHeightLimit() const
{
    if (!m_layer || m_layer->height() <= 0)
        return m_heightLimit;
    return std::max<qreal>(0, std::min(m_heightLimit, m_layer->height() - 2 * windowMargin));
}

void WalletSheets::prune()
{
    m_cards.removeIf([](const QPointer<QQuickItem> &card) { return card.isNull(); });
    m_waiting.removeIf([](const QPointer<QQuickItem> &card) { return card.isNull(); });
}

int WalletSheets::kindOf(QQuickItem *card)
{
    return card ? card->property("kind").toInt() : Ordinary;
}

QQuickItem *WalletSheets::top() const
{
    for (auto it = m_cards.crbegin(); it != m_cards.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

QRectF WalletSheets::topRect() const
{
    if (QQuickItem *card = top())
        return card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    if (m_layer)
        return m_layer->mapRectToScene(QRectF(0, 0, m_layer->width(), m_layer->height()));
    return {};
}

int WalletSheets::indexOf(QQuickItem *card) const
{
    int index = 0;
    for (const auto &c : m_cards) {
        if (!c)
            continue;
        if (c == card)
            return index;
        ++index;
    }
    return -1;
}

bool WalletSheets::holdsNotices() const
{
    return std::any_of(m_cards.cbegin(), m_cards.cend(),
                       [](const QPointer<QQuickItem> &card) { return card && kindOf(card) >= Answer; });
}

void WalletSheets::changed()
{
    ++m_revision;
    Q_EMIT stackChanged();
    Q_EMIT topRectChanged();
    updateSeen();
}

void WalletSheets::present(QQuickItem *card)
{
    if (!card || m_cards.contains(card) || m_waiting.contains(card))
        return;
    prune();
    connect(card, &QObject::destroyed, this, [this] {
        prune();
        changed();
    });
    // Asked for while a card shows: it waits for the card to go.
    if (kindOf(card) >= Answer && m_noticeShown) {
        m_waiting.append(card);
        changed();
        return;
    }
    place(card);
    changed();
}

void WalletSheets::place(QQuickItem *card)
{
    // Above every card of its kind or a lower one, below every higher one.
    const int kind = kindOf(card);
    qsizetype at = m_cards.size();
    while (at > 0 && (!m_cards[at - 1] || kindOf(m_cards[at - 1]) > kind))
        --at;
    m_cards.insert(at, card);
    const auto moved = [this, card] {
        if (top() == card)
            Q_EMIT topRectChanged();
    };
    connect(card, &QQuickItem::xChanged, this, moved);
    connect(card, &QQuickItem::yChanged, this, moved);
    connect(card, &QQuickItem::widthChanged, this, moved);
    connect(card, &QQuickItem::heightChanged, this, moved);
    connect(card, &QQuickItem::visibleChanged, this, &WalletSheets::updateSeen);
}

void WalletSheets::setNoticeShown(bool shown)
{
    if (shown == m_noticeShown)
        return;
    m_noticeShown = shown;
    Q_EMIT noticeShownChanged();
    prune();
    if (!shown && !m_waiting.isEmpty()) {
        // The card went: what waited for it shows, on top.
        const QList<QPointer<QQuickItem>> waiting = std::exchange(m_waiting, {});
        for (const auto &card : waiting)
            place(card);
        changed();
        return;
    }
    updateSeen();
}

namespace {
// The item lies in a popup of the window (a menu, a chooser): drawn in the
// window's overlay, above every sheet.
bool inPopup(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}
} // namespace

void WalletSheets::focusMoved()
{
    QQuickWindow *window = m_layer ? m_layer->window() : nullptr;
    const bool popup = window && inPopup(window->activeFocusItem());
    // A popup that held the keyboard closed: it comes back to the top
    // sheet (the popup gives it to the window's content, maybe under it).
    if (m_focusInPopup && !popup)
        QMetaObject::invokeMethod(this, &WalletSheets::focusTop, Qt::QueuedConnection);
    m_focusInPopup = popup;
    updateSeen();
    // The keyboard went to a control of the top sheet by Tab: a key typed
    // right after it (a Tab and a space typed for a field the sheet came
    // over) is no answer; the pause starts again. A control learns why it
    // took the keyboard after the window has told of it.
    QMetaObject::invokeMethod(
        this,
        [this, moved = QPointer<QQuickItem>(window ? window->activeFocusItem() : nullptr)] {
            QQuickItem *card = top();
            const QVariant reason = moved ? moved->property("focusReason") : QVariant();
            const bool tabbed = reason.isValid()
                && (reason.toInt() == Qt::TabFocusReason || reason.toInt() == Qt::BacktabFocusReason);
            if (tabbed && card && card->isAncestorOf(moved) && moved->hasActiveFocus())
                rearm(card);
        },
        Qt::QueuedConnection);
}

void WalletSheets::focusTop()
{
    QQuickItem *card = top();
    if (!card || m_noticeShown)
        return;
    if (QQuickWindow *window = card->window()) {
        QQuickItem *focus = window->activeFocusItem();
        // A control of its own keeps the keyboard; so does a popup over
        // every sheet (the sheet takes it when the popup closes).
        if (focus && (card->isAncestorOf(focus) || inPopup(focus)))
            return;
        // Taken unasked from a control of the page (no sheet or card
        // holds it): given back when the sheet goes.
        if (kindOf(card) >= Answer && m_answering != card) {
            m_answering = card;
            m_focusBefore = focus && !KeyboardFocus::fenceOf(focus) ? focus : nullptr;
        }
    }
    giveFocus(card);
}

void WalletSheets::focusStart(QQuickItem *card)
{
    if (!card || top() != card || m_noticeShown)
        return;
    if (QQuickWindow *window = card->window(); window && inPopup(window->activeFocusItem()))
        return;
    giveFocus(card);
}

void WalletSheets::giveFocus(QQuickItem *card)
{
    // Where the sheet starts: its first focus (an alert's heading, with no
    // ring as it is no control; a control with its ring), else the card.
    auto *first = card->property("firstFocus").value<QQuickItem *>();
    if (first && first->isEnabled())
        first->forceActiveFocus(Qt::TabFocusReason);
    else
        card->forceActiveFocus();
}

void WalletSheets::restoreFocus(QQuickItem *before)
{
    if (m_noticeShown)
        return;
    // A sheet came over what had the keyboard (or it went with its sheet):
    // the top sheet takes it.
    if (QQuickItem *card = top(); card && before != card && !card->isAncestorOf(before)) {
        if (kindOf(card) >= Answer && m_answering != card) {
            m_answering = card;
            m_focusBefore = before && !KeyboardFocus::fenceOf(before) ? before : nullptr;
        }
        focusTop();
        return;
    }
    if (before && before->isVisible())
        before->forceActiveFocus();
}

void WalletSheets::setToast(QQuickItem *toast)
{
    if (m_toast == toast)
        return;
    m_toast = toast;
    Q_EMIT toastChanged();
    watchToast();
    toastMoved();
}

QRectF WalletSheets::toastRect() const
{
    if (!m_toast || !m_toast->isVisible() || !m_toast->window())
        return {};
    return m_toast->mapRectToScene(QRectF(0, 0, m_toast->width(), m_toast->height()));
}

void WalletSheets::watchToast()
{
    for (const auto &c : std::as_const(m_toastConnections))
        disconnect(c);
    m_toastConnections.clear();
    if (!m_toast)
        return;
    m_toastConnections.append(connect(m_toast, &QObject::destroyed, this, &WalletSheets::toastMoved));
    // The plate lies where its items put it: the notice layer's panel
    // follows the top sheet's card, which the window's size places.
    for (QQuickItem *item = m_toast; item; item = item->parentItem()) {
        for (const auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                                  &QQuickItem::heightChanged, &QQuickItem::visibleChanged})
            m_toastConnections.append(connect(item, signal, this, &WalletSheets::toastMoved));
        m_toastConnections.append(connect(item, &QQuickItem::parentChanged, this, [this] {
            watchToast();
            toastMoved();
        }));
    }
}

void WalletSheets::toastMoved()
{
    const QRectF rect = toastRect();
    if (rect == m_toastRect)
        return;
    // A toast that lay over a control that reads, gone or moved: what it
    // covered is seen only after the pause.
    if (readerUnder(top(), m_toastRect))
        m_uncovered = nullptr;
    m_toastRect = rect;
    Q_EMIT toastRectChanged();
    updateSeen();
}

bool WalletSheets::underToast(QQuickItem *card) const
{
    // Where the toast is now, not where it was last told.
    return readerUnder(card, toastRect());
}

bool WalletSheets::readerUnder(QQuickItem *card, const QRectF &rect)
{
    if (!card || rect.isEmpty())
        return false;
    QVariant readers = card->property("readers");
    if (readers.canConvert<QJSValue>())
        readers = readers.value<QJSValue>().toVariant();
    for (const QVariant &reader : readers.toList()) {
        auto *item = qobject_cast<QQuickItem *>(reader.value<QObject *>());
        if (item && item->isVisible() && card->isAncestorOf(item)
            && item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersects(rect))
            return true;
    }
    return false;
}

QQuickItem *WalletSheets::uncoveredTop() const
{
    QQuickItem *card = top();
    if (!card || m_noticeShown || !card->isVisible() || underToast(card))
        return nullptr;
    QQuickWindow *window = card->window();
    if (!window || !window->isActive())
        return nullptr;
    QQuickItem *focus = window->activeFocusItem();
    if (!focus || (focus != card && !card->isAncestorOf(focus)))
        return nullptr;
    return card;
}

void WalletSheets::updateSeen()
{
    QQuickItem *card = uncoveredTop();
    if (card == m_uncovered)
        return;
    m_uncovered = card;
    restartPause();
}

void WalletSheets::rearm(QQuickItem *card)
{
    if (card && card == m_uncovered)
        restartPause();
}

void WalletSheets::restartPause()
{
    if (m_pause)
        Clock::instance().cancel(m_pause);
    m_pause = 0;
    const bool wasSeen = !m_seen.isNull();
    m_seen = nullptr;
    if (m_uncovered) {
        m_pause = Clock::instance().schedule(seenPauseMs, this, [this] {
            m_pause = 0;
            QQuickItem *uncovered = uncoveredTop();
            if (uncovered && uncovered == m_uncovered) {
                m_seen = m_uncovered;
                Q_EMIT seenChanged();
                return;
            }
            // Covered meanwhile without a word (a control that reads moved
            // under the toast): the pause starts again once it is not.
            m_uncovered = uncovered;
            restartPause();
        });
    }
    if (wasSeen)
        Q_EMIT seenChanged();
}

namespace {
// Every item under `item` lets go of the focus it holds within its scope.
void forgetFocusUnder(QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        forgetFocusUnder(child);
        if (child->hasFocus())
            child->setFocus(false);
    }
}
} // namespace

void WalletSheets::dismissed(QQuickItem *card)
{
    if (!card || (!m_cards.contains(card) && !m_waiting.contains(card)))
        return;
    disconnect(card, nullptr, this, nullptr);
    // Shown again, the card takes the focus itself, not the control that
    // held it when it went (out of sight once the content starts at its top
    // again, or gone by then).
    forgetFocusUnder(card);
    m_cards.removeAll(card);
    m_waiting.removeAll(card);
    prune();
    changed();
    // The sheet that took the keyboard from a control of the page went: the
    // control has it back, when nothing else is over the page.
    // (After what made it go has been told: a lock that took it away holds
    // the window back first.)
    if (m_answering == card) {
        m_answering = nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, before = QPointer<QQuickItem>(std::exchange(m_focusBefore, nullptr))] {
                if (before && !top() && !m_noticeShown && !m_held && before->isVisible() && before->isEnabled())
                    before->forceActiveFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

bool WalletSheets::closesOnClick(QQuickItem *card, qreal sceneX, qreal sceneY, int button) const
{
    QList<OpenSheet> stack;
    int cardIndex = -1;
    for (const auto &c : m_cards) {
        if (!c)
            continue;
        if (c == card)
            cardIndex = int(stack.size());
        stack.append({c->mapRectToScene(QRectF(0, 0, c->width(), c->height())), c->property("closable").toBool()});
    }
    const WalletNotices *notices = WalletNotices::current();
    const bool blocking = notices && notices->noticeBlocking();
    const int target = outsideClickTarget(stack, {sceneX, sceneY}, Qt::MouseButton(button), blocking);
    return target >= 0 && target == cardIndex;
}

void WalletSheets::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    Q_EMIT heldChanged();
}
