// The trial's judge: how the program on trial ended, and whether that was its own fault.
#pragma once

// The judge of a new build's trial after an update (UpdateRelaunch): how the
// program on trial ended, and whether that was its own fault.
namespace UpdateRelaunch {

// The exit status of a build on trial that found another copy running.
inline constexpr int handedOverStatus = 75;

// How a trial's program ended, and what the supervisor knew then. Built by
// name: TrialEnd{.status = ..., .launched = ...}.
struct TrialEnd {
    int status = 0;           // waitpid()'s
    bool launched = false;    // its launch had ended
    bool checked = false;     // its updater's first check had ended
    bool proved = false;      // ...and proved its update path (its key, and the feed unless out of reach for its supervisor too)
    bool quitAsked = false;   // it said the customer asked it to quit (before it was accepted)
    bool stopAsked = false;   // the supervisor itself was asked to stop
    bool holdsLock = false;   // the supervisor holds the instance lock
    bool displayGone = false; // its display no longer answers
    bool displayClosed = false; // it said its display connection was closed under it
    bool answering = false;   // its event loop had answered its supervisor when it ended or was stopped
};
enum class Verdict {
    accepted,   // a normal exit the customer asked for after its launch ended and its updater's first check proved its update path
    failed,     // its own fault
    stopped,    // undecided: tried again at the next start
    handedOver, // it found another copy running: undecided, not a stop
};
// The verdict on a program that ended during its trial (before the word of
// its event loop came): only its own fault fails it (see UpdateRelaunch.h).
Verdict judge(const TrialEnd &end);
// Whether a stopped trial (Verdict::stopped, or the supervisor's own stop
// that the program took) counts among the stops in a row that fail the
// build: only where the build itself may have caused it. A session's stop
// (SIGTERM, SIGINT or SIGHUP to it or to its supervisor, or its display gone)
// that found its event loop answering counts nothing: a session ended, the
// network out of reach or not, adds nothing up. A kill (a desktop's force
// quit of a window that does not answer), its display connection closed
// under it (a window manager's kill-client), or any stop that found it
// silent counts. A quit the customer asked for is judged by what it waited
// for (TrialWords::Heard::quitExcused), not here.
bool stopCounts(const TrialEnd &end);

} // namespace UpdateRelaunch
