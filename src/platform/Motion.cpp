/*
 * Gives C++ and QML the same settings object.
 */
#include "platform/Motion.h"

#include <QJSEngine>

Motion &Motion::instance()
{
    static Motion *motion = new Motion;
    return *motion;
}

Motion *Motion::create(QQmlEngine *, QJSEngine *)
{
    Motion *motion = &instance();
    // Otherwise the QML engine could take ownership and delete the object C++ still uses.
    QJSEngine::setObjectOwnership(motion, QJSEngine::CppOwnership);
    return motion;
}

void Motion::setReduceMotion(bool on)
{
    if (m_reduce == on)
        return;
    m_reduce = on;
    Q_EMIT reduceMotionChanged();
}
