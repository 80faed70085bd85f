#include "TestMain.h"
#include "UpdateTestSupport.h"

#include "update/ReleaseArchive.h"

#include "update/BundleSwap.h"
#include "update/UpdateBundle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;
using Environment = QList<std::pair<QString, QString>>;

namespace {

// Release 102's programs that pass every check of the archive and cannot
// run: they end, or stay silent, before drawing anything.
const QByteArray notAProgram = "not a program\n";
const QByteArray exitsAtOnce = "#!/bin/sh\nexit 1\n";
const QByteArray crashes = "#!/bin/sh\nulimit -c 0\nkill -SEGV $$\n";
const QByteArray neverDraws = "#!/bin/sh\nexec sleep 600\n";

// A bundle's holding folder, installed at a build and nothing else.
QStringList installedAt(const QString &build)
{
    return {u".Wallet.build-"_s + build + u"-*="_s + build, u"Wallet -> .Wallet.build-"_s + build + u"-*"_s};
}

} // namespace

// A bundle that updates itself end to end: the program of a bundle at build
// 100 (tests/tools/update_driver.cpp) checks the double over HTTPS, installs
// the signed release 101 and relaunches, watching the new program until it
// has drawn its first frame. The old tree stays beside it until then and goes
// back when the new program exits, crashes or stays silent, the old program
// running again; killed at the swap, or cut at any point of it, the program
// leaves one whole bundle at its path, old or new, that starts.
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

    // A bundle at build 100: a folder as installed, or linked as one that
    // has updated itself before.
    Install freshInstall(int fillers = 300, bool linked = false)
    {
        Install install;
        install.folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        install.holder = install.folder + u"/installed"_s;
        install.bundle = install.holder + u"/Wallet"_s;
        QDir().mkpath(install.holder);
        if (linked)
            makeLinkedBundle(install.bundle, u"1.0.0"_s, u"100"_s, fillers);
        else
            makeBundle(install.bundle, u"1.0.0"_s, u"100"_s, fillers);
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
        // A group of its own: a relaunch's supervisor and the program it
        // watches are killed together, as by a power cut.
        process.setChildProcessModifier([] { ::setsid(); });
    }

    static void killAll(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning)
            ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }

    QStringList run(const Install &install, const Environment &extra = {}, int *code = nullptr)
    {
        QProcess process;
        prepare(process, install, extra);
        process.start();
        if (!process.waitForFinished(60000))
            killAll(process);
        if (code)
            *code = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Reads the output of a running program until a line says `line`.
    static bool readUntil(QProcess &process, const QByteArray &line, QByteArray &seen, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        process.waitForStarted(10000);
        while (!seen.contains(line) && process.state() == QProcess::Running && timer.elapsed() < timeoutMs) {
            if (process.waitForReadyRead(50))
                seen += process.readAllStandardOutput();
        }
        seen += process.readAllStandardOutput();
        return seen.contains(line);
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
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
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
        // Installed, relaunched, and the power goes before a frame is drawn.
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_FRAME"_s, u"0"_s}, {u"WALLET_TEST_UPDATE_HOLD"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_SWAP"_s, swap}, {u"WALLET_RELAUNCH_LIMIT_MS"_s, u"60000"_s}});
        process.start();
        QByteArray seen;
        const bool current = readUntil(process, "build 101\nphase checking\nphase current\n", seen);
        killAll(process);
        QVERIFY2(current, seen.constData());
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(holderState(install.holder),
                 (QStringList{u".Wallet.build-100-*=100"_s, u".Wallet.build-101-*=101"_s,
                              u".Wallet.previous -> .Wallet.build-100-*"_s, u"Wallet -> .Wallet.build-101-*"_s}));
        QCOMPARE(treeManifest(BundleSwap::previousTree(install.bundle).value_or(QString())), oldTree);
        // The next start draws its frame: the old tree goes.
        const QStringList output = run(install);
        QCOMPARE(output, (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s}));
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    void aNewBuildThatDoesNotStartGivesWayToThePreviousOne_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<bool>("killedAfterTheSwap");
        QTest::newRow("not a program") << notAProgram << false;
        QTest::newRow("exits with 1 at once") << exitsAtOnce << false;
        QTest::newRow("crashes") << crashes << false;
        QTest::newRow("never draws") << neverDraws << false;
        // No supervisor: the next start is watched by the previous build
        // (once the new program is there to ask for it).
        QTest::newRow("fails at its start, the installer killed after the swap") << QByteArray() << true;
    }

    void aNewBuildThatDoesNotStartGivesWayToThePreviousOne()
    {
        QFETCH(QByteArray, program);
        QFETCH(bool, killedAfterTheSwap);
        const FeedRelease broken = publishRelease(m_updates, m_double.origin(), u"1.0.2"_s, u"102"_s,
                                                  bundleEntries(u"1.0.2"_s, u"102"_s, u"com.velmorrant.wallet"_s, program));
        QVERIFY(writeFeed(m_updates, {broken}));
        const auto restoreFeed = qScopeGuard([this] { writeFeed(m_updates, {m_release}); });
        const Install install = freshInstall(20);
        const auto oldTree = treeManifest(install.bundle);
        // Without a program of its own, release 102 is the update driver
        // told to fail as that build.
        const Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                                   {u"WALLET_RELAUNCH_LIMIT_MS"_s, u"1500"_s},
                                   {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s}};
        QStringList installed{u"build 100"_s, u"phase checking"_s, u"phase available"_s, u"phase downloading"_s,
                              u"phase verifying"_s, u"phase ready"_s, u"phase installing"_s};
        // Build 100 again, from the bundle's path, in the process started
        // first; it shows why instead of checking.
        const QStringList back{u"build 100"_s, u"phase failed"_s,
                               u"failure build 102 did not start; the previous build is back"_s, u"relaunch failed"_s};
        int code = 0;
        if (killedAfterTheSwap) {
            QCOMPARE(run(install, settings + Environment{{u"WALLET_TEST_UPDATE_CUT"_s, u"swapped"_s}}), installed << u"cut"_s);
            QCOMPARE(UpdateBundle::readInstalled(install.bundle)->build, u"102"_s);
            // As a desktop starts it.
            QCOMPARE(run(install, settings, &code), back);
        } else {
            QCOMPARE(run(install, settings, &code), installed + QStringList{u"relaunch"_s} + back);
        }
        QCOMPARE(code, 1);
        QCOMPARE(treeManifest(install.bundle), oldTree);
        // The release that could not start went once build 100 drew its frame.
        QCOMPARE(holderState(install.holder), installedAt(u"100"_s));
    }

    void aCutInTheSwapLeavesABundleThatStarts_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("swap");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("first");
        // As installed: the folder is exchanged with a link in one step.
        QTest::newRow("a folder, before the exchange") << false << QString() << u"swap"_s << u"build 100"_s;
        QTest::newRow("a folder, after the exchange") << false << QString() << u"swapped"_s << u"build 101"_s;
        // Updated before: one rename, exchange or not.
        QTest::newRow("a link, no exchange, before the rename") << true << u"renames"_s << u"swap"_s << u"build 100"_s;
        QTest::newRow("a link, no exchange, after the rename") << true << u"renames"_s << u"swapped"_s << u"build 101"_s;
    }

    void aCutInTheSwapLeavesABundleThatStarts()
    {
        QFETCH(bool, linked);
        QFETCH(QString, swap);
        QFETCH(QString, cut);
        QFETCH(QString, first);
        const Install install = freshInstall(300, linked);
        QStringList output = run(install, {{u"WALLET_TEST_UPDATE_SWAP"_s, swap}, {u"WALLET_TEST_UPDATE_CUT"_s, cut}});
        QVERIFY2(!output.isEmpty() && output.last() == u"cut"_s, qPrintable(output.join(u'|')));
        // The bundle's own program, as a desktop starts it: whichever build
        // is in place runs, clears what the cut left and ends at build 101.
        output = run(install);
        QVERIFY2(!output.isEmpty() && output.first() == first && output.last() == u"phase current"_s,
                 qPrintable(output.join(u'|')));
        QCOMPARE(treeManifest(install.bundle), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    void theApplicationSaysItHasDrawnAndLetsThePreviousBundleGo_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("a tree beside a link") << false;
        QTest::newRow("a folder with an earlier release's previous bundle") << true;
    }

    void theApplicationSaysItHasDrawnAndLetsThePreviousBundleGo()
    {
        // The application itself at build 101, just installed over the update
        // driver's build 100 and relaunched under the supervision of that
        // program: once its window has drawn, the supervisor has its word
        // and the previous tree goes.
        QFETCH(bool, legacy);
        const QString folder = m_dir.path() + u"/application-%1"_s.arg(++m_case);
        const QString holder = folder + u"/installed"_s;
        const QString bundle = holder + u"/Wallet"_s;
        QString tree = bundle;
        if (legacy) {
            QVERIFY(makeBundle(bundle, u"1.0.1"_s, u"101"_s));
            QVERIFY(makeBundle(holder + u"/.Wallet.swap"_s, u"1.0.0"_s, u"100"_s));
        } else {
            tree = makeLinkedBundle(bundle, u"1.0.1"_s, u"101"_s);
            const QString previous = holder + u'/' + UpdateBundle::newTreeName(u"Wallet"_s, u"100"_s);
            QVERIFY(makeBundle(previous, u"1.0.0"_s, u"100"_s));
            QVERIFY(QFile::link(QFileInfo(previous).fileName(), BundleSwap::previousLinkFor(bundle)));
        }
        QVERIFY(QFile::remove(tree + u"/bin/velmorrant-wallet"_s));
        QVERIFY(QFile::copy(QStringLiteral(WALLET_APP_EXECUTABLE), tree + u"/bin/velmorrant-wallet"_s));
        QDir().mkpath(folder + u"/runtime"_s);
        QFile::setPermissions(folder + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, folder + u"/config"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, folder + u"/cache"_s);
        environment.insert(u"XDG_DATA_HOME"_s, folder + u"/data"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, folder + u"/runtime"_s);
        // Nothing listens there: no service at all.
        environment.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, u"http://127.0.0.1:9"_s);
        // The supervisor: the program of build 100, as the relaunch starts it.
        environment.insert(u"WALLET_RELAUNCH_SUPERVISE"_s, bundle);
        environment.insert(u"WALLET_RELAUNCH_LIMIT_MS"_s, u"60000"_s);
        QProcess supervisor;
        supervisor.setProcessEnvironment(environment);
        supervisor.setProcessChannelMode(QProcess::MergedChannels);
        supervisor.setChildProcessModifier([] { ::setsid(); });
        supervisor.start(QStringLiteral(WALLET_UPDATE_DRIVER));
        QVERIFY(supervisor.waitForStarted(10000));
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        const bool gone = QTest::qWaitFor([&] { return holderState(holder).size() == (legacy ? 1 : 2); }, 60000);
        QVERIFY2(gone, qPrintable(holderState(holder).join(u'|') + u'\n' + QString::fromLocal8Bit(supervisor.readAll())));
        QCOMPARE(holderState(holder), legacy ? QStringList{u"Wallet=101"_s} : installedAt(u"101"_s));
        // Both run on: the application, and the supervisor waiting for its end.
        QTest::qWait(200);
        QCOMPARE(supervisor.state(), QProcess::Running);
        // A stop for the supervisor goes on to the application, and the
        // supervisor ends as it ends, nothing put back.
        ::kill(pid_t(supervisor.processId()), SIGTERM);
        QVERIFY(supervisor.waitForFinished(20000));
        QCOMPARE(holderState(holder), legacy ? QStringList{u"Wallet=101"_s} : installedAt(u"101"_s));
        const QByteArray said = supervisor.readAll();
        QVERIFY2(!said.contains("relaunch:"), said.constData());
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
            QVERIFY2(readUntil(process, "phase installing\n", seen), seen.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            killAll(process);

            const auto tree = treeManifest(install.bundle);
            QVERIFY2(tree == oldTree || tree == m_newTree, qPrintable(u"a mixed bundle after %1 µs"_s.arg(delayUs)));
            (tree == oldTree ? sawOld : sawNew)++;

            // Whichever it is, it starts, clears what was left beside it and
            // ends at build 101.
            const QStringList output = run(install);
            QVERIFY2(output.contains(u"build 101"_s) && output.last() == u"phase current"_s, qPrintable(output.join(u'|')));
            QCOMPARE(treeManifest(install.bundle), m_newTree);
            QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        }
        qInfo("killed before the swap %d times, after it %d times", sawOld, sawNew);
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateInstallTest)
#include "tst_updateinstall.moc"
