// What the last relaunch into a trial left for the updater to tell: a build failed, and why, or left unproved.
#pragma once

#include "update/trial/UpdateRelaunch.h"

#include <QString>

#include <optional>

// The end of the trial of the build this program installed, when this
// program was started again in its place; none after any other start. The
// updater tells it on its sheet in place of the first check (until the next
// check). WalletUpdater::Setup carries it, under the same names.
struct UpdaterRelaunchState {
    // The build an install relaunched that failed its trial, when this
    // program was started again in its place.
    std::optional<QString> failedRelaunch;
    // It failed as it could not be put in place at the bundle's path.
    bool failedPlacement = false;
    // It failed as it could not have updated itself (its release key,
    // its reading of the feed, its refusal of a folder).
    UpdateRelaunch::PathFault failedPath = UpdateRelaunch::PathFault::none;
    // The build an install relaunched whose trial was left unproved after
    // as many starts as a trial may take, when this program was started
    // again in its place (not failed: it is offered again).
    std::optional<QString> undecidedRelaunch;

    // What this start of the program was told by the supervisor
    // (UpdateRelaunch::failedBuild and the rest).
    static UpdaterRelaunchState ofThisStart();

    // There is a failed or an unproved build to tell.
    bool toTell() const { return failedRelaunch || undecidedRelaunch; }
    // A build failed its trial...
    bool failed() const { return failedRelaunch.has_value(); }
    // ...as it could not be put in place at the bundle's path.
    bool unplaced() const { return failed() && failedPlacement; }
    // ...as it could not have updated itself.
    bool cannotUpdate() const { return failed() && failedPath != UpdateRelaunch::PathFault::none; }
    // A build's trial ended unproved, and none failed.
    bool undecided() const { return !failed() && undecidedRelaunch.has_value(); }
    // The developer text of the failure on show (never shown to the
    // customer): which build, and what it could not do.
    QString failureText() const;
};
