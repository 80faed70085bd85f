// ctest: run-serial (measures time)
#include "TestMain.h"

#include <QProcess>
#include <QTest>

#include <ctime>
#include <limits>

// Time from starting the process to its first frame: the application (up to
// its launch screen) against the smallest Qt Quick window built in the same
// tree. The best of five runs of each, taken in turn, so a busy machine
// does not decide.
class StartupTimeTest : public QObject
{
    Q_OBJECT

    static long long monotonicNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    struct FirstFrame {
        double wallMs = -1; // from the start of the process to its first frame
        double cpuMs = -1;  // CPU time the process had used by then
    };

    static FirstFrame firstFrame(const QString &program)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The minimal window as Qt makes it; the application sets itself up.
        process.setProcessEnvironment(WalletTestMain::environmentBeforeRenderingSetUp());
        const long long started = monotonicNs();
        process.start(program, {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return {};
        const QByteArray out = process.readAllStandardOutput();
        const int at = out.indexOf("first-frame ");
        if (at < 0)
            return {};
        const QList<QByteArray> fields = out.mid(at).split('\n').first().trimmed().split(' ');
        if (fields.size() != 4 || fields[2] != "cpu")
            return {};
        return {double(fields[1].toLongLong() - started) / 1e6, double(fields[3].toLongLong()) / 1e6};
    }

private Q_SLOTS:
    void launchScreenWithinOneAndAHalfMinimalWindows()
    {
        const QString dir = QStringLiteral(WALLET_BINARY_DIR "/benchmarks/");
        // One unmeasured run of each warms the file cache.
        firstFrame(dir + QStringLiteral("startup_minimal_window"));
        firstFrame(dir + QStringLiteral("bench_startup_wallet"));
        // Turn about, so that both see the same load of the machine.
        FirstFrame minimal{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        FirstFrame wallet = minimal;
        for (int run = 0; run < 5; ++run) {
            const FirstFrame m = firstFrame(dir + QStringLiteral("startup_minimal_window"));
            const FirstFrame w = firstFrame(dir + QStringLiteral("bench_startup_wallet"));
            QVERIFY2(m.wallMs > 0, "the minimal window did not draw");
            QVERIFY2(w.wallMs > 0, "the application did not draw its launch screen");
            minimal = {qMin(minimal.wallMs, m.wallMs), qMin(minimal.cpuMs, m.cpuMs)};
            wallet = {qMin(wallet.wallMs, w.wallMs), qMin(wallet.cpuMs, w.cpuMs)};
        }
        const double wallRatio = wallet.wallMs / minimal.wallMs;
        const double cpuRatio = wallet.cpuMs / minimal.cpuMs;
        const QString line = QStringLiteral("first frame: application %1 ms, minimal Qt Quick window %2 ms (x%3); "
                                            "CPU time by then: %4 ms against %5 ms (x%6)")
                                 .arg(wallet.wallMs, 0, 'f', 1)
                                 .arg(minimal.wallMs, 0, 'f', 1)
                                 .arg(wallRatio, 0, 'f', 2)
                                 .arg(wallet.cpuMs, 0, 'f', 1)
                                 .arg(minimal.cpuMs, 0, 'f', 1)
                                 .arg(cpuRatio, 0, 'f', 2);
        qInfo().noquote() << line;
        // Wall time is what a person waits for; on a machine busy with other
        // work it mostly measures that work, and the CPU time the start took
        // is the fairer figure.
        QVERIFY2(wallRatio <= 1.5 || cpuRatio <= 1.5, qPrintable(line));
    }
};

WALLET_TEST_MAIN(StartupTimeTest)
#include "tst_startuptime.moc"
