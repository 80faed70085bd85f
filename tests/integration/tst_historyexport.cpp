// The history export as the history page runs it: through the store's
// action runner, against the service double's history pages.
#include "DoubleClient.h"
#include "FakeFileChooser.h"
#include "StoreRig.h"
#include "TestMain.h"

#include "features/account/HistoryExport.h"
#include "features/account/HistoryViewModel.h"
#include "features/security/SessionConfirmationModel.h"
#include "localization/L.h"
#include "platform/UserDefaults.h"
#include "store/WalletPaths.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The data lines of a file (without the byte order mark and header).
QStringList dataLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.isEmpty() || lines.takeLast() != QString())
        return {u"<no final line end>"_s};
    lines.removeFirst();
    return lines;
}
} // namespace

class HistoryExportStoreTest : public QObject
{
    Q_OBJECT
    StoreRig rig;
    FakeFileChooser chooser;

    WalletStore &store() { return rig.store(); }

    // u1 with 250 operations, every other one of the login "игрок N", the
    // newest of the login "=cmd".
    void startWithHistory()
    {
        rig.signedInAccount();
        rig.confirmRun(false); // nothing is asked while the run waits for confirmation
        QVERIFY(rig.startStore());
        const double now = rig.clock.wallSeconds();
        QJsonArray operations;
        for (int i = 0; i < 250; ++i) {
            QJsonObject op = StoreRig::operation(u"op-%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"COMPLETED"_s, now - 600 - i * 60.0);
            op.insert(u"login"_s, i == 0 ? u"=cmd"_s : (i % 2 ? u"игрок \"%1\""_s.arg(i) : u"other"_s));
            operations.append(op);
        }
        rig.service.control("POST", u"/__double/seed"_s,
                            QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"operations"_s, operations}}}}}});
        rig.service.clearRequests();
    }

    bool exportListing(const QString &filter, const QString &query)
    {
        WalletStore *target = &store();
        store().perform([target, filter, query] { return HistoryExport::exportFromStore(target, {filter, query}); });
        return QTest::qWaitFor([this] { return !store().busy(); }, 20000);
    }

    QList<ServiceDouble::Request> historyRequests() { return rig.requestsTo(u"/v1/history"_s); }

    // The page's export of the whole listing, as an action of the store.
    void startExport()
    {
        WalletStore *exporting = &store();
        store().perform([exporting] { return HistoryExport::exportFromStore(exporting, {u"all"_s, QString()}); });
    }

    // A file of the customer's where the export suggests to write ("" when
    // it could not be made).
    static QString customersOwnFile(const QTemporaryDir &dir)
    {
        const QString target = dir.filePath(u"Dodazu-operations.csv"_s);
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(ownFile) != ownFile.size())
            return {};
        return target;
    }
    static inline const QByteArray ownFile = "the customer's own file\n";

    // The export ended as if never started: the customer's file as it was
    // and alone in its folder, no page asked for, nothing said.
    bool nothingDone(const QTemporaryDir &dir)
    {
        QFile kept(dir.filePath(u"Dodazu-operations.csv"_s));
        return kept.open(QIODevice::ReadOnly) && kept.readAll() == ownFile
            && entries(dir.path()) == QStringList{u"Dodazu-operations.csv"_s} && historyRequests().isEmpty()
            && store().error().isEmpty() && store().toast().isEmpty();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    void init()
    {
        // A question a failed case left open ends first.
        chooser.answer(FileChoice::cancelled());
        rig.reset();
    }

    void exportsEveryPageOfOneListing()
    {
        startWithHistory();
        QTemporaryDir dir;
        const QString target = dir.filePath(u"Dodazu-operations.csv"_s);
        chooser.queueChosen({target});
        QVERIFY(exportListing(u"all"_s, QString()));
        QCOMPARE(store().error(), QString());
        QCOMPARE(store().toast(), L("История экспортирована"));

        const QStringList lines = dataLines(target);
        QCOMPARE(lines.size(), 250);
        for (int i = 0; i < 250; ++i)
            QVERIFY2(lines[i].startsWith(u"\"op-%1\";"_s.arg(i, 3, 10, QLatin1Char('0'))), qPrintable(lines[i]));
        QCOMPARE(lines[0].split(u';')[3], u"\"'=cmd\""_s);
        QCOMPARE(lines[1].split(u';')[3], u"\"игрок \"\"1\"\"\""_s);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);
        QCOMPARE(entries(dir.path()), QStringList{u"Dodazu-operations.csv"_s});

        // Three pages, one "before" for all of them, the search header sent.
        const auto sent = historyRequests();
        QCOMPARE(sent.size(), 3);
        const QString before = WalletPaths::moment(rig.clock.wallSeconds());
        for (int i = 0; i < 3; ++i) {
            const QUrlQuery query(QUrl(sent[i].target).query());
            QCOMPARE(query.queryItemValue(u"page"_s), QString::number(i + 1));
            QCOMPARE(query.queryItemValue(u"kind"_s), u"all"_s);
            QCOMPARE(query.queryItemValue(u"before"_s), before);
            QCOMPARE(query.queryItemValue(u"activities"_s), u"1"_s);
        }
    }

    void theSearchGoesWithEveryPage()
    {
        startWithHistory();
        QTemporaryDir dir;
        const QString target = dir.filePath(u"found.csv"_s);
        chooser.queueChosen({target});
        QVERIFY(exportListing(u"steam"_s, u"ИГРОК"_s));
        QCOMPARE(store().error(), QString());
        QCOMPARE(dataLines(target).size(), 125);
        const auto sent = historyRequests();
        QCOMPARE(sent.size(), 2);
        for (const auto &request : sent) {
            QCOMPARE(request.header(u"X-Dodazu-Search"_s), u"ИГРОК"_s);
            QVERIFY(request.target.contains(u"&kind=steam&"_s));
        }
    }

    void aFailureOnPageTwoLeavesNothing()
    {
        startWithHistory();
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        ServiceDouble::Answer failing;
        failing.path = u"/v1/history?activities=1&page=2&kind=all&before="_s + WalletPaths::moment(rig.clock.wallSeconds());
        failing.method = u"GET"_s;
        failing.status = 500;
        failing.body = R"({"error":"История временно недоступна","code":"history_unavailable"})";
        rig.service.program(failing);
        chooser.queueChosen({target});
        QVERIFY(exportListing(u"all"_s, QString()));

        QCOMPARE(historyRequests().size(), 2);
        QCOMPARE(store().error(), u"История временно недоступна"_s);
        QVERIFY(store().toast() != L("История экспортирована"));
        QCOMPARE(entries(dir.path()), QStringList{});
    }

    // The page's export takes the kind and the search of its start: a new
    // choice while the first page is on its way changes nothing in the file.
    void aChoiceMadeDuringTheExportLeavesTheFileAlone()
    {
        startWithHistory();
        HistoryViewModel vm;
        vm.setStore(&store());
        vm.appear();
        vm.setFilter(u"steam"_s);
        QVERIFY(QTest::qWaitFor([&] { rig.settle(); return !vm.loading() && vm.total() > 100; }, WalletTestMain::waitMs));
        QTemporaryDir dir;
        const QString quiet = dir.filePath(u"quiet.csv"_s);
        chooser.queueChosen({quiet});
        vm.exportCsv();
        QVERIFY(QTest::qWaitFor([this] { return !store().busy(); }, 20000));
        QVERIFY(dataLines(quiet).size() > 100);

        ServiceDouble::Answer slow;
        slow.path = u"/v1/history?activities=1&page=1&kind=steam&before="_s + WalletPaths::moment(rig.clock.wallSeconds());
        slow.method = u"GET"_s;
        slow.hold = true;
        slow.delayMs = 800;
        rig.service.program(slow);
        const QString busy = dir.filePath(u"busy.csv"_s);
        chooser.queueChosen({busy});
        vm.exportCsv();
        QTest::qWait(200);
        vm.setFilter(u"all"_s);
        vm.setQuery(u"игрок"_s);
        QVERIFY(QTest::qWaitFor([this] { return !store().busy(); }, 20000));
        QCOMPARE(store().error(), QString());
        QCOMPARE(dataLines(busy), dataLines(quiet));
        vm.disappear();
    }

    // The chosen file exists (Qt Quick's own save dialog never asks): the
    // export asks first. "Back" keeps the file as it was and fetches
    // nothing; "Заменить" writes the listing over it.
    void anExistingFileIsReplacedOnlyWhenTheCustomerSaysSo()
    {
        startWithHistory();
        QTemporaryDir dir;
        const QString target = customersOwnFile(dir);
        QVERIFY(!target.isEmpty());
        const auto start = [&] {
            chooser.queueChosen({target});
            startExport();
            return QTest::qWaitFor([this] { return store().hasConfirmation(); }, WalletTestMain::waitMs);
        };

        QVERIFY(start());
        QCOMPARE(store().confirmation()->title, u"Заменить файл?"_s);
        QCOMPARE(store().confirmation()->actionTitle, u"Заменить"_s);
        QVERIFY(store().busy());
        store().cancelConfirmation(store().confirmation()->id);
        QVERIFY(QTest::qWaitFor([this] { return !store().busy(); }, 20000));
        QVERIFY(nothingDone(dir));

        QVERIFY(start());
        store().confirmNotice(store().confirmation()->id);
        QVERIFY(QTest::qWaitFor([this] { return !store().busy(); }, 20000));
        QCOMPARE(store().error(), QString());
        QCOMPARE(dataLines(target).size(), 250);
        QCOMPARE(entries(dir.path()), QStringList{u"Dodazu-operations.csv"_s});
        QCOMPARE(store().toast(), L("История экспортирована"));
    }

    // The session begins to wait for confirmation while the export waits
    // for the customer: the window locks when it is due (a lock is not held
    // back for a chooser or a question), the chooser closes or "Заменить файл?"
    // goes as declined, the export ends without writing, the store is free,
    // and the PIN opens the window again.
    void theLockEndsTheExportsQuestions_data()
    {
        QTest::addColumn<QString>("cause");  // "lock": after an absence; "status": a poll finds the run unconfirmed
        QTest::addColumn<bool>("replacing"); // "Заменить файл?" is open rather than the chooser
        QTest::newRow("lock, chooser open") << u"lock"_s << false;
        QTest::newRow("lock, Заменить файл? open") << u"lock"_s << true;
        QTest::newRow("run found unconfirmed, chooser open") << u"status"_s << false;
    }
    void theLockEndsTheExportsQuestions()
    {
        QFETCH(QString, cause);
        QFETCH(bool, replacing);
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        rig.confirmRun(false);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(rig.startStore());
        QVERIFY(store().pinEnabled());
        rig.service.clearRequests();
        QTemporaryDir dir;
        const QString target = customersOwnFile(dir);
        QVERIFY(!target.isEmpty());
        startExport();
        QVERIFY(QTest::qWaitFor([this] { return chooser.isOpen(); }, WalletTestMain::waitMs));
        if (replacing) {
            chooser.answer(FileChoice{FileChoice::Outcome::Chosen, {target}});
            QVERIFY(QTest::qWaitFor([this] { return store().hasConfirmation(); }, WalletTestMain::waitMs));
            QCOMPARE(store().confirmation()->title, u"Заменить файл?"_s);
        }
        QVERIFY(store().busy());

        if (cause == u"lock"_s) {
            // The customer walks away from the question: the lock falls
            // when the absence reaches its time.
            store().setApplicationActive(false);
            rig.drive(31000);
            QVERIFY(store().appLocked());
            store().setApplicationActive(true);
            QVERIFY(store().appLocked());
        } else {
            // The service stops counting this run as confirmed; a poll reads it.
            DoubleClient client(rig.service);
            const DoubleClient::Headers run = DoubleClient::signedIn("token-1", WalletRunContext::current()->id.toUtf8());
            QCOMPARE(client.send("POST", u"/auth/pin/lock"_s, run, "{}").status, 200);
            for (int i = 0; i < 70 && !store().needsRunConfirmation(); ++i)
                rig.drive(500);
        }
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(!store().hasConfirmation());
        QVERIFY(QTest::qWaitFor([this] { return !store().busy(); }, WalletTestMain::waitMs));
        QVERIFY(!chooser.isOpen());
        rig.drive(1000);
        QVERIFY(nothingDone(dir));
        QVERIFY(store().needsRunConfirmation());

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        gate.setPin(u"1234"_s);
        QVERIFY(rig.driveWhileBusy());
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(nothingDone(dir));
    }

    void aCancelledChooserDoesNothing()
    {
        startWithHistory();
        chooser.queue(FileChoice::cancelled());
        QVERIFY(exportListing(u"all"_s, QString()));
        QCOMPARE(store().error(), QString());
        QVERIFY(store().toast().isEmpty());
        QVERIFY(historyRequests().isEmpty());
    }

    void aNonLocalChoiceShowsTheFolderText()
    {
        startWithHistory();
        chooser.queue(FileChoice::fromUrls({QUrl(u"sftp://nas/history.csv"_s)}));
        QVERIFY(exportListing(u"all"_s, QString()));
        QCOMPARE(store().error(), u"Не удалось сохранить историю. Выберите другую папку и попробуйте снова."_s);
        QVERIFY(historyRequests().isEmpty());
    }
};

WALLET_TEST_MAIN(HistoryExportStoreTest)
#include "tst_historyexport.moc"
