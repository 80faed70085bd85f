#pragma once

#include "store/WalletNavigation.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the root view decides from the store's published values and its own
// state: which overlays and sheets show, when the columns take clicks, and
// when the guided tour and the PIN offer may start. Plain functions over
// plain values, so every rule is a table test.

// The store values the root view reacts to.
struct RootInputs
{
    bool starting = true;
    bool needsRunConfirmation = false;
    bool busy = false;
    // The sheets open in the store's navigation, bottom to top.
    QList<WalletNavigation::Sheet> sheets;
    // The signed-in customer's id; none while nobody is signed in.
    std::optional<QString> userId;
    // The store's endpoint is the service base of the build.
    bool onServiceBase = false;
    bool runConfirmed = false;
    // The held contact status: absent, or its PIN flags (each may be absent).
    bool hasVerification = false;
    std::optional<bool> pinEnabled;
    std::optional<bool> pinRun;
    bool whatsNewOpen = false;
    bool pinCelebrating = false;

    bool isOpen(WalletNavigation::Sheet sheet) const { return sheets.contains(sheet); }
    void open(WalletNavigation::Sheet sheet);

    bool operator==(const RootInputs &) const = default;
};

// The root view's own state.
struct RootState
{
    bool dashboardVisible = false;
    bool dashboardInteractive = false;
    bool tourRunning = false;
    // The PIN editor offered in its create mode, shown while true.
    bool pinOfferOpen = false;
    // Whom the PIN editor was offered to in this run.
    std::optional<QString> pinOfferedTo;
    bool updatesPresented = false;
};

namespace RootRules {

// A sheet of the store's layer is open (not the PIN offer, not the update
// sheet: those belong to the view).
bool hasModal(const RootInputs &in);
// A confirmed customer on the service base without a PIN, not yet offered one.
bool pinOfferDue(const RootInputs &in, const RootState &state);
// Nothing else is in the way of the PIN offer.
bool pinOfferFree(const RootInputs &in, const RootState &state);
// The tour may start now.
bool tourReady(const RootInputs &in, const RootState &state);

// The columns (sidebar and page) take the pointer.
bool columnsEnabled(const RootInputs &in, const RootState &state);
bool showLaunchScreen(const RootInputs &in);
// The dashboard (the columns, the tour, the release notes, the update
// plate) is visible at all: never while the store starts, nor while the run
// is not known to be confirmed, nor under the session confirmation. Hidden,
// not only covered: nothing of the account is left for a screen reader.
bool showDashboard(const RootInputs &in);
bool showSessionConfirmation(const RootInputs &in);
bool showCornerNotices(const RootInputs &in);
bool showReleaseNotes(const RootInputs &in);

// The sheets presented, bottom to top: the navigation's and the view's own
// in the order of WalletNavigation::Sheet. Several may be open at once; each
// stacks over the ones before it. While the run needs confirming only the
// sheets the page table lets open then (sign-in, full confirmation) are
// presented: nothing of the account is drawn over the session confirmation.
QList<WalletNavigation::Sheet> openSheets(const RootInputs &in, const RootState &state);
// The same by name ("feedback", "deposit", "return", ...).
QStringList openSheetNames(const RootInputs &in, const RootState &state);
// The open sheets that the customer cannot close now (an action runs).
QStringList lockedSheetNames(const RootInputs &in, const RootState &state);

// After the launch screen leaves: the dashboard shows after visibleMs and
// takes clicks interactiveMs after that.
struct DashboardTiming
{
    int visibleMs;
    int interactiveMs;
};
DashboardTiming dashboardTiming(bool reduceMotion);

} // namespace RootRules
