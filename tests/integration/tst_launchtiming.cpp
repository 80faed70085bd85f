/*
 * Steps a root view model through launch by moving the rig's clock by hand and checking what it
 * shows at each point. The tests share one rig, reset before each run, so account and run
 * confirmation are set up first, then the view model gets the store and appears, and only then
 * does the store start. Later checks depend on the time already driven.
 */
#include "StoreRig.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "platform/Motion.h"
#include "store/WalletStore.h"
#include "ui/shell/RootViewModel.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The launch screen's minimum time and the dashboard that follows it, on the
// real store against the service double with a fake clock.
class LaunchTimingTest : public QObject
{
    Q_OBJECT

    StoreRig rig;

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    void init()
    {
        rig.reset();
        Motion::instance().setReduceMotion(false);
    }

    void launchScreenStaysItsMinimum_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("minimumMs");
        QTest::newRow("known customer") << true << 1500;
        QTest::newRow("guest") << false << 3500;
    }
    void launchScreenStaysItsMinimum()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, minimumMs);
        // The guest row skips this setup, which is why the user check below compares against
        // signedIn.
        if (signedIn) {
            rig.signedInAccount({{u"pin"_s, u"2580"_s}});
            rig.confirmRun(false);
        }
        RootViewModel vm;
        vm.setStore(&rig.store());
        vm.appear();
        QVERIFY(vm.showLaunchScreen());

        // Held as pending rather than waited for, so the state can be checked while the start is
        // still running.
        Pending<void> started(rig.store().start());
        // Stops 1 ms short, at 1499 or 3499, so the next 1 ms step pins the exact boundary.
        rig.drive(minimumMs - 1);
        QVERIFY(rig.store().isStarting());
        QVERIFY(vm.showLaunchScreen());
        QVERIFY(!vm.columnsEnabled());
        QCOMPARE(bool(rig.store().user()), signedIn);
        rig.drive(1);
        QVERIFY(started.done());
        QVERIFY(!vm.showLaunchScreen());

        // Then the dashboard: visible 0.12 s later, clickable 0.48 s after that.
        QVERIFY(!vm.dashboardVisible());
        rig.drive(120);
        QVERIFY(vm.dashboardVisible());
        QVERIFY(!vm.columnsEnabled());
        rig.drive(480);
        QVERIFY(vm.dashboardInteractive());
        QVERIFY(vm.columnsEnabled());
        QVERIFY(!vm.showSessionConfirmation());
        QVERIFY(!vm.pinOfferOpen());
    }

    void unconfirmedRunGetsTheConfirmationAfterTheLaunch()
    {
        rig.signedInAccount({{u"pin"_s, u"2580"_s}});
        RootViewModel vm;
        vm.setStore(&rig.store());
        vm.appear();
        QVERIFY(rig.startStore());
        // 600 ms is the 120 + 480 of the launch test, after which a confirmed run has its columns
        // enabled; here they must stay disabled.
        rig.drive(600);
        QVERIFY(rig.store().needsRunConfirmation());
        QVERIFY(vm.showSessionConfirmation());
        QVERIFY(!vm.showCornerNotices());
        QVERIFY(!vm.columnsEnabled());
    }

    void confirmedCustomerWithoutPinIsOfferedOne()
    {
        // No pin is passed here, unlike in the other tests, and that brings up the offer.
        rig.signedInAccount();
        rig.confirmRun(false);
        RootViewModel vm;
        vm.setStore(&rig.store());
        vm.appear();
        QVERIFY(rig.startStore());
        QVERIFY(!vm.pinOfferOpen());
        rig.drive(600);
        QVERIFY(vm.pinOfferOpen());
        QVERIFY(!vm.tourReady());
        vm.closeSheet(u"pinOffer"_s);
        QVERIFY(vm.tourReady());
        // Closing a store sheet writes its flag back.
        rig.store().setShowReturn(true);
        // Flag and ID are both set so that closing the sheet can be seen to clear both.
        rig.store().setReturnToOpenID(u"r1"_s);
        QVERIFY(!vm.tourReady());
        vm.closeSheet(u"return"_s);
        QVERIFY(!rig.store().showReturn());
        QVERIFY(rig.store().returnToOpenID().isEmpty());
    }
};

WALLET_TEST_MAIN(LaunchTimingTest)
#include "tst_launchtiming.moc"
