#include "FakeClock.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "platform/Cancellation.h"

#include <QTest>

// Cancellable sleeps and jobs on the fake clock.
class CancellationTest : public QObject
{
    Q_OBJECT

public:
    // A job body as a member coroutine: counts its rounds until cancelled.
    QCoro::Task<void> rounds(CancelToken token, int *count)
    {
        while (true) {
            co_await cancellableSleep(1000, token);
            ++*count;
        }
    }

private Q_SLOTS:
    void sleepEndsOnTime()
    {
        FakeClock clock;
        Pending<void> sleep(cancellableSleep(400, CancelToken::make()));
        clock.advance(399);
        QTest::qWait(10);
        QVERIFY(!sleep.done());
        clock.advance(1);
        QVERIFY(sleep.wait(1000));
        QVERIFY(sleep.succeeded());
        QCOMPARE(clock.pending(), 0);
    }

    void cancelEndsTheSleepEarly()
    {
        FakeClock clock;
        const CancelToken token = CancelToken::make();
        Pending<void> sleep(cancellableSleep(60'000, token));
        token.cancel();
        QVERIFY(sleep.wait(1000));
        QVERIFY(sleep.failedWith<CancelledError>());
        QCOMPARE(clock.pending(), 0);
        QVERIFY(token.isCancelled());
        QVERIFY_THROWS_EXCEPTION(CancelledError, token.check());
    }

    void alreadyCancelledNeverWaits()
    {
        FakeClock clock;
        const CancelToken token = CancelToken::make();
        token.cancel();
        Pending<void> sleep(cancellableSleep(1000, token));
        QVERIFY(sleep.done());
        QVERIFY(sleep.failedWith<CancelledError>());
        QCOMPARE(clock.pending(), 0);
    }

    void ownerGoneCancels()
    {
        FakeClock clock;
        auto owner = std::make_unique<QObject>();
        const CancelToken token = CancelToken::make(owner.get());
        Pending<void> sleep(cancellableSleep(1000, token));
        owner.reset();
        QVERIFY(token.isCancelled());
        QVERIFY(sleep.wait(1000));
        QVERIFY(sleep.failedWith<CancelledError>());
    }

    void defaultTokenIsNeverCancelled()
    {
        const CancelToken none;
        none.cancel();
        QVERIFY(!none.isCancelled());
        QCOMPARE(none.onCancel([] {}), 0u);
    }

    void jobRunsUntilCancelledAndRestarts()
    {
        FakeClock clock;
        CancellableJob job;
        int first = 0;
        job.start([this, &first](CancelToken token) { return rounds(token, &first); }, this);
        QVERIFY(job.isRunning());
        clock.advance(1000);
        clock.advance(1000);
        QCOMPARE(first, 2);

        int second = 0;
        job.start([this, &second](CancelToken token) { return rounds(token, &second); }, this);
        clock.advance(1000);
        QTest::qWait(10);
        QCOMPARE(first, 2); // the earlier run ended
        QCOMPARE(second, 1);

        job.cancel();
        QVERIFY(!job.isRunning());
        clock.advance(5000);
        QTest::qWait(10);
        QCOMPARE(second, 1);
        QCOMPARE(clock.pending(), 0);
    }

    void jobEndsWithItsOwner()
    {
        FakeClock clock;
        auto owner = std::make_unique<QObject>();
        CancellableJob job;
        int count = 0;
        job.start([this, &count](CancelToken token) { return rounds(token, &count); }, owner.get());
        owner.reset();
        clock.advance(5000);
        QTest::qWait(10);
        QCOMPARE(count, 0);
        QTRY_VERIFY(!job.isRunning());
    }
};

WALLET_TEST_GUILESS_MAIN(CancellationTest)
#include "tst_cancellation.moc"
