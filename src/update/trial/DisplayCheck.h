// The trial's display check: whether the display of the build on trial still answers.
#pragma once

// Whether the display a program on trial was given still answers
// (UpdateRelaunch): a program whose display went away (the session ended)
// ended for that, not for a fault of its own, and nothing can start there.
namespace DisplayCheck {

// The display is the one of the platform QT_QPA_PLATFORM names first, or,
// without it, any one named (X11 as a client of the session, with its
// authority; Wayland by a round trip). Without a display (or on a platform of
// none), nothing went away.
bool displayAnswers();

// Notes this program's own X11 connection once its QGuiApplication has made
// it, for ownConnectionClosed(). Nothing without one.
void noteOwnConnection();

// Whether this program's own X11 connection (its QGuiApplication's) was
// closed from the display's side while the program ran: xcb gave up on it
// and the display hung up its socket, as a window manager's kill-client or
// xkill leaves it. Not an error of the program's own making that the display
// did not answer by closing (a request too long, a reply it could not
// parse). xcb keeps the last failure it met, and a request sent as the
// display hangs up may fail for want of the display's limits: the socket
// says who ended it. False without a QGuiApplication on X11, or one made
// before noteOwnConnection().
bool ownConnectionClosed();

} // namespace DisplayCheck
