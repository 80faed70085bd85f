// The trial's judge (TrialVerdict.h).
#include "update/trial/TrialVerdict.h"

#include <csignal>

#include <sys/wait.h>

namespace UpdateRelaunch {

namespace {

Verdict judgeProgram(const TrialEnd &end)
{
    if (end.stopAsked)
        return Verdict::stopped;
    if (WIFSIGNALED(end.status)) {
        switch (WTERMSIG(end.status)) {
        case SIGTERM:
        case SIGINT:
        case SIGHUP:
        case SIGKILL:
            // Sent by someone else: the supervisor's own ends are judged
            // before they are sent.
            return Verdict::stopped;
        default:
            // A crash, or a signal nobody sends to stop a program.
            return Verdict::failed;
        }
    }
    if (!WIFEXITED(end.status))
        return Verdict::failed;
    switch (WEXITSTATUS(end.status)) {
    case 0:
        // Its event loop ended before it was accepted: the customer's quit,
        // or its own doing (its code closed its window or quit), which fails
        // it. A quit after its launch ended and its updater's first check
        // proved its update path accepts it: a build that cannot fetch its
        // successor is no build to keep.
        if (!end.quitAsked)
            return Verdict::failed;
        return end.launched && end.checked && end.proved ? Verdict::accepted : Verdict::stopped;
    case handedOverStatus:
        // No other copy can run while the supervisor holds the lock.
        return end.holdsLock ? Verdict::failed : Verdict::handedOver;
    case 1:
        // Its display connection was closed under it (a window manager's
        // kill-client, xkill): Qt ends it with 1, a force quit.
        return end.displayClosed ? Verdict::stopped : Verdict::failed;
    default:
        return Verdict::failed;
    }
}

} // namespace

Verdict judge(const TrialEnd &end)
{
    const Verdict verdict = judgeProgram(end);
    // Its display went away (the session ends): nothing to judge it by.
    return verdict == Verdict::failed && end.displayGone ? Verdict::stopped : verdict;
}

bool stopCounts(const TrialEnd &end)
{
    if (!end.answering)
        return true;
    if (WIFSIGNALED(end.status)) {
        switch (WTERMSIG(end.status)) {
        case SIGTERM:
        case SIGINT:
        case SIGHUP:
            return false;
        default:
            // Killed (a force quit), or a crash on its way out.
            return true;
        }
    }
    // Its display connection closed while its display still answers: a
    // kill-client, a force quit. Otherwise it ended on the session's stop,
    // or as its display went away.
    if (end.displayClosed && !end.stopAsked && !end.displayGone)
        return true;
    return !(WIFEXITED(end.status) && (end.stopAsked || end.displayGone));
}

} // namespace UpdateRelaunch
