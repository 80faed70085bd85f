/*
 * Combines store values with the view's flags into layer visibility, sheet lists and start
 * conditions for the tour and the PIN offer. The rules build on each other: an open modal blocks
 * both the offer and the tour, a due offer holds the tour back, and the list of open sheets is
 * filtered again to find the locked ones.
 */
#include "ui/shell/RootRules.h"

#include <algorithm>

void RootInputs::open(WalletNavigation::Sheet sheet)
{
    // Skipping duplicates and sorting by enum value makes two inputs with the same sheets compare
    // equal, whatever order they were opened in.
    if (!isOpen(sheet)) {
        sheets.append(sheet);
        std::sort(sheets.begin(), sheets.end());
    }
}

namespace RootRules {

bool hasModal(const RootInputs &in)
{
    return std::any_of(in.sheets.begin(), in.sheets.end(), [](WalletNavigation::Sheet sheet) {
        return WalletNavigation::sheetPage(sheet).layer == WalletNavigation::Layer::Modal;
    });
}

bool pinOfferDue(const RootInputs &in, const RootState &state)
{
    // The id test also guards the dereference below. Further down, an absent pinEnabled is unequal
    // to false and blocks the offer, while an absent pinRun is unequal to true and lets it pass.
    if (!in.userId || !in.onServiceBase || !in.runConfirmed)
        return false;
    if (state.pinOfferedTo && *state.pinOfferedTo == *in.userId)
        return false;
    // An absent flag is no "false": only a status that says so gets an offer.
    return in.hasVerification && in.pinEnabled == false && in.pinRun != true;
}

bool pinOfferFree(const RootInputs &in, const RootState &state)
{
    return state.dashboardInteractive && !in.starting && !in.busy && !hasModal(in) && !state.tourRunning
        && !state.pinOfferOpen && !state.updatesPresented;
}

bool tourReady(const RootInputs &in, const RootState &state)
{
    // A due offer blocks the tour even while something else keeps that offer from opening, so the
    // offer goes first.
    return state.dashboardInteractive && !in.starting && !in.needsRunConfirmation && !in.busy && !hasModal(in)
        && !pinOfferDue(in, state) && !state.pinOfferOpen;
}

bool columnsEnabled(const RootInputs &in, const RootState &state)
{
    return !in.starting && state.dashboardInteractive && !in.needsRunConfirmation && !state.tourRunning;
}

bool showLaunchScreen(const RootInputs &in)
{
    return in.starting;
}

bool showSessionConfirmation(const RootInputs &in)
{
    // pinCelebrating keeps the confirmation up after needsRunConfirmation has dropped;
    // showDashboard stays false for that time too.
    return !in.starting && (in.needsRunConfirmation || in.pinCelebrating);
}

bool showDashboard(const RootInputs &in)
{
    return !in.starting && !in.needsRunConfirmation && !showSessionConfirmation(in);
}

bool showCornerNotices(const RootInputs &in)
{
    return !in.starting && !in.needsRunConfirmation && !hasModal(in) && !in.whatsNewOpen;
}

bool showReleaseNotes(const RootInputs &in)
{
    return in.whatsNewOpen;
}

QList<WalletNavigation::Sheet> openSheets(const RootInputs &in, const RootState &state)
{
    using S = WalletNavigation::Sheet;
    QList<S> out;
    // Table order decides the stacking, not the order of in.sheets. A non-modal row other than the
    // two handled here stays closed.
    for (const WalletNavigation::SheetPage &row : WalletNavigation::sheetPages()) {
        bool open = false;
        if (row.layer == WalletNavigation::Layer::Modal)
            open = in.isOpen(row.sheet);
        else if (row.sheet == S::pinOffer)
            open = state.pinOfferOpen;
        else if (row.sheet == S::update)
            open = state.updatesPresented;
        // Over the session confirmation only what confirms it is drawn.
        if (open && WalletNavigation::mayOpen(row.sheet, in.needsRunConfirmation))
            out.append(row.sheet);
    }
    return out;
}

QStringList openSheetNames(const RootInputs &in, const RootState &state)
{
    QStringList out;
    for (WalletNavigation::Sheet sheet : openSheets(in, state))
        out.append(WalletNavigation::name(sheet));
    return out;
}

QStringList lockedSheetNames(const RootInputs &in, const RootState &state)
{
    QStringList out;
    if (!in.busy)
        return out;
    for (WalletNavigation::Sheet sheet : openSheets(in, state)) {
        if (!WalletNavigation::sheetPage(sheet).closableWhileBusy)
            out.append(WalletNavigation::name(sheet));
    }
    return out;
}

DashboardTiming dashboardTiming(bool reduceMotion)
{
    // With motion, clicks are taken 120 + 480 = 600 ms after the start ends; with reduced motion,
    // after 0 + 180 = 180 ms.
    return reduceMotion ? DashboardTiming{0, 180} : DashboardTiming{120, 480};
}

} // namespace RootRules
