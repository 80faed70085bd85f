#include "FakeClock.h"
#include "FakeUpdateEngine.h"
#include "TestMain.h"
#include "update/offer/WalletUpdater.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Phase = WalletUpdater::Phase;

namespace {

QCoro::Task<void> failingBackup(QString, QString)
{
    throw std::runtime_error("disk full");
    co_return;
}

// A plain object with one notifying property, standing in for the store.
class Gate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
public:
    bool open() const { return m_open; }
    void setOpen(bool on)
    {
        m_open = on;
        Q_EMIT openChanged();
    }
Q_SIGNALS:
    void openChanged();

private:
    bool m_open = true;
};

} // namespace

// The updater's state machine over a fake engine: when it checks, what each
// engine callback does to the published state, and the two confirmations
// that an install needs.
class UpdaterTest : public QObject
{
    Q_OBJECT

    struct Rig {
        FakeClock clock;
        FakeUpdateEngine::Control engine;
        QList<QPair<QString, QString>> backups;
        WalletUpdater updater;
        explicit Rig(WalletUpdater::BackupRoutine backup = {}, bool noEngine = false)
            : updater(fakeUpdaterSetup(engine, backup, noEngine))
        {
        }
        UpdateDriver &driver() { return *engine.driver; }
        // Started, with the first background check answered "nothing new".
        void startQuietly()
        {
            updater.start();
            driver().noUpdateFound({}, engine.recordAcknowledgement());
            driver().cycleFinished(false, std::nullopt);
        }
        // A release found by a check of the given kind.
        void found(bool manually, const UpdateItem &item = fakeRelease())
        {
            updater.check(manually);
            driver().updateFound(item, engine.recordReply());
        }
    };

private Q_SLOTS:
    void withoutAnEngineEveryCheckFailsAndTheTimeStays()
    {
        Rig rig({}, true);
        rig.updater.start();
        QVERIFY(rig.updater.started());
        QVERIFY(!rig.updater.hasEngine());
        QCOMPARE(rig.updater.phase(), Phase::idle);
        QCOMPARE(rig.clock.pending(), 0); // no periodic check either

        rig.updater.check(true);
        QCOMPARE(rig.updater.phase(), Phase::failed);
        QVERIFY(rig.updater.presented());
        QVERIFY(!rig.updater.lastCheck().isSet());
        // Each activation tries again.
        QVERIFY(rig.updater.checkIfDue());
        QVERIFY(rig.updater.checkIfDue());
    }

    void startChecksAtOnceThenEvery900SecondsWhileTheSheetIsClosed()
    {
        Rig rig;
        rig.updater.start();
        rig.updater.start(); // once only
        QCOMPARE(rig.engine.checks, QList<QString>{u"background"_s});
        QCOMPARE(rig.updater.phase(), Phase::checking);
        QCOMPARE(rig.updater.lastCheck().seconds(), 0.0);
        rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());
        QCOMPARE(rig.engine.acknowledgements, 1); // background: answered at once
        QVERIFY(!rig.updater.presented());

        rig.clock.advance(899'000);
        QCOMPARE(rig.engine.checks.size(), 1);
        rig.clock.advance(1'000);
        QCOMPARE(rig.engine.checks.size(), 2);
        rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());

        // The loop leaves an open sheet alone; an activation does not look.
        rig.updater.setPresented(true);
        rig.clock.advance(900'000);
        QCOMPARE(rig.engine.checks.size(), 2);
        QVERIFY(rig.updater.checkIfDue());
        QCOMPARE(rig.engine.checks.size(), 3);
        QVERIFY(!rig.updater.checkIfDue());
    }

    // The schedule counts on the monotonic clock: a system clock set back
    // (an NTP correction, a manual one) holds no check, at the loop nor at
    // an activation.
    void aWallClockSetBackHoldsNoCheck_data()
    {
        QTest::addColumn<double>("step");
        QTest::newRow("an hour") << 3600.0;
        QTest::newRow("a year") << 365 * 86400.0;
    }
    void aWallClockSetBackHoldsNoCheck()
    {
        QFETCH(double, step);
        Rig rig;
        rig.startQuietly();
        rig.clock.setWall(rig.clock.wallSeconds() - step);
        rig.clock.advance(899'000);
        QCOMPARE(rig.engine.checks.size(), 1);
        QVERIFY(!rig.updater.checkIfDue());
        rig.clock.advance(1'000);
        QCOMPARE(rig.engine.checks, (QList<QString>{u"background"_s, u"background"_s}));
        rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());

        // Back once more while the sheet is open: the loop leaves it, the
        // activation checks 900 s after the last check.
        rig.clock.setWall(rig.clock.wallSeconds() - step);
        rig.updater.setPresented(true);
        rig.clock.advance(899'000);
        QVERIFY(!rig.updater.checkIfDue());
        rig.clock.advance(1'000);
        QCOMPARE(rig.engine.checks.size(), 2);
        QVERIFY(rig.updater.checkIfDue());
        QCOMPARE(rig.engine.checks.size(), 3);
    }

    void anEngineThatDoesNotStartFailsButKeepsTheLoop()
    {
        Rig rig;
        rig.engine.startSucceeds = false;
        rig.updater.start();
        QCOMPARE(rig.updater.phase(), Phase::failed);
        QVERIFY(rig.engine.checks.isEmpty());
        rig.clock.advance(900'000);
        QCOMPARE(rig.engine.checks, QList<QString>{u"background"_s});
    }

    void aCheckDuringACycleOnlyOpensTheSheet()
    {
        Rig rig;
        rig.startQuietly();
        rig.engine.inProgress = true;
        rig.clock.advance(10'000);
        QSignalSpy requested(&rig.updater, &WalletUpdater::checkRequested);
        rig.updater.check(true);
        QCOMPARE(requested.size(), 1);
        QVERIFY(rig.updater.presented());
        QCOMPARE(rig.updater.phase(), Phase::current);
        QCOMPARE(rig.updater.lastCheck().seconds(), 10.0);
        QCOMPARE(rig.engine.checks.size(), 1);
    }

    void aFoundReleaseIsAnnouncedOrShown()
    {
        Rig rig;
        rig.startQuietly();
        rig.found(false);
        QCOMPARE(rig.updater.phase(), Phase::available);
        QCOMPARE(rig.updater.version(), u"1.2.3"_s);
        QVERIFY(rig.updater.available());
        QVERIFY(rig.updater.announced());
        QVERIFY(!rig.updater.presented());

        Rig manual;
        manual.startQuietly();
        manual.found(true);
        QVERIFY(manual.updater.presented());
        QVERIFY(!manual.updater.announced());
        QCOMPARE(manual.engine.checks.last(), u"user"_s);
    }

    void aReleaseThePolicyRefusesIsDismissed_data()
    {
        QTest::addColumn<UpdateItem>("item");
        UpdateItem informationOnly = fakeRelease();
        informationOnly.informationOnly = true;
        QTest::newRow("information only") << informationOnly;
        UpdateItem noAddress = fakeRelease();
        noAddress.downloadUrl.reset();
        QTest::newRow("no address") << noAddress;
        UpdateItem plain = fakeRelease();
        plain.downloadUrl = u"http://velmorrant.example/downloads/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zst"_s;
        QTest::newRow("http") << plain;
    }

    void aReleaseThePolicyRefusesIsDismissed()
    {
        QFETCH(UpdateItem, item);
        Rig rig;
        rig.startQuietly();
        // Found in place of a release on offer: nothing is on offer then.
        rig.found(false);
        QVERIFY(rig.updater.available());
        rig.found(false, item);
        QCOMPARE(rig.engine.replies, QList<UpdateChoice>{UpdateChoice::dismiss});
        QCOMPARE(rig.updater.phase(), Phase::failed);
        QVERIFY(!rig.updater.available());
        QVERIFY(!rig.updater.announced());
        QString refusal;
        QVERIFY(!rig.driver().mayProceed(item, &refusal));
        QVERIFY(!refusal.isEmpty());
        // Not a final result: the dismissal that follows resets the phase.
        rig.driver().dismissInstallation();
        QCOMPARE(rig.updater.phase(), Phase::idle);
        QVERIFY(rig.driver().mayProceed(fakeRelease(), nullptr));
    }

    void aWholeUpdateTakesTwoConfirmations()
    {
        Rig rig([&](QString bundle, QString build) -> QCoro::Task<void> {
            backups.append({bundle, build});
            co_return;
        });
        rig.startQuietly();
        rig.found(false);
        rig.engine.inProgress = true;

        // Nothing happens before the customer agrees.
        rig.updater.cancelDownload(); // available: not cancellable
        QVERIFY(rig.engine.replies.isEmpty());
        rig.updater.proceed();
        QCOMPARE(rig.engine.replies, QList<UpdateChoice>{UpdateChoice::install});
        QCOMPARE(rig.updater.phase(), Phase::downloading);
        QVERIFY(rig.updater.presented());
        rig.updater.proceed(); // no reply pending any more
        QCOMPARE(rig.engine.replies.size(), 1);

        rig.driver().downloadStarted(rig.engine.recordCancellation());
        rig.driver().dataReceived(300);
        QCOMPARE(rig.updater.progress(), 0.0); // no length yet
        rig.driver().expectedContentLength(1000);
        rig.driver().dataReceived(200);
        QCOMPARE(rig.updater.progress(), 0.5);
        rig.driver().dataReceived(2000);
        QCOMPARE(rig.updater.progress(), 1.0);

        rig.driver().extractionStarted();
        QCOMPARE(rig.updater.phase(), Phase::verifying);
        QCOMPARE(rig.updater.progress(), 0.0);
        for (const auto &[given, shown] : {std::pair{-0.5, 0.0}, {0.25, 0.25}, {1.7, 1.0}, {std::nan(""), 0.0}}) {
            rig.driver().extractionProgress(given);
            QCOMPARE(rig.updater.progress(), shown);
        }

        rig.updater.setPresented(false);
        rig.driver().readyToInstall(rig.engine.recordReply());
        QTRY_COMPARE(rig.updater.phase(), Phase::ready);
        QCOMPARE(backups, (QList<QPair<QString, QString>>{{u"/opt/wallet"_s, u"100"_s}}));
        QVERIFY(rig.updater.presented());

        // Install: the reply waits until the sheet has gone.
        rig.updater.proceed();
        QCOMPARE(rig.updater.phase(), Phase::installing);
        QVERIFY(!rig.updater.presented());
        QCOMPARE(rig.engine.replies.size(), 1);
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.replies.last(), UpdateChoice::install);

        // The application did not quit: the customer restarts it.
        rig.driver().installing(false, rig.engine.recordRetry());
        rig.updater.setPresented(true);
        rig.updater.restart();
        QVERIFY(!rig.updater.presented());
        QCOMPARE(rig.engine.retries, 0);
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.retries, 1);
        rig.driver().installedAndRelaunched(true, rig.engine.recordAcknowledgement());
        QCOMPARE(rig.updater.phase(), Phase::installing);
        QVERIFY(!rig.updater.presented());
    }

    void theRuleHoldsTheInstallAndDropsARestart()
    {
        Rig rig;
        bool allowed = true;
        rig.updater.installationAllowed = [&] { return allowed; };
        rig.startQuietly();
        rig.found(true);
        allowed = false;
        rig.updater.proceed();
        QCOMPARE(rig.updater.phase(), Phase::available);
        allowed = true;
        rig.updater.proceed();
        rig.driver().downloadStarted({});
        rig.driver().extractionStarted();
        rig.driver().readyToInstall(rig.engine.recordReply());
        QTRY_COMPARE(rig.updater.phase(), Phase::ready);

        allowed = false;
        rig.updater.proceed();
        QCOMPARE(rig.updater.phase(), Phase::ready);
        // Allowed at the confirmation, forbidden when the sheet closes.
        allowed = true;
        rig.updater.proceed();
        allowed = false;
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.updater.phase(), Phase::ready);
        QVERIFY(rig.updater.presented());
        QCOMPARE(rig.engine.replies.size(), 1);

        allowed = true;
        rig.updater.proceed();
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.replies.last(), UpdateChoice::install);
        rig.driver().installing(false, rig.engine.recordRetry());
        rig.updater.restart();
        allowed = false;
        rig.updater.restart(); // refused: nothing changes
        rig.updater.sheetDidDismiss();
        allowed = true;
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.retries, 0); // dropped, never retried later
    }

    void aFailedBackupSkipsTheRelease()
    {
        Rig rig(failingBackup);
        rig.startQuietly();
        rig.found(false);
        rig.updater.proceed();
        rig.driver().readyToInstall(rig.engine.recordReply());
        QTRY_COMPARE(rig.updater.phase(), Phase::failed);
        QCOMPARE(rig.engine.replies.last(), UpdateChoice::skip);
        QVERIFY(rig.updater.presented());
        QVERIFY(rig.updater.failure().contains(u"disk full"_s));
        rig.driver().dismissInstallation();
        QCOMPARE(rig.updater.phase(), Phase::failed);
    }

    void acknowledgementsWaitOnlyWhileTheCustomerLooks()
    {
        Rig rig;
        rig.startQuietly();
        QCOMPARE(rig.engine.acknowledgements, 1);

        // Manual "nothing new": kept until the sheet closes.
        rig.updater.check(true);
        rig.driver().userInitiatedCheckShown(rig.engine.recordCancellation());
        rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());
        rig.driver().cycleFinished(true, std::nullopt);
        QCOMPARE(rig.updater.phase(), Phase::current);
        QCOMPARE(rig.engine.acknowledgements, 1);
        rig.updater.closeSheet();
        QVERIFY(!rig.updater.presented());
        QCOMPARE(rig.engine.acknowledgements, 2);

        // A new manual check answers the shown result first.
        rig.updater.check(true);
        rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());
        rig.updater.check(true);
        QCOMPARE(rig.engine.acknowledgements, 3);

        // An error in the background while the sheet is open waits too.
        rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());
        rig.updater.check(false);
        rig.updater.setPresented(true);
        rig.driver().updaterError(UpdateFailure::network, u"feed"_s, rig.engine.recordAcknowledgement());
        QCOMPARE(rig.updater.phase(), Phase::failed);
        QCOMPARE(rig.updater.failure(), u"feed"_s);
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.acknowledgements, 5);

        // With the sheet closed a background error is answered at once.
        rig.updater.check(false);
        rig.driver().updaterError(UpdateFailure::network, u"feed"_s, rig.engine.recordAcknowledgement());
        QCOMPARE(rig.engine.acknowledgements, 6);
        QVERIFY(!rig.updater.presented());
    }

    void theCycleEndOnlyMovesAPhaseStillChecking()
    {
        Rig rig;
        rig.startQuietly();
        rig.updater.check(false);
        rig.driver().cycleFinished(false, u"timeout"_s);
        QCOMPARE(rig.updater.phase(), Phase::failed);
        rig.updater.check(false);
        rig.driver().cycleFinished(false, std::nullopt);
        QCOMPARE(rig.updater.phase(), Phase::current);

        rig.found(false);
        rig.driver().cycleFinished(false, u"late"_s);
        QCOMPARE(rig.updater.phase(), Phase::available);
        rig.updater.proceed();
        rig.driver().cycleFinished(false, u"late"_s);
        QCOMPARE(rig.updater.phase(), Phase::downloading);
    }

    // A release that waits for the customer's word, put off with «Позже»
    // (the plate's, or the sheet's once it is prepared), holds no check: the
    // engine reads the feed again beside it (it reports no cycle in
    // progress then), and the release stays on show, as it was, until the
    // engine says the feed changed.
    void aReleasePutOffHoldsNoCheck_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("feed"); // what the engine then reports
        for (const bool prepared : {false, true}) {
            const char *held = prepared ? "prepared" : "found";
            QTest::addRow("%s, the feed unchanged", held) << prepared << u"unchanged"_s;
            QTest::addRow("%s, a newer release", held) << prepared << u"newer"_s;
            QTest::addRow("%s, the release gone", held) << prepared << u"gone"_s;
        }
    }
    void aReleasePutOffHoldsNoCheck()
    {
        QFETCH(bool, prepared);
        QFETCH(QString, feed);
        Rig rig;
        rig.startQuietly();
        rig.found(false);
        Phase held = Phase::available;
        rig.updater.setAnnounced(false); // the plate's «Позже», or its «Обновить»
        if (prepared) {
            rig.updater.proceed();
            rig.driver().downloadStarted({});
            rig.driver().extractionStarted();
            rig.driver().readyToInstall(rig.engine.recordReply());
            QTRY_COMPARE(rig.updater.phase(), Phase::ready);
            rig.updater.closeSheet();
            held = Phase::ready;
        }
        const qsizetype replies = rig.engine.replies.size();
        rig.clock.advance(900'000);
        QCOMPARE(rig.engine.checks.size(), 3);
        QCOMPARE(rig.engine.checks.last(), u"background"_s);
        QCOMPARE(rig.updater.phase(), held);
        QVERIFY(rig.updater.available());
        QVERIFY(!rig.updater.announced());
        QVERIFY(!rig.updater.presented());
        // A manual check meanwhile shows the release held.
        rig.updater.check(true);
        QCOMPARE(rig.engine.checks.last(), u"user"_s);
        QCOMPARE(rig.updater.phase(), held);
        rig.updater.closeSheet();

        if (feed == u"newer"_s) {
            rig.updater.check(false);
            rig.driver().updateFound(fakeRelease(u"1.2.4"_s, u"125"_s), rig.engine.recordReply());
            QCOMPARE(rig.updater.phase(), Phase::available);
            QCOMPARE(rig.updater.version(), u"1.2.4"_s);
            QVERIFY(rig.updater.announced()); // a new release is announced again
        } else if (feed == u"gone"_s) {
            rig.updater.check(false);
            rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());
            QCOMPARE(rig.updater.phase(), Phase::current);
            QVERIFY(!rig.updater.available());
            QVERIFY(!rig.updater.announced());
            QVERIFY(!rig.updater.presented());
            rig.updater.proceed();
            QCOMPARE(rig.engine.replies.size(), replies);
            return;
        }
        // The release on show is the one the customer takes.
        rig.updater.proceed();
        if (rig.updater.phase() == Phase::installing)
            rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.replies.size(), replies + 1);
        QCOMPARE(rig.engine.replies.last(), UpdateChoice::install);
        // Nothing is checked while it is downloaded or installed.
        const Phase taken = rig.updater.phase();
        rig.updater.check(false);
        QCOMPARE(rig.engine.checks.size(), feed == u"newer"_s ? 5 : 4);
        QCOMPARE(rig.updater.phase(), taken);
    }

    // The install the customer confirmed while the feed was read again is
    // that release's alone: a newer one found meanwhile waits for its own
    // confirmations, one gone takes nothing.
    void anInstallConfirmedMeanwhileIsNotTheReplacementsOwn_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::newRow("a newer release") << true;
        QTest::newRow("the release gone") << false;
    }
    void anInstallConfirmedMeanwhileIsNotTheReplacementsOwn()
    {
        QFETCH(bool, newer);
        Rig rig;
        rig.startQuietly();
        rig.found(true);
        rig.updater.proceed();
        rig.driver().downloadStarted({});
        rig.driver().extractionStarted();
        rig.driver().readyToInstall(rig.engine.recordReply());
        QTRY_COMPARE(rig.updater.phase(), Phase::ready);
        rig.updater.check(false);
        rig.updater.proceed();
        QCOMPARE(rig.updater.phase(), Phase::installing);
        const qsizetype replies = rig.engine.replies.size();
        if (newer)
            rig.driver().updateFound(fakeRelease(u"1.2.4"_s, u"125"_s), rig.engine.recordReply());
        else
            rig.driver().noUpdateFound({}, rig.engine.recordAcknowledgement());
        rig.updater.sheetDidDismiss();
        QCOMPARE(rig.engine.replies.size(), replies);
        QCOMPARE(rig.updater.phase(), newer ? Phase::available : Phase::current);
    }

    void aSecondFoundReleaseReplacesThePendingReply()
    {
        Rig rig;
        rig.startQuietly();
        int first = 0;
        rig.updater.check(false);
        rig.driver().updateFound(fakeRelease(), [&](UpdateChoice) { ++first; });
        rig.driver().updateFound(fakeRelease(u"1.2.4"_s, u"125"_s), rig.engine.recordReply());
        rig.updater.proceed();
        QCOMPARE(first, 0);
        QCOMPARE(rig.engine.replies, QList<UpdateChoice>{UpdateChoice::install});
        QCOMPARE(rig.updater.version(), u"1.2.4"_s);
    }

    void cancellingWorksOnlyWhileCheckingOrDownloading()
    {
        Rig rig;
        rig.startQuietly();
        rig.updater.check(true);
        rig.driver().userInitiatedCheckShown(rig.engine.recordCancellation());
        rig.updater.cancelDownload();
        rig.updater.cancelDownload();
        QCOMPARE(rig.engine.cancellations, 1);
        QCOMPARE(rig.updater.phase(), Phase::checking); // the engine's callbacks move it
        rig.driver().dismissInstallation();
        QCOMPARE(rig.updater.phase(), Phase::idle);

        rig.found(true);
        rig.updater.proceed();
        rig.driver().downloadStarted(rig.engine.recordCancellation());
        rig.updater.cancelDownload();
        QCOMPARE(rig.engine.cancellations, 2);
    }

    void theInstallGateIsPublished()
    {
        Rig rig;
        Gate gate;
        rig.updater.installationAllowed = [&] { return gate.open(); };
        rig.updater.watchInstallRule(&gate);
        QSignalSpy changed(&rig.updater, &WalletUpdater::installAllowedChanged);
        QVERIFY(rig.updater.installAllowed());
        gate.setOpen(false);
        QVERIFY(!rig.updater.installAllowed());
        gate.setOpen(true);
        QVERIFY(rig.updater.installAllowed());
        QCOMPARE(changed.size(), 2);
    }

    void theRunningVersionAndBuild()
    {
        FakeUpdateEngine::Control engine;
        auto setup = fakeUpdaterSetup(engine);
        setup.version.clear();
        setup.build.clear();
        WalletUpdater updater(setup);
        QCOMPARE(updater.currentVersion(), u"—"_s);
        QCOMPARE(updater.currentBuild(), u"unknown"_s);
        QCOMPARE(WalletUpdater(fakeUpdaterSetup(engine)).currentBuild(), u"100"_s);
    }

private:
    QList<QPair<QString, QString>> backups;
};

WALLET_TEST_GUILESS_MAIN(UpdaterTest)
#include "tst_updater.moc"
