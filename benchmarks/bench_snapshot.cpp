// The poll's hot path: decoding an account state with 200 operations and
// deciding whether it differs from the one on show. Each case prints its own
// figure (the median of 200 runs) besides QtTest's result line:
//     build/benchmarks/bench_snapshot
#include "SampleState.h"
#include "model/WalletSnapshot.h"
#include "model/WalletViewUpdates.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Both cases build their states with this many operations, and decode() checks that the count
// survives the trip through JSON.
constexpr int operationCount = 200;

// Median time of one call in microseconds, over runs calls.
template<typename F>
double medianMicroseconds(F &&call, int runs = 200)
{
    QList<qint64> times;
    times.reserve(runs);
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        // Restarted for each run, so that storing the previous time is not counted.
        timer.start();
        call();
        times.append(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    // With 200 runs this is element 100 of the sorted times, the upper of the two middle ones; a
    // few slow runs barely move it. It needs at least one run. Nanoseconds become microseconds: 12
    // 345 gives 12.345.
    return double(times.at(runs / 2)) / 1000.0;
}

} // namespace

class SnapshotBenchmark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode()
    {
        // The text is made before any timing, so the figures cover reading it and not writing it.
        const QByteArray answer = Json::write(sampleState(operationCount).toJson());
        QCOMPARE(decodeJson<WalletSnapshot>(answer).transactions.size(), operationCount);
        static bool printed = false; // QBENCHMARK runs the slot more than once
        // The exchange returns the old value: false on the first pass, true on later ones, so the
        // figures are taken and printed once.
        if (!std::exchange(printed, true)) {
            const double us = medianMicroseconds([&] { decodeJson<WalletSnapshot>(answer); });
            qInfo("decode: a state with %d operations (%lld bytes) in %.1f µs", operationCount,
                  qlonglong(answer.size()), us);
            // Parsed once here, so that the second figure below holds only the building of records
            // from ready JSON.
            const QJsonValue parsed = Json::parse(answer);
            const double parse = medianMicroseconds([&] { Json::parse(answer); });
            const double records = medianMicroseconds([&] { WalletSnapshot::fromJson(parsed); });
            qInfo("decode: parsing the text %.1f µs, reading the records %.1f µs", parse, records);
        }
        QBENCHMARK {
            const WalletSnapshot s = decodeJson<WalletSnapshot>(answer);
            Q_UNUSED(s);
        }
    }

    void compare()
    {
        const WalletSnapshot shown = sampleState(operationCount);
        // Built anew and not copied from the shown state: copied Qt containers share their data,
        // and comparing those can end early.
        const WalletSnapshot fresh = sampleState(operationCount);
        WalletSnapshot moved = fresh;
        // Only the last step of the last operation changes, so a comparison in order meets the
        // difference late. The sample must give that operation an activity with at least one step.
        moved.transactions.last().activity->steps.last().at = 1800000000.5;
        QVERIFY(!WalletViewUpdates::differs(fresh, shown));
        QVERIFY(WalletViewUpdates::differs(moved, shown));
        // Both ways of writing must give the same text, or their times below would not be
        // comparable.
        QCOMPARE(Json::writeRecord(moved), Json::write(moved.toJson()));
        static bool printed = false;
        if (!std::exchange(printed, true)) {
            const double same = medianMicroseconds([&] { WalletViewUpdates::differs(fresh, shown); });
            const double changed = medianMicroseconds([&] { WalletViewUpdates::differs(moved, shown); });
            qInfo("differs: two equal states with %d operations in %.1f µs, one step apart in %.1f µs",
                  operationCount, same, changed);
            const QJsonObject built = moved.toJson();
            const double build = medianMicroseconds([&] { moved.toJson(); });
            const double write = medianMicroseconds([&] { Json::write(built); });
            qInfo("differs: building one state's JSON %.1f µs, writing it %.1f µs", build, write);
            const double streamed = medianMicroseconds([&] { Json::writeRecord(moved); });
            qInfo("differs: writing one state's text straight from the records %.1f µs", streamed);
        }
        // Starts as true, so the check after the loop passes only if the measured call returned
        // false.
        bool differs = true;
        QBENCHMARK {
            differs = WalletViewUpdates::differs(fresh, shown);
        }
        QVERIFY(!differs);
    }
};

QTEST_GUILESS_MAIN(SnapshotBenchmark)
#include "bench_snapshot.moc"
