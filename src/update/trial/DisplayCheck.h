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

// Whether this program's own X11 connection (its QGuiApplication's) was
// closed from the display's side while the program ran: xcb's socket error,
// as a window manager's kill-client or xkill leaves it; not an error of the
// program's own making (a request too long, a reply it could not parse).
// False without a QGuiApplication on X11.
bool ownConnectionClosed();

} // namespace DisplayCheck
