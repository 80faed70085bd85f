#include "TestMain.h"
#include "UpdateTestSupport.h"

#include "update/BundleUpdateEngine.h"
#include "update/ReleaseArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;
using Environment = QList<std::pair<QString, QString>>;

namespace {

// The engine's start without anything shown: what the next start of a
// bundle does before it checks.
struct StartOnly final : UpdateDriver {
    UpdatePermission permissionRequested() override { return {}; }
    void userInitiatedCheckShown(UpdateAction) override {}
    void updateFound(const UpdateItem &, UpdateReply) override {}
    void releaseNotesDownloaded(const QByteArray &) override {}
    void releaseNotesFailed(const QString &) override {}
    void noUpdateFound(const QString &, UpdateAction) override {}
    void updaterError(const QString &, UpdateAction) override {}
    void downloadStarted(UpdateAction) override {}
    void expectedContentLength(quint64) override {}
    void dataReceived(quint64) override {}
    void extractionStarted() override {}
    void extractionProgress(double) override {}
    void readyToInstall(UpdateReply) override {}
    void installing(bool, UpdateAction) override {}
    void installedAndRelaunched(bool, UpdateAction) override {}
    void dismissInstallation() override {}
    void showInFocus() override {}
    QString feedAddress() override { return {}; }
    bool downloadsReleaseNotes(const UpdateItem &) override { return false; }
    bool mayProceed(const UpdateItem &, QString *) override { return false; }
    void cycleFinished(bool, const std::optional<QString> &) override {}
};

} // namespace

// A bundle that updates itself end to end: the program of a bundle at build
// 100 (tests/tools/update_driver.cpp) checks the double over HTTPS, installs
// the signed release 101 and replaces itself with the new program. The old
// bundle stays beside it until the new program has drawn its first frame and
// goes back when the new one cannot start; killed at the swap the program
// leaves one whole bundle, old or new, never a mix, and a swap cut between
// the fallback's renames is repaired at the next start.
class UpdateInstallTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TestTls m_tls;
    UpdateDouble m_double;
    QString m_updates;
    FeedRelease m_release;
    QMap<QString, QByteArray> m_newTree;
    int m_case = 0;

    struct Install {
        QString folder;
        QString holder;
        QString bundle;
    };

    Install freshInstall()
    {
        Install install;
        install.folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        install.holder = install.folder + u"/installed"_s;
        install.bundle = install.holder + u"/Wallet"_s;
        makeBundle(install.bundle, u"1.0.0"_s, u"100"_s, 300);
        QDir().mkpath(install.folder + u"/data"_s);
        return install;
    }

    void prepare(QProcess &process, const Install &install, const Environment &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : extra)
            environment.insert(name, value);
        environment.insert(u"XDG_DATA_HOME"_s, install.folder + u"/data"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, install.folder + u"/cache"_s);
        environment.insert(u"WALLET_TEST_UPDATE_FEED"_s, m_double.origin() + u"/updates.xml"_s);
        environment.insert(u"WALLET_TEST_UPDATE_ORIGIN"_s, m_double.origin());
        environment.insert(u"WALLET_TEST_UPDATE_KEY"_s, testPublicKey());
        environment.insert(u"WALLET_TEST_UPDATE_CA"_s, m_tls.authority);
        process.setProcessEnvironment(environment);
        process.setProgram(install.bundle + u"/bin/velmorrant-wallet"_s);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    QStringList run(const Install &install, const Environment &extra = {})
    {
        QProcess process;
        prepare(process, install, extra);
        process.start();
        if (!process.waitForFinished(60000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tls.make(m_dir.path()));
        m_updates = m_dir.path() + u"/updates"_s;
        QVERIFY(writeFeed(m_updates, {}));
        QVERIFY(m_double.start(m_updates, m_tls));

        // Release 101: the same program, other fillers.
        QList<ArchiveEntry> entries = bundleEntries(u"1.0.1"_s, u"101"_s);
        entries.append({"share/filler/", ArchiveEntry::folder, {}, {}, 0755});
        for (int i = 0; i < 300; ++i)
            entries.append({"share/filler/" + QByteArray::number(i) + ".txt", ArchiveEntry::file, "new " + QByteArray::number(i), {}, 0644});
        m_release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s, entries);
        QVERIFY(!m_release.signature.isEmpty());
        QVERIFY(writeFeed(m_updates, {m_release}));
        // What an installed 101 looks like.
        const QString reference = m_dir.path() + u"/reference"_s;
        QDir().mkpath(reference);
        QString error;
        QVERIFY2(ReleaseArchive::unpack(ReleaseArchive::Archive(m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s), reference, {}, {}, &error),
                 qPrintable(error));
        m_newTree = treeManifest(reference);
    }

    void aSignedNewerReleaseInstallsAndRelaunches()
    {
        const Install install = freshInstall();
        const auto oldTree = treeManifest(install.bundle);
        const QStringList output = run(install);
        const QStringList expected{u"build 100"_s, u"phase checking"_s, u"phase available"_s, u"phase downloading"_s,
                                   u"phase verifying"_s, u"phase ready"_s, u"phase installing"_s, u"relaunch"_s,
                                   // the new program, in the same process
                                   u"build 101"_s, u"phase checking"_s, u"phase current"_s};
        QCOMPARE(output, expected);
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(folderEntries(install.holder), QStringList{u"Wallet"_s});
        // The old bundle is kept as the backup of build 100.
        QCOMPARE(treeManifest(install.folder + u"/data/com.velmorrant.wallet/UpdateBackups/build-100"_s), oldTree);
        QCOMPARE(folderEntries(install.folder + u"/cache/com.velmorrant.wallet/Updates"_s), QStringList());
    }

    void thePreviousBundleStaysUntilTheNewOneHasDrawnAFrame_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::newRow("exchange in one step") << QString();
        QTest::newRow("two renames") << u"renames"_s;
    }

    void thePreviousBundleStaysUntilTheNewOneHasDrawnAFrame()
    {
        QFETCH(QString, swap);
        const Install install = freshInstall();
        const auto oldTree = treeManifest(install.bundle);
        // Installed, relaunched, and no frame drawn (a power cut then).
        QStringList output = run(install, {{u"WALLET_TEST_UPDATE_FRAME"_s, u"0"_s}, {u"WALLET_TEST_UPDATE_SWAP"_s, swap}});
        QVERIFY2(output.contains(u"build 101"_s) && output.last() == u"phase current"_s, qPrintable(output.join(u'|')));
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(folderEntries(install.holder), (QStringList{u".Wallet.swap"_s, u"Wallet"_s}));
        QCOMPARE(treeManifest(install.holder + u"/.Wallet.swap"_s), oldTree);
        // The next start draws its frame: the old bundle goes.
        output = run(install);
        QCOMPARE(output, (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s}));
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(folderEntries(install.holder), QStringList{u"Wallet"_s});
    }

    void aRelaunchThatCannotStartPutsThePreviousBundleBack()
    {
        // Release 102 passes every check, but its program is no program:
        // the exec fails.
        const FeedRelease broken = publishRelease(m_updates, m_double.origin(), u"1.0.2"_s, u"102"_s,
                                                  bundleEntries(u"1.0.2"_s, u"102"_s, u"com.velmorrant.wallet"_s, "not a program\n"));
        QVERIFY(writeFeed(m_updates, {broken}));
        const auto restoreFeed = qScopeGuard([this] { writeFeed(m_updates, {m_release}); });
        const Install install = freshInstall();
        const auto oldTree = treeManifest(install.bundle);
        const QStringList output = run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}});
        const QStringList expected{u"build 100"_s, u"phase checking"_s, u"phase available"_s, u"phase downloading"_s,
                                   u"phase verifying"_s, u"phase ready"_s, u"phase installing"_s, u"relaunch"_s,
                                   // build 100 again, in the same process; it installs no more
                                   u"build 100"_s, u"phase checking"_s, u"phase available"_s};
        QCOMPARE(output, expected);
        QCOMPARE(treeManifest(install.bundle), oldTree);
        // The release that could not start went once build 100 drew its frame.
        QCOMPARE(folderEntries(install.holder), QStringList{u"Wallet"_s});
    }

    void aCutBetweenTheFallbacksRenamesIsRepairedAtTheNextStart()
    {
        const Install install = freshInstall();
        const auto oldTree = treeManifest(install.bundle);
        QStringList output = run(install, {{u"WALLET_TEST_UPDATE_SWAP"_s, u"cut"_s}});
        QVERIFY2(!output.isEmpty() && output.last() == u"cut"_s, qPrintable(output.join(u'|')));
        // Cut: the old bundle aside, the new tree beside it, nothing in place.
        QVERIFY(!QFileInfo::exists(install.bundle));
        const QStringList left = folderEntries(install.holder);
        QCOMPARE(left.size(), 2);
        QVERIFY2(left.first().startsWith(u".Wallet.old-"_s) && left.last() == u".Wallet.swap"_s, qPrintable(left.join(u'|')));

        // The next start puts the old bundle back, whole.
        {
            StartOnly driver;
            BundleUpdateEngine engine(driver, {install.bundle, u"100"_s, testPublicKey(), install.folder + u"/cache"_s});
            QVERIFY(engine.start(nullptr));
        }
        QCOMPARE(treeManifest(install.bundle), oldTree);
        // It runs and installs as ever.
        output = run(install);
        QVERIFY2(output.contains(u"build 101"_s) && output.last() == u"phase current"_s, qPrintable(output.join(u'|')));
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(folderEntries(install.holder), QStringList{u"Wallet"_s});
    }

    void theApplicationLetsThePreviousBundleGoOnceItHasDrawn()
    {
        // The application itself installed as a bundle, the tree an install
        // kept beside it.
        const QString folder = m_dir.path() + u"/application"_s;
        const QString holder = folder + u"/installed"_s;
        const QString program = holder + u"/Wallet/bin/velmorrant-wallet"_s;
        QVERIFY(makeBundle(holder + u"/Wallet"_s, u"1.0.1"_s, u"101"_s));
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::copy(QStringLiteral(WALLET_APP_EXECUTABLE), program));
        QVERIFY(makeBundle(holder + u"/.Wallet.swap"_s, u"1.0.0"_s, u"100"_s));
        QDir().mkpath(folder + u"/runtime"_s);
        QFile::setPermissions(folder + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, folder + u"/config"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, folder + u"/cache"_s);
        environment.insert(u"XDG_DATA_HOME"_s, folder + u"/data"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, folder + u"/runtime"_s);
        // Nothing listens there: no service at all.
        environment.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, u"http://127.0.0.1:9"_s);
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program);
        QVERIFY(app.waitForStarted(10000));
        const auto stop = qScopeGuard([&app] {
            app.kill();
            app.waitForFinished(5000);
        });
        const bool gone = QTest::qWaitFor([&] { return folderEntries(holder) == QStringList{u"Wallet"_s}; }, 30000);
        QVERIFY2(gone, qPrintable(folderEntries(holder).join(u'|') + u'\n' + QString::fromLocal8Bit(app.readAll())));
        QCOMPARE(app.state(), QProcess::Running);
    }

    void killedAtTheSwapLeavesOneWholeBundle()
    {
        QMap<QString, QByteArray> oldTree;
        int sawOld = 0;
        int sawNew = 0;
        for (const int delayUs : {0, 50, 100, 200, 400, 700, 1000, 1500, 2500, 4000}) {
            const Install install = freshInstall();
            if (oldTree.isEmpty())
                oldTree = treeManifest(install.bundle);
            QProcess process;
            prepare(process, install);
            process.start();
            QVERIFY(process.waitForStarted(5000));
            QByteArray seen;
            while (!seen.contains("phase installing\n") && process.state() == QProcess::Running) {
                if (process.waitForReadyRead(50))
                    seen += process.readAllStandardOutput();
            }
            seen += process.readAllStandardOutput();
            QVERIFY2(seen.contains("phase installing\n"), seen.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(5000));

            const auto tree = treeManifest(install.bundle);
            QVERIFY2(tree == oldTree || tree == m_newTree, qPrintable(u"a mixed bundle after %1 µs"_s.arg(delayUs)));
            (tree == oldTree ? sawOld : sawNew)++;

            // Whichever it is, it starts, clears what was left beside it and
            // ends at build 101.
            const QStringList output = run(install);
            QVERIFY2(output.contains(u"build 101"_s) && output.last() == u"phase current"_s, qPrintable(output.join(u'|')));
            QCOMPARE(treeManifest(install.bundle), m_newTree);
            QCOMPARE(folderEntries(install.holder), QStringList{u"Wallet"_s});
        }
        qInfo("killed before the swap %d times, after it %d times", sawOld, sawNew);
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateInstallTest)
#include "tst_updateinstall.moc"
