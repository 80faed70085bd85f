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

} // namespace UpdateRelaunch
