// A write to a pipe or socket whose other end is gone fails that write, and
// the program goes on to handle it, instead of ending on SIGPIPE.
#pragma once

namespace BrokenPipes {

// From here on a SIGPIPE does nothing in this process. The X server closes a
// client's connection when a window manager kills the client (xkill): Qt
// then ends the program with 1 as it meant to, where the next write on that
// connection would otherwise end it by a signal first (the X libraries write
// without MSG_NOSIGNAL), which an update's trial takes for a crash. Caught by
// a handler that does nothing rather than ignored, so the programs this one
// starts get the default back. Call first thing in main().
void failTheWriteOnly();

} // namespace BrokenPipes
