#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The one "reduce motion" setting. Animations, entrance timings and the glyph
// background read it; tests switch it on directly.
class Motion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
public:
    static Motion &instance();
    static Motion *create(class QQmlEngine *, class QJSEngine *);

    bool reduceMotion() const { return m_reduce; }
    void setReduceMotion(bool on);

Q_SIGNALS:
    void reduceMotionChanged();

private:
    Motion() = default;
    bool m_reduce = false;
};
