#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// App-wide in-process events, one signal per event. appLocked() is posted
// whenever the session begins to wait for confirmation (the app lock, or a
// run the service does not count as confirmed) while the store closes its
// sheets and notices; views that must not stay over the confirmation
// (pickers, editors, sheets) listen to it. accountChanged() is posted when
// the signed-in account is left (a sign-out, guest mode, a deletion) or
// another one signs in, after the store has closed the navigation's sheets:
// a view opened outside the navigation closes then, as on the lock.
class AppEvents : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppEvents &instance();
    static AppEvents *create(class QQmlEngine *, class QJSEngine *);

    // Posts "wallet.appLocked". Main thread only.
    Q_INVOKABLE void postAppLocked() { Q_EMIT appLocked(); }
    // Main thread only.
    void postAccountChanged() { Q_EMIT accountChanged(); }

Q_SIGNALS:
    void appLocked();
    void accountChanged();

private:
    AppEvents() = default;
};
