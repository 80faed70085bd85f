/*
 * Takes a WalletStore through start, polling, refresh and stop against a service double, and
 * checks what it shows, requests, publishes and logs. One StoreRig carries the store, the double,
 * the secrets and the clock, and is reset between tests. A test puts the account, the stored
 * settings and the programmed answers in place before it starts the store, because the saved
 * session is read during the start. Time moves by rig.drive() in milliseconds, and the double's
 * request list is cleared first where only later requests should count. The tests about late
 * answers hold one at the double, change the store meanwhile, then let it through.
 */
#include "LogCapture.h"
#include "StoreWriter.h"
#include "StoreRig.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Start, launch phases, polling pace and publishing, against the double.
class StoreStartTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    // Asks the rig on each call instead of keeping a reference, because rig.relaunch() makes the
    // store anew.
    WalletStore &store() { return rig.store(); }

private Q_SLOTS:
    // The rig is opened once for the whole run. If this check fails, Qt Test runs none of the test
    // functions.
    void initTestCase() { QVERIFY(rig.open()); }
    // Qt Test calls this before each data row too, so rows do not inherit settings, answers or
    // clock changes from one another.
    void init() { rig.reset(); }

    void restoresTheSessionAndPollsIdentityThenState()
    {
        rig.signedInAccount();
        rig.answerState({});
        QVERIFY(store().isStarting());
        Pending<void> started(store().start());
        rig.drive(100);
        QCOMPARE(store().launchPhase(), WalletLaunchPhase::Phase::Syncing);
        QVERIFY(store().connected());
        QCOMPARE(store().endpoint(), WalletService::base());
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(store().error().isEmpty());

        const auto sent = rig.service.requests();
        // A lower bound, since a refresh may ask for more than the state, such as the verification
        // status. Only the first two requests and their order are fixed: identity, then state.
        QVERIFY(sent.size() >= 2);
        QCOMPARE(sent[0].method + u' ' + sent[0].target, u"GET /auth/me"_s);
        QCOMPARE(sent[1].method + u' ' + sent[1].target, u"GET /v1/state?activities=1"_s);
        static const QRegularExpression runId(u"^[0-9a-f]{64}$"_s);
        for (const auto &request : sent.mid(0, 2)) {
            QCOMPARE(request.header(u"Authorization"_s), u"Bearer token-1"_s);
            QVERIFY(runId.match(request.header(u"X-Dodazu-Run-ID"_s)).hasMatch());
        }
        // A known user: the launch screen stays 1.5 s in all.
        QVERIFY(!started.done());
        // 100 ms have already passed, so this reaches 1499 ms, and the single millisecond after it
        // completes the 1500. Checking both sides pins the launch time exactly.
        rig.drive(1399);
        QVERIFY(store().isStarting());
        rig.drive(1);
        QVERIFY(started.done());
        QVERIFY(!store().isStarting());
    }

    // The receipt address of a restored session: an empty one takes the
    // account's e-mail (not the social sign-in placeholder); a kept one stays.
    void restoredSessionFillsAnEmptyReceiptAddress_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("accountEmail");
        QTest::addColumn<QString>("email");
        QTest::newRow("empty: the account's") << "" << "anna@example.com" << "anna@example.com";
        QTest::newRow("kept") << "own@example.org" << "anna@example.com" << "own@example.org";
        QTest::newRow("placeholder") << "" << "anna@social.velmorrant.example" << "";
    }
    void restoredSessionFillsAnEmptyReceiptAddress()
    {
        // The session is set up by hand here because the account's e-mail differs by row: the
        // account at the double, its token among the secrets, and the flag in the defaults.
        QFETCH(QString, kept);
        QFETCH(QString, accountEmail);
        rig.service.addAccount(u"u1"_s, u"Анна"_s, accountEmail, u"token-1"_s);
        rig.secrets.items.insert(u"cloud"_s, "token-1");
        UserDefaults::standard().setValue(u"cloudAccount"_s, true);
        if (!kept.isEmpty()) {
            UserDefaults::standard().setValue(u"receiptEmail"_s, kept);
            rig.relaunch(); // the store reads it when made
        }
        rig.answerState({});
        Pending<void> started(store().start());
        rig.drive(100);
        QVERIFY(store().connected());
        // QTEST compares with the current row's "email" column. The store and the saved default
        // are both checked, so an address that was filled in must also have been written back.
        QTEST(store().email(), "email");
        QTEST(UserDefaults::standard().string(u"receiptEmail"_s), "email");
    }

    void legacyConnectionShowsItsTextAndPollsNothing()
    {
        // Only an old server address is stored, with no token, so the start has a connection to
        // report but no session to restore.
        UserDefaults::standard().setValue(u"serverURL"_s, u"https://old.example"_s);
        Pending<void> started(store().start());
        rig.drive(100);
        QCOMPARE(store().error(),
                 u"Прежнее подключение больше не поддерживается в этой версии. Войдите в свой Dodazu. Сохранённые данные не удалены."_s);
        QVERIFY(!store().connected());
        QVERIFY(store().endpoint().isEmpty());
        QCOMPARE(store().launchPhase(), WalletLaunchPhase::Phase::Connecting);
        // Together with the first 100 ms this makes 3500, the launch time without a user. The two
        // minutes after it cover four polls at the 30 s pace, so silence there means polling never
        // began.
        rig.drive(3400);
        QVERIFY(started.done());
        rig.drive(120000);
        QVERIFY(rig.service.requests().isEmpty());
    }

    void nothingStoredEntersGuestMode()
    {
        Pending<void> started(store().start());
        rig.drive(100);
        // A guest gets the service's address and reaches the Syncing phase but sends nothing, so
        // an endpoint that is set does not by itself mean the store polls.
        QVERIFY(store().browsingAsGuest());
        QCOMPARE(store().endpoint(), WalletService::base());
        QCOMPARE(store().launchPhase(), WalletLaunchPhase::Phase::Syncing);
        // No user: the launch screen stays 3.5 s.
        rig.drive(3399);
        QVERIFY(!started.done());
        rig.drive(1);
        QVERIFY(started.done());
        rig.drive(60000);
        QVERIFY(rig.service.requests().isEmpty());
        QVERIFY(!store().connected());
    }

    void unreadableTokenShowsTheKeychainText()
    {
        rig.signedInAccount();
        // Set after the account is in place, so that the failure falls on the start's own read of
        // the saved token.
        rig.secrets.failNext = true;
        Pending<void> started(store().start());
        rig.drive(100);
        QCOMPARE(store().error(),
                 u"Не удалось прочитать сохранённый вход. Данные не удалены. Проверьте доступ Dodazu к хранилищу паролей."_s);
        QVERIFY(!store().connected());
        // A token that cannot be read is not treated like an absent one: the launch stays in
        // Connecting with an error, while empty storage goes on to Syncing as a guest.
        QCOMPARE(store().launchPhase(), WalletLaunchPhase::Phase::Connecting);
        rig.drive(3400);
        QVERIFY(started.done());
        rig.drive(60000);
        QVERIFY(rig.service.requests().isEmpty());
    }

    void stopEndsThePolling()
    {
        rig.signedInAccount();
        rig.answerState({});
        QVERIFY(rig.startStore());
        // The action does nothing. An open confirmation is needed only to show that stop() takes
        // it down.
        store().setConfirmation(WalletConfirmation::make(u"Удалить?"_s, u"Точно?"_s, u"Удалить"_s, true, [] {}));
        store().stop();
        QVERIFY(!store().hasConfirmation());
        // Cleared after stop(), so requests made during the start do not count against the two
        // minutes that follow.
        rig.service.clearRequests();
        rig.drive(120000);
        QVERIFY(rig.service.requests().isEmpty());
        // Nothing else changes until the next start.
        QVERIFY(store().connected());
        QVERIFY(store().user());
    }

    void startsOnceUntilStopped()
    {
        QVERIFY(rig.startStore());
        // A second start() on a started store finishes at once and does not bring the launch
        // screen back.
        Pending<void> again(store().start());
        QVERIFY(again.done());
        QVERIFY(!store().isStarting());
        store().stop();
        // Stopping a stopped store must be harmless and must still leave it able to start again.
        store().stop();
        Pending<void> restarted(store().start());
        QVERIFY(!restarted.done());
        QVERIFY(store().isStarting());
        // The restart goes through the full launch time for no user again, 3500 ms.
        rig.drive(3500);
        QVERIFY(restarted.done());
    }

    // The age is in seconds before the rig's present, the gap in seconds between polls. An
    // operation speeds polling up only if it is both unsettled and recent: 60 s old gives 5, while
    // 4000 s old gives 30 despite the same status.
    void pollPaceFollowsUnsettledOperations_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("age");
        QTest::addColumn<int>("expectedGap");
        QTest::newRow("recent and moving") << u"PAYMENT_CREATING"_s << 60.0 << 5;
        QTest::newRow("recent and settled") << u"COMPLETED"_s << 60.0 << 30;
        QTest::newRow("moving but old") << u"PAYMENT_CREATING"_s << 4000.0 << 30;
    }
    void pollPaceFollowsUnsettledOperations()
    {
        QFETCH(QString, status);
        QFETCH(double, age);
        QFETCH(int, expectedGap);
        rig.signedInAccount();
        rig.answerState({{u"transactions"_s, QJsonArray{StoreRig::operation(u"op1"_s, status, rig.clock.wallSeconds() - age)}}});
        QVERIFY(rig.startStore());
        rig.service.clearRequests();
        // Ticks every 5 s; a poll happens on the first tick that meets the pace.
        int seconds = 0;
        // With a gap of 5 the loop ends after one pass, with 30 after six. The 60 s limit turns a
        // store that never polls into a failed comparison instead of an endless loop.
        while (rig.requestsTo(u"/v1/state"_s).isEmpty() && seconds < 60) {
            rig.drive(5000);
            seconds += 5;
        }
        QCOMPARE(seconds, expectedGap);
    }

    // The pace counts on the monotonic clock: after the system clock is set
    // back, a paid catalogue order still turns completed by itself.
    void pollsGoOnAfterTheWallClockIsSetBack_data()
    {
        QTest::addColumn<double>("step");
        QTest::newRow("an hour") << 3600.0;
        QTest::newRow("a year") << 365 * 86400.0;
    }
    void pollsGoOnAfterTheWallClockIsSetBack()
    {
        QFETCH(double, step);
        rig.signedInAccount();
        // Paid but not completed and 60 s old, so the order calls for the 5 s pace. Once the clock
        // goes back an hour, its time lies 3540 s in the future, and it must still count as
        // recent.
        QJsonObject order = StoreRig::operation(u"order1"_s, u"PAID"_s, rig.clock.wallSeconds() - 60);
        order.insert(u"kind"_s, u"catalog"_s);
        rig.answerState({{u"transactions"_s, QJsonArray{order}}});
        QVERIFY(rig.startStore());
        // Makes sure the order was published as paid before the clock moves, so the later status
        // can only come from a new poll.
        QCOMPARE(store().snapshot().transactions.size(), 1);
        rig.clock.setWall(rig.clock.wallSeconds() - step);
        order.insert(u"status"_s, u"COMPLETED"_s);
        rig.answerState({{u"transactions"_s, QJsonArray{order}}});
        rig.service.clearRequests();
        // Two ticks of 5 s. This is well short of the 30 s pace, so a poll in this window also
        // shows that the fast pace survived the clock change.
        rig.drive(10000);
        QVERIFY(!rig.requestsTo(u"/v1/state"_s).isEmpty());
        QCOMPARE(store().snapshot().transactions.first().status, u"COMPLETED"_s);
    }

    void pollsOnlyWhileActive()
    {
        rig.signedInAccount();
        rig.answerState({});
        QVERIFY(rig.startStore());
        rig.service.clearRequests();
        Pending<void> away(store().applicationPhaseChanged(false));
        rig.drive(120000);
        QVERIFY(rig.requestsTo(u"/v1/state"_s).isEmpty());
        Pending<void> back(store().applicationPhaseChanged(true));
        rig.drive(5000);
        // Polls missed while away are not made up for: coming back and the next tick bring one
        // state read in total.
        QCOMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);
    }

    void unchangedStateIsNotPublishedAgain()
    {
        rig.signedInAccount();
        rig.answerState({{u"balance"_s, 100}, {u"bonus"_s, 5}});
        QVERIFY(rig.startStore());
        // Attached after the start, so the first publication is not counted.
        QSignalSpy published(&store(), &WalletStore::snapshotChanged);
        // The same state with its members in another order.
        ServiceDouble::Answer reordered;
        reordered.path = u"/v1/state"_s;
        // The values must equal those the rig's answerState() sends for this balance and bonus,
        // defaults included. If those defaults change, this text has to follow, or the refresh
        // rightly publishes.
        reordered.body = R"({"transactions":[],"accounts":[],"firstEligible":false,"dayUsed":0,"periodUsed":0,"expires":0,"plan":"standard","bonus":5,"balance":100,"paymentsAvailable":true,"mode":"live"})";
        rig.service.clearAnswers();
        rig.service.program(reordered);
        Pending<void> same(store().refresh());
        QVERIFY(same.wait());
        QVERIFY(same.succeeded());
        QCOMPARE(published.count(), 0);

        rig.answerState({{u"balance"_s, 200}, {u"bonus"_s, 5}});
        Pending<void> changed(store().refresh());
        QVERIFY(changed.wait());
        QCOMPARE(published.count(), 1);
        QCOMPARE(store().snapshot().balance, qint64(200));
    }

    void openPaymentFollowsItsFreshCopy()
    {
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        const double now = rig.clock.wallSeconds();
        rig.answerState({{u"transactions"_s, QJsonArray{StoreRig::operation(u"op1"_s, u"PAID"_s, now)}}});
        QVERIFY(rig.startStore());
        // An older copy of the same operation, still pending. The state served since the start
        // already says PAID, so the refresh brings no new snapshot, and the open payment must be
        // brought up to date all the same.
        WalletOperation shown = WalletOperation::fromJson(StoreRig::operation(u"op1"_s, u"PAYMENT_PENDING"_s, now));
        store().setPayment(shown);
        // Attached after setPayment(), so the count of 1 belongs to the refresh alone.
        QSignalSpy replaced(&store(), &WalletStore::paymentChanged);
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(store().payment()->status, u"PAID"_s);
        QCOMPARE(replaced.count(), 1);
        // The same copy again: no assignment.
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(replaced.count(), 1);
        // Missing from the state: the sheet keeps what it shows.
        rig.answerState({});
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(store().payment()->status, u"PAID"_s);
        QCOMPARE(replaced.count(), 1);
    }

    void pinProtectedSessionWaitsForItsPin_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::newRow("PIN set: the confirmation takes over") << true;
        QTest::newRow("no PIN: the demand is shown") << false;
    }
    void pinProtectedSessionWaitsForItsPin()
    {
        QFETCH(bool, pin);
        // The rows differ only in whether the account has a PIN. The double refuses the state with
        // the same 403 in both.
        rig.signedInAccount(pin ? QJsonObject{{u"pin"_s, u"1234"_s}} : QJsonObject{});
        ServiceDouble::Answer demand;
        demand.path = u"/v1/state"_s;
        demand.status = 403;
        demand.body = R"({"error":"Подтвердите вход.","code":"reauth_required"})";
        rig.service.program(demand);
        QVERIFY(rig.startStore());
        // With a PIN the refusal leaves the store connected and without an error, as the PIN entry
        // will deal with it. Without one the store goes offline and shows the service's text.
        QCOMPARE(store().connected(), pin);
        QCOMPARE(store().error(), pin ? QString() : u"Подтвердите вход."_s);
        QVERIFY(store().hasVerification());
        QCOMPARE(store().needsRunConfirmation(), true);
    }

    void stateForAnEarlierTokenIsDropped()
    {
        rig.signedInAccount();
        rig.answerState({{u"balance"_s, 100}});
        QVERIFY(rig.startStore());
        QVERIFY(store().connected());
        rig.service.clearAnswers();
        ServiceDouble::Answer slow;
        slow.path = u"/v1/state"_s;
        slow.hold = true;
        slow.gate = u"state"_s;
        rig.service.program(slow);
        rig.service.clearRequests();
        QSignalSpy published(&store(), &WalletStore::snapshotChanged);
        QSignalSpy connection(&store(), &WalletStore::connectedChanged);

        Pending<void> refresh(store().refresh());
        // Waits until the request has reached the double, so it surely left with token-1. Changing
        // the token earlier could send it with the new one, and nothing would be out of date.
        QTRY_COMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);
        StoreWriter(store()).setClientToken(u"token-2"_s);
        rig.service.openGate(u"state"_s);
        QVERIFY(refresh.wait());
        // Dropping an outdated answer is not an error: the refresh succeeds, yet publishes
        // nothing, leaves the connection as it was and keeps the balance of 100.
        QVERIFY(refresh.succeeded());
        QCOMPARE(published.count(), 0);
        QCOMPARE(connection.count(), 0);
        QCOMPARE(store().snapshot().balance, qint64(100));
        // The refresh also ends there, without going on to ask for the verification status.
        QVERIFY(rig.requestsTo(u"/v1/verification"_s).isEmpty());
    }

    void statusFromBeforeAPinChangeIsDropped()
    {
        rig.signedInAccount({{u"pin"_s, u"1234"_s}});
        rig.answerState({});
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        QVERIFY(store().pinEnabled());
        // The status of a refresh leaves the double while the PIN is still
        // set, and arrives after the PIN was dropped here.
        rig.service.holdNext(u"/v1/verification"_s, u"status"_s);
        rig.service.clearRequests();
        Pending<void> refresh(store().refresh());
        // The status request has to be at the double before the PIN is dropped, otherwise the
        // answer would already say there is no PIN and the test would prove nothing.
        QTRY_COMPARE(rig.requestsTo(u"/v1/verification"_s).size(), 1);
        QVERIFY(runTask(store().forgetSessionPin()).succeeded());
        QVERIFY(!store().pinEnabled());
        rig.service.openGate(u"status"_s);
        QVERIFY(refresh.wait());
        QVERIFY(refresh.succeeded());
        // The late answer still reports a PIN. Accepting it would switch the PIN back on after it
        // was forgotten.
        QVERIFY(!store().pinEnabled());
    }

    void failedPollMarksOfflineWithoutTextAndIsLogged()
    {
        rig.signedInAccount();
        rig.answerState({});
        QVERIFY(rig.startStore());
        rig.service.clearAnswers();
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 500;
        down.body = R"({"error":"Сервис недоступен","code":"down"})";
        rig.service.program(down);
        LogCapture log({u"wallet.store"_s});
        // Nothing is unsettled and the store is online, so the pace is 30 s and this span brings
        // the first failing poll.
        rig.drive(30000);
        QVERIFY(!store().connected());
        QVERIFY(store().error().isEmpty());
        // Offline: the pace drops to 5 s.
        rig.service.clearRequests();
        rig.drive(5000);
        QCOMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);

        // Logged once while it fails the same way, with what went wrong
        // where; never the token or the service's text.
        const QString line = u"wallet.store: the state refresh in the background failed: "
                             u"kind=client status=500 code=\"down\" path=/v1/state"_s;
        // Two polls have failed by now, one after 30 s and one after 5 more, and they share a
        // single line.
        QCOMPARE(log.lines(), QStringList{line});
        // Back, then failing again: a line again.
        rig.service.clearAnswers();
        // Still offline, so 5 s are enough for the poll that succeeds. Being online again restores
        // the slow pace, which is why the next failure needs another 30 s.
        rig.drive(5000);
        QVERIFY(store().connected());
        rig.service.program(down);
        rig.drive(30000);
        QCOMPARE(log.lines(), QStringList({line, line}));
        QVERIFY(!log.lines().join(u'\n').contains(u"token-1"_s));
        QVERIFY(!log.lines().join(u'\n').contains(u"Сервис"_s));
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output for it has to be included after the
// class, as the next line does.
WALLET_TEST_MAIN(StoreStartTest)
#include "tst_storestart.moc"
