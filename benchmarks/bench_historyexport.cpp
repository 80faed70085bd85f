#include "TaskRunner.h"
#include "TestEnvironment.h"

#include "features/account/HistoryExport.h"
#include "features/account/WalletCSV.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int operationCount = 10'000;

// Pages made as they are asked, so the source holds one page at a time too.
QCoro::Task<WalletHistory> makePage(qint64 page, QString kind, QString, double before)
{
    WalletHistory history;
    history.page = page;
    history.total = operationCount;
    const qint64 first = (page - 1) * HistoryExport::pageSize;
    for (qint64 i = first; i < std::min<qint64>(first + HistoryExport::pageSize, operationCount); ++i) {
        WalletOperation op;
        op.id = u"0b7c6a2e-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
        op.kind = i % 9 == 0 ? u"return"_s : kind;
        op.amount = 50'000 + i;
        op.total = 51'500 + i;
        op.login = i % 13 == 0 ? u"=HYPERLINK(\"x\")"_s : u"player_%1"_s.arg(i % 300);
        op.status = i % 17 == 0 ? u"PAYMENT_PENDING"_s : u"COMPLETED"_s;
        op.created = before - 600.0 * double(i);
        op.mode = u"live"_s;
        history.rows.append(op);
    }
    co_return history;
}
} // namespace

// The export of a long history: 10 000 operations, 100 pages, written well
// under a second (lines built, escaped, dated in the interface language and
// written page by page through the atomic file).
class HistoryExportBenchmark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setTestTimeZone("Europe/Moscow");
        setInterfaceLanguage(u"ru"_s);
    }

    void tenThousandOperations()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"Dodazu-operations.csv"_s);
        qint64 slowest = 0;
        QBENCHMARK {
            QElapsedTimer timer;
            timer.start();
            const auto written = runTask(HistoryExport::write(target, {u"steam"_s, QString()}, makePage));
            slowest = std::max(slowest, timer.elapsed());
            QVERIFY2(written.succeeded(), written.outcome());
        }
        QVERIFY(QFileInfo(target).size() > operationCount * 60);
        qInfo("%d operations, %lld bytes, slowest run %lld ms", operationCount, QFileInfo(target).size(), slowest);
        QVERIFY2(slowest < 1000, "the export of 10 000 operations took a second or more");
    }
};

QTEST_GUILESS_MAIN(HistoryExportBenchmark)
#include "bench_historyexport.moc"
