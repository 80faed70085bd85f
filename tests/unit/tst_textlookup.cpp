/*
 * Exercises the text lookup against a small resource folder written to a temporary directory. A
 * key is answered from its catalogue column, a per-language file, the English text or, when
 * nothing fits, the key itself; placeholders are filled afterwards and right-to-left marks are
 * added last. Most tests share one LocalizationTables built over that folder, whose contents stay
 * unchanged afterwards because the tables keep what they have read. Tests that count reads or need
 * other files build their own tables, some with a reader function in place of the disk. The last
 * tests use the shipped resources and swap the shared tables in and out for the whole process.
 */
#include "TestMain.h"

#include "localization/WalletResources.h"
#include "localization/WalletStrings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

// The lookup over a fixture resource folder: which source answers, the alias
// map, placeholders, the plan suffix, right-to-left isolation, server texts,
// the one-read cache of the per-language files, and the resource folder.
namespace {
// Both texts come from WalletStrings and not from a copy here, so the fixture rows below match the
// exact keys the lookup uses.
const QString S = WalletStrings::planSuffix();
const QString kGeneric = WalletStrings::genericError();

// Creates the parent folders and truncates, so the same call can make a file and later replace it.
// The file is closed when the function returns, which puts the bytes on disk before anyone reads
// them. QVERIFY leaves only this helper, not its caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each row lists English, Chinese and Arabic in that order. Some rows are shaped for one edge
// case: a row with English only, an empty row, two keys with the same English text, and a key
// whose translations are themselves another key.
QByteArray catalogueJson()
{
    QJsonObject rows{
        {"Выберите язык", QJsonArray{"Choose a language", "选择语言", "اختر اللغة"}},
        {"Только английский", QJsonArray{"Only English"}},
        {"Пустая строка", QJsonArray{}},
        {"Осталось {0} из {1}", QJsonArray{"{0} of {1} left", "剩余 {0}/{1}", "تبقى {0} من {1}"}},
        {"{0} — тариф", QJsonArray{"{0} — plan", "{0} — 套餐", "{0} — خطة"}},
        {"Скидка {0}%", QJsonArray{"Discount {0}%", "折扣 {0}%", "خصم {0}%"}},
        {"Ключ А", QJsonArray{"Shared", "共享А", "مشترك أ"}},
        {"Ключ Б", QJsonArray{"Shared", "共享Б", "مشترك ب"}},
        {"Ключ В", QJsonArray{"Ключ А", "Ключ А", "Ключ А"}},
        {"Тариф исчерпан.", QJsonArray{"Plan limit reached.", "套餐额度已用完。", "نفد حد الخطة."}},
        {S, QJsonArray{" Check your plan.", "请查看套餐。", " تحقق من خطتك."}},
        {kGeneric, QJsonArray{"Something went wrong.", "出错了。", "حدث خطأ."}},
    };
    // QJsonObject keeps its keys sorted, so the written file has "Ключ А" before "Ключ Б" whatever
    // the order above. The rows about the last key winning depend on that.
    return QJsonDocument(rows).toJson();
}

// Only three languages are listed, which leaves the others to test the fallbacks for name, flag
// and direction.
const QByteArray kLanguages = R"([
  {"code": "en", "flag": "GB", "name": "English", "locale": "en_US", "rtl": false},
  {"code": "ar", "flag": "AE", "name": "Arabic", "locale": "ar_AE", "rtl": true},
  {"code": "de", "flag": "DE", "name": "Deutsch", "locale": "de_DE", "rtl": false}
])";

// A resource folder with the catalogue, a partial language list, de.json and en.json.
struct Fixture {
    // Removes the folder with the fixture, so tables that may still read from it must not outlive
    // it.
    QTemporaryDir dir;
    Fixture()
    {
        writeFile(dir.filePath("Localization.json"), catalogueJson());
        writeFile(dir.filePath("Languages.json"), kLanguages);
        // Covers two of the catalogue's keys; the rest have to fall through to English when German
        // is asked for.
        writeFile(dir.filePath("Locales/de.json"), R"({"Выберите язык": "Sprache wählen", "Только английский": "Nur Deutsch"})");
        writeFile(dir.filePath("Locales/en.json"), R"({"Нет в каталоге": "Not in the catalogue"})");
    }
    QString path() const { return dir.path(); }
};
} // namespace

class TextLookupTest : public QObject
{
    Q_OBJECT
    Fixture m_fixture;
    // Declared after m_fixture and therefore destroyed before it, while the folder still exists.
    std::unique_ptr<LocalizationTables> m_tables;

private Q_SLOTS:
    void initTestCase() { m_tables = std::make_unique<LocalizationTables>(m_fixture.path()); }

    void lookupOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<QString>("expected");
        using W = WalletLanguage;
        QTest::newRow("russian is the key") << "Выберите язык" << W::ru << "Выберите язык";
        QTest::newRow("english column") << "Выберите язык" << W::en << "Choose a language";
        QTest::newRow("chinese column") << "Выберите язык" << W::zh << "选择语言";
        QTest::newRow("arabic column") << "Выберите язык" << W::ar << "اختر اللغة";
        QTest::newRow("locales file") << "Выберите язык" << W::de << "Sprache wählen";
        // French has neither a catalogue column nor a file in the fixture, so the English column
        // answers.
        QTest::newRow("no locales file: english") << "Выберите язык" << W::fr << "Choose a language";
        QTest::newRow("locales file over english") << "Только английский" << W::de << "Nur Deutsch";
        // The row has one element and Chinese would be the second, so the lookup falls back to
        // English and does not read past the end.
        QTest::newRow("short row: english") << "Только английский" << W::zh << "Only English";
        QTest::newRow("nowhere: the key") << "Нет нигде" << W::it << "Нет нигде";
        QTest::newRow("english locales file") << "Нет в каталоге" << W::en << "Not in the catalogue";
        // An empty row has no English text to fall back on either, which leaves the key.
        QTest::newRow("empty row: the key") << "Пустая строка" << W::de << "Пустая строка";
        QTest::newRow("empty row, column language") << "Пустая строка" << W::en << "Пустая строка";
        // An English text may be passed in place of the key. It is first mapped back to "Выберите
        // язык" and then looked up as usual, which is why the Russian row below returns the
        // Russian key.
        QTest::newRow("alias in english") << "Choose a language" << W::en << "Choose a language";
        QTest::newRow("alias in chinese") << "Choose a language" << W::zh << "选择语言";
        QTest::newRow("alias in russian") << "Choose a language" << W::ru << "Выберите язык";
        // "Shared" is the English text of both "Ключ А" and "Ключ Б"; the later key replaces the
        // earlier one in the alias map.
        QTest::newRow("alias: last key wins") << "Shared" << W::ru << "Ключ Б";
        QTest::newRow("alias: last key's column") << "Shared" << W::zh << "共享Б";
        // "Ключ А" is also the English text of "Ключ В". If it were treated as an alias, the
        // lookup would go to "Ключ В" and return "Ключ А"; since it is a catalogue key itself, its
        // own row answers with "Shared".
        QTest::newRow("catalogue key is no alias") << "Ключ А" << W::en << "Shared";
    }

    void lookupOrder()
    {
        QFETCH(QString, key);
        QFETCH(WalletLanguage, language);
        QFETCH(QString, expected);
        QCOMPARE(m_tables->text(key, language), expected);
    }

    // The arguments are always "a" and "b", so 0 and 1 are the valid indexes. Anything that does
    // not give one of them is copied unchanged, braces included.
    void placeholders_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("order") << "{1}-{0}" << "b-a";
        QTest::newRow("twice") << "{0}{0}" << "aa";
        QTest::newRow("no closing brace") << "{0" << "{0";
        QTest::newRow("space inside") << "{ 0}" << "{ 0}";
        QTest::newRow("out of range") << "{2}" << "{2}";
        // One leading sign is accepted as part of the number: +1 is 1 and -0 is 0. In the rows
        // below, -1 parses but is out of range, and two signs do not parse at all.
        QTest::newRow("plus sign") << "{+1}" << "b";
        QTest::newRow("minus zero") << "{-0}" << "a";
        QTest::newRow("minus one") << "{-1}" << "{-1}";
        QTest::newRow("two signs") << "{+-1}" << "{+-1}";
        QTest::newRow("empty") << "{}" << "{}";
        QTest::newRow("sign only") << "{+}" << "{+}";
        // The first brace does not open a valid placeholder, so it is copied and the scan goes on
        // from the next one, which does.
        QTest::newRow("double brace") << "{{0}" << "{a";
        QTest::newRow("leading zeros") << "{01}" << "b";
        // Too large for a 64-bit integer, so it counts as unreadable and stays as text; it must
        // not wrap round to a valid index.
        QTest::newRow("beyond 64 bits") << "{99999999999999999999}" << "{99999999999999999999}";
        QTest::newRow("not a number") << "{x}{0}" << "{x}a";
        QTest::newRow("closing only") << "0}" << "0}";
        QTest::newRow("text around") << "Осталось {0} из {1}." << "Осталось a из b.";
        // Only the digits 0 to 9 count, although other scripts' digits are digits to Unicode.
        QTest::newRow("non-ascii digit") << QString::fromUtf8("{١}") << QString::fromUtf8("{١}");
    }

    void placeholders()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(WalletStrings::fillPlaceholders(raw, {"a", "b"}), expected);
    }

    void argumentsAreNotFilledAgain()
    {
        // The text is filled in one pass. Replacing {0} and then {1} over the whole result would
        // also hit the argument "{1}" and give "x of x left".
        QCOMPARE(m_tables->text("Осталось {0} из {1}", WalletLanguage::en, {"{1}", "x"}), QStringLiteral("{1} of x left"));
        // With no arguments even index 0 is out of range, so the placeholder stays visible.
        QCOMPARE(WalletStrings::fillPlaceholders("{0}", {}), QStringLiteral("{0}"));
    }

    void rightToLeftIsolation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Between them a number and its
        // percent sign keep their order inside right-to-left text.
        const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
        QTest::newRow("comma decimal") << "скидка 12,5% сейчас" << "скидка " + lri + "12,5%" + pdi + " сейчас";
        QTest::newRow("whole") << "7%" << lri + "7%" + pdi;
        QTest::newRow("point decimal") << "0.5%" << lri + "0.5%" + pdi;
        QTest::newRow("two") << "1% и 2%" << lri + "1%" + pdi + " и " + lri + "2%" + pdi;
        QTest::newRow("space before sign") << "5 %" << "5 %";
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٥%") << QString::fromUtf8("٥%");
        // A decimal separator needs a digit after it, so nothing that ends at the sign forms a
        // number here.
        QTest::newRow("dangling point") << "5.%" << "5.%";
        // A number takes at most one separator. The match that ends at the sign is "2.3%", and the
        // leading "1." stays outside the isolate.
        QTest::newRow("second decimal") << "1.2.3%" << "1." + lri + "2.3%" + pdi;
        QTest::newRow("no percent") << "12,5" << "12,5";
    }

    void rightToLeftIsolation()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(WalletStrings::isolatePercentages(text), expected);
    }

    // A right-to-left text that starts with a Latin word gets a
    // right-to-left base; names and texts that start right to left stay.
    void rightToLeftBase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // U+200F is an invisible right-to-left mark. Put first, it makes the line's base direction
        // right to left even though the first visible word is Latin.
        const QString rlm(QChar(0x200F)), lri(QChar(0x2066)), pdi(QChar(0x2069));
        QTest::newRow("latin first") << u"Steam: SBP أو البطاقة"_s << rlm + u"Steam: SBP أو البطاقة"_s;
        QTest::newRow("arabic first") << u"رصيد Dodazu"_s << u"رصيد Dodazu"_s;
        // Digits have no strong direction, so the first letter that decides is the Hebrew one and
        // no mark is needed.
        QTest::newRow("hebrew after digits") << u"30 יום SBP"_s << u"30 יום SBP"_s;
        // There is no right-to-left letter in the text, so a plain name is left alone.
        QTest::newRow("name alone") << u"PlayStation"_s << u"PlayStation"_s;
        // Text inside an isolate does not count towards the base direction. The first deciding
        // letter is therefore the Arabic one after it, and the Latin "x" causes no mark.
        QTest::newRow("isolated latin first") << lri + u"x%"_s + pdi + u" خصم"_s << lri + u"x%"_s + pdi + u" خصم"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void rightToLeftBase()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(WalletStrings::rightToLeftBase(text), expected);
    }

    void isolationOnlyInRightToLeftLanguages()
    {
        const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
        // The template holds "{0}%", which is no percentage until 15 is filled in. Isolation
        // therefore has to come after the placeholders.
        QCOMPARE(m_tables->text("Скидка {0}%", WalletLanguage::ar, {"15"}), "خصم " + lri + "15%" + pdi);
        QCOMPARE(m_tables->text("Скидка {0}%", WalletLanguage::en, {"15"}), QStringLiteral("Discount 15%"));
        // A login put first gives the line a right-to-left base in Arabic only.
        QCOMPARE(m_tables->text("{0} — тариф", WalletLanguage::ar, {"gabe"}), QChar(0x200F) + u"gabe — خطة"_s);
        QCOMPARE(m_tables->text("{0} — тариф", WalletLanguage::en, {"gabe"}), u"gabe — plan"_s);
        // Russian is looked up as the key, isolation still follows the language list.
        QCOMPARE(m_tables->text("Скидка {0}%", WalletLanguage::ru, {"15"}), QStringLiteral("Скидка 15%"));
    }

    // A key that ends in the suffix is looked up in two parts, the text before it and the suffix,
    // and the results are joined. This spares the catalogue a second row for each message that can
    // carry the suffix.
    void planSuffix_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known text") << "Тариф исчерпан." + S << WalletLanguage::en << "Plan limit reached. Check your plan.";
        // The parts fall back separately: the unknown half stays as it is while the suffix is
        // still translated.
        QTest::newRow("unknown first half") << "Неизвестно." + S << WalletLanguage::en << "Неизвестно. Check your plan.";
        // After one suffix is taken off, the rest still ends in one, so the same step applies
        // again and both are translated.
        QTest::newRow("suffix twice") << "Тариф исчерпан." + S + S << WalletLanguage::zh << "套餐额度已用完。请查看套餐。请查看套餐。";
        QTest::newRow("suffix alone") << S << WalletLanguage::en << " Check your plan.";
        QTest::newRow("russian") << "Тариф исчерпан." + S << WalletLanguage::ru << "Тариф исчерпан." + S;
        // The test passes "a" and "b", yet {0} and {1} stay: a key that ends in the suffix is
        // returned without filling its placeholders.
        QTest::newRow("arguments unused") << "Осталось {0} из {1}" + S << WalletLanguage::en << "{0} of {1} left Check your plan.";
    }

    void planSuffix()
    {
        QFETCH(QString, key);
        QFETCH(WalletLanguage, language);
        QFETCH(QString, expected);
        // Pins the length of the suffix in UTF-16 units, so a change to its wording is noticed
        // here.
        QCOMPARE(S.size(), 46);
        QCOMPARE(m_tables->text(key, language, {"a", "b"}), expected);
    }

    // The rows settle when a server text may be shown. A known text is translated. An unknown one
    // is replaced by the generic error if it contains Russian letters and the reader's language is
    // not Russian; otherwise it passes through.
    void customerMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<QString>("expected");
        using W = WalletLanguage;
        QTest::newRow("unknown russian, english") << "Сервер недоступен" << W::en << "Something went wrong.";
        // The German file has no row for the generic error, so its English text is used.
        QTest::newRow("unknown russian, german") << "Сервер недоступен" << W::de << "Something went wrong.";
        // Ё lies outside the continuous Unicode range from А to я, so a test of that range alone
        // would miss it.
        QTest::newRow("only Ё") << "Ё" << W::zh << "出错了。";
        QTest::newRow("unknown english") << "Server is down" << W::en << "Server is down";
        // These letters are Cyrillic but not part of the Russian alphabet, so the text is left as
        // it came.
        QTest::newRow("non-russian cyrillic") << "Ґїє" << W::en << "Ґїє";
        QTest::newRow("unknown russian, russian") << "Сервер недоступен" << W::ru << "Сервер недоступен";
        QTest::newRow("alias, russian") << "Choose a language" << W::ru << "Выберите язык";
        QTest::newRow("known key, english") << "Выберите язык" << W::en << "Choose a language";
        QTest::newRow("known key with suffix") << "Тариф исчерпан." + S << W::en << "Plan limit reached. Check your plan.";
        // With the suffix the text counts as partly known: it goes through the split lookup and
        // keeps its Russian half in place of the generic error.
        QTest::newRow("unknown with suffix") << "Лимит тарифа." + S << W::en << "Лимит тарифа. Check your plan.";
        QTest::newRow("placeholders stay") << "Осталось {0} из {1}" << W::en << "{0} of {1} left";
    }

    void customerMessage()
    {
        QFETCH(QString, text);
        QFETCH(WalletLanguage, language);
        QFETCH(QString, expected);
        QCOMPARE(m_tables->customerMessage(text, language), expected);
    }

    // Two threads ask for the same language while its file is still being read. The second has to
    // wait for the first one's result and not start a read of its own.
    void oneReadWhenTwoThreadsAskAtOnce()
    {
        // Atomic because the reader may run on either thread, and on both at once if the guard
        // under test did not hold.
        std::atomic<int> reads{0};
        LocalizationTables tables(m_fixture.path(), [&reads](const QString &path) -> std::optional<QByteArray> {
            if (path.endsWith(QLatin1String("Locales/de.json"))) {
                ++reads;
                // Stretches the read so that the second request falls within it; with an instant
                // read the test could pass by luck.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        });
        // Holds each thread until both have arrived, so neither can finish its request before the
        // other has started.
        std::latch start(2);
        QHash<QString, QString> first, second;
        // Each thread writes its own hash, and both are joined before the hashes are read, so the
        // results need no lock.
        std::thread a([&] { start.arrive_and_wait(); first = tables.extra(WalletLanguage::de); });
        std::thread b([&] { start.arrive_and_wait(); second = tables.extra(WalletLanguage::de); });
        a.join();
        b.join();
        QCOMPARE(reads.load(), 1);
        QCOMPARE(first.value("Выберите язык"), QStringLiteral("Sprache wählen"));
        QCOMPARE(second, first);
        // A later request is answered from memory and leaves the count at 1.
        tables.extra(WalletLanguage::de);
        QCOMPARE(reads.load(), 1);
    }

    // A failed read is remembered like a successful one; otherwise each lookup in a language
    // without a file would go to the disk again.
    void missingLocalesFileIsReadOnce()
    {
        int reads = 0;
        LocalizationTables tables(m_fixture.path(), [&reads](const QString &path) -> std::optional<QByteArray> {
            // The catalogue goes through this reader too, so only paths under Locales/ are
            // counted.
            if (path.contains(QLatin1String("Locales/")))
                ++reads;
            return std::nullopt;
        });
        QCOMPARE(tables.text("Нет нигде", WalletLanguage::it), QStringLiteral("Нет нигде"));
        QCOMPARE(tables.text("Нет нигде", WalletLanguage::it), QStringLiteral("Нет нигде"));
        // One read for two lookups. It also shows that falling back to English does not open a
        // second file under Locales/.
        QCOMPARE(reads, 1);
    }

    // One row that is not an array rejects the whole catalogue, so even the well-formed row beside
    // it is lost and the key is returned.
    void malformedCatalogueIsEmpty()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("Localization.json"), R"({"Выберите язык": ["Choose a language"], "Сломано": "not a row"})");
        LocalizationTables tables(dir.path());
        QVERIFY(tables.catalog().isEmpty());
        QCOMPARE(tables.text("Выберите язык", WalletLanguage::en), QStringLiteral("Выберите язык"));
    }

    void languageListFallbacks()
    {
        QCOMPARE(m_tables->name(WalletLanguage::de), QStringLiteral("Deutsch"));
        QCOMPARE(m_tables->flag(WalletLanguage::de), QStringLiteral("DE"));
        QVERIFY(m_tables->isRTL(WalletLanguage::ar));
        // Not listed: the code, no flag, left to right.
        QCOMPARE(m_tables->name(WalletLanguage::indonesian), QStringLiteral("id"));
        QCOMPARE(m_tables->flag(WalletLanguage::fa), QString());
        // Persian is written right to left, but the direction comes from the language list alone,
        // and an unlisted language counts as left to right.
        QVERIFY(!m_tables->isRTL(WalletLanguage::fa));

        QTemporaryDir dir;
        writeFile(dir.filePath("Localization.json"), "{}");
        // The second entry has no "rtl" field. That drops the whole list, so Arabic loses its name
        // and direction as well, although its own entry is complete.
        writeFile(dir.filePath("Languages.json"), R"([{"code": "ar", "flag": "AE", "name": "Arabic", "locale": "ar_AE", "rtl": true},
                                                      {"code": "de", "flag": "DE", "name": "Deutsch", "locale": "de_DE"}])");
        LocalizationTables broken(dir.path());
        QVERIFY(broken.languageTable().isEmpty());
        QCOMPARE(broken.name(WalletLanguage::ar), QStringLiteral("ar"));
        QVERIFY(!broken.isRTL(WalletLanguage::ar));
    }

    // An empty folder path means there is nothing to read, and the reader must not be called at
    // all. It would return valid JSON, so the count, not a failed parse, is what reveals a call.
    void noResourceFolder()
    {
        int reads = 0;
        LocalizationTables tables(QString(), [&reads](const QString &) -> std::optional<QByteArray> {
            ++reads;
            return QByteArray("{}");
        });
        QCOMPARE(tables.text("Выберите язык", WalletLanguage::de), QStringLiteral("Выберите язык"));
        QCOMPARE(tables.name(WalletLanguage::de), QStringLiteral("de"));
        QCOMPARE(reads, 0);
    }

    void filesAreReadOncePerProcess()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("Localization.json"), R"({"Да": ["Yes", "是", "نعم"]})");
        writeFile(dir.filePath("Locales/de.json"), R"({"Да": "Ja"})");
        LocalizationTables tables(dir.path());
        // Both files have to be read once before they are rewritten; a first lookup after the
        // rewrite would simply find the new text.
        QCOMPARE(tables.text("Да", WalletLanguage::en), QStringLiteral("Yes"));
        QCOMPARE(tables.text("Да", WalletLanguage::de), QStringLiteral("Ja"));
        writeFile(dir.filePath("Localization.json"), R"({"Да": ["Yep", "是", "نعم"]})");
        writeFile(dir.filePath("Locales/de.json"), R"({"Да": "Jawohl"})");
        // Still the old words: the tables keep what they read first, so changed files need a new
        // LocalizationTables.
        QCOMPARE(tables.text("Да", WalletLanguage::en), QStringLiteral("Yes"));
        QCOMPARE(tables.text("Да", WalletLanguage::de), QStringLiteral("Ja"));
    }

    void resourceFolderIsTheFirstWithTheCatalogue()
    {
        QTemporaryDir root;
        const QString empty = root.filePath("empty"), first = root.filePath("first"), second = root.filePath("second");
        QDir().mkpath(empty);
        writeFile(first + "/Localization.json", "{}");
        writeFile(second + "/Localization.json", "{}");
        writeFile(empty + "/Languages.json", "[]"); // not enough: the catalogue decides
        // The folder that does not exist and the one without a catalogue are passed over. Both
        // remaining folders qualify, so the order of the list decides.
        QCOMPARE(WalletResources::locate({root.filePath("missing"), empty, first, second}), first);
        QCOMPARE(WalletResources::locate({empty}), QString());
        // Two places are derived from the executable's folder, one inside it and one under the
        // neighbouring share folder. The compiled-in copy comes last, so files on disk take
        // precedence over it.
        QCOMPARE(WalletResources::candidates("/opt/wallet/bin"),
                 (QStringList{"/opt/wallet/bin/resources", "/opt/wallet/share/velmorrant-wallet/resources", ":/resources"}));
        // Without an executable folder no disk path can be formed, which leaves the compiled-in
        // copy.
        QCOMPARE(WalletResources::candidates(QString()), QStringList{":/resources"});
    }

    void shippedResources()
    {
        // Nothing beside the test executable: the compiled-in copy.
        QCOMPARE(WalletResources::directory(), QStringLiteral(":/resources"));
        QCOMPARE(WalletStrings::text("Выберите язык", WalletLanguage::en), QStringLiteral("Choose a language"));
        // The text is not in the shipped catalogue and has Russian letters, so an English reader
        // gets the shipped generic error.
        QCOMPARE(WalletStrings::customerMessage("Непонятный ответ сервера", WalletLanguage::en),
                 QStringLiteral("Couldn't complete the action. Please try again. If the problem persists, contact support."));
        QCOMPARE(WalletLanguages::name(WalletLanguage::de), QStringLiteral("Deutsch"));
        QCOMPARE(WalletLanguages::flag(WalletLanguage::ru), QString::fromUtf8("🇷🇺"));
        QVERIFY(WalletLanguages::isRTL(WalletLanguage::he));
        QVERIFY(!WalletLanguages::isRTL(WalletLanguage::en));
    }

    void installedTablesReplaceTheShippedOnes()
    {
        // Hands over a raw pointer while m_tables keeps ownership. From here on the static
        // functions answer from the fixture, so it has to be taken out again before m_tables is
        // destroyed.
        LocalizationTables::install(m_tables.get());
        QCOMPARE(WalletStrings::text("Только английский", WalletLanguage::de), QStringLiteral("Nur Deutsch"));
        QCOMPARE(WalletLanguages::flag(WalletLanguage::de), QStringLiteral("DE"));
        // Passing null brings the shipped tables back, which also keeps later lookups in this
        // process off the fixture.
        LocalizationTables::install(nullptr);
        // Back to the shipped catalogue, which has no such key.
        QCOMPARE(WalletStrings::text("Только английский", WalletLanguage::de), QStringLiteral("Только английский"));
        // The fixture has the same German text for this key, so the check above is the one that
        // proves the switch back; this one shows that the shipped German file answers.
        QCOMPARE(WalletStrings::text("Выберите язык", WalletLanguage::de), QStringLiteral("Sprache wählen"));
    }
};

// Text and files need no window system, so the main without a GUI is enough.
WALLET_TEST_GUILESS_MAIN(TextLookupTest)
#include "tst_textlookup.moc"
