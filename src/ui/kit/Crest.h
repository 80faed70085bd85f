#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The brand crest: a shield with the V of the wordmark, drawn as a vector at
// any size (our own artwork). BrandIcon puts it on the gradient tile.
class Crest : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // The side of the square it is drawn in.
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
public:
    explicit Crest(QQuickItem *parent = nullptr);

    qreal size() const { return m_size; }
    void setSize(qreal size);

    void paint(QPainter *painter) override;
    // The shield and the V in a 1 × 1 square.
    static QPainterPath shield();
    static QPainterPath mark();

Q_SIGNALS:
    void sizeChanged();

private:
    qreal m_size = 0;
};
