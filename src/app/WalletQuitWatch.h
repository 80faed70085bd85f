#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWindow;

// Whether the customer asked the program to quit: the desktop closed its
// window (its close button, Alt+F4, the window menu: on X11 the window
// manager's WM_DELETE_WINDOW request, which the program sees before Qt turns
// it into a close event), or the session ends (its session manager asked the
// program to save its data before it ends it). Any other end of the event
// loop is the program's own doing: its code closed its window or quit. On
// the way out, a build on trial after an update tells its supervisor of the
// customer's quit (UpdateRelaunch::quitAsked) and of nothing else, so that
// an end of its own fails its trial. The session's stop signals (SIGTERM,
// SIGHUP, SIGINT) end the program themselves; its supervisor sees them.
// Where the platform does not show the desktop's request (not X11), every
// close of the window counts as the customer's; the trial's bound of starts
// ends what that excuses.
class WalletQuitWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit WalletQuitWatch(QWindow *window, QObject *parent = nullptr);
    ~WalletQuitWatch() override;

    // The customer asked for the quit under way: the desktop closed the
    // window, or the session ends.
    bool customerAsked() const { return m_closedByDesktop || m_sessionEnds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWindow> m_window;
    // X11: the desktop's requests to close are seen (the atoms naming them).
    bool m_seesDesktop = false;
    quint32 m_protocolsAtom = 0;
    quint32 m_deleteAtom = 0;
    bool m_desktopAsked = false; // its request came; the close event follows
    bool m_closedByDesktop = false;
    bool m_sessionEnds = false;
};
