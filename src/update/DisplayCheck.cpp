#include "update/DisplayCheck.h"

#include "update/RelaunchProcess.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DisplayCheck {

namespace {

using UpdateRelaunch::Process::allDigits;

// How long a display has to answer: one that is there does within moments
// even on a loaded computer, one that is gone refuses at once; one that hangs
// this long counts as gone.
constexpr int displayAnswerMs = 30'000;

// Whether a server at address answers hello with anything at all (a refusal
// is an answer too).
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

// The X server named by display ("[host]:number[.screen]") answers the
// opening of a connection (with no authorisation: a refusal is an answer).
bool xAnswers(const QByteArray &display)
{
    static const unsigned char hello[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return true; // not a name this knows
    const QByteArray host = display.left(colon);
    QByteArray number = display.mid(colon + 1);
    number.truncate(number.indexOf('.') < 0 ? number.size() : number.indexOf('.'));
    if (!allDigits(number.constData()) || number.size() > 5)
        return true;
    if (host.isEmpty() || host == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + number;
        return unixAnswers(path, true, hello, sizeof hello) || unixAnswers(path, false, hello, sizeof hello);
    }
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(6000 + number.toInt()).constData(), &hints, &found) != 0)
        return false;
    bool answered = false;
    for (addrinfo *at = found; at && !answered; at = at->ai_next)
        answered = answers(at->ai_addr, at->ai_addrlen, at->ai_family, hello, sizeof hello);
    ::freeaddrinfo(found);
    return answered;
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
    return (wayland.isEmpty() || waylandAnswers(wayland)) && (x.isEmpty() || xAnswers(x));
}

} // namespace DisplayCheck
