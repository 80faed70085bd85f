/*
 * Runs the real cmake program and judges the service base check by its exit code and output.
 * initTestCase() must find the program first, because the cmake() helper starts it from m_cmake.
 * One test feeds a table of addresses to the check script alone, which is quick. The other
 * configures the whole project with a refused address, to show that the check is wired in and
 * comes early.
 */
#include "TestMain.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The service base a build is configured with: every request carries the
// bearer token, so it is https, or plain http only on this computer's
// loopback (the service double); anything else stops the configuration.
class BuildSettingsTest : public QObject
{
    Q_OBJECT

    QString m_cmake;

    // A code of -1 stands for a run with no exit code of its own: it did not start, ran out of
    // time or crashed.
    struct Run {
        int code = -1;
        QString output;
    };
    // Both output channels are merged, as cmake prints errors on one and status on the other.
    // simplified() turns line breaks and runs of spaces into single spaces, so a message that
    // cmake wrapped can still be found as one phrase.
    Run cmake(const QStringList &arguments, int timeoutMs = 60000)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_cmake, arguments);
        if (!process.waitForFinished(timeoutMs)) {
            // Waits again after the kill so that the process has ended before its QProcess is
            // destroyed.
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll()).simplified()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_cmake = QStandardPaths::findExecutable(u"cmake"_s);
        QVERIFY2(!m_cmake.isEmpty(), "cmake is not on the PATH");
    }

    void serviceBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the double") << u"http://127.0.0.1:8787"_s << true;
        QTest::newRow("localhost") << u"http://localhost:8787"_s << true;
        QTest::newRow("IPv6 loopback") << u"http://[::1]:8787"_s << true;
        QTest::newRow("loopback with a path") << u"http://127.0.0.1:8787/api"_s << true;
        QTest::newRow("https") << u"https://api.velmorrant.example"_s << true;
        QTest::newRow("https with a path") << u"https://velmorrant.example/api"_s << true;
        QTest::newRow("http elsewhere") << u"http://api.velmorrant.example"_s << false;
        QTest::newRow("http on the local network") << u"http://192.168.1.10:8787"_s << false;
        // The host merely begins with the loopback address, so a check by prefix alone would let
        // it through.
        QTest::newRow("loopback only by name") << u"http://127.0.0.1.velmorrant.example"_s << false;
        // What stands before the @ is a user name; the request would go to the host after it.
        QTest::newRow("loopback as user name") << u"http://localhost@velmorrant.example"_s << false;
        QTest::newRow("loopback as user and port") << u"http://localhost:80@velmorrant.example"_s << false;
        // Schemes are matched in lower case, so this is refused although the host is loopback.
        QTest::newRow("upper-case scheme") << u"HTTP://127.0.0.1:8787"_s << false;
        QTest::newRow("https without a host") << u"https://"_s << false;
        QTest::newRow("another scheme") << u"ftp://127.0.0.1"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void serviceBase()
    {
        QFETCH(QString, base);
        QFETCH(bool, accepted);
        // The -D definition precedes -P because cmake's script mode sees just the variables
        // defined before the script is named.
        const Run run = cmake({u"-DWALLET_SERVICE_BASE="_s + base, u"-P"_s,
                               QStringLiteral(WALLET_SOURCE_DIR "/cmake/ServiceBaseCheck.cmake")});
        QVERIFY2((run.code == 0) == accepted, qPrintable(run.output));
        // A refusal must also give its reason. A run that timed out has code -1 but empty output,
        // so it cannot pass for a refusal.
        if (!accepted)
            QVERIFY2(run.output.contains(u"never sent in clear text"_s), qPrintable(run.output));
    }

    // The check runs first when the project is configured, before even the
    // compilers are looked for.
    void configuringStopsOnAPlainBase()
    {
        QTemporaryDir build;
        const Run run = cmake({u"-S"_s, QStringLiteral(WALLET_SOURCE_DIR), u"-B"_s, build.path(), 
                               u"-G"_s, u"Ninja"_s, u"-DWALLET_SERVICE_BASE=http://api.velmorrant.example"_s});
        // Above 0 and not merely different from 0: the helper's -1 for a timeout or a crash would
        // not prove a refusal.
        QVERIFY2(run.code > 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(u"WALLET_SERVICE_BASE is \"http://api.velmorrant.example\""_s), qPrintable(run.output));
        // cmake prints this phrase once it has probed a compiler, so its absence shows that the
        // check stopped the run before that.
        QVERIFY2(!run.output.contains(u"compiler identification"_s), qPrintable(run.output));
    }
};

WALLET_TEST_GUILESS_MAIN(BuildSettingsTest)
#include "tst_buildsettings.moc"
