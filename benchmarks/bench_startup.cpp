// Time from starting the process to its first frame: the application (up to
// its launch screen, startup_wallet_window) against the smallest Qt Quick
// window (startup_minimal_window), both built in this folder. One unmeasured
// run of each warms the file cache; then the best of several runs of each,
// taken in turn, so that both see the same load of the machine. Prints the
// figures and the ratios of wall and CPU time; judges nothing (a figure of
// speed depends on the machine and its load):
//     build/benchmarks/bench_startup [runs]
// Needs a display (make bench runs it under Xvfb).
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>
#include <ctime>
#include <limits>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct FirstFrame {
    double wallMs = -1; // from the start of the process to its first frame
    double cpuMs = -1;  // CPU time the process had used by then
};

FirstFrame firstFrame(const QString &program)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long started = monotonicNs();
    process.start(program, {});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString minimalProgram = dir.filePath(QStringLiteral("startup_minimal_window"));
    const QString walletProgram = dir.filePath(QStringLiteral("startup_wallet_window"));

    firstFrame(minimalProgram);
    firstFrame(walletProgram);
    constexpr double none = std::numeric_limits<double>::max();
    FirstFrame minimal{none, none};
    FirstFrame wallet{none, none};
    for (int run = 0; run < runs; ++run) {
        const FirstFrame m = firstFrame(minimalProgram);
        const FirstFrame w = firstFrame(walletProgram);
        if (m.wallMs < 0 || w.wallMs < 0) {
            std::fprintf(stderr, "%s did not draw its first frame\n",
                         m.wallMs < 0 ? "the minimal window" : "the application");
            return 1;
        }
        minimal = {qMin(minimal.wallMs, m.wallMs), qMin(minimal.cpuMs, m.cpuMs)};
        wallet = {qMin(wallet.wallMs, w.wallMs), qMin(wallet.cpuMs, w.cpuMs)};
    }
    std::printf("start-up to the first frame, best of %d runs each:\n"
                "  wall: application %.1f ms, minimal Qt Quick window %.1f ms, ratio x%.2f\n"
                "  CPU:  application %.1f ms, minimal Qt Quick window %.1f ms, ratio x%.2f\n",
                runs, wallet.wallMs, minimal.wallMs, wallet.wallMs / minimal.wallMs, wallet.cpuMs, minimal.cpuMs,
                wallet.cpuMs / minimal.cpuMs);
    return 0;
}
