// The display check (DisplayCheck.h) on X11 and Wayland.
#include "update/trial/DisplayCheck.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QGuiApplication>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DisplayCheck {

namespace {

// How long a display has to answer: one that is there does within moments
// even on a loaded computer, one that is gone refuses at once; one that hangs
// this long counts as gone.
constexpr int displayAnswerMs = 30'000;

// The socket of this program's own X11 connection (noteOwnConnection()).
int ownSocket = -1;

// This program's own X11 connection, its QGuiApplication's; none without.
xcb_connection_t *ownConnection()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether a server at address answers hello with anything at all.
bool answers(const sockaddr *address, socklen_t length, int family, const void *hello, size_t size)
{
    const int socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return true; // nothing known
    bool answered = false;
    if (::connect(socket, address, length) == 0 || errno == EINPROGRESS) {
        pollfd connected {socket, POLLOUT, 0};
        int error = 0;
        socklen_t errorSize = sizeof error;
        if (::poll(&connected, 1, displayAnswerMs) == 1
            && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0
            && ::send(socket, hello, size, MSG_NOSIGNAL) == ssize_t(size)) {
            pollfd reply {socket, POLLIN, 0};
            char byte = 0;
            answered = ::poll(&reply, 1, displayAnswerMs) == 1 && ::recv(socket, &byte, 1, 0) == 1;
        }
    }
    ::close(socket);
    return answered;
}

bool unixAnswers(const QByteArray &path, bool abstract, const void *hello, size_t size)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return answers(reinterpret_cast<const sockaddr *>(&address), length, AF_UNIX, hello, size);
}

// The X server named by display accepts a client's connection made as the
// program's own is: through libxcb, with the session's authority
// (XAUTHORITY). A forwarded display (ssh's X11 forwarding) closes one made
// without the session's cookie at once, as if it were gone. One that does
// not finish the setup within displayAnswerMs counts as gone.
bool xAnswers(const QByteArray &display)
{
    char *host = nullptr;
    int number = 0;
    int screen = 0;
    if (!xcb_parse_display(display.constData(), &host, &number, &screen))
        return true; // not a name this knows
    std::free(host);
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> answered;
    };
    auto outcome = std::make_shared<Outcome>();
    // On a thread of its own: libxcb waits for the server without a limit.
    std::thread([outcome, display] {
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        const bool answered = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        const std::lock_guard lock(outcome->mutex);
        outcome->answered = answered;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    outcome->done.wait_for(lock, std::chrono::milliseconds(displayAnswerMs), [&outcome] { return outcome->answered.has_value(); });
    return outcome->answered.value_or(false);
}

// The Wayland compositor named by display answers a wl_display.sync.
bool waylandAnswers(const QByteArray &display)
{
    // Object 1 (the display), 12 bytes, opcode 0 (sync); the new callback 2.
    static const quint32 hello[3] = {1, 12u << 16, 2};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray path = display.startsWith('/') ? display : runtime + '/' + display;
    return unixAnswers(path, false, hello, sizeof hello);
}

} // namespace

bool displayAnswers()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM").split(';').constFirst().split(':').constFirst();
    const QByteArray wayland = platform.isEmpty() || platform.startsWith("wayland") ? qgetenv("WAYLAND_DISPLAY") : QByteArray();
    const QByteArray x = platform.isEmpty() || platform == "xcb" ? qgetenv("DISPLAY") : QByteArray();
    if (wayland.isEmpty() && x.isEmpty())
        return true;
    // Without a platform named, the program used one of them: the session
    // lives on while either answers (a DISPLAY left over in a Wayland session
    // without Xwayland says nothing of its end).
    return (!wayland.isEmpty() && waylandAnswers(wayland)) || (!x.isEmpty() && xAnswers(x));
}

void noteOwnConnection()
{
    if (xcb_connection_t *connection = ownConnection())
        ownSocket = xcb_get_file_descriptor(connection);
}

bool ownConnectionClosed()
{
    xcb_connection_t *connection = ownConnection();
    if (!connection || ownSocket < 0 || xcb_connection_has_error(connection) == 0)
        return false;
    pollfd socket{ownSocket, POLLRDHUP, 0};
    return ::poll(&socket, 1, 0) == 1 && (socket.revents & (POLLRDHUP | POLLHUP)) != 0;
}

} // namespace DisplayCheck
