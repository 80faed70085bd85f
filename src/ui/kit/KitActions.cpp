#include "ui/kit/KitActions.h"

#include <QAccessible>
#include <QJSEngine>
#include <QQuickItem>

KitActions *KitActions::create(QQmlEngine *, QJSEngine *)
{
    static KitActions *actions = new KitActions;
    QJSEngine::setObjectOwnership(actions, QJSEngine::CppOwnership);
    return actions;
}

void KitActions::shown(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return;
    QAccessibleEvent event(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

bool KitActions::press(QQuickItem *control)
{
    // An assistive technology may act on a control the pointer cannot reach
    // (greyed out, or in a part of the tree that is not on show).
    if (!control || !control->isEnabled() || !control->isVisible())
        return false;
    // The order of a released Space: the new state, then the click.
    if (control->property("checkable").toBool()) {
        QMetaObject::invokeMethod(control, "toggle");
        QMetaObject::invokeMethod(control, "toggled");
    }
    return QMetaObject::invokeMethod(control, "clicked");
}
