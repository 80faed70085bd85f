/*
 * Drives a WalletStore through the rig's service double, settable clock and in-memory state to
 * check how actions, re-confirmation, the PIN and the app lock affect each other. Tests hand
 * coroutines to perform() and hold them open with a Gate, so the state can be examined while an
 * action is still pending. The lock tests follow one path: start a confirmed store, report the
 * application inactive, move the wall clock, report it active, then look at what the store shows.
 * The rig must be prepared before startStore(), and a gated action must be released before its
 * test returns.
 */
#include "StoreRig.h"
#include "features/money/Checkout.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "localization/L.h"
#include "platform/Cancellation.h"
#include "platform/UserDefaults.h"
#include "store/WalletClientError.h"
#include "store/WalletRequest.h"
#include "store/WalletStore.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// An action that waits until the test releases it.
struct Gate
{
    // The test calls wake() on it; runs is raised before the wait, so 1 means the action has begun
    // and 0 that it never did.
    Wakeup wakeup;
    int runs = 0;
};

// Keeps only a pointer to a Gate on the test's stack, so the test has to wake it and see the
// action end before leaving its scope.
QCoro::Task<void> gated(Gate *gate)
{
    ++gate->runs;
    co_await gate->wakeup.wait();
}

// An action that waits for the service (until the gate opens), then for the
// customer, until that wait is ended.
QCoro::Task<void> serviceThenCustomer(Gate *service, QPointer<WalletStore> store, std::shared_ptr<bool> ended)
{
    ++service->runs;
    co_await service->wakeup.wait();
    // The store may have been destroyed during the wait above; the QPointer is then null.
    if (!store)
        co_return;
    // From here to the end of the scope the action counts as waiting for the customer, and the
    // token is how that wait gets ended from outside.
    const WalletStore::CustomerWait waiting(store.data());
    try {
        // A sleep that simply ran out would leave *ended false, so the flag proves that the token
        // cancelled it.
        co_await cancellableSleep(3'600'000, waiting.token());
    } catch (const CancelledError &) {
        *ended = true;
        // Passed on so that the runner sees a cancellation, which it ends without an error text.
        throw;
    }
}

QCoro::Task<void> failing(std::exception_ptr failure)
{
    // Suspends first, so the failure comes out of a resumed coroutine and not during its first
    // run.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    std::rethrow_exception(failure);
}
} // namespace

// The action runner, the re-confirmation demand, the PIN and the app lock.
class StoreActionsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    WalletStore &store() { return rig.store(); }

    // A started store for "u1" whose run is confirmed (by the PIN or a code)
    // and whose PIN is 1234.
    void startConfirmed(bool byPin)
    {
        rig.signedInAccount({{u"pin"_s, u"1234"_s}});
        rig.answerState({});
        rig.confirmRun(byPin);
        // QVERIFY returns from this helper alone: a failed start marks the test as failed, but its
        // caller still runs on.
        QVERIFY(rig.startStore());
        QVERIFY(store().runConfirmed());
        QVERIFY(store().pinEnabled());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    // Qt Test calls this before each test function and each data row, so no row begins with the
    // rig as the previous one left it.
    void init() { rig.reset(); }

    void runsOneActionAtATime()
    {
        Gate first, second;
        store().perform([&first] { return gated(&first); });
        // Checked without waiting: busy() has to be true as soon as perform() returns, or the
        // second call below could slip in.
        QVERIFY(store().busy());
        store().perform([&second] { return gated(&second); });
        QTRY_COMPARE(first.runs, 1);
        QCOMPARE(second.runs, 0);
        first.wakeup.wake();
        QTRY_VERIFY(!store().busy());
        // Still 0 after the first action ended: the second was dropped, not queued, and dropping
        // it raises no error.
        QCOMPARE(second.runs, 0);
        QVERIFY(store().error().isEmpty());
    }

    void failuresBecomeTheCustomerText_data()
    {
        QTest::addColumn<int>("kind"); // 0 cancellation, 1 message, 2 anything else, 3 an answer with an empty text
        QTest::addColumn<QString>("shown");
        const QString general = u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s;
        QTest::newRow("cancellation stays silent") << 0 << QString();
        QTest::newRow("carried text") << 1 << u"Недостаточно средств"_s;
        QTest::newRow("anything else") << 2 << general;
        QTest::newRow("empty text still shows the card") << 3 << general;
    }
    void failuresBecomeTheCustomerText()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        std::exception_ptr failure;
        // Thrown and caught here only to obtain an exception_ptr. Each branch throws,
        // throwErrorAnswer() included, so no case needs a break.
        try {
            switch (kind) {
            case 0:
                throw CancelledError();
            case 1:
                throw WalletClientError::message(u"Недостаточно средств"_s);
            case 2:
                throw std::runtime_error("boom");
            default:
                WalletRequest::throwErrorAnswer(409, R"({"error":"","code":"conflict"})");
            }
        } catch (...) {
            failure = std::current_exception();
        }
        store().perform([failure] { return failing(failure); });
        QTRY_VERIFY(!store().busy());
        QCOMPARE(store().error(), shown);
        // The blocking notice goes with the text: up for the three rows that show one, absent for
        // the cancellation.
        QCOMPARE(store().noticeBlocking(), !shown.isEmpty());
    }

    void reauthDemand_data()
    {
        QTest::addColumn<bool>("byPin");
        QTest::newRow("after a PIN-only confirmation") << true;
        QTest::newRow("after a code confirmation") << false;
    }
    void reauthDemand()
    {
        QFETCH(bool, byPin);
        startConfirmed(byPin);
        // Opened beforehand to show whether the refusal closes it.
        store().setShowDeposit(true);
        // Removing the PIN needs a full confirmation: the double refuses it
        // after a PIN-only one; the other case is refused by hand.
        if (!byPin) {
            ServiceDouble::Answer refuse;
            refuse.path = u"/auth/pin/remove"_s;
            refuse.status = 403;
            refuse.body = R"({"error":"Подтвердите вход кодом из письма.","code":"reauth_required"})";
            rig.service.program(refuse);
        }
        store().perform([this] { return store().removeSessionPin(u"1234"_s); });
        QTRY_VERIFY(!store().busy());
        rig.settle();
        // The same refusal ends in two ways. After a PIN-only confirmation it becomes a request to
        // confirm again: no error text, and the open sheet is closed. After a code confirmation it
        // is an ordinary failure: the service's text is shown and the sheet stays.
        if (byPin) {
            QVERIFY(store().error().isEmpty());
            QVERIFY(!store().showDeposit());
            QVERIFY(store().reauthRequested());
        } else {
            QCOMPARE(store().error(), u"Подтвердите вход кодом из письма."_s);
            QVERIFY(store().showDeposit());
            QVERIFY(!store().reauthRequested());
        }
    }

    void appLockAfterAbsence_data()
    {
        QTest::addColumn<double>("away");
        QTest::addColumn<bool>("everyOpen");
        QTest::addColumn<double>("inactiveAgainAfter"); // 0: once
        QTest::addColumn<bool>("locks");
        QTest::newRow("29 s") << 29.0 << true << 0.0 << false;
        // The limit is inclusive: 30 s away locks, 29 s does not.
        QTest::newRow("30 s") << 30.0 << true << 0.0 << true;
        QTest::newRow("an hour, option off") << 3600.0 << false << 0.0 << false;
        // Inactive at 0 s and again at 20 s, back at 31 s. Counted from the second report the
        // absence would be 11 s and would not lock; counted from the first it is 31 s and does.
        QTest::newRow("inactive twice: the first absence counts") << 31.0 << true << 20.0 << true;
    }
    void appLockAfterAbsence()
    {
        QFETCH(double, away);
        QFETCH(bool, everyOpen);
        QFETCH(double, inactiveAgainAfter);
        QFETCH(bool, locks);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, everyOpen);
        startConfirmed(false);
        store().setShowFeedback(true);
        QSignalSpy locked(&store(), &WalletStore::sessionLocked);
        // Drops the requests made while starting, so the count below covers the absence alone.
        rig.service.clearRequests();

        // Both later clock settings are offsets from this moment, not from each other.
        const double left = rig.clock.wallSeconds();
        runTask(store().applicationPhaseChanged(false));
        if (inactiveAgainAfter > 0) {
            rig.clock.setWall(left + inactiveAgainAfter);
            runTask(store().applicationPhaseChanged(false));
        }
        rig.clock.setWall(left + away);
        Pending<void> back(store().applicationPhaseChanged(true));
        QVERIFY(back.wait());
        // Lets the remaining work finish before the lock requests are counted.
        rig.settle();
        QCOMPARE(store().appLocked(), locks);
        QCOMPARE(locked.count(), locks ? 1 : 0);
        QCOMPARE(store().showFeedback(), !locks);
        QCOMPARE(rig.requestsTo(u"/auth/pin/lock"_s).size(), locks ? 1 : 0);
        QCOMPARE(store().needsRunConfirmation(), locks);
    }

    // The lock falls when it is due, whatever runs: the action goes on
    // behind it (busy() no longer counts it), and what it opens meanwhile
    // stays closed.
    void theLockFallsWhateverRuns()
    {
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        startConfirmed(false);
        Gate order;
        store().perform([&order] { return gated(&order); });
        // The action must have begun before the absence; otherwise there would be nothing running
        // behind the lock.
        QTRY_COMPARE(order.runs, 1);
        runTask(store().applicationPhaseChanged(false));
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        runTask(store().applicationPhaseChanged(true));
        QVERIFY(store().appLocked());
        QVERIFY(!store().busy());
        QVERIFY(store().actionBehind());
        // Under the lock the setter has no effect, so the sheet remains closed.
        store().setShowDeposit(true);
        QVERIFY(!store().showDeposit());
        order.wakeup.wake();
        QTRY_VERIFY(!store().actionBehind());
        // The end of the action clears actionBehind() but does not lift the lock.
        QVERIFY(store().appLocked());
        QVERIFY(!store().busy());
    }

    // An action behind the lock turns from the service to the customer:
    // nobody can answer it, so its wait ends at once and the action with it.
    void anActionBehindTheLockThatTurnsToTheCustomerEnds()
    {
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        startConfirmed(false);
        Gate service;
        auto ended = std::make_shared<bool>(false);
        QPointer<WalletStore> target(&store());
        store().perform([&service, target, ended] { return serviceThenCustomer(&service, target, ended); });
        QTRY_COMPARE(service.runs, 1);
        runTask(store().applicationPhaseChanged(false));
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        runTask(store().applicationPhaseChanged(true));
        QVERIFY(store().appLocked());
        // Released only once the lock is down, so the CustomerWait is created behind it and has to
        // be cancelled straight away.
        service.wakeup.wake();
        QTRY_VERIFY(!store().actionBehind());
        QVERIFY(*ended);
        QCOMPARE(store().error(), QString());
    }

    // The lock falls while an order is on its way: the order goes on behind
    // it, and the payment sheet it opens is kept for after the PIN.
    void theOrdersPaymentSheetOpensAfterThePin()
    {
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        startConfirmed(false);
        rig.service.holdNext(u"/v1/orders"_s, u"order"_s, u"POST"_s);
        rig.service.addSteamQuotes(u"u1"_s, {u"q-1"_s});
        // withoutValue() drops the Checkout::Result, giving the action the same void shape as the
        // others here.
        store().perform([this] { return withoutValue(Checkout::run(&store(), u"/v1/orders"_s, QJsonObject{{u"quoteId"_s, u"q-1"_s}})); });
        QTRY_COMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 1);

        // Back after 31 s while the order is on its way.
        runTask(store().applicationPhaseChanged(false));
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        runTask(store().applicationPhaseChanged(true));
        QVERIFY(store().appLocked());
        QVERIFY(store().actionBehind());
        // Whether the payment sheet is open, at each change.
        QList<bool> payment;
        // Declared after the list, so it is destroyed first, and the connection ends before the
        // list the lambda writes to is gone.
        QObject watcher;
        connect(&store(), &WalletStore::paymentChanged, &watcher, [this, &payment] {
            if (payment.isEmpty() || payment.last() != store().payment().has_value())
                payment.append(store().payment().has_value());
        });
        rig.service.openGate(u"order"_s);
        QTRY_VERIFY(!store().actionBehind());
        rig.settle();
        QVERIFY(store().appLocked());
        QVERIFY(!store().payment());
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));

        auto unlocked = runTask(store().unlockSession(u"1234"_s));
        QVERIFY(unlocked.succeeded());
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(store().payment());
        // One entry, true: the sheet did not open and close again behind the lock, and no change
        // was signalled without a payment before it opened.
        QCOMPARE(payment, QList<bool>({true}));
    }

    void unlockWithThePin()
    {
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        startConfirmed(true);
        runTask(store().applicationPhaseChanged(false));
        rig.clock.setWall(rig.clock.wallSeconds() + 60);
        runTask(store().applicationPhaseChanged(true));
        rig.settle();
        QVERIFY(store().appLocked());

        auto wrong = runTask(store().unlockSession(u"0000"_s));
        QVERIFY(wrong.succeeded());
        // One of five tries is spent, which leaves 4.
        QCOMPARE(wrong.value(), WalletSessionPin::Outcome::wrong(4));
        QVERIFY(store().appLocked());

        auto right = runTask(store().unlockSession(u"1234"_s));
        QVERIFY(right.succeeded());
        QCOMPARE(right.value(), WalletSessionPin::Outcome::unlocked());
        QVERIFY(!store().appLocked());
        QVERIFY(store().pinCelebrating());
        QVERIFY(store().runConfirmed());
        QVERIFY(!store().needsRunConfirmation());
    }

    void pinRunsOutAndIsDropped()
    {
        startConfirmed(true);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(runTask(store().unlockSession(u"0000"_s)).value().kind, WalletSessionPin::Outcome::Kind::Wrong);
        // The fifth wrong PIN in a row is reported as exhausted instead of wrong, and the PIN is
        // switched off with it.
        auto last = runTask(store().unlockSession(u"0000"_s));
        QCOMPARE(last.value(), WalletSessionPin::Outcome::exhausted());
        QVERIFY(!store().pinEnabled());
    }

    void wrongCurrentPinIsTranslated()
    {
        // Even with the biometric switch on (a setting of an older copy).
        UserDefaults::standard().setValue(u"wallet.appLock.biometric"_s, true);
        startConfirmed(false);
        // The new PIN comes first, the current one second: 1111 is the wrong current PIN, and the
        // refusal leaves 1234 in force.
        auto change = runTask(store().setSessionPin(u"5678"_s, u"1111"_s));
        const auto *error = change.failure<WalletClientError>();
        QVERIFY(error);
        QCOMPARE(error->text(), L("Неверный код. Осталось попыток: {0}.", 4));
        QVERIFY(store().pinEnabled());

        QVERIFY(runTask(store().setSessionPin(u"5678"_s, u"1234"_s)).succeeded());
        // Accepting 5678 here proves that the change above took effect.
        QVERIFY(runTask(store().removeSessionPin(u"5678"_s)).succeeded());
        QVERIFY(!store().pinEnabled());
        // No biometry here: no PIN was ever kept.
        QVERIFY(!rig.secrets.items.contains(u"session-pin-u1"_s));
    }

    void requireAccountOpensSignIn()
    {
        QVERIFY(rig.startStore()); // guest
        // Left over on purpose: being sent to sign in has to clear an earlier error.
        store().setError(u"старая ошибка"_s);
        QVERIFY(!store().requireAccount());
        QVERIFY(store().showSignIn());
        QVERIFY(store().error().isEmpty());
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file,
// so its meta-object code has to be compiled where the class is visible.
WALLET_TEST_MAIN(StoreActionsTest)
#include "tst_storeactions.moc"
