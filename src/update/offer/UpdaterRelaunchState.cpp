// What the last relaunch left (UpdaterRelaunchState.h): read from the supervisor's word, and its developer text.
#include "update/offer/UpdaterRelaunchState.h"

using namespace Qt::StringLiterals;

// Gathers the supervisor's word into one value, then words it as one line of developer text, a
// failed build going before an unproved one.
UpdaterRelaunchState UpdaterRelaunchState::ofThisStart()
{
    UpdaterRelaunchState state;
    state.failedRelaunch = UpdateRelaunch::failedBuild();
    state.failedPlacement = UpdateRelaunch::failedPlacement();
    state.failedPath = UpdateRelaunch::failedUpdatePath();
    state.undecidedRelaunch = UpdateRelaunch::undecidedBuild();
    return state;
}

QString UpdaterRelaunchState::failureText() const
{
    using UpdateRelaunch::PathFault;
    // The order decides: no failed build means an unproved trial, and a failed placement hides a
    // path fault. Any other fault reads as not started.
    const QString why = !failedRelaunch           ? u" was not accepted in the starts of its trial"_s
        : failedPlacement                         ? u" could not be put in place"_s
        : failedPath == PathFault::key            ? u" cannot verify releases with its key"_s
        : failedPath == PathFault::feed           ? u" cannot read the update feed"_s
        : failedPath == PathFault::folder         ? u" refuses a folder it could update in"_s
                                                  : u" did not start"_s;
    // With neither build set the name stays empty, so ask toTell() first.
    return u"build "_s + failedRelaunch.value_or(undecidedRelaunch.value_or(QString())) + why
        + u"; the previous build is back"_s;
}
