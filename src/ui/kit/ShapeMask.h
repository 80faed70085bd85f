#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

// The hit shape of a control, for Item.containmentMask: a rounded rectangle of
// the given size, a capsule when radius is negative (the default), a circle
// when the size is square. Presses outside the shape do nothing.
class ShapeMask : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal width MEMBER m_width NOTIFY changed)
    Q_PROPERTY(qreal height MEMBER m_height NOTIFY changed)
    Q_PROPERTY(qreal radius MEMBER m_radius NOTIFY changed)
public:
    using QObject::QObject;

    Q_INVOKABLE bool contains(const QPointF &point) const { return contains(point, m_width, m_height, m_radius); }
    static bool contains(QPointF point, qreal width, qreal height, qreal radius);

Q_SIGNALS:
    void changed();

private:
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_radius = -1;
};
