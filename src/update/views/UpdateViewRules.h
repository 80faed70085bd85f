// The update views' rules: what the sheet, the plate and the indicator show.
#pragma once

#include "update/offer/WalletUpdater.h"

#include <QString>

// What the update sheet, the announcement plate and the toolbar indicator
// show, as plain functions of the updater's published values and the install
// gate (no sheet or action that a restart would break is open). The views
// hold no state of their own: they read these afresh on every change.
namespace UpdateViewRules {

struct Inputs
{
    WalletUpdatePhase phase = WalletUpdatePhase::idle;
    QString version;        // of the release found, may be empty
    bool available = false; // a release is on offer
    bool announced = false; // a background check found it
    bool mayInstall = true; // the install gate
    bool selfUpdating = true; // this copy updates itself (WalletUpdater::selfUpdating)
    bool relaunchFailed = false; // the installed build did not start (WalletUpdater::relaunchFailed)
    bool relaunchUnplaced = false; // ...as it could not be put in place (WalletUpdater::relaunchUnplaced)
    bool relaunchCannotUpdate = false; // ...as it could not have updated itself (WalletUpdater::relaunchCannotUpdate)
    bool relaunchUndecided = false; // its trial proved nothing in as many starts as it may take (WalletUpdater::relaunchUndecided)
    bool sharedFolder = false; // others may write the folder holding this copy (WalletUpdater::sharedFolder)
    bool otherFiles = false; // this copy's folder holds other files too (WalletUpdater::otherFiles)
    UpdateFailure failure = UpdateFailure::none; // what the last cycle failed on (WalletUpdater::failureKind)
};

// The one action on the right of the sheet's button row.
enum class Action { none, download, install, cancel, restart, check };

// The sheet's title for a phase.
QString title(WalletUpdatePhase phase);
// A copy that cannot update itself, after a check: nothing went wrong, it is
// updated the way it was installed. The sheet says so (title, explanation)
// and offers no check.
bool updatedByItsInstall(const Inputs &in);
// title(phase), or the neutral title for a copy updated by its install.
QString title(const Inputs &in);
// "Новая версия: …" under the title, only for a release on offer with a version.
bool showsVersionLine(const Inputs &in);
QString versionLine(const QString &version);
// The failure text in phase failed, otherwise the download text naming host.
QString explanation(WalletUpdatePhase phase, const QString &host);
// What a failed cycle tells the customer: what failed (the network, the
// release, the disk, this build's settings, or something else).
QString failureText(UpdateFailure failure);
// explanation(phase, host) with the failure's own text in phase failed, or
// what is true of a copy updated by its install (or kept in a folder others
// may write, or in one that holds other files too), or of an installed build
// that did not start or whose trial ended unproved.
QString explanation(const Inputs &in, const QString &host);
// A progress bar while downloading; a spinner while checking, verifying
// and installing.
bool showsProgress(WalletUpdatePhase phase);
bool showsSpinner(WalletUpdatePhase phase);
// Why the install waits: shown with a release available or ready while the
// gate is closed.
bool showsWarning(const Inputs &in);
QString warning();

Action action(WalletUpdatePhase phase);
// action(phase), and none for a copy updated by its install.
Action action(const Inputs &in);
QString actionText(Action action);
bool actionPrimary(Action action);
// Download, install and restart wait for the gate; cancel and check never do.
bool actionEnabled(Action action, bool mayInstall);

// Close button, Esc and a click outside: not while installing.
bool closable(WalletUpdatePhase phase);
// The plate: an announced release still on offer, while the gate is open.
bool showsPlate(const Inputs &in);
// The toolbar button: while a release is on offer.
bool showsIndicator(const Inputs &in);

} // namespace UpdateViewRules
