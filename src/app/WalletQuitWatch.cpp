/*
 * Follows a close request from the X11 client message to the window's close event and on to
 * aboutToQuit, where a quit that counts as the customer's is reported to UpdateRelaunch. The
 * native filter notes the request, and the event filter uses that note up when the close event
 * comes. Both filters return false, so Qt still handles what they see.
 */
#include "app/WalletQuitWatch.h"

#include "update/trial/UpdateRelaunch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <utility>

#include <xcb/xcb.h>

namespace {

// Waits for the X server's answer and gives XCB_ATOM_NONE when there is none. The reply is
// allocated by xcb and must be freed here; freeing null is harmless.
quint32 atomNamed(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

WalletQuitWatch::WalletQuitWatch(QWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        m_protocolsAtom = atomNamed(x11->connection(), "WM_PROTOCOLS");
        m_deleteAtom = atomNamed(x11->connection(), "WM_DELETE_WINDOW");
        // Both atoms are needed to recognise a request; lacking either, eventFilter() counts every
        // close of the window.
        m_seesDesktop = m_protocolsAtom != XCB_ATOM_NONE && m_deleteAtom != XCB_ATOM_NONE;
    }
    if (m_seesDesktop)
        qGuiApp->installNativeEventFilter(this);
    if (window)
        window->installEventFilter(this);
    // Asked to save before the session ends it (X11 session management): the
    // quit that follows is the session's.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { m_sessionEnds = true; });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (customerAsked())
            UpdateRelaunch::quitAsked();
    });
}

WalletQuitWatch::~WalletQuitWatch()
{
    // qGuiApp is null once the application object is gone, and there is then no filter to remove.
    if (m_seesDesktop && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool WalletQuitWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client, so it is masked off: 0xa1 becomes 0x21,
    // which is 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    // The window is compared too, so a request to close another window of the program sets
    // nothing.
    if (client->format == 32 && client->type == m_protocolsAtom && client->data.data32[0] == m_deleteAtom
        && client->window == xcb_window_t(m_window->winId()))
        m_desktopAsked = true;
    return false;
}

// The exchange comes last in the condition, so only a close event of the watched window clears the
// note, and one request vouches for one close.
bool WalletQuitWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The close event that follows the desktop's request is the customer's;
    // one the program's own code asks for comes without it.
    if (watched == m_window && event->type() == QEvent::Close && (!m_seesDesktop || std::exchange(m_desktopAsked, false)))
        m_closedByDesktop = true;
    return false;
}
