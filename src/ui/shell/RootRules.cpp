#include "ui/shell/RootRules.h"

namespace RootRules {

bool hasModal(const RootInputs &in)
{
    return in.reauthRequested || in.showDeposit || in.showReturn || in.showAccount || in.showSignIn
        || in.showFeedback || in.paymentOpen;
}

bool pinOfferDue(const RootInputs &in, const RootState &state)
{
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
    return !in.starting && (in.needsRunConfirmation || in.pinCelebrating);
}

bool showCornerNotices(const RootInputs &in)
{
    return !in.starting && !in.needsRunConfirmation && !hasModal(in) && !in.whatsNewOpen;
}

bool showReleaseNotes(const RootInputs &in)
{
    return in.whatsNewOpen;
}

QStringList openSheets(const RootInputs &in, const RootState &state)
{
    QStringList out;
    const auto add = [&out](bool on, const char *name) {
        if (on)
            out.append(QString::fromLatin1(name));
    };
    add(in.showFeedback, "feedback");
    add(in.showDeposit, "deposit");
    add(in.showReturn, "return");
    add(in.showAccount, "account");
    add(in.reauthRequested, "reauth");
    add(in.showSignIn, "signIn");
    add(state.pinOfferOpen, "pinOffer");
    add(state.updatesPresented, "update");
    add(in.paymentOpen, "payment");
    return out;
}

DashboardTiming dashboardTiming(bool reduceMotion)
{
    return reduceMotion ? DashboardTiming{0, 180} : DashboardTiming{120, 480};
}

} // namespace RootRules
