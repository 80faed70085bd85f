// ctest: run-serial (measures time)
#include <QProcess>
#include <QtTest>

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

    // Milliseconds from the start of the process to its first frame; -1 on failure.
    static double firstFrameMs(const QString &program)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const long long started = monotonicNs();
        process.start(program, {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return -1;
        const QByteArray out = process.readAllStandardOutput();
        const int at = out.indexOf("first-frame ");
        if (at < 0)
            return -1;
        const long long frame = out.mid(at + 12).trimmed().split('\n').first().toLongLong();
        return double(frame - started) / 1e6;
    }

private Q_SLOTS:
    void launchScreenWithinOneAndAHalfMinimalWindows()
    {
        const QString dir = QStringLiteral(WALLET_BINARY_DIR "/benchmarks/");
        // One unmeasured run of each warms the file cache.
        firstFrameMs(dir + QStringLiteral("startup_minimal_window"));
        firstFrameMs(dir + QStringLiteral("bench_startup_wallet"));
        // Turn about, so that both see the same load of the machine.
        double minimal = std::numeric_limits<double>::max();
        double wallet = std::numeric_limits<double>::max();
        for (int run = 0; run < 5; ++run) {
            const double m = firstFrameMs(dir + QStringLiteral("startup_minimal_window"));
            const double w = firstFrameMs(dir + QStringLiteral("bench_startup_wallet"));
            QVERIFY2(m > 0, "the minimal window did not draw");
            QVERIFY2(w > 0, "the application did not draw its launch screen");
            minimal = qMin(minimal, m);
            wallet = qMin(wallet, w);
        }
        const QString line = QStringLiteral("first frame: application %1 ms, minimal Qt Quick window %2 ms (x%3)")
                                 .arg(wallet, 0, 'f', 1)
                                 .arg(minimal, 0, 'f', 1)
                                 .arg(wallet / minimal, 0, 'f', 2);
        qInfo().noquote() << line;
        QVERIFY2(wallet <= 1.5 * minimal, qPrintable(line));
    }
};

QTEST_MAIN(StartupTimeTest)
#include "tst_startuptime.moc"
