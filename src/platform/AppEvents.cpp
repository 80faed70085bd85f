/*
 * Hands C++ and QML the same object, created on first use and owned by C++, so the QML engine does
 * not delete it.
 */
#include "platform/AppEvents.h"

#include <QJSEngine>

AppEvents &AppEvents::instance()
{
    static AppEvents *events = new AppEvents;
    return *events;
}

AppEvents *AppEvents::create(QQmlEngine *, QJSEngine *)
{
    AppEvents *events = &instance();
    QJSEngine::setObjectOwnership(events, QJSEngine::CppOwnership);
    return events;
}
