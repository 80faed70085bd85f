// The history's CSV file, byte for byte, and its export page by page.
#include "FakeClock.h"
#include "FakeFileChooser.h"
#include "TaskRunner.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "features/account/HistoryExport.h"
#include "features/account/WalletCSV.h"
#include "localization/L.h"
#include "model/WalletFormat.h"
#include "platform/AtomicFile.h"
#include "store/WalletClientError.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Fills in a completed operation with a fixed creation time. The product is left unset, so a test
// that needs a catalogue title adds it afterwards.
WalletOperation exportedOperation(const QString &id, const QString &kind, qint64 amount, qint64 total, const QString &login = {},
                          const QString &mode = u"live"_s)
{
    WalletOperation op;
    op.id = id;
    op.kind = kind;
    op.amount = amount;
    op.total = total;
    op.login = login;
    op.status = u"COMPLETED"_s;
    op.created = 1'790'000'000.0;
    op.mode = mode;
    return op;
}

// Hidden and system entries are included so that a leftover temporary file is seen even under a
// dot name. Sorting makes the result comparable with a literal list.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A missing file and an empty one look the same here. That does no harm when comparing with an
// export, because even one without rows starts with the mark and header.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A listing served page by page, each answer a turn of the event loop later.
struct Listing {
    QList<WalletOperation> operations;
    qint64 total = -1;          // -1: the number of operations
    qint64 failOnPage = 0;      // this page fails (0: none)
    qint64 emptyFromPage = 0;   // pages from this one come back without rows (0: none)
    struct Call {
        qint64 page;
        QString kind;
        QString search;
        double before;
    };
    // Every request in order, recorded before it is answered, so pages that fail are counted too.
    QList<Call> calls;
    std::function<void(qint64)> onPage; // called as each page is asked

    // The returned function holds a shared pointer, so the listing lives as long as the export can
    // ask for pages. It is a plain lambda that calls serve(): a coroutine lambda would reach its
    // captures through the closure object, which may be gone when the coroutine resumes.
    HistoryExport::Pages pages(std::shared_ptr<Listing> self) const
    {
        return [self](qint64 page, QString kind, QString search, double before) { return serve(self, page, kind, search, before); };
    }

    // Parameters are taken by value so that the coroutine frame owns them across the suspension.
    // The request is recorded and onPage called before suspending; failure or rows come after it.
    static QCoro::Task<WalletHistory> serve(std::shared_ptr<Listing> self, qint64 page, QString kind, QString search, double before)
    {
        self->calls.append({page, kind, search, before});
        if (self->onPage)
            self->onPage(page);
        // Even a zero delay goes through the event loop, so the export really suspends for each
        // page as it would with a network answer.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Pages count from 1, so the default of 0 never matches. The exception surfaces in
        // whatever awaits this task.
        if (page == self->failOnPage)
            throw WalletClientError(WalletClientError::Kind::Message, u"Сервис недоступен"_s, 503, u"unavailable"_s);
        WalletHistory history;
        history.page = page;
        history.total = self->total < 0 ? self->operations.size() : self->total;
        // Pages hold 100 rows: of 250 operations, page 3 takes mid(200, 100) and gets the last 50.
        // Past the end, mid() returns an empty list.
        if (self->emptyFromPage == 0 || page < self->emptyFromPage)
            history.rows = self->operations.mid((page - 1) * 100, 100);
        co_return history;
    }
};

// Mixes the cases that matter to the file: every fifth operation is a return, every seventh login
// (from the first) looks like a formula, and the other logins contain quotes. Ids and dates differ
// per row, so lost, repeated or swapped rows show up.
std::shared_ptr<Listing> listingOf(int count)
{
    auto listing = std::make_shared<Listing>();
    for (int i = 0; i < count; ++i) {
        WalletOperation op = exportedOperation(u"op-%1"_s.arg(i, 3, 10, QLatin1Char('0')), i % 5 == 4 ? u"return"_s : u"steam"_s,
                                       1000 + i, 1030 + i, i % 7 == 0 ? u"=cmd"_s : u"игрок \"%1\""_s.arg(i));
        op.created = 1'790'000'000.0 - i * 3600.0;
        listing->operations.append(op);
    }
    return listing;
}

// Uses the same WalletCSV functions as the export, so comparisons with it check which rows are
// written and in what order. The text of a row is pinned down separately by escaping() and
// lines().
QByteArray expectedFile(const QList<WalletOperation> &ops)
{
    QByteArray out = WalletCSV::fileStart();
    for (const WalletOperation &op : ops)
        out += WalletCSV::line(op).toUtf8() + '\n';
    return out;
}

// Compared literally, which holds only while the interface language is Russian.
const QString cannotSave = u"Не удалось сохранить историю. Выберите другую папку и попробуйте снова."_s;

} // namespace

// Moves from the small parts to the whole: one field, one line, the file's start, then complete
// exports through HistoryExport::write() and finally run(), which adds the file chooser and the
// question about replacing. Exports write into a temporary directory, and the tests look at its
// entries as well as the target, because a failed or cancelled export must leave nothing behind.
// Listing plays the server and records what it was asked.
class HistoryExportTest : public QObject
{
    Q_OBJECT
    FakeClock clock{1'800'000'123.25};

private Q_SLOTS:
    // The language matters to the Russian literals for the header and the error texts; a test that
    // changes it has to set it back.
    void initTestCase()
    {
        isolateUserDefaults();
        setTestTimeZone("Europe/Moscow");
        setInterfaceLanguage(u"ru"_s);
    }

    // A field is put in quotes with inner quotes doubled. If its first character is =, +, -, @, a
    // tab, a carriage return or a line feed, an apostrophe goes in front, because spreadsheets may
    // take such text for a formula.
    void escaping_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << u"abc"_s << u"\"abc\""_s;
        QTest::newRow("empty") << QString() << u"\"\""_s;
        QTest::newRow("formula") << u"=cmd"_s << u"\"'=cmd\""_s;
        QTest::newRow("plus") << u"+1"_s << u"\"'+1\""_s;
        QTest::newRow("minus") << u"-500"_s << u"\"'-500\""_s;
        QTest::newRow("at") << u"@SUM(A1)"_s << u"\"'@SUM(A1)\""_s;
        QTest::newRow("tab") << u"\tx"_s << u"\"'\tx\""_s;
        QTest::newRow("carriage return") << u"\rx"_s << u"\"'\rx\""_s;
        QTest::newRow("line feed") << u"\nx"_s << u"\"'\nx\""_s;
        QTest::newRow("quotes doubled") << u"a \"b\" c"_s << u"\"a \"\"b\"\" c\""_s;
        // Both rules apply at once: the apostrophe goes before the equals sign and each inner
        // quote is doubled, all within the outer quotes.
        QTest::newRow("formula and quote") << u"=\"x\""_s << u"\"'=\"\"x\"\"\""_s;
        QTest::newRow("apostrophe first") << u"'x"_s << u"\"'x\""_s;
        QTest::newRow("digit first") << u"1=2"_s << u"\"1=2\""_s;
        QTest::newRow("letter first") << u"a-b"_s << u"\"a-b\""_s;
        QTest::newRow("semicolon inside") << u"a;b"_s << u"\"a;b\""_s;
        // Only the very first character is looked at, so a space before the equals sign leaves the
        // value without an apostrophe.
        QTest::newRow("space before formula") << u" =x"_s << u"\" =x\""_s;
    }

    void escaping()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(WalletCSV::escaped(value), field);
    }

    // The amounts are plain integers (a return's negative one too, so that a
    // spreadsheet sums it); the texts around them keep their escaping.
    void lines_data()
    {
        QTest::addColumn<WalletOperation>("op");
        QTest::addColumn<QString>("loginField");
        QTest::addColumn<QString>("amounts");
        const auto steam = exportedOperation(u"s1"_s, u"steam"_s, 50000, 51500, u"gabe"_s);
        QTest::newRow("steam") << steam << u"\"gabe\""_s << u"50000;51500"_s;
        // Both amounts of a return change sign, so 1000 and 990 are written as -1000 and -990.
        QTest::newRow("return negated") << exportedOperation(u"r1"_s, u"return"_s, 1000, 990) << u"\"\""_s << u"-1000;-990"_s;
        // The same characters appear as text and as numbers: the login gets quotes and an
        // apostrophe, the amounts stay bare.
        QTest::newRow("return of a login starting with minus")
            << exportedOperation(u"r3"_s, u"return"_s, 12300, 12300, u"-12300"_s) << u"\"'-12300\""_s << u"-12300;-12300"_s;
        // Negating zero must give 0, not a "-0" made by putting a minus sign in front of the
        // digits.
        QTest::newRow("return of nothing") << exportedOperation(u"r2"_s, u"return"_s, 0, 0) << u"\"\""_s << u"0;0"_s;
        QTest::newRow("deposit not negated") << exportedOperation(u"d1"_s, u"deposit"_s, 7, 0) << u"\"\""_s << u"7;0"_s;
    }

    void lines()
    {
        QFETCH(WalletOperation, op);
        QFETCH(QString, loginField);
        QFETCH(QString, amounts);
        // loginField brings its own quotes and amounts covers two columns, so neither is quoted in
        // the pattern. Passing all values to one arg() call fills the places in a single pass, so
        // a percent sign inside a value is not taken for another place.
        const QString expected = u"\"%1\";\"%2\";\"%3\";%4;%5;\"%6\";\"live\""_s.arg(
            op.id, WalletFormat::date(op.created), op.title(), loginField, amounts, op.statusText());
        QCOMPARE(WalletCSV::line(op), expected);
    }

    void aLineEscapesEveryField()
    {
        WalletOperation op = exportedOperation(u"=id"_s, u"catalog"_s, 100, 100, u"@me \"x\""_s, u"sandbox"_s);
        op.product = CatalogueProduct{u"Игра \"Люкс\""_s, u"games"_s, u"GLOBAL"_s, 1};
        // Splitting on the bare separator works only because none of these values contains a
        // semicolon.
        const QStringList fields = WalletCSV::line(op).split(u';');
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields[0], u"\"'=id\""_s);
        // With a product set, its name is what the operation column shows.
        QCOMPARE(fields[2], u"\"Игра \"\"Люкс\"\"\""_s);
        QCOMPARE(fields[3], u"\"'@me \"\"x\"\"\""_s);
        // The operation's status is COMPLETED, yet for this sandbox catalogue purchase the column
        // is expected to show a different text.
        QCOMPARE(fields[6], u"\"%1\""_s.arg(L("Недоступно")));
        QCOMPARE(fields[7], u"\"sandbox\""_s);
    }

    void fileStartsWithMarkAndHeader()
    {
        QCOMPARE(WalletCSV::fileStart(),
                 QByteArray("\xEF\xBB\xBF") + u"ID;Дата;Операция;Логин;Сумма_коп;Оплата_коп;Статус;Среда\n"_s.toUtf8());
        setInterfaceLanguage(u"en"_s);
        const QByteArray english = WalletCSV::fileStart();
        // Restored before comparing, because a failed QCOMPARE returns at once and would leave the
        // following tests running in English.
        setInterfaceLanguage(u"ru"_s);
        QCOMPARE(english, QByteArray("\xEF\xBB\xBFID;Date;Operation;Login;Amount_kopecks;Paid_kopecks;Status;Mode\n"));
        // A page without rows adds nothing, not even a line break.
        QCOMPARE(WalletCSV::pageLines({}), QByteArray());
    }

    void writesTheWholeListing()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"Dodazu-operations.csv"_s);
        auto listing = listingOf(250);
        // The kind and search are only recorded; Listing does not filter by them, so all 250 rows
        // are expected in the file.
        const auto written = runTask(HistoryExport::write(target, {u"steam"_s, u"игрок"_s}, listing->pages(listing)));
        QVERIFY2(written.succeeded(), written.outcome());

        // Pages 1 to 3 (300 is not less than 250), one listing, one bound.
        QCOMPARE(listing->calls.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(listing->calls[i].page, i + 1);
            QCOMPARE(listing->calls[i].kind, u"steam"_s);
            QCOMPARE(listing->calls[i].search, u"игрок"_s);
            // The bound is the fake clock's time, the same for each page. With a bound that moved,
            // operations arriving during the export could shift rows from one page to the next.
            // The .25 is exact in binary, so comparing doubles for equality is fine.
            QCOMPARE(listing->calls[i].before, 1'800'000'123.25);
        }
        const QByteArray bytes = fileBytes(target);
        QCOMPARE(bytes, expectedFile(listing->operations));
        // Lines end with a line feed alone.
        QVERIFY(!bytes.contains('\r'));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
        // The history is readable and writable by its owner only.
        QCOMPARE(status.st_mode & 0777, 0600u);
        QCOMPARE(folderEntries(dir.path()), QStringList{u"Dodazu-operations.csv"_s});
    }

    void aCsvReaderReadsItBack()
    {
        // Reads the file with an independent CSV parser, so a quoting mistake shared by WalletCSV
        // and expectedFile() would still be found. Without python3 the test is skipped.
        const QString python = QStandardPaths::findExecutable(u"python3"_s);
        if (python.isEmpty())
            QSKIP("no python3 to read the file with");
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        auto listing = listingOf(250);
        QVERIFY(runTask(HistoryExport::write(target, {u"all"_s, QString()}, listing->pages(listing))).succeeded());

        QProcess reader;
        // The utf-8-sig codec strips the leading mark; otherwise the first header cell would not
        // equal "ID". An empty newline setting leaves line ends to the csv module, as quoted
        // fields may contain them.
        reader.start(python, {u"-c"_s, u"import csv, json, sys\n"
                                       "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                       "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"_s,
                              target});
        QVERIFY(reader.waitForFinished(20000));
        QCOMPARE(reader.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        // One header row and 250 operations.
        QCOMPARE(rows.size(), 251);
        QCOMPARE(rows[0].toArray().size(), 8);
        QCOMPARE(rows[0].toArray()[0].toString(), u"ID"_s);
        for (int i = 0; i < 250; ++i) {
            const WalletOperation &op = listing->operations[i];
            const QJsonArray row = rows[i + 1].toArray();
            QCOMPARE(row.size(), 8);
            const bool back = op.kind == u"return"_s;
            QCOMPARE(row[0].toString(), op.id);
            QCOMPARE(row[1].toString(), WalletFormat::date(op.created));
            QCOMPARE(row[2].toString(), op.title());
            // The apostrophe is part of the data, so it survives parsing. Testing for the equals
            // sign is enough, because the generated logins start with that or with a letter.
            QCOMPARE(row[3].toString(), op.login.startsWith(u'=') ? u"'"_s + op.login : op.login);
            QCOMPARE(row[4].toString(), QString::number(back ? -op.amount : op.amount));
            QCOMPARE(row[5].toString(), QString::number(back ? -op.total : op.total));
            QCOMPARE(row[6].toString(), op.statusText());
            QCOMPARE(row[7].toString(), u"live"_s);
        }
        // Row 0 is the header, so row 1 is operation 0, whose login is the formula.
        QCOMPARE(rows[1].toArray()[3].toString(), u"'=cmd"_s);
        QCOMPARE(rows[2].toArray()[3].toString(), u"игрок \"1\""_s);
    }

    void writesOnePageAtATime()
    {
        // When a page is asked, the pages before it are already in the
        // temporary, and the target does not exist yet.
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        auto listing = listingOf(250);
        QList<qint64> sizes;
        // Runs inside the request, before the page is answered, so it sees the folder as the
        // export left it after the previous page.
        listing->onPage = [&](qint64) {
            QVERIFY(!QFile::exists(target));
            const QStringList names = folderEntries(dir.path());
            // The single entry is the temporary, and its size is read from disk: rows still held
            // in a buffer would make it too small.
            QCOMPARE(names.size(), 1);
            sizes.append(QFileInfo(dir.filePath(names[0])).size());
        };
        QVERIFY(runTask(HistoryExport::write(target, {u"all"_s, QString()}, listing->pages(listing))).succeeded());
        QCOMPARE(sizes.size(), 3);
        // The mark and header are already written when the first page is asked.
        QCOMPARE(sizes[0], qint64(WalletCSV::fileStart().size()));
        QCOMPARE(sizes[1], qint64(expectedFile(listing->operations.mid(0, 100)).size()));
        QCOMPARE(sizes[2], qint64(expectedFile(listing->operations.mid(0, 200)).size()));
    }

    // The walk stops once page * 100 reaches the total, or when a page comes back empty.
    void theWalkEnds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("emptyFrom");
        QTest::addColumn<int>("pagesAsked");
        QTest::addColumn<int>("rowsWritten");
        // One page is asked even when there is nothing, and the file then holds just the mark and
        // header.
        QTest::newRow("nothing (not live)") << 0 << qint64(0) << qint64(0) << 1 << 0;
        QTest::newRow("exactly one page") << 100 << qint64(100) << qint64(0) << 1 << 100;
        QTest::newRow("one row more") << 101 << qint64(101) << qint64(0) << 2 << 101;
        // The total promises ten pages, but the second is empty. Without that stop the export
        // would go on asking for pages that bring nothing.
        QTest::newRow("an empty page whatever the total") << 250 << qint64(1000) << qint64(2) << 2 << 100;
    }

    void theWalkEnds()
    {
        QFETCH(int, count);
        QFETCH(qint64, total);
        QFETCH(qint64, emptyFrom);
        QFETCH(int, pagesAsked);
        QFETCH(int, rowsWritten);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        auto listing = listingOf(count);
        listing->total = total;
        listing->emptyFromPage = emptyFrom;
        QVERIFY(runTask(HistoryExport::write(target, {u"all"_s, QString()}, listing->pages(listing))).succeeded());
        QCOMPARE(listing->calls.size(), pagesAsked);
        QCOMPARE(fileBytes(target), expectedFile(listing->operations.mid(0, rowsWritten)));
    }

    void aFailedPageLeavesTheTargetAlone_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("no file before") << false;
        QTest::newRow("a file before") << true;
    }

    void aFailedPageLeavesTheTargetAlone()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        if (existing) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier export");
        }
        auto listing = listingOf(250);
        // Page 1 succeeds first, so rows are already in the temporary when the failure comes and
        // there is something to clean up.
        listing->failOnPage = 2;
        const auto written = runTask(HistoryExport::write(target, {u"all"_s, QString()}, listing->pages(listing)));
        const auto *error = written.failure<WalletClientError>();
        QVERIFY2(error, written.outcome());
        // The server's own text reaches the caller; it is not replaced by the message about
        // choosing another folder.
        QCOMPARE(error->text(), u"Сервис недоступен"_s);
        QCOMPARE(listing->calls.size(), 2);
        QCOMPARE(QFile::exists(target), existing);
        if (existing)
            QCOMPARE(fileBytes(target), QByteArray("earlier export"));
        // Checks the whole folder, so a forgotten temporary fails the test even when the target is
        // intact.
        QCOMPARE(folderEntries(dir.path()), existing ? QStringList{u"out.csv"_s} : QStringList{});
    }

    void aCancelledExportStopsBetweenPages()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        auto listing = listingOf(250);
        const CancelToken token = CancelToken::make();
        // Cancels while page 2 is being asked. That page is still answered, but the export ends
        // with CancelledError, page 3 is never requested and the temporary is gone.
        listing->onPage = [&](qint64 page) {
            if (page == 2)
                token.cancel();
        };
        const auto written = runTask(HistoryExport::write(target, {u"all"_s, QString()}, listing->pages(listing), token));
        QVERIFY2(written.failedWith<CancelledError>(), written.outcome());
        QCOMPARE(listing->calls.size(), 2);
        QCOMPARE(folderEntries(dir.path()), QStringList{});
    }

    void aFolderThatRefusesTheFile()
    {
        QTemporaryDir dir;
        auto listing = listingOf(10);
        // The folder "gone" does not exist, so no file can be created in it.
        const auto written = runTask(HistoryExport::write(dir.filePath(u"gone/out.csv"_s), {u"all"_s, QString()}, listing->pages(listing)));
        const auto *error = written.failure<WalletClientError>();
        QVERIFY2(error, written.outcome());
        QCOMPARE(error->text(), cannotSave);
        // The failure comes before the first request: the temporary is opened first, so no page is
        // fetched for an export that cannot be saved.
        QVERIFY(listing->calls.isEmpty());
        QCOMPARE(folderEntries(dir.path()), QStringList{});
    }

    // Steps build on each other: the file written by the first accepted choice is the one that
    // later choices find in their way, so their order matters.
    void theChooserDecidesWhereAndWhether()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"chosen.csv"_s);
        FakeFileChooser chooser;
        auto listing = listingOf(3);

        // Cancelled: nothing asked, nothing written, no failure.
        chooser.queue(FileChoice::cancelled());
        auto cancelled = runTask(HistoryExport::run(&chooser, {u"all"_s, QString()}, listing->pages(listing), {}));
        QVERIFY2(cancelled.succeeded(), cancelled.outcome());
        // Cancelling is a successful task with the value false, which lets a caller tell it from
        // both a saved file and an error.
        QVERIFY(!cancelled.value());
        QVERIFY(listing->calls.isEmpty());
        QCOMPARE(folderEntries(dir.path()), QStringList{});
        QCOMPARE(chooser.questions().size(), 1);
        QVERIFY(chooser.questions()[0].save);
        QCOMPARE(chooser.questions()[0].saveOptions.suggestedName, u"Dodazu-operations.csv"_s);

        // A chooser that failed, or none at all: the folder text.
        chooser.queue(FileChoice::failed());
        const auto failed = runTask(HistoryExport::run(&chooser, {u"all"_s, QString()}, listing->pages(listing), {}));
        QVERIFY(failed.failure<WalletClientError>() && failed.failure<WalletClientError>()->text() == cannotSave);
        const auto none = runTask(HistoryExport::run(nullptr, {u"all"_s, QString()}, listing->pages(listing), {}));
        QVERIFY(none.failure<WalletClientError>() && none.failure<WalletClientError>()->text() == cannotSave);
        QVERIFY(listing->calls.isEmpty());

        // Chosen: written there, with no question for a new file.
        QStringList asked;
        bool replacing = false;
        // The outer lambda is no coroutine; it notes the path and passes the current answer to an
        // inner one without captures. The answer then lives in the coroutine's frame, not in a
        // closure that may be gone.
        const HistoryExport::Replace replace = [&asked, &replacing](QString path) -> QCoro::Task<bool> {
            asked.append(path);
            return [](bool answer) -> QCoro::Task<bool> { co_return answer; }(replacing);
        };
        chooser.queueChosen({target});
        const auto chosen = runTask(HistoryExport::run(&chooser, {u"all"_s, QString()}, listing->pages(listing), replace));
        QVERIFY2(chosen.succeeded() && chosen.value(), chosen.outcome());
        QCOMPARE(fileBytes(target), expectedFile(listing->operations));
        QVERIFY(asked.isEmpty());

        // Chosen where a file is: asked first; kept unless the answer is yes,
        // and kept when nobody can be asked.
        auto other = listingOf(5);
        // The refusal has to come first: it needs the three-row file still in place, and
        // other->calls must still be empty when it is checked.
        for (const bool answer : {false, true}) {
            replacing = answer;
            chooser.queueChosen({target});
            const auto again = runTask(HistoryExport::run(&chooser, {u"all"_s, QString()}, other->pages(other), replace));
            QVERIFY2(again.succeeded() && again.value() == answer, again.outcome());
            QCOMPARE(fileBytes(target), expectedFile(answer ? other->operations : listing->operations));
            // A refusal is settled before any page is asked, so keeping the old file costs no
            // requests.
            QCOMPARE(other->calls.isEmpty(), !answer);
        }
        QCOMPARE(asked, (QStringList{target, target}));
        chooser.queueChosen({target});
        // The replace function is empty here. An existing file then counts as not to be replaced,
        // and the task still succeeds with false.
        const auto unasked = runTask(HistoryExport::run(&chooser, {u"all"_s, QString()}, listing->pages(listing), {}));
        QVERIFY2(unasked.succeeded() && !unasked.value(), unasked.outcome());
        QCOMPARE(fileBytes(target), expectedFile(other->operations));
    }

    // An empty list counts as cancelled. If one URL does not name a file on this machine, the
    // choice fails as a whole and paths stays empty, so a caller never gets part of a selection.
    void onlyLocalFilesAreChosen_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("paths");
        using O = FileChoice::Outcome;
        QTest::newRow("local") << QList<QUrl>{QUrl(u"file:///home/a/b.csv"_s)} << int(O::Chosen) << QStringList{u"/home/a/b.csv"_s};
        // Paths come back decoded, with %20 turned into a space.
        QTest::newRow("encoded name") << QList<QUrl>{QUrl(u"file:///tmp/a%20b.csv"_s)} << int(O::Chosen) << QStringList{u"/tmp/a b.csv"_s};
        QTest::newRow("several") << QList<QUrl>{QUrl(u"file:///a.png"_s), QUrl(u"file:///b.pdf"_s)} << int(O::Chosen)
                                 << QStringList{u"/a.png"_s, u"/b.pdf"_s};
        QTest::newRow("nothing") << QList<QUrl>{} << int(O::Cancelled) << QStringList{};
        QTest::newRow("remote") << QList<QUrl>{QUrl(u"sftp://host/a.csv"_s)} << int(O::Failed) << QStringList{};
        QTest::newRow("web") << QList<QUrl>{QUrl(u"https://example.com/a.csv"_s)} << int(O::Failed) << QStringList{};
        // The scheme is file, but the host part points to another machine, so checking the scheme
        // alone is not enough.
        QTest::newRow("file on another host") << QList<QUrl>{QUrl(u"file://server/share/a.csv"_s)} << int(O::Failed) << QStringList{};
        QTest::newRow("one remote among local") << QList<QUrl>{QUrl(u"file:///a.png"_s), QUrl(u"smb://nas/b.png"_s)} << int(O::Failed)
                                                << QStringList{};
        // An absolute path without a scheme is accepted as local; a relative one is not, as
        // nothing says which folder it starts from.
        QTest::newRow("bare absolute path") << QList<QUrl>{QUrl(u"/home/a/мои операции.csv"_s)} << int(O::Chosen)
                                            << QStringList{u"/home/a/мои операции.csv"_s};
        QTest::newRow("relative") << QList<QUrl>{QUrl(u"a.csv"_s)} << int(O::Failed) << QStringList{};
        // After two slashes a URL names a host, so this is the machine "nas" and not a path
        // starting at the root.
        QTest::newRow("bare host") << QList<QUrl>{QUrl(u"//nas/a.csv"_s)} << int(O::Failed) << QStringList{};
    }

    void onlyLocalFilesAreChosen()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(int, outcome);
        QFETCH(QStringList, paths);
        const FileChoice choice = FileChoice::fromUrls(urls);
        QCOMPARE(int(choice.outcome), outcome);
        QCOMPARE(choice.paths, paths);
    }
};

WALLET_TEST_GUILESS_MAIN(HistoryExportTest)
#include "tst_historyexport.moc"
