#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// What the actions of assistive technology (a screen reader's "press", voice
// control's "click") do to a kit control: exactly what a click or Space does.
// Every kit button routes its accessible press here:
//     Accessible.onPressAction: KitActions.press(control)
class KitActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static KitActions *create(class QQmlEngine *, class QJSEngine *);

    // A press of a button: nothing while it is disabled or not on show;
    // a checkable one changes its state first ("toggled"), then "clicked"
    // follows. Returns whether the control acted.
    Q_INVOKABLE static bool press(QQuickItem *control);
    // An item that comes up by itself and says what it says in its own
    // name (a toast, made on show): assistive technology hears it show, as
    // it hears an item that was hidden turn visible, and reads it out.
    Q_INVOKABLE static void shown(QQuickItem *item);

private:
    KitActions() = default;
};
