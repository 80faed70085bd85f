#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// App-wide in-process events, one signal per event. The session
// lock posts appLocked() while it closes every sheet and notice; views that
// must close on a lock (pickers, editors, sheets) listen to it.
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

Q_SIGNALS:
    void appLocked();

private:
    AppEvents() = default;
};
