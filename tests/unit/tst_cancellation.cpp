/*
 * Tests cancellable sleeps and the jobs built on them, with time moved by hand through FakeClock.
 * A CancelToken passes from the test or from a CancellableJob into a coroutine, whose sleep ends
 * either when the clock reaches it or by throwing CancelledError once the token is cancelled. Each
 * test creates its clock before any sleep, then advances it and lets the event loop run where
 * something late might still happen. The job tests share two small coroutine bodies, one that
 * repeats and one that fails.
 */
#include "FakeClock.h"
#include "LogCapture.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "platform/Cancellation.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

// Cancellable sleeps and jobs on the fake clock.
class CancellationTest : public QObject
{
    Q_OBJECT

public:
    // A job body as a member coroutine: counts its rounds until cancelled.
    QCoro::Task<void> rounds(CancelToken token, int *count)
    {
        // The loop has no exit of its own: cancelling makes the sleep throw, and that ends the
        // coroutine. The count rises after the sleep, so an interrupted round is not counted.
        while (true) {
            co_await cancellableSleep(1000, token);
            ++*count;
        }
    }

    // A job body that waits, then fails with failure.
    QCoro::Task<void> failsAfter(CancelToken token, std::exception_ptr failure)
    {
        // Sleeping first makes the failure arrive after start() has returned, and leaves time for
        // a cancel to get in ahead of it.
        co_await cancellableSleep(1000, token);
        std::rethrow_exception(failure);
    }

private Q_SLOTS:
    void sleepEndsOnTime()
    {
        FakeClock clock;
        Pending<void> sleep(cancellableSleep(400, CancelToken::make()));
        // Stops 1 ms short of the 400. The short wait then runs the event loop, so a sleep that
        // woke too early would be noticed.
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
        // The 60-second wait is withdrawn from the clock on cancelling, not left to run out.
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
        // Checked without running the event loop or moving the clock: the sleep has to fail at the
        // call itself.
        QVERIFY(sleep.done());
        QVERIFY(sleep.failedWith<CancelledError>());
        QCOMPARE(clock.pending(), 0);
    }

    void ownerGoneCancels()
    {
        FakeClock clock;
        auto owner = std::make_unique<QObject>();
        // A token made with an owner is cancelled when that object is destroyed, with no call to
        // cancel().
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
        // Cancelling a default token does nothing, so code can take one where no cancelling is
        // wanted.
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
        // Two steps of 1000 and not one of 2000, because the second sleep is not requested until
        // the first has ended.
        clock.advance(1000);
        clock.advance(1000);
        QCOMPARE(first, 2);

        int second = 0;
        // Starting again cancels the run in progress. One more second therefore raises the new
        // counter and leaves the old one at 2.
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
        // The body uses the test object, but the job is tied to owner, so destroying owner is what
        // stops it.
        job.start([this, &count](CancelToken token) { return rounds(token, &count); }, owner.get());
        owner.reset();
        clock.advance(5000);
        QTest::qWait(10);
        QCOMPARE(count, 0);
        QTRY_VERIFY(!job.isRunning());
    }

    // A run that fails writes one line naming its owner's class and the
    // failure's type (never its what()), or what the installed summary
    // says; a run stopped on purpose, or ending with CancelledError, none.
    void jobFailuresAreLoggedCancellationsAreNot()
    {
        FakeClock clock;
        LogCapture log({u"wallet.platform"_s});
        CancellableJob job;
        // The text looks like private data on purpose: the expected log lines below have no room
        // for it.
        const std::exception_ptr failure = std::make_exception_ptr(std::runtime_error("PIN 4821"));
        // Starts the job, lets its one-second sleep end, and tells whether the job stopped within
        // the time allowed.
        const auto run = [this, &job, &clock](std::exception_ptr ending) {
            job.start([this, ending](CancelToken token) { return failsAfter(token, ending); }, this);
            clock.advance(1000);
            return QTest::qWaitFor([&job] { return !job.isRunning(); }, WalletTestMain::waitMs);
        };

        job.start([this, failure](CancelToken token) { return failsAfter(token, failure); }, this);
        // Cancelled during the sleep, so the stored failure is never thrown and there is nothing
        // to log.
        job.cancel();
        clock.advance(1000);
        QVERIFY(run(std::make_exception_ptr(CancelledError())));
        // Gives a line logged late the chance to appear before the log is compared with empty.
        QTest::qWait(10);
        QCOMPARE(log.lines(), QStringList());

        QVERIFY(run(failure));
        QCOMPARE(log.lines(), QStringList{u"wallet.platform: a background job of CancellationTest ended with a failure: std::runtime_error"_s});

        log.clear();
        CancellableJob::setFailureSummary([](std::exception_ptr) { return u"kind=client status=503"_s; });
        QVERIFY(run(failure));
        // The summary is set for the class, not for this job, so it is removed before the
        // comparison, which returns from the test if it fails.
        CancellableJob::setFailureSummary(nullptr);
        QCOMPARE(log.lines(), QStringList{u"wallet.platform: a background job of CancellationTest ended with a failure: kind=client status=503"_s});
    }
};

WALLET_TEST_GUILESS_MAIN(CancellationTest)
#include "tst_cancellation.moc"
