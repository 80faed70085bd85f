#include "FakeClock.h"
#include "TestMain.h"
#include "UpdateTestSupport.h"

#include "update/bundle/UpdateBackups.h"
#include "update/bundle/UpdateFeed.h"
#include "update/bundle/UpdateFiles.h"
#include "update/offer/BundleUpdateEngine.h"
#include "update/offer/WalletUpdater.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Phase = WalletUpdater::Phase;
using Entries = QList<ArchiveEntry>;

namespace {

const QByteArray smallProgram = "#!/bin/sh\necho small\n";

// An installed bundle at build 100 with the real updater and engine on it,
// talking to the double over HTTPS; every offer is accepted at once while
// takesOffers.
struct Rig {
    QString holder;
    QString bundle;
    QString cache;
    QString data;
    std::unique_ptr<WalletUpdater> updater;
    QList<Phase> phases;
    bool takesOffers = true;

    Rig(const QString &folder, const QString &origin, const QString &key = testPublicKey(),
        WalletUpdater::BackupRoutine backup = {})
        : holder(folder + u"/installed"_s)
        , bundle(holder + u"/Wallet"_s)
        , cache(folder + u"/cache"_s)
        , data(folder + u"/data"_s)
    {
        QDir().mkpath(data);
        makeBundle(bundle, u"1.0.0"_s, u"100"_s, 3);
        WalletUpdater::Setup setup;
        const QString dataHome = data;
        setup.makeBackup = backup ? backup : [dataHome](QString from, QString build) -> QCoro::Task<void> {
            UpdateBackups::backup(from, build, dataHome);
            co_return;
        };
        BundleUpdateEngine::Settings settings{bundle, u"100"_s, key, cache, {}};
        setup.engine = [settings](UpdateDriver &driver) -> std::unique_ptr<UpdateEngine> {
            return std::make_unique<BundleUpdateEngine>(driver, settings);
        };
        setup.feed = origin + u"/updates.xml"_s;
        setup.origin = UpdateOrigin::Origin::parse(origin);
        setup.bundle = bundle;
        setup.version = u"1.0.0"_s;
        setup.build = u"100"_s;
        updater = std::make_unique<WalletUpdater>(setup);
        QObject::connect(updater.get(), &WalletUpdater::phaseChanged, updater.get(), [this] {
            phases.append(updater->phase());
            if (updater->phase() == Phase::available && takesOffers)
                QMetaObject::invokeMethod(updater.get(), &WalletUpdater::proceed, Qt::QueuedConnection);
        });
    }

    // Starts the updater and waits for the first check's end.
    bool runFirstCheck()
    {
        updater->start();
        return QTest::qWaitFor([&] {
            const Phase now = updater->phase();
            return !phases.isEmpty() && (now == Phase::failed || now == Phase::current || now == Phase::idle || now == Phase::ready);
        }, 20000);
    }
};

// A driver that agrees to download whatever is found, turns down the install
// and records what it is told.
struct Recorder final : UpdateDriver {
    quint64 received = 0;
    QString error;
    UpdateFailure failure = UpdateFailure::none;
    bool finished = false;
    QString feed;
    std::optional<UpdateItem> found;
    bool accepts = true; // downloads what it finds; otherwise holds the reply
    UpdateReply held;
    bool nothingNew = false;
    int extracting = 0;
    UpdatePermission permissionRequested() override { return {}; }
    void userInitiatedCheckShown(UpdateAction) override {}
    void updateFound(const UpdateItem &item, UpdateReply reply) override
    {
        found = item;
        if (accepts)
            reply(UpdateChoice::install);
        else
            held = std::move(reply);
    }
    void releaseNotesDownloaded(const QByteArray &) override {}
    void releaseNotesFailed(const QString &) override {}
    void noUpdateFound(const QString &, UpdateAction) override { nothingNew = true; }
    void updaterError(UpdateFailure kind, const QString &e, UpdateAction) override
    {
        failure = kind;
        error = e;
    }
    void downloadStarted(UpdateAction) override {}
    void expectedContentLength(quint64) override {}
    void dataReceived(quint64 bytes) override { received += bytes; }
    void extractionStarted() override {}
    void extractionProgress(double) override { ++extracting; }
    void readyToInstall(UpdateReply reply) override { reply(UpdateChoice::dismiss); }
    void installing(bool, UpdateAction) override {}
    void installedAndRelaunched(bool, UpdateAction) override {}
    void dismissInstallation() override {}
    void showInFocus() override {}
    QString feedAddress() override { return feed; }
    bool downloadsReleaseNotes(const UpdateItem &) override { return false; }
    bool mayProceed(const UpdateItem &, QString *) override { return true; }
    void cycleFinished(bool, const std::optional<QString> &) override { finished = true; }
};

} // namespace

// The real update engine against the service double over HTTPS, up to the
// point of install: which releases it offers, which it downloads, and that a
// refused one leaves the installed bundle exactly as it was.
class UpdateEngineTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TestTls m_tls;
    UpdateDouble m_double;
    QString m_updates;
    int m_case = 0;

    QString freshFolder()
    {
        const QString folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        QDir().mkpath(folder);
        return folder;
    }

    QStringList downloadsRequested()
    {
        QStringList downloads = m_double.requestedPaths().filter(QRegularExpression(u"^/downloads/"_s));
        return downloads;
    }

    // The bundle is byte for byte as it was, and holds nothing but its build.
    void verifyUntouched(const Rig &rig, const QMap<QString, QByteArray> &before)
    {
        // A staging folder goes on a worker thread.
        UpdateFiles::waitForRemovals();
        QCOMPARE(treeManifest(rig.bundle), before);
        QCOMPARE(holderState(rig.holder), installedAt(u"100"_s));
        QCOMPARE(folderEntries(rig.cache).filter(u".download"_s), QStringList());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tls.make(m_dir.path()));
        m_tls.trustAuthority();
        m_updates = m_dir.path() + u"/updates"_s;
        QVERIFY(writeFeed(m_updates, {}));
        QVERIFY(m_double.start(m_updates, m_tls));
    }

    void init()
    {
        m_double.clearRequests();
    }

    void aSignedNewerReleaseIsPreparedAndBackedUp()
    {
        const FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                                   bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram));
        QVERIFY(writeFeed(m_updates, {release}));
        Rig rig(freshFolder(), m_double.origin());
        const auto before = treeManifest(inPlace(rig.bundle));
        QVERIFY(rig.runFirstCheck());
        QCOMPARE(rig.updater->phase(), Phase::ready);
        QCOMPARE(rig.phases, (QList<Phase>{Phase::checking, Phase::available, Phase::downloading, Phase::verifying, Phase::ready}));
        QCOMPARE(rig.updater->version(), u"1.0.1"_s);
        QCOMPARE(rig.updater->progress(), 1.0);
        QCOMPARE(downloadsRequested().size(), 1);
        // Backed up; the new tree waits in the bundle beside the untouched
        // build in place.
        QCOMPARE(treeManifest(rig.data + u"/com.velmorrant.wallet/UpdateBackups/build-100"_s), before);
        QCOMPARE(treeManifest(inPlace(rig.bundle)), before);
        QCOMPARE(holderState(rig.holder), QStringList({u"Wallet/builds/.staging-*=101"_s, u"Wallet/builds/100-*=100"_s, u"Wallet/builds/current -> 100-*"_s}));
        // Turned down at the last step: the staging folder goes.
        rig.updater.reset();
        UpdateFiles::waitForRemovals();
        QCOMPARE(holderState(rig.holder), installedAt(u"100"_s));
    }

    void onlyANewerBuildIsOffered()
    {
        FeedRelease older = publishRelease(m_updates, m_double.origin(), u"0.9.9"_s, u"99"_s,
                                           bundleEntries(u"0.9.9"_s, u"99"_s, u"com.velmorrant.wallet"_s, smallProgram));
        FeedRelease equal = older;
        equal.version = u"1.0.0"_s;
        equal.build = u"100"_s;
        QVERIFY(writeFeed(m_updates, {older, equal}));
        Rig rig(freshFolder(), m_double.origin());
        QVERIFY(rig.runFirstCheck());
        QCOMPARE(rig.updater->phase(), Phase::current);
        QVERIFY(!rig.updater->available());
        QCOMPARE(m_double.requestedPaths(), QStringList{u"/updates.xml"_s});
    }

    void refusedReleasesLeaveTheBundleAsItWas_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<Entries>("extra");
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<qint64>("announcedLess");
        const QString own = u"com.velmorrant.wallet"_s;
        const QByteArray outside = QFile::encodeName(m_dir.path()) + "/outside-written";
        QTest::newRow("one byte changed") << own << Entries{} << true << qint64(0);
        QTest::newRow("longer than announced") << own << Entries{} << false << qint64(1);
        QTest::newRow("shorter than announced") << own << Entries{} << false << qint64(-1);
        QTest::newRow("another application") << u"com.other.app"_s << Entries{} << false << qint64(0);
        QTest::newRow("upward name") << own << Entries{{"../outside-written", ArchiveEntry::file, "x", {}, 0644}} << false << qint64(0);
        QTest::newRow("absolute name") << own << Entries{{outside, ArchiveEntry::file, "x", {}, 0644}} << false << qint64(0);
        QTest::newRow("outbound link")
            << own << Entries{{"share/out", ArchiveEntry::link, {}, "../../..", 0777}, {"share/out/outside-written", ArchiveEntry::file, "x", {}, 0644}}
            << false << qint64(0);
        QTest::newRow("device") << own << Entries{{"share/null", ArchiveEntry::device, {}, {}, 0666}} << false << qint64(0);
        QTest::newRow("set-user-id") << own << Entries{{"bin/helper", ArchiveEntry::file, "x", {}, 04755}} << false << qint64(0);
        QTest::newRow("a name no file system takes")
            << own << Entries{{"share/" + QByteArray(300, 'n'), ArchiveEntry::file, "x", {}, 0644}} << false << qint64(0);
    }

    void refusedReleasesLeaveTheBundleAsItWas()
    {
        QFETCH(QString, identifier);
        QFETCH(Entries, extra);
        QFETCH(bool, tamper);
        QFETCH(qint64, announcedLess);
        FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                             bundleEntries(u"1.0.1"_s, u"101"_s, identifier, smallProgram) + extra);
        QVERIFY(!release.signature.isEmpty());
        if (tamper) {
            QFile archive(m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s);
            QVERIFY(archive.open(QIODevice::ReadWrite));
            QByteArray bytes = archive.readAll();
            bytes[bytes.size() / 3] = char(bytes[bytes.size() / 3] ^ 0x20);
            archive.seek(0);
            archive.write(bytes);
        }
        release.length -= quint64(announcedLess);
        QVERIFY(writeFeed(m_updates, {release}));

        Rig rig(freshFolder(), m_double.origin());
        const auto before = treeManifest(rig.bundle);
        QVERIFY(rig.runFirstCheck());
        QCOMPARE(rig.updater->phase(), Phase::failed);
        QVERIFY(!rig.updater->failure().isEmpty());
        QCOMPARE(rig.updater->failureKind(), UpdateFailure::release);
        QVERIFY(!rig.phases.contains(Phase::ready));
        verifyUntouched(rig, before);
        QVERIFY(!QFile::exists(m_dir.path() + u"/outside-written"_s));
        QVERIFY(!QFile::exists(rig.data + u"/com.velmorrant.wallet/UpdateBackups"_s));
        if (announcedLess)
            QVERIFY2(rig.updater->failure().contains(announcedLess > 0 ? u"longer than announced"_s : u"shorter than announced"_s),
                     qPrintable(rig.updater->failure()));
        if (tamper)
            QVERIFY2(rig.updater->failure().contains(u"signature"_s), qPrintable(rig.updater->failure()));
    }

    void aDownloadStopsAtTheAnnouncedLength()
    {
        // Announced far shorter than served: the engine refuses by the
        // answer's length or stops reading at the announced one, and keeps
        // nothing of it.
        FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                             bundleEntries(u"1.0.1"_s, u"101"_s));
        release.length = 1000;
        QVERIFY(writeFeed(m_updates, {release}));

        Recorder recorder;
        recorder.feed = m_double.origin() + u"/updates.xml"_s;
        const QString folder = freshFolder();
        makeBundle(folder + u"/Wallet"_s, u"1.0.0"_s, u"100"_s);
        BundleUpdateEngine engine(recorder, {folder + u"/Wallet"_s, u"100"_s, testPublicKey(), folder + u"/cache"_s, {}});
        QVERIFY(engine.start(nullptr));
        engine.checkInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);
        QVERIFY2(recorder.error.contains(u"longer than announced"_s), qPrintable(recorder.error));
        QVERIFY(recorder.received <= 1000);
        QCOMPARE(folderEntries(folder + u"/cache"_s), QStringList());
        QCOMPARE(holderState(folder), installedAt(u"100"_s) + QStringList{u"cache"_s});
    }

    // The release offered is the newest that may be offered here: a build
    // that failed its trial here (every one remembered, compared as a
    // number) is never offered again, in the background nor when the
    // customer asks, and never hides an older one still newer than the
    // running build 100.
    void aBuildThatFailedItsTrialIsNotOfferedAgain_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("offered"); // "": nothing
        QTest::newRow("the failed build alone") << QStringList{u"101"_s} << QStringList{u"101"_s} << false << u""_s;
        QTest::newRow("...asked for") << QStringList{u"101"_s} << QStringList{u"101"_s} << true << u""_s;
        QTest::newRow("a newer one above it") << QStringList{u"101"_s, u"102"_s} << QStringList{u"101"_s} << false << u"102"_s;
        QTest::newRow("an older one below it") << QStringList{u"101"_s, u"102"_s} << QStringList{u"102"_s} << false << u"101"_s;
        QTest::newRow("...asked for") << QStringList{u"101"_s, u"102"_s} << QStringList{u"102"_s} << true << u"101"_s;
        QTest::newRow("kept with a leading zero") << QStringList{u"101"_s, u"102"_s} << QStringList{u"0102"_s} << true << u"101"_s;
        QTest::newRow("both failed") << QStringList{u"101"_s, u"102"_s} << QStringList{u"101"_s, u"102"_s} << true << u""_s;
    }
    void aBuildThatFailedItsTrialIsNotOfferedAgain()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, failed);
        QFETCH(bool, asked);
        QFETCH(QString, offered);
        QList<FeedRelease> releases;
        for (const QString &build : listed) {
            const QString version = u"1.0."_s + QString::number(build.toInt() - 100);
            releases.append(publishRelease(m_updates, m_double.origin(), version, build,
                                           bundleEntries(version, build, u"com.velmorrant.wallet"_s, smallProgram)));
        }
        QVERIFY(writeFeed(m_updates, releases));
        const QString folder = freshFolder();
        makeBundle(folder + u"/Wallet"_s, u"1.0.0"_s, u"100"_s);
        Recorder recorder;
        recorder.feed = m_double.origin() + u"/updates.xml"_s;
        recorder.accepts = false;
        BundleUpdateEngine engine(recorder, {folder + u"/Wallet"_s, u"100"_s, testPublicKey(), folder + u"/cache"_s, failed});
        QVERIFY(engine.start(nullptr));
        asked ? engine.checkForUpdates() : engine.checkInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.found || recorder.finished, 20000);
        QCOMPARE(recorder.found ? recorder.found->build : QString(), offered);
        QCOMPARE(recorder.nothingNew, offered.isEmpty());
    }

    // A release that waits for the customer's word, put off with «Позже»
    // (the plate's while it is on offer, the sheet's once it is prepared),
    // holds no check: 900 s later the feed is read again. A feed that adds a
    // newer release offers that one, announced again; one that drops it
    // withdraws the offer. The release held goes, its staging folder too.
    void aReleasePutOffFollowsTheFeed_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<bool>("newer");
        QTest::newRow("on offer, a newer release") << false << true;
        QTest::newRow("on offer, the release gone") << false << false;
        QTest::newRow("prepared, a newer release") << true << true;
        QTest::newRow("prepared, the release gone") << true << false;
    }
    void aReleasePutOffFollowsTheFeed()
    {
        QFETCH(bool, prepared);
        QFETCH(bool, newer);
        FakeClock clock;
        const FeedRelease first = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                                 bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram));
        const FeedRelease second = publishRelease(m_updates, m_double.origin(), u"1.0.2"_s, u"102"_s,
                                                  bundleEntries(u"1.0.2"_s, u"102"_s, u"com.velmorrant.wallet"_s, smallProgram));
        QVERIFY(writeFeed(m_updates, {first}));
        Rig rig(freshFolder(), m_double.origin());
        rig.takesOffers = prepared;
        rig.updater->start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.updater->phase() == (prepared ? Phase::ready : Phase::available), 20000);
        QCOMPARE(rig.updater->version(), u"1.0.1"_s);
        const QStringList installed = installedAt(u"100"_s);
        QStringList withStaging = installed;
        withStaging.prepend(u"Wallet/builds/.staging-*=101"_s);
        QCOMPARE(holderState(rig.holder), prepared ? withStaging : installed);
        rig.takesOffers = false;
        rig.updater->setAnnounced(false); // the plate's «Позже» (or its «Обновить»)
        rig.updater->closeSheet();        // the sheet's «Позже»

        QVERIFY(writeFeed(m_updates, newer ? QList<FeedRelease>{first, second} : QList<FeedRelease>{}));
        m_double.clearRequests();
        clock.advance(900'000);
        if (newer) {
            QTRY_VERIFY_WITH_TIMEOUT(rig.updater->version() == u"1.0.2"_s, 20000);
            QCOMPARE(rig.updater->phase(), Phase::available);
            QVERIFY(rig.updater->announced());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rig.updater->phase() == Phase::current, 20000);
            QVERIFY(!rig.updater->available());
            QVERIFY(!rig.updater->announced());
        }
        QVERIFY(!rig.updater->presented());
        QCOMPARE(m_double.requestedPaths(), QStringList{u"/updates.xml"_s});
        UpdateFiles::waitForRemovals();
        QCOMPARE(holderState(rig.holder), installed);
        if (!newer)
            return;
        // The newer release is the one taken.
        rig.updater->proceed();
        QTRY_VERIFY_WITH_TIMEOUT(rig.updater->phase() == Phase::ready, 20000);
        QCOMPARE(downloadsRequested(), QStringList{u"/downloads/VELMORRANT-Dodazu-1.0.2-x86_64.tar.zst"_s});
    }

    // A feed that still lists the release held, or that cannot be read,
    // changes nothing: the check ends, and the reply held still takes it. A
    // release taken while the feed is read again is downloaded, and the
    // answer that comes after changes nothing.
    void aReleaseHeldStaysWhileNothingSaysTheFeedChanged_data()
    {
        QTest::addColumn<int>("status"); // 0: the feed as it is; -1: held until the release is taken
        QTest::newRow("the feed unchanged") << 0;
        QTest::newRow("the feed not read") << 503;
        QTest::newRow("the release taken meanwhile") << -1;
    }
    void aReleaseHeldStaysWhileNothingSaysTheFeedChanged()
    {
        QFETCH(int, status);
        const FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                                   bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram));
        QVERIFY(writeFeed(m_updates, {release}));
        const QString folder = freshFolder();
        makeBundle(folder + u"/Wallet"_s, u"1.0.0"_s, u"100"_s);
        Recorder recorder;
        recorder.feed = m_double.origin() + u"/updates.xml"_s;
        recorder.accepts = false;
        BundleUpdateEngine engine(recorder, {folder + u"/Wallet"_s, u"100"_s, testPublicKey(), folder + u"/cache"_s, {}});
        QVERIFY(engine.start(nullptr));
        engine.checkInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.found, 20000);
        QVERIFY(!engine.sessionInProgress());

        recorder.found.reset();
        if (status > 0)
            m_double.answerWith(u"/updates.xml"_s, status);
        if (status < 0)
            m_double.holdNext(u"/updates.xml"_s, u"feed"_s);
        m_double.clearRequests();
        engine.checkInBackground();
        QVERIFY(engine.sessionInProgress());
        if (status < 0) {
            QTRY_COMPARE_WITH_TIMEOUT(m_double.requestedPaths(), QStringList{u"/updates.xml"_s}, 20000);
            // The feed changes meanwhile: its answer comes too late to count.
            QVERIFY(writeFeed(m_updates, {}));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);
            m_double.clearAnswers();
            QCOMPARE(m_double.requestedPaths(), QStringList{u"/updates.xml"_s});
            QVERIFY(!recorder.found);
            QVERIFY(!recorder.nothingNew);
            QVERIFY2(recorder.error.isEmpty(), qPrintable(recorder.error));
            QVERIFY(!engine.sessionInProgress());
        }

        recorder.finished = false;
        recorder.held(UpdateChoice::install);
        if (status < 0)
            m_double.openGate(u"feed"_s);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);
        QVERIFY2(recorder.error.isEmpty(), qPrintable(recorder.error));
        QVERIFY(!recorder.found);
        QVERIFY(!recorder.nothingNew);
        QCOMPARE(downloadsRequested(), QStringList{u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s});
        QVERIFY(recorder.extracting > 0);
    }

    void nothingIsReadWhereOthersMayWriteTheBundlesFolder()
    {
        const QString folder = freshFolder();
        makeBundle(folder + u"/installed/Wallet"_s, u"1.0.0"_s, u"100"_s);
        QCOMPARE(::chmod(QFile::encodeName(folder + u"/installed/Wallet"_s).constData(), 01777), 0);
        m_double.clearRequests();
        Recorder recorder;
        recorder.feed = m_double.origin() + u"/updates.xml"_s;
        BundleUpdateEngine engine(recorder, {folder + u"/installed/Wallet"_s, u"100"_s, testPublicKey(), folder + u"/cache"_s, {}});
        QVERIFY(engine.start(nullptr));
        engine.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 20000);
        QVERIFY2(recorder.error.contains(u"other users"_s), qPrintable(recorder.error));
        QCOMPARE(m_double.requestedPaths(), QStringList());
        QCOMPARE(holderState(folder + u"/installed"_s), installedAt(u"100"_s));
        ::chmod(QFile::encodeName(folder + u"/installed/Wallet"_s).constData(), 0755);
    }

    void quittingWhileAReleaseIsUnpackedStopsItAndRemovesItsFolder()
    {
        Entries entries = bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram);
        for (int i = 0; i < 5000; ++i)
            entries.append({"share/" + QByteArray::number(i) + ".txt", ArchiveEntry::file, QByteArray(1024, 'x'), {}, 0644});
        const FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s, entries);
        QVERIFY(writeFeed(m_updates, {release}));
        const QString folder = freshFolder();
        makeBundle(folder + u"/Wallet"_s, u"1.0.0"_s, u"100"_s);
        Recorder recorder;
        recorder.feed = m_double.origin() + u"/updates.xml"_s;
        auto engine = std::make_unique<BundleUpdateEngine>(
            recorder, BundleUpdateEngine::Settings{folder + u"/Wallet"_s, u"100"_s, testPublicKey(), folder + u"/cache"_s, {}});
        QVERIFY(engine->start(nullptr));
        engine->checkInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.extracting > 0, 20000);
        QElapsedTimer timer;
        timer.start();
        engine.reset();
        qInfo("the engine went in %lld ms", timer.elapsed());
        // A quit does not wait for the unpacking to end (that it stops at its
        // next entry is ReleaseArchive's own test): a guard against a hang,
        // far above what a busy machine takes.
        QVERIFY(timer.elapsed() < 10000);
        UpdateFiles::waitForRemovals();
        QCOMPARE(holderState(folder), installedAt(u"100"_s) + QStringList{u"cache"_s});
        QVERIFY(!recorder.finished);
    }

    void refusedAddressesAreNeverRequested_data()
    {
        QTest::addColumn<QString>("url");
        const QString path = u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s;
        const QString port = QString::number(m_double.port());
        QTest::newRow("http") << u"http://127.0.0.1:"_s + port + path;
        QTest::newRow("scheme in capitals") << u"HTTPS://127.0.0.1:"_s + port + path;
        QTest::newRow("another host") << u"https://localhost:"_s + port + path;
        QTest::newRow("user") << u"https://me@127.0.0.1:"_s + port + path;
        QTest::newRow("query") << m_double.origin() + path + u"?v=1"_s;
        QTest::newRow("another name") << m_double.origin() + u"/downloads/VELMORRANT-Dodazu-1.0.1-arm64.tar.zst"_s;
    }

    void refusedAddressesAreNeverRequested()
    {
        QFETCH(QString, url);
        FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                             bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram));
        // Every refused address would find an archive on the double.
        QFile::remove(m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-arm64.tar.zst"_s);
        QVERIFY(QFile::copy(m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s,
                            m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-arm64.tar.zst"_s));
        release.url = url;
        QVERIFY(writeFeed(m_updates, {release}));
        Rig rig(freshFolder(), m_double.origin());
        const auto before = treeManifest(rig.bundle);
        QVERIFY(rig.runFirstCheck());
        // Refused when found; the engine's dismissal follows.
        QCOMPARE(rig.phases, (QList<Phase>{Phase::checking, Phase::failed, Phase::idle}));
        QCOMPARE(m_double.requestedPaths(), QStringList{u"/updates.xml"_s});
        verifyUntouched(rig, before);
    }

    void noKeyNoInstall()
    {
        Rig rig(freshFolder(), m_double.origin(), QString());
        rig.updater->start();
        QCOMPARE(rig.updater->phase(), Phase::failed);
        QCOMPARE(rig.updater->failureKind(), UpdateFailure::settings);
        rig.updater->check(true);
        QCOMPARE(rig.updater->phase(), Phase::failed);
        QCOMPARE(rig.updater->failureKind(), UpdateFailure::settings);
        QTest::qWait(200);
        QCOMPARE(m_double.requestedPaths(), QStringList());
    }

    void aFailedBackupSkipsTheRelease()
    {
        const FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                                   bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram));
        QVERIFY(writeFeed(m_updates, {release}));
        // The application folder in the data folder is a file: the default
        // routine refuses to back up there.
        const QString folder = freshFolder();
        QDir().mkpath(folder + u"/data"_s);
        QFile blocker(folder + u"/data/com.velmorrant.wallet"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dataHome = folder + u"/data"_s;
        Rig rig(folder, m_double.origin(), testPublicKey(), [dataHome](QString from, QString build) -> QCoro::Task<void> {
            UpdateBackups::backup(from, build, dataHome);
            co_return;
        });
        const auto before = treeManifest(rig.bundle);
        QVERIFY(rig.runFirstCheck());
        QCOMPARE(rig.updater->phase(), Phase::failed);
        QCOMPARE(rig.updater->failureKind(), UpdateFailure::disk);
        QVERIFY(rig.phases.contains(Phase::verifying));
        QVERIFY(rig.updater->presented());
        verifyUntouched(rig, before);
    }

    // A feed out of reach is the network's failure, and so is an answer
    // that is no feed (a portal's page); a feed served whole whose entry or
    // size this build refuses is the release's; a download with no place to
    // go, the disk's.
    void theNetworkAndTheDiskAreToldApart_data()
    {
        QTest::addColumn<QString>("breaks");
        QTest::addColumn<UpdateFailure>("failure");
        QTest::newRow("the feed answering 503") << u"503"_s << UpdateFailure::network;
        QTest::newRow("a portal's page served as the feed") << u"portal"_s << UpdateFailure::network;
        QTest::newRow("a portal's page longer than any feed") << u"long portal"_s << UpdateFailure::network;
        QTest::newRow("an entry whose signature has the wrong size") << u"signature"_s << UpdateFailure::release;
        QTest::newRow("an entry longer than any archive") << u"length"_s << UpdateFailure::release;
        QTest::newRow("a feed over its size bound") << u"size"_s << UpdateFailure::release;
        QTest::newRow("no folder for the download") << u"disk"_s << UpdateFailure::disk;
    }
    void theNetworkAndTheDiskAreToldApart()
    {
        QFETCH(QString, breaks);
        QFETCH(UpdateFailure, failure);
        FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s,
                                             bundleEntries(u"1.0.1"_s, u"101"_s, u"com.velmorrant.wallet"_s, smallProgram));
        if (breaks == u"signature"_s)
            release.signature = QString::fromLatin1(QByteArray(63, 's').toBase64());
        else if (breaks == u"length"_s)
            release.length = UpdateFeed::maxArchiveSize + 1;
        QVERIFY(writeFeed(m_updates, {release}));
        QFile feed(m_updates + u"/updates.xml"_s);
        if (breaks == u"portal"_s) {
            QVERIFY(feed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            feed.write("<!DOCTYPE html>\n<html><body>Sign in to the network</body></html>\n");
        } else if (breaks == u"size"_s) {
            QVERIFY(feed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            feed.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<updates>\n" + QByteArray(UpdateFeed::maxFeedSize, ' ')
                       + "</updates>\n");
        } else if (breaks == u"long portal"_s) {
            QVERIFY(feed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            feed.write("<html><body>Sign in to the network" + QByteArray(UpdateFeed::maxFeedSize, ' ') + "</body></html>\n");
        }
        feed.close();
        const auto restored = qScopeGuard([&] { writeFeed(m_updates, {}); });
        const QString folder = freshFolder();
        Rig rig(folder, m_double.origin());
        if (breaks == u"503"_s) {
            m_double.answerWith(u"/updates.xml"_s, 503);
        } else if (breaks == u"disk"_s) {
            // The downloads' folder is a file.
            QFile blocker(rig.cache);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QVERIFY(rig.runFirstCheck());
        m_double.clearAnswers();
        QCOMPARE(rig.updater->phase(), Phase::failed);
        QCOMPARE(rig.updater->failureKind(), failure);
        QVERIFY(downloadsRequested().isEmpty());
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateEngineTest)
#include "tst_updateengine.moc"
