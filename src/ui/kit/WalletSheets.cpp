#include "ui/kit/WalletSheets.h"

#include "store/WalletNotices.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <algorithm>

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
    }
    updateHeightLimit();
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

void WalletSheets::present(QQuickItem *card)
{
    if (!card || m_cards.contains(card))
        return;
    prune();
    m_cards.append(card);
    const auto moved = [this, card] {
        if (top() == card)
            Q_EMIT topRectChanged();
    };
    connect(card, &QQuickItem::xChanged, this, moved);
    connect(card, &QQuickItem::yChanged, this, moved);
    connect(card, &QQuickItem::widthChanged, this, moved);
    connect(card, &QQuickItem::heightChanged, this, moved);
    connect(card, &QObject::destroyed, this, [this] {
        prune();
        Q_EMIT stackChanged();
        Q_EMIT topRectChanged();
    });
    Q_EMIT stackChanged();
    Q_EMIT topRectChanged();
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
    if (!card || !m_cards.contains(card))
        return;
    disconnect(card, nullptr, this, nullptr);
    // Shown again, the card takes the focus itself, not the control that
    // held it when it went (out of sight once the content starts at its top
    // again, or gone by then).
    forgetFocusUnder(card);
    m_cards.removeAll(card);
    prune();
    Q_EMIT stackChanged();
    Q_EMIT topRectChanged();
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
