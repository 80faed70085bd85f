#include "TestMain.h"
#include "UpdateTestSupport.h"

#include "update/ReleaseArchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;

// A bundle that updates itself end to end: the program of a bundle at build
// 100 (tests/tools/update_driver.cpp) checks the double over HTTPS, installs
// the signed release 101 and replaces itself with the new program; killed at
// the swap it leaves one whole bundle, old or new, never a mix.
class UpdateInstallTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TestTls m_tls;
    UpdateDouble m_double;
    QString m_updates;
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

    void prepare(QProcess &process, const Install &install)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

    QStringList run(const Install &install)
    {
        QProcess process;
        prepare(process, install);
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
        const FeedRelease release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s, entries);
        QVERIFY(!release.signature.isEmpty());
        QVERIFY(writeFeed(m_updates, {release}));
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
