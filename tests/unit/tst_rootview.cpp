/*
 * Checks the root view in two ways. The table-driven tests start from a settled customer and an
 * interactive dashboard, let a row's tweak change the RootInputs or the RootState, and compare
 * what the stateless RootRules functions answer. The others drive a RootViewModel by pushing
 * inputs, calling appear() and moving a FakeClock, so delays are checked to the millisecond
 * without waiting. Clock and motion setting are renewed before each row, because the motion
 * setting sits in a process-wide object.
 */
#include "FakeClock.h"
#include "StoreWriter.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "platform/AppEvents.h"
#include "platform/Motion.h"
#include "platform/UserDefaults.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"
#include "ui/shell/RootRules.h"
#include "ui/shell/RootViewModel.h"
#include "ui/shell/WalletAssembly.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourWiring.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Lets a test data column carry a std::function, since addColumn and QFETCH go through the
// meta-type system. The macro has to stand outside any namespace; Tweak is only an alias, so the
// declaration covers it too.
Q_DECLARE_METATYPE(std::function<void(RootInputs &, RootState &)>)
using Tweak = std::function<void(RootInputs &, RootState &)>;

namespace {
// A confirmed customer on the service base without a PIN, the dashboard
// interactive and nothing open: the PIN offer is due and free.
RootInputs settled()
{
    // Fields not set here, such as busy, needsRunConfirmation and the open sheets, keep their
    // defaults, and the rows count on those defaults blocking nothing.
    RootInputs in;
    in.starting = false;
    in.userId = u"u1"_s;
    in.onServiceBase = true;
    in.runConfirmed = true;
    in.hasVerification = true;
    // An explicit false is needed: the field is optional, and an absent value does not make the
    // offer due.
    in.pinEnabled = false;
    in.pinRun = false;
    return in;
}

// The PIN offer, the update sheet, the running tour and the customer already offered a PIN stay at
// their defaults, so a tweak sets just the flag its row is about.
RootState interactive()
{
    RootState state;
    state.dashboardVisible = true;
    state.dashboardInteractive = true;
    return state;
}

// A customer who has a PIN: nothing is due.
RootInputs withPin()
{
    // Differs from settled() in this one field, which takes the due PIN offer out of the way.
    // Tests of other rules start here, because a due offer alone would already hold the tour back.
    RootInputs in = settled();
    in.pinEnabled = true;
    return in;
}
} // namespace

// The root view's rules: which layers and sheets show, when the columns take
// clicks, the dashboard's timing, the PIN offer, the tour's readiness and the
// entrance offsets.
class RootViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;

private Q_SLOTS:
    // Qt Test runs this once, ahead of the first test, so the isolation is in place before any
    // view model or store is built.
    void initTestCase() { isolateUserDefaults(); }
    void init()
    {
        // Runs before each data row, not just each test function, so a row never inherits elapsed
        // time or pending jobs from the one before.
        clock = std::make_unique<FakeClock>();
        // The reduce-motion rows of two tests switch this on for the whole process; without the
        // reset the tests after them would see the shortened timing.
        Motion::instance().setReduceMotion(false);
    }
    // Qt Test calls this even when a check has failed. The view models are locals of the test
    // functions, so they are gone before the clock is.
    void cleanup() { clock.reset(); }

    void modalSheets_data()
    {
        // Columns are the change to make, whether hasModal() then holds, and the names of the
        // sheets drawn, from bottom to top.
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<QStringList>("sheets");
        QTest::newRow("nothing") << Tweak([](RootInputs &, RootState &) {}) << false << QStringList{};
        // Modal sheets are opened in the inputs, while the PIN offer and the update sheet are
        // flags of the RootState. That is why hasModal() can answer from the inputs alone.
        QTest::newRow("feedback") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::feedback); }) << true
                                  << QStringList{u"feedback"_s};
        QTest::newRow("deposit") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::deposit); }) << true
                                 << QStringList{u"deposit"_s};
        QTest::newRow("return") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::balanceReturn); }) << true
                                << QStringList{u"return"_s};
        QTest::newRow("add login") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::account); }) << true
                                   << QStringList{u"account"_s};
        QTest::newRow("re-confirmation") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::reauth); })
                                         << true << QStringList{u"reauth"_s};
        QTest::newRow("sign-in") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::signIn); }) << true
                                 << QStringList{u"signIn"_s};
        QTest::newRow("payment") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::payment); }) << true
                                 << QStringList{u"payment"_s};
        // Neither the PIN offer nor the update sheet counts as a modal.
        QTest::newRow("PIN offer") << Tweak([](RootInputs &, RootState &s) { s.pinOfferOpen = true; }) << false
                                   << QStringList{u"pinOffer"_s};
        QTest::newRow("update sheet") << Tweak([](RootInputs &, RootState &s) { s.updatesPresented = true; }) << false
                                      << QStringList{u"update"_s};
        // Several at once stack in a fixed order, the payment on top.
        QTest::newRow("stacked") << Tweak([](RootInputs &in, RootState &s) {
            // The opening order here is payment, feedback, update, sign-in, yet the expected list
            // is feedback, sign-in, update, payment. A rule that returned the order of opening
            // would fail this row.
            in.open(WalletNavigation::Sheet::payment);
            in.open(WalletNavigation::Sheet::feedback);
            s.updatesPresented = true;
            in.open(WalletNavigation::Sheet::signIn);
        }) << true << QStringList{u"feedback"_s, u"signIn"_s, u"update"_s, u"payment"_s};
    }
    void modalSheets()
    {
        QFETCH(Tweak, tweak);
        QFETCH(bool, modal);
        QFETCH(QStringList, sheets);
        // With a PIN no offer is due, so when the tour check below finds the tour held back, the
        // modal is the reason.
        RootInputs in = withPin();
        RootState state = interactive();
        tweak(in, state);
        QCOMPARE(RootRules::hasModal(in), modal);
        QCOMPARE(RootRules::openSheetNames(in, state), sheets);
        // A modal hides the corner notices and holds the tour back.
        QCOMPARE(RootRules::showCornerNotices(in), !modal);
        // Checked in one direction only, because a row without a modal can still hold the tour
        // back: an open PIN offer does, the update sheet does not.
        if (modal)
            QVERIFY(!RootRules::tourReady(in, state));
    }

    // While the session waits for confirmation (the app lock, or a run the
    // service has not confirmed) only the sign-in and the full confirmation
    // open: the store's navigation refuses every other sheet, whoever asks
    // (menu, shortcut, page, notice), closes the ones open when it began,
    // and the root view draws none of them over the session confirmation.
    void sheetsWhileConfirmationIsNeeded_data()
    {
        using S = WalletNavigation::Sheet;
        // The last column says whether the sheet may be open while confirmation is needed; the
        // same answer is expected from the navigation and from the drawing rule.
        QTest::addColumn<S>("sheet");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("opens");
        const QList<std::pair<S, bool>> table{
            {S::feedback, false}, {S::deposit, false}, {S::balanceReturn, false}, {S::account, false},
            {S::catalogueProduct, false}, {S::reauth, true}, {S::signIn, true}, {S::pinOffer, false},
            {S::update, false}, {S::payment, false}, {S::outcomes, false},
        };
        // A check in the data function stops the test before its rows run. A sheet added to the
        // navigation makes the counts differ, so it needs its own entry in this table.
        QCOMPARE(table.size(), WalletNavigation::sheetPages().size());
        for (const auto &[sheet, opens] : table) {
            // Each sheet gives two rows, one per reason for needing confirmation, so the eleven
            // entries make 22 rows. The expected result is the same for both reasons.
            const QString name = WalletNavigation::name(sheet);
            QTest::newRow(qPrintable(name + u", locked"_s)) << sheet << true << opens;
            QTest::newRow(qPrintable(name + u", run unconfirmed"_s)) << sheet << false << opens;
        }
    }
    void sheetsWhileConfirmationIsNeeded()
    {
        using S = WalletNavigation::Sheet;
        QFETCH(S, sheet);
        QFETCH(bool, locked);
        QFETCH(bool, opens);
        // A confirmed customer on the service base.
        WalletStore store;
        // The writer changes the store's state directly, which lets the test reach a confirmed
        // session, and later a locked one, without any service.
        StoreWriter writer(store);
        WalletUser anna;
        anna.id = u"u1"_s;
        writer.setUser(anna);
        writer.setEndpoint(WalletService::base());
        writer.setVerification(ContactStatus{});
        writer.setRunConfirmed(true);
        WalletNavigation &navigation = *store.navigation();
        navigation.open(sheet);
        // The sheet has to be open first; otherwise finding it closed after the lock would prove
        // nothing.
        QVERIFY(navigation.isOpen(sheet));

        // The lock, or the run found unconfirmed, closes what may not stay.
        if (locked)
            writer.setAppLocked(true);
        else
            writer.setRunConfirmed(false);
        // Both branches must lead to the same state, since the checks that follow do not ask which
        // one was taken.
        QVERIFY(store.needsRunConfirmation());
        // No call to the navigation comes in between, so the change of session state by itself
        // closes the refused sheets and leaves sign-in and reauth open.
        QCOMPARE(navigation.isOpen(sheet), opens);
        // Nobody opens it now.
        navigation.close(sheet);
        // Closing first matters for the two allowed sheets: they survived the lock, and without it
        // the check would see the old opening instead of the new one.
        navigation.open(sheet);
        QCOMPARE(navigation.isOpen(sheet), opens);
        // Had it got into the stack, the root view would not draw it.
        RootInputs in = RootViewModel::inputsOf(store);
        RootState state = interactive();
        // Puts the sheet into the copied inputs by hand, past the navigation that just refused it.
        // Only sheets of the Modal layer live in that stack; the PIN offer and the update sheet
        // are set as flags below.
        if (WalletNavigation::sheetPage(sheet).layer == WalletNavigation::Layer::Modal)
            in.open(sheet);
        state.pinOfferOpen = sheet == S::pinOffer;
        state.updatesPresented = sheet == S::update;
        // Shows that inputsOf() carried the need for confirmation over from the store; without it
        // the drawing check below would test the wrong case.
        QVERIFY(in.needsRunConfirmation);
        // This is the second barrier: openSheets() leaves the sheet out although the inputs or the
        // state say it is open.
        QCOMPARE(RootRules::openSheets(in, state).contains(sheet), opens);

        // Confirmed again: it opens and shows.
        if (locked)
            writer.setAppLocked(false);
        else
            writer.setRunConfirmed(true);
        navigation.open(sheet);
        QVERIFY(navigation.isOpen(sheet));
        // The inputs are a snapshot taken while confirmation was needed and do not follow the
        // store, so the flag is cleared by hand. The sheet is still marked open in them, which
        // shows that this flag alone kept it from being drawn.
        in.needsRunConfirmation = false;
        QVERIFY(RootRules::openSheets(in, state).contains(sheet));
    }

    void pinOfferDue_data()
    {
        // Each row breaks one condition of the settled customer, so a wrong answer points at the
        // condition that was dropped or misread.
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<bool>("due");
        QTest::newRow("no PIN, confirmed") << Tweak([](RootInputs &, RootState &) {}) << true;
        // The two optional fields treat absence differently: an absent pinRun still leaves the
        // offer due, while an absent pinEnabled does not.
        QTest::newRow("pinRun absent") << Tweak([](RootInputs &in, RootState &) { in.pinRun.reset(); }) << true;
        QTest::newRow("signed out") << Tweak([](RootInputs &in, RootState &) { in.userId.reset(); }) << false;
        QTest::newRow("other endpoint") << Tweak([](RootInputs &in, RootState &) { in.onServiceBase = false; }) << false;
        QTest::newRow("run not confirmed") << Tweak([](RootInputs &in, RootState &) { in.runConfirmed = false; })
                                           << false;
        QTest::newRow("no contact status") << Tweak([](RootInputs &in, RootState &) {
            // Without a contact status its optional values are absent too, so the row clears them
            // together.
            in.hasVerification = false;
            in.pinEnabled.reset();
            in.pinRun.reset();
        }) << false;
        // Only an explicit "false" is no PIN.
        QTest::newRow("pinEnabled absent") << Tweak([](RootInputs &in, RootState &) { in.pinEnabled.reset(); })
                                           << false;
        QTest::newRow("PIN set") << Tweak([](RootInputs &in, RootState &) { in.pinEnabled = true; }) << false;
        QTest::newRow("PIN of this run") << Tweak([](RootInputs &in, RootState &) { in.pinRun = true; }) << false;
        // The state remembers a customer's id, not a plain yes. With userId "u1", a remembered
        // "u1" means the offer was made, while "u2" in the next row leaves it due.
        QTest::newRow("offered already") << Tweak([](RootInputs &, RootState &s) { s.pinOfferedTo = u"u1"_s; })
                                         << false;
        QTest::newRow("offered to another") << Tweak([](RootInputs &, RootState &s) { s.pinOfferedTo = u"u2"_s; })
                                            << true;
    }
    void pinOfferDue()
    {
        QFETCH(Tweak, tweak);
        QFETCH(bool, due);
        RootInputs in = settled();
        RootState state = interactive();
        tweak(in, state);
        // The second check expects the exact opposite for the tour, also in the rows for a
        // signed-out customer, another endpoint or an unconfirmed run. So tourReady() does not
        // itself ask for those conditions; it only waits for the offer they would make due.
        QCOMPARE(RootRules::pinOfferDue(in, state), due);
        // The tour waits while an offer is due.
        QCOMPARE(RootRules::tourReady(in, state), !due);
    }

    void offerAndTourWaitFor_data()
    {
        // The offer and the tour wait for overlapping but different things, so each row states
        // both answers. The rows where they differ are the ones to watch when changing either
        // rule.
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<bool>("offerFree");
        QTest::addColumn<bool>("tourReady");
        // For the tour, the customer has a PIN (no offer due).
        QTest::newRow("all clear") << Tweak([](RootInputs &, RootState &) {}) << true << true;
        QTest::newRow("starting") << Tweak([](RootInputs &in, RootState &) { in.starting = true; }) << false << false;
        QTest::newRow("not yet interactive")
            << Tweak([](RootInputs &, RootState &s) { s.dashboardInteractive = false; }) << false << false;
        QTest::newRow("busy") << Tweak([](RootInputs &in, RootState &) { in.busy = true; }) << false << false;
        QTest::newRow("modal") << Tweak([](RootInputs &in, RootState &) { in.open(WalletNavigation::Sheet::deposit); }) << false << false;
        // A running tour keeps the offer away but stays ready itself; if running ended the
        // readiness, the tour would withdraw its own condition.
        QTest::newRow("tour running") << Tweak([](RootInputs &, RootState &s) { s.tourRunning = true; }) << false
                                      << true;
        QTest::newRow("offer open") << Tweak([](RootInputs &, RootState &s) { s.pinOfferOpen = true; }) << false
                                    << false;
        // The update sheet holds back the offer but not the tour.
        QTest::newRow("update sheet") << Tweak([](RootInputs &, RootState &s) { s.updatesPresented = true; }) << false
                                      << true;
        // The reverse case: a needed confirmation holds back the tour, while pinOfferFree() does
        // not look at it.
        QTest::newRow("run needs confirming")
            << Tweak([](RootInputs &in, RootState &) { in.needsRunConfirmation = true; }) << true << false;
    }
    void offerAndTourWaitFor()
    {
        QFETCH(Tweak, tweak);
        QFETCH(bool, offerFree);
        QFETCH(bool, tourReady);
        RootInputs in = settled();
        RootState state = interactive();
        tweak(in, state);
        QCOMPARE(RootRules::pinOfferFree(in, state), offerFree);
        // A second pair of inputs and state is needed: for the settled customer a due offer would
        // make tourReady() false in each row. The tweaks capture nothing, so applying one twice is
        // harmless.
        RootInputs pin = withPin();
        RootState pinState = interactive();
        tweak(pin, pinState);
        QCOMPARE(RootRules::tourReady(pin, pinState), tourReady);
    }

    void overlays_data()
    {
        // The four answers are, in order, launch screen, session confirmation, corner notices and
        // clickable columns.
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<bool>("launch");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>("corner");
        QTest::addColumn<bool>("columns");
        QTest::newRow("dashboard") << Tweak([](RootInputs &, RootState &) {}) << false << false << true << true;
        // The launch screen hides everything; a needed confirmation comes in
        // only as it leaves.
        QTest::newRow("starting, run unconfirmed") << Tweak([](RootInputs &in, RootState &) {
            // Both conditions are set at once to show which wins: the launch screen is up and the
            // confirmation is not, although it is needed.
            in.starting = true;
            in.needsRunConfirmation = true;
        }) << true << false << false << false;
        QTest::newRow("run needs confirming")
            << Tweak([](RootInputs &in, RootState &) { in.needsRunConfirmation = true; }) << false << true << false
            << false;
        // The celebration after a correct PIN keeps the confirmation up.
        QTest::newRow("celebrating") << Tweak([](RootInputs &in, RootState &) { in.pinCelebrating = true; }) << false
                                     << true << true << true;
        // Release notes take away the corner notices but leave the columns clickable, so the two
        // cannot share one condition.
        QTest::newRow("release notes") << Tweak([](RootInputs &in, RootState &) { in.whatsNewOpen = true; }) << false
                                       << false << false << true;
        // Corner notices do not wait for the dashboard to become interactive; the columns do.
        QTest::newRow("visible, not yet interactive")
            << Tweak([](RootInputs &, RootState &s) { s.dashboardInteractive = false; }) << false << false << true
            << false;
        // The tour blocks the columns only; the corner notices stay.
        QTest::newRow("tour running") << Tweak([](RootInputs &, RootState &s) { s.tourRunning = true; }) << false
                                      << false << true << false;
    }
    void overlays()
    {
        QFETCH(Tweak, tweak);
        QFETCH(bool, launch);
        QFETCH(bool, confirmation);
        QFETCH(bool, corner);
        QFETCH(bool, columns);
        RootInputs in = withPin();
        RootState state = interactive();
        tweak(in, state);
        // The first three rules read the inputs alone. Only columnsEnabled() also needs the state,
        // for the dashboard's progress and the running tour.
        QCOMPARE(RootRules::showLaunchScreen(in), launch);
        QCOMPARE(RootRules::showSessionConfirmation(in), confirmation);
        QCOMPARE(RootRules::showCornerNotices(in), corner);
        QCOMPARE(RootRules::columnsEnabled(in, state), columns);
    }

    void dashboardTiming_data()
    {
        // Both times count from the moment the start ends, not from each other: with motion the
        // dashboard shows at 120 ms and takes clicks at 600 ms, 480 ms later.
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("visibleMs");
        QTest::addColumn<int>("interactiveMs");
        QTest::newRow("motion") << false << 120 << 600;
        QTest::newRow("reduce motion") << true << 0 << 180;
    }
    void dashboardTiming()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(int, visibleMs);
        QFETCH(int, interactiveMs);
        Motion::instance().setReduceMotion(reduceMotion);
        RootViewModel vm;
        // Inputs without a start in progress come first, before appear(). The checks below show
        // that they leave nothing behind that would show the dashboard during the start that
        // follows.
        vm.setInputs(withPin());
        RootInputs starting = withPin();
        starting.starting = true;
        vm.setInputs(starting);
        vm.appear();
        QVERIFY(!vm.dashboardVisible());
        // Far longer than either delay, so a timer wrongly begun during the start would have
        // fired.
        clock->advance(10000);
        QVERIFY(!vm.dashboardVisible());

        vm.setInputs(withPin());
        if (visibleMs > 0) {
            // Stops one millisecond short, at 119 ms, so that the next step proves the exact
            // moment. Reduced motion has no such moment before, its delay being 0.
            clock->advance(visibleMs - 1);
            QVERIFY(!vm.dashboardVisible());
        }
        // With reduced motion the clock moves by 0, so the dashboard has to show without any time
        // passing.
        clock->advance(visibleMs > 0 ? 1 : 0);
        QVERIFY(vm.dashboardVisible());
        QVERIFY(!vm.dashboardInteractive());
        QVERIFY(!vm.columnsEnabled());
        // With motion this is 600 - 120 - 1 = 479, which brings the total to 599 ms; with reduced
        // motion 180 - 0 - 1 = 179. One more millisecond reaches the limit.
        clock->advance(interactiveMs - visibleMs - 1);
        QVERIFY(!vm.dashboardInteractive());
        clock->advance(1);
        QVERIFY(vm.dashboardInteractive());
        QVERIFY(vm.columnsEnabled());

        // Starting again hides it at once; a start that ends early cancels
        // the job it began.
        vm.setInputs(starting);
        // The clock has not moved since the inputs changed, so hiding cannot depend on a timer.
        QVERIFY(!vm.dashboardVisible() && !vm.dashboardInteractive());
        vm.setInputs(withPin());
        // Goes just far enough for the dashboard to show, which leaves the step to interactive
        // still pending when the start returns.
        clock->advance(visibleMs);
        vm.setInputs(starting);
        clock->advance(5000);
        QVERIFY(!vm.dashboardVisible() && !vm.dashboardInteractive());
        // Nothing may be left waiting: the job has to be cancelled, not merely ignored when it
        // fires.
        QCOMPARE(clock->pending(), 0);
    }

    void dashboardOnFirstAppearanceAfterTheLaunch()
    {
        RootViewModel vm;
        vm.setInputs(withPin());
        // The inputs already say the start is over, so no later change will begin the timing;
        // appear() itself has to do it.
        vm.appear();
        QVERIFY(!vm.dashboardVisible());
        clock->advance(600);
        QVERIFY(vm.dashboardInteractive());
    }

    void pinOfferOncePerCustomer()
    {
        RootViewModel vm;
        RootInputs starting = settled();
        starting.starting = true;
        vm.setInputs(starting);
        vm.appear();
        // The end of the start begins the 600 ms; the offer waits for the dashboard to become
        // interactive and opens at that same millisecond.
        vm.setInputs(settled());
        QVERIFY(!vm.pinOfferOpen());
        clock->advance(599);
        QVERIFY(!vm.pinOfferOpen());
        clock->advance(1);
        QVERIFY(vm.pinOfferOpen());
        QCOMPARE(vm.openSheets(), QStringList{u"pinOffer"_s});
        QVERIFY(!vm.tourReady());

        vm.closeSheet(u"pinOffer"_s);
        QVERIFY(!vm.pinOfferOpen());
        // Closing does not make the offer due again, because the customer's id has been
        // remembered. That in turn frees the tour, with no new inputs needed.
        QVERIFY(!vm.pinOfferDue());
        QVERIFY(vm.tourReady());
        // Nothing brings it back for the same customer ...
        RootInputs busy = settled();
        busy.busy = true;
        // Going busy and free again makes the view model weigh the offer anew, so it would reopen
        // here if it were not remembered.
        vm.setInputs(busy);
        vm.setInputs(settled());
        QVERIFY(!vm.pinOfferOpen());
        // ... but another customer is offered it.
        RootInputs other = settled();
        other.userId = u"u2"_s;
        vm.setInputs(other);
        // Opens without moving the clock, since the dashboard is already interactive and only the
        // customer has changed.
        QVERIFY(vm.pinOfferOpen());
        // The session lock closes it.
        AppEvents::instance().postAppLocked();
        // Checked right after posting, with no event loop in between, so the view model has to
        // hear the lock directly.
        QVERIFY(!vm.pinOfferOpen());
    }

    void pinOfferWaitsUntilFree()
    {
        QTemporaryDir dir;
        // The locals are destroyed in reverse order: the view model goes before the tour it points
        // to, the tour before its defaults, and the directory with the file last.
        UserDefaults defaults(dir.filePath(u"d.conf"_s));
        WalletTour tour(defaults);
        RootViewModel vm;
        vm.setTour(&tour);
        RootInputs busy = settled();
        busy.busy = true;
        vm.setInputs(busy);
        vm.appear();
        clock->advance(600);
        QVERIFY(!vm.pinOfferOpen());
        // Each new obstacle is set before the previous one is lifted, in the order busy, update
        // sheet, tour. The offer never has a free moment in between, so each check tests one
        // obstacle alone.
        vm.setUpdatesPresented(true);
        vm.setInputs(settled());
        QVERIFY(!vm.pinOfferOpen());
        tour.begin(u"u1"_s, Section::home);
        vm.setUpdatesPresented(false);
        QVERIFY(!vm.pinOfferOpen());
        // Only the tour changes here, so the view model has to notice its end by itself and open
        // the waiting offer.
        tour.stop();
        QVERIFY(vm.pinOfferOpen());
    }

    void tourStartsWhenReady()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"d.conf"_s));
        WalletTour tour(defaults);
        WalletTourWiring wiring;
        wiring.setTour(&tour);
        RootViewModel vm;
        vm.setTour(&tour);
        // Connected before the first inputs arrive so that no change is missed. Readiness is
        // passed on last: by the time the wiring hears it, the customer, the modal and the need
        // for confirmation are already current.
        QObject::connect(&vm, &RootViewModel::changed, &wiring, [&] {
            wiring.setUserId(vm.userId());
            wiring.setHasModal(vm.hasModal());
            wiring.setNeedsRunConfirmation(vm.inputs().needsRunConfirmation);
            wiring.setReady(vm.tourReady());
        });
        vm.setInputs(withPin());
        vm.appear();
        wiring.appear();
        QVERIFY(!tour.running());
        clock->advance(600);
        // The tour starts in the same step in which the dashboard becomes interactive, carried
        // through changed() and the wiring.
        QVERIFY(tour.running());
        QCOMPARE(tour.owner(), u"u1"_s);
        // The running tour keeps the columns from taking clicks; a modal stops it
        // for good in this run.
        QVERIFY(!vm.columnsEnabled());
        RootInputs modal = withPin();
        modal.open(WalletNavigation::Sheet::signIn);
        vm.setInputs(modal);
        QVERIFY(!tour.running());
        // The conditions are all met again, so only the memory of the earlier stop keeps the tour
        // from restarting.
        vm.setInputs(withPin());
        QVERIFY(!tour.running());
        QVERIFY(vm.columnsEnabled());
    }

    void entranceReplayAfterCelebration_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void entranceReplayAfterCelebration()
    {
        QFETCH(bool, reduceMotion);
        Motion::instance().setReduceMotion(reduceMotion);
        RootViewModel vm;
        RootInputs celebrating = withPin();
        // The dashboard comes in beneath the celebration on its usual timing, so its entrance has
        // already played when the celebration ends.
        celebrating.pinCelebrating = true;
        vm.setInputs(celebrating);
        vm.appear();
        clock->advance(600);
        QVERIFY(vm.dashboardVisible());
        vm.setInputs(withPin());
        // With motion the dashboard is hidden for a moment so that the entrance can play again;
        // with reduced motion it stays visible. The expected value is therefore the setting
        // itself.
        QCOMPARE(vm.dashboardVisible(), reduceMotion);
        // The replay touches visibility only, so the columns do not lose their clicks for another
        // 600 ms.
        QVERIFY(vm.dashboardInteractive());
        // The return is queued as an event rather than timed by the clock, so the test delivers it
        // by hand.
        QCoreApplication::sendPostedEvents();
        QVERIFY(vm.dashboardVisible());
    }

    void entranceOffsets_data()
    {
        // A plain int rather than the enum, because the last two rows pass 11 and -1, which name
        // no block and must give no offset and no delay.
        QTest::addColumn<int>("block");
        QTest::addColumn<QPointF>("ltr");
        QTest::addColumn<int>("delay");
        QTest::newRow("sidebar") << int(WalletAssembly::Sidebar) << QPointF(-12, 0) << 0;
        QTest::newRow("header") << int(WalletAssembly::Header) << QPointF(0, -6) << 20;
        QTest::newRow("introduction") << int(WalletAssembly::Introduction) << QPointF(-6, 12) << 40;
        QTest::newRow("balance") << int(WalletAssembly::Balance) << QPointF(6, 12) << 60;
        QTest::newRow("plan") << int(WalletAssembly::Plan) << QPointF(-6, 12) << 120;
        QTest::newRow("footer") << int(WalletAssembly::Footer) << QPointF(-6, 12) << 200;
        QTest::newRow("no block") << 11 << QPointF(0, 0) << 0;
        QTest::newRow("negative") << -1 << QPointF(0, 0) << 0;
    }
    void entranceOffsets()
    {
        QFETCH(int, block);
        QFETCH(QPointF, ltr);
        QFETCH(int, delay);
        // The mirrored check below adds 0.0 because negating a zero gives -0.0, and -0.0 + 0.0 is
        // plain 0. The header thus stays at (0, -6), while the sidebar goes from (-12, 0) to (12,
        // 0).
        QCOMPARE(WalletAssembly::hiddenOffset(block, false), ltr);
        // Right to left turns the horizontal part only.
        QCOMPARE(WalletAssembly::hiddenOffset(block, true), QPointF(-ltr.x() + 0.0, ltr.y()));
        // The flag removes the stagger altogether: the footer's 200 ms becomes 0, like that of
        // each other block.
        QCOMPARE(WalletAssembly::delayMs(block, false), delay);
        QCOMPARE(WalletAssembly::delayMs(block, true), 0);
    }

    void revealDelays()
    {
        QCOMPARE(WalletAssembly::revealDelayMs(0), 0);
        QCOMPARE(WalletAssembly::revealDelayMs(4), 220);
        // Unlike the delay, the duration does not fall to zero with the flag; it shortens from 280
        // to 120 ms.
        QCOMPARE(WalletAssembly::durationMs(false), 280);
        QCOMPARE(WalletAssembly::durationMs(true), 120);
    }
};

WALLET_TEST_MAIN(RootViewTest)
#include "tst_rootview.moc"
