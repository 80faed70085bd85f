#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// How much of an item lies inside the visible area of its scrolling ancestor
// (the nearest Flickable, else the window), and whether that reaches a
// threshold. The banner counts as on screen from 1 %, its drawing from 5 %.
//     ScrollVisibility { id: seen; item: banner; threshold: 0.01 }
class ScrollVisibility : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(qreal threshold READ threshold WRITE setThreshold NOTIFY changed)
    Q_PROPERTY(qreal fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
public:
    explicit ScrollVisibility(QObject *parent = nullptr);

    // The share of item's area (in the viewport's coordinates) that lies
    // inside viewport; 0 for an empty item.
    static qreal fraction(const QRectF &item, const QRectF &viewport);

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    qreal threshold() const { return m_threshold; }
    void setThreshold(qreal threshold);
    qreal fraction() const { return m_fraction; }
    bool visible() const { return m_fraction >= m_threshold && m_fraction > 0; }

public Q_SLOTS:
    void update();

Q_SIGNALS:
    void itemChanged();
    void changed();

private:
    void rewire();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_viewport;
    QList<QMetaObject::Connection> m_connections;
    qreal m_threshold = 0.01;
    qreal m_fraction = 1;
};
