#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// App-wide in-process events, one signal per event. appLocked() is posted
// whenever the session begins to wait for confirmation (the app lock, or a
// run the service does not count as confirmed) while the store closes its
// sheets and notices; views that must not stay over the confirmation
// (pickers, editors, sheets) listen to it.
class AppEvents : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The account is held back: its session waits for confirmation. Set
    // before anything of the account closes, so that what closes then
    // leaves in the same frame, without an exit of its own (a sheet's exit
    // would be drawn over the confirmation).
    Q_PROPERTY(bool accountHeld READ accountHeld NOTIFY accountHeldChanged)
public:
    static AppEvents &instance();
    static AppEvents *create(class QQmlEngine *, class QJSEngine *);

    // Posts "wallet.appLocked". Main thread only.
    Q_INVOKABLE void postAppLocked() { Q_EMIT appLocked(); }

    bool accountHeld() const { return m_accountHeld; }
    void setAccountHeld(bool held)
    {
        if (held == m_accountHeld)
            return;
        m_accountHeld = held;
        Q_EMIT accountHeldChanged();
    }

Q_SIGNALS:
    void appLocked();
    void accountHeldChanged();

private:
    AppEvents() = default;
    bool m_accountHeld = false;
};
