/*
 * Keeps one process-wide list of owner, name and item, which lookups filter for items on show at
 * the moment of the call. Setting TourTarget.name creates an attached object; its setName()
 * replaces that object's entry, and its destructor removes it. changed() follows entries being
 * added or removed, not items being shown or hidden, so a result can change without the signal.
 */
#include "ui/tour/WalletTourAnchors.h"

#include <algorithm>

WalletTourAnchors &WalletTourAnchors::instance()
{
    // Never deleted, so an attached object destroyed late during exit can still call remove() on
    // it.
    static WalletTourAnchors *anchors = new WalletTourAnchors;
    return *anchors;
}

namespace {
bool onShow(const QQuickItem *item)
{
    return item && item->window() && item->isVisible();
}

bool isAncestor(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}
} // namespace

bool WalletTourAnchors::laterInLayoutOrder(const QQuickItem *a, const QQuickItem *b)
{
    if (a == b)
        return false;
    if (isAncestor(a, b))
        return true;
    if (isAncestor(b, a))
        return false;
    // The children of the nearest common ancestor that lead to a and b.
    for (const QQuickItem *ca = a; ca->parentItem(); ca = ca->parentItem()) {
        const QQuickItem *common = ca->parentItem();
        if (!isAncestor(common, b))
            continue;
        // Ends at a child of common, never at null: common is a proper ancestor of b. With
        // common's children [x, y], a inside y and b inside x compare 1 > 0, so a is later.
        const QQuickItem *cb = b;
        while (cb->parentItem() != common)
            cb = cb->parentItem();
        const QList<QQuickItem *> children = common->childItems();
        return children.indexOf(const_cast<QQuickItem *>(ca)) > children.indexOf(const_cast<QQuickItem *>(cb));
    }
    // No shared ancestor, as with items in two windows: neither is later, and item() keeps the
    // entry added first.
    return false;
}

QQuickItem *WalletTourAnchors::item(const QString &name) const
{
    QQuickItem *best = nullptr;
    for (const Entry &entry : m_entries) {
        // The QPointer reads null once its item is destroyed, which onShow() rejects.
        if (entry.name != name || !onShow(entry.item))
            continue;
        if (!best || laterInLayoutOrder(entry.item, best))
            best = entry.item;
    }
    return best;
}

QStringList WalletTourAnchors::names() const
{
    QStringList out;
    for (const Entry &entry : m_entries) {
        if (onShow(entry.item) && !out.contains(entry.name))
            out.append(entry.name);
    }
    out.sort();
    return out;
}

void WalletTourAnchors::add(QObject *owner, const QString &name, QQuickItem *item)
{
    m_entries.append(Entry{owner, name, item});
    Q_EMIT changed();
}

void WalletTourAnchors::remove(QObject *owner)
{
    const auto removed = std::remove_if(m_entries.begin(), m_entries.end(),
                                        [owner](const Entry &e) { return e.owner == owner; });
    // Normal for an owner without an entry, such as one being named for the first time; no signal
    // then.
    if (removed == m_entries.end())
        return;
    m_entries.erase(removed, m_entries.end());
    Q_EMIT changed();
}

TourTargetAttached::TourTargetAttached(QObject *parent)
    : QObject(parent)
{
}

TourTargetAttached::~TourTargetAttached()
{
    WalletTourAnchors::instance().remove(this);
}

void TourTargetAttached::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    // Removing first keeps each owner to one entry at most; an empty name, or a parent that is no
    // QQuickItem, leaves it with none.
    WalletTourAnchors::instance().remove(this);
    if (auto *item = qobject_cast<QQuickItem *>(parent()); item && !name.isEmpty())
        WalletTourAnchors::instance().add(this, name, item);
    Q_EMIT nameChanged();
}

TourTargetAttached *TourTarget::qmlAttachedProperties(QObject *object)
{
    return new TourTargetAttached(object);
}
