/*
 * Tracks how much of an item is on screen by listening to everything in its parent chain that can
 * shift, resize or hide it. rewire() rebuilds the connections and picks the viewport whenever the
 * item, a parent or the window changes; update() then measures again and signals only a real
 * difference.
 */
#include "features/home/ScrollVisibility.h"

#include <QQuickWindow>

ScrollVisibility::ScrollVisibility(QObject *parent)
    : QObject(parent)
{
}

qreal ScrollVisibility::fraction(const QRectF &item, const QRectF &viewport)
{
    const qreal area = item.width() * item.height();
    // Keeps an empty item from causing a division by zero.
    if (area <= 0)
        return 0;
    const QRectF inside = item.intersected(viewport);
    // An item of 200×100 at y = -50 in a 400×300 viewport has 200×50 inside, so 10000 / 20000
    // gives 0.5.
    return qBound(0.0, inside.width() * inside.height() / area, 1.0);
}

void ScrollVisibility::setItem(QQuickItem *item)
{
    if (m_item == item)
        return;
    m_item = item;
    // Runs before the signal, so listeners to itemChanged already read the new item's fraction.
    rewire();
    Q_EMIT itemChanged();
}

void ScrollVisibility::setThreshold(qreal threshold)
{
    if (qFuzzyCompare(m_threshold, threshold))
        return;
    m_threshold = threshold;
    Q_EMIT changed();
}

void ScrollVisibility::rewire()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_viewport.clear();
    if (!m_item) {
        update();
        return;
    }
    const auto follow = [this](QQuickItem *watched) {
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                            &QQuickItem::heightChanged, &QQuickItem::visibleChanged})
            m_connections.append(connect(watched, signal, this, &ScrollVisibility::update));
        // A new parent changes the chain itself, so measuring again is not enough and all
        // connections are rebuilt.
        m_connections.append(connect(watched, &QQuickItem::parentChanged, this, &ScrollVisibility::rewire));
    };
    // Every ancestor up to the scrolling one moves the item on screen.
    for (QQuickItem *at = m_item; at; at = at->parentItem()) {
        follow(at);
        // The Flickable's C++ class is private in Qt, hence the check by class name and the
        // string-based connections, which need update() to remain a slot. The item itself is
        // skipped, since its own scrolling does not move it.
        if (at != m_item && at->inherits("QQuickFlickable")) {
            m_viewport = at;
            m_connections.append(connect(at, SIGNAL(contentXChanged()), this, SLOT(update())));
            m_connections.append(connect(at, SIGNAL(contentYChanged()), this, SLOT(update())));
            break;
        }
    }
    // An item may get its window only later; this picks up the fallback viewport then.
    m_connections.append(connect(m_item, &QQuickItem::windowChanged, this, &ScrollVisibility::rewire));
    if (!m_viewport && m_item->window()) {
        QQuickItem *root = m_item->window()->contentItem();
        m_viewport = root;
        m_connections.append(connect(root, &QQuickItem::widthChanged, this, &ScrollVisibility::update));
        m_connections.append(connect(root, &QQuickItem::heightChanged, this, &ScrollVisibility::update));
    }
    update();
}

void ScrollVisibility::update()
{
    // Without an item or a viewport the fraction is 1, so the target counts as visible until it
    // can be measured.
    qreal next = 1;
    if (m_item && m_viewport) {
        next = m_item->isVisible()
            ? fraction(m_item->mapRectToItem(m_viewport, QRectF(0, 0, m_item->width(), m_item->height())),
                       QRectF(0, 0, m_viewport->width(), m_viewport->height()))
            : 0;
    }
    // qFuzzyCompare is unreliable near zero, so both sides are shifted by 1.
    if (qFuzzyCompare(next + 1, m_fraction + 1))
        return;
    m_fraction = next;
    Q_EMIT changed();
}
