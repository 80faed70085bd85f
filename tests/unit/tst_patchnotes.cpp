/*
 * Feeds release notes through decoding, lookup and display, and compares what comes out with fixed
 * texts and counts. The two helpers write release JSON by hand, so decoding cases can break one
 * field at a time, while the display tests run on a list that has itself been through the decoder.
 * Table-driven tests take their rows from the slot of the same name ending in _data. Interface
 * language and ICU's default time zone are process-wide, so tests that change them depend on their
 * being put back.
 */
#include "localization/WalletLocalization.h"
#include "update/views/PatchNotes.h"
#include "update/views/WhatsNewModel.h"

#include "TestMain.h"
#include "buildsettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <unicode/timezone.h>

#include <memory>

using namespace Qt::StringLiterals;

// The shipped release notes, their strict all-or-nothing decoding, the unread
// count, release dates in the interface language, and what the what's-new
// view derives from them.
namespace {
// Pastes its arguments into the JSON unescaped, so items must already be the text of a JSON array.
// release("1.4.0") gives the title "Т 1.4.0", the default date and no items.
QByteArray release(const char *version, const char *date = "2026-12-14", const char *items = "[]")
{
    return QByteArray(R"({"version":")") + version + R"(","date":")" + date + R"(","title":"Т )" + version
           + R"(","items":)" + items + "}";
}

// Newest first, the order the model relies on for its latest release. Only the first has items,
// and the last has a word for a date, which must come through to its heading unchanged.
QList<PatchRelease> three()
{
    return PatchNotes::decode("[" + release("1.4.0", "2026-03-01", R"([{"title":"А","text":"Б"},{"title":"В","text":"Г"}])")
                              + "," + release("1.3.2", "2025-12-31") + "," + release("1.3.0", "скоро") + "]");
}
} // namespace

// QtTest runs the private slots as tests in the order they are declared, apart from the _data
// slots and cleanup().
class PatchNotesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row, even when a failed check returned early, so a test
    // may select a language without restoring it.
    void cleanup() { WalletLocalization::instance().select(WalletLanguage::ru); }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("versions");
        const QByteArray a = release("1.4.0");
        const QByteArray b = release("1.3.2");
        // The older version comes first here and must stay first: decoding keeps the file's order
        // and does not sort.
        QTest::newRow("two in file order") << "[" + b + "," + a + "]" << QStringList{"1.3.2", "1.4.0"};
        QTest::newRow("empty items") << "[" + a + "]" << QStringList{"1.4.0"};
        QTest::newRow("extra keys ignored")
            << QByteArray(R"([{"version":"2","date":"d","title":"t","extra":1,"items":[{"title":"a","text":"b","x":[]}]}])")
            << QStringList{"2"};
        // The first release is sound, yet the expected list is empty and not just 1.4.0: one bad
        // entry rejects the whole text.
        QTest::newRow("second lacks date")
            << "[" + a + R"(,{"version":"1","title":"t","items":[]}])" << QStringList();
        QTest::newRow("null title") << QByteArray(R"([{"version":"1","date":"d","title":null,"items":[]}])")
                                    << QStringList();
        QTest::newRow("number for a version") << QByteArray(R"([{"version":1,"date":"d","title":"t","items":[]}])")
                                              << QStringList();
        // The same rule one level down: a single incomplete item also discards the good release
        // before it.
        QTest::newRow("item lacks text")
            << "[" + a + R"(,{"version":"1","date":"d","title":"t","items":[{"title":"a"}]}])" << QStringList();
        QTest::newRow("items not a list") << QByteArray(R"([{"version":"1","date":"d","title":"t","items":{}}])")
                                          << QStringList();
        // A valid empty list and a rejected text give the same result, so a caller cannot tell
        // them apart.
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        QTest::newRow("object at the top") << "{\"releases\":[" + a + "]}" << QStringList();
        QTest::newRow("not JSON") << QByteArray("[{") << QStringList();
        QTest::newRow("nothing") << QByteArray() << QStringList();
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, versions);
        QStringList got;
        for (const PatchRelease &r : PatchNotes::decode(json))
            got.append(r.version);
        QCOMPARE(got, versions);
    }

    void aMissingFileIsAnEmptyList()
    {
        QTemporaryDir dir;
        QVERIFY(PatchNotes::load(dir.filePath(u"PatchNotes.json"_s)).isEmpty());
        QVERIFY(PatchNotes::load(dir.path()).isEmpty()); // a folder, not a file
        QVERIFY(PatchNotes::load(QString()).isEmpty());
    }

    // The notes that ship: they decode, start with this version, and every
    // title and text has its translations.
    void theShippedNotes()
    {
        const QList<PatchRelease> &releases = PatchNotes::releases();
        QVERIFY(!releases.isEmpty());
        // Raising the build's version without putting a matching release at the top of the notes
        // fails here.
        QCOMPARE(releases.first().version, QStringLiteral(WALLET_VERSION));
        QVERIFY(&releases == &PatchNotes::releases()); // read once

        QFile file(QStringLiteral(WALLET_SOURCE_DIR "/resources/Localization.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject rows = QJsonDocument::fromJson(file.readAll()).object();
        QSet<QString> versions;
        for (const PatchRelease &r : releases) {
            QVERIFY2(!versions.contains(r.version), qPrintable(r.version));
            versions.insert(r.version);
            // dated() hands back a date it cannot read unchanged, so a different text proves that
            // the date was understood.
            QVERIFY2(PatchNotes::dated(r.date, u"en"_s) != r.date, qPrintable(r.date));
            QStringList keys{r.title};
            // Made anew for each release: a title may recur in another release, but not within
            // one.
            QSet<QString> titles;
            for (const PatchItem &item : r.items) {
                QVERIFY2(!titles.contains(item.title), qPrintable(item.title));
                titles.insert(item.title);
                keys << item.title << item.text;
            }
            for (const QString &key : keys)
                QVERIFY2(rows.value(key).toArray().size() == 3, qPrintable(key));
        }
    }

    void unreadCount_data()
    {
        QTest::addColumn<std::optional<QString>>("read");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<int>("count");
        using R = std::optional<QString>;
        const QStringList listed{"1.4.0", "1.3.2", "1.3.0"};
        // Without a mark nothing counts as unread, even though three releases are listed.
        QTest::newRow("no mark") << R() << listed << 0;
        QTest::newRow("newest") << R("1.4.0") << listed << 0;
        // The count is the position of the marked version: 1.3.2 is at index 1, so one newer
        // release is unread.
        QTest::newRow("second") << R("1.3.2") << listed << 1;
        QTest::newRow("third") << R("1.3.0") << listed << 2;
        // An unlisted mark counts as one unread release, not as all three.
        QTest::newRow("not listed") << R("1.2.0") << listed << 1;
        QTest::newRow("no releases") << R("1.4.0") << QStringList() << 0;
        // The search stops at the first match, index 1; the later duplicate at index 3 would have
        // given 3.
        QTest::newRow("first of two equal") << R("1.3.2") << QStringList{"1.4.0", "1.3.2", "1.3.1", "1.3.2"} << 1;
        // "1.4" does not equal "1.4.0" as text, so it falls under the unlisted case and gives 1;
        // compared as numbers it would give 0.
        QTest::newRow("texts, not numbers") << R("1.4") << listed << 1;
    }
    void unreadCount()
    {
        QFETCH(std::optional<QString>, read);
        QFETCH(QStringList, versions);
        QFETCH(int, count);
        QCOMPARE(PatchNotes::unreadCount(read, versions), count);
    }

    void dated_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        // U+202F is the narrow no-break space before "г."; an ordinary space there would fail the
        // comparison.
        QTest::newRow("ru") << u"2026-12-14"_s << u"ru"_s << u"14 декабря 2026\u202Fг."_s;
        QTest::newRow("en") << u"2026-03-01"_s << u"en"_s << u"March 1, 2026"_s;
        QTest::newRow("zh simplified") << u"2026-12-14"_s << u"zh"_s << u"2026年12月14日"_s;
        QTest::newRow("uz Latin") << u"2026-12-14"_s << u"uz"_s << u"14-dekabr, 2026"_s;
        QTest::newRow("de") << u"2025-12-31"_s << u"de"_s << u"31. Dezember 2025"_s;
        QTest::newRow("a word") << u"скоро"_s << u"ru"_s << u"скоро"_s;
        QTest::newRow("empty") << QString() << u"ru"_s << QString();
        QTest::newRow("with a time") << u"2026-12-14T10:00"_s << u"en"_s << u"2026-12-14T10:00"_s;
        // An impossible day is not rolled over into March; it comes back as written.
        QTest::newRow("no such day") << u"2026-02-30"_s << u"en"_s << u"2026-02-30"_s;
        QTest::newRow("other order") << u"14.12.2026"_s << u"en"_s << u"14.12.2026"_s;
    }
    void dated()
    {
        QFETCH(QString, date);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(PatchNotes::dated(date, language), text);
    }

    // The day is read and written in UTC: the computer's zone never moves it.
    void aDayNearMidnightStaysInEveryZone()
    {
        const std::unique_ptr<icu::TimeZone> before(icu::TimeZone::createDefault());
        // These zones lie at UTC+14, UTC-11 and UTC+5. Midnight UTC on January 1 is still 13:00 on
        // December 31 in Pago Pago, so formatting in local time would change the day, month and
        // year.
        for (const char16_t *zone : {u"Pacific/Kiritimati", u"Pacific/Pago_Pago", u"Asia/Tashkent"}) {
            // adoptDefault takes ownership of the new zone, so it must not be deleted here.
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
            QCOMPARE(PatchNotes::dated(u"2026-01-01"_s, u"en"_s), u"January 1, 2026"_s);
            QCOMPARE(PatchNotes::dated(u"2025-12-31"_s, u"ru"_s), u"31 декабря 2025\u202Fг."_s);
        }
        // setDefault copies the zone, so the saved one still belongs to its unique_ptr.
        icu::TimeZone::setDefault(*before);
    }

    void whatsNewShowsTheNewestThenAll()
    {
        WalletLocalization::instance().select(WalletLanguage::en);
        WhatsNewModel model;
        model.setReleases(three());
        QVERIFY(model.showsLatest());
        QVERIFY(model.offersAll());
        const QVariantMap latest = model.latest();
        QCOMPARE(latest.value(u"version"_s).toString(), u"1.4.0"_s);
        QCOMPARE(latest.value(u"heading"_s).toString(), u"What's new · March 1, 2026"_s);
        QCOMPARE(latest.value(u"items"_s).toList().size(), 2);
        QCOMPARE(latest.value(u"items"_s).toList().first().toMap().value(u"title"_s).toString(), u"А"_s);

        const QVariantList all = model.releases();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(1).toMap().value(u"heading"_s).toString(), u"Version 1.3.2 · December 31, 2025"_s);
        QCOMPARE(all.at(2).toMap().value(u"heading"_s).toString(), u"Version 1.3.0 · скоро"_s);

        // Attached after setReleases(), so the counts below start with expand().
        QSignalSpy changes(&model, &WhatsNewModel::changed);
        model.expand();
        QVERIFY(model.showAll());
        QVERIFY(!model.showsLatest());
        QVERIFY(!model.offersAll());
        QCOMPARE(changes.size(), 1);
        model.setShowAll(false); // only ever on within one showing
        QVERIFY(model.showAll());

        // Dates follow the language.
        WalletLocalization::instance().select(WalletLanguage::ru);
        // One signal from expand() and one from the language switch, which also shows that the
        // ignored setShowAll(false) sent none.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(model.latest().value(u"heading"_s).toString(), u"Что нового · 1 марта 2026\u202Fг."_s);
    }

    // With no releases showsLatest() and offersAll() are not opposites: there is nothing latest to
    // show, yet the full list is offered until expand().
    void whatsNewWithoutReleases()
    {
        WhatsNewModel model;
        model.setReleases({});
        QVERIFY(!model.showsLatest()); // the heading alone
        QVERIFY(model.offersAll());
        QVERIFY(model.latest().isEmpty());
        model.expand();
        QVERIFY(!model.offersAll());
        QVERIFY(model.releases().isEmpty());
    }
};

// The .moc include has to follow the class, because Q_OBJECT is used inside a .cpp file and its
// generated code needs the full definition.
WALLET_TEST_GUILESS_MAIN(PatchNotesTest)
#include "tst_patchnotes.moc"
