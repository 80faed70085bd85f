/*
 * Checks the shipped translation files against the catalogue, whose keys are the Russian texts.
 * For each language a map from key to text is built, either from a catalogue column or from the
 * language's own JSON file, and handed to problemsOf, which returns one entry per kind of fault;
 * any entry fails that language's row. The same checker is first tried on a catalogue of two keys
 * with known faults. Further cases compare the list of pending keys and the names of the locale
 * files with what is really there. The catalogue is loaded once at the start and shared by the
 * cases that need it.
 */
#include "TestMain.h"

#include "localization/WalletLanguage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every interface language but Russian translates every key of the catalogue:
// English, Chinese and Arabic in the catalogue's own columns, the other 26 in
// resources/Locales/<code>.json. A key missing from a language shows the
// Russian key to that customer, so the shipped files are checked here as they
// are; `scripts/l10n.py missing` lists the same gaps while texts are added.
namespace {

using TextMap = QMap<QString, QString>;

// The build must define WALLET_SOURCE_DIR as a string literal. Files are read below that folder,
// so the test sees the source tree and not an installed copy.
const QString kSource = QStringLiteral(WALLET_SOURCE_DIR);

// "{0}", "{1}" … each with the number of times it appears.
QMap<QString, int> placeholderCounts(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{[0-9]+\\}"));
    // Comparing two of these maps ignores the order of the placeholders, which a translation may
    // change, but not their number: "{1} 中 {0} {0}" gives {0} twice and {1} once, unlike a key
    // that has each once.
    QMap<QString, int> out;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        ++out[it.next().captured()];
    return out;
}

// Goes by the Unicode script of each character. Digits, spaces and punctuation shared between
// scripts do not count, so a single real Cyrillic letter decides.
bool hasCyrillic(const QString &text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    }
    return false;
}

// Counts unbroken runs of Cyrillic letters; placeholders and spaces separate them. "Осталось {0}
// дней из {1}" has three.
int cyrillicWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\x{0400}-\\x{04FF}]+"));
    int count = 0;
    // The step of the loop consumes the match; without that call to next() the loop would never
    // end.
    for (auto it = word.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

// Letters of Russian that the language's own alphabet lacks: a text holding
// one was left in Russian (or half translated).
QString lettersForeignTo(const QString &code)
{
    if (code == QLatin1String("uk"))
        return QStringLiteral("ыэъёЫЭЪЁ");
    if (code == QLatin1String("be"))
        return QStringLiteral("ищъИЩЪ");
    // Kazakh ends here as well: its alphabet contains all the Russian letters, so no letter can
    // give a Russian text away. An empty result switches that check off.
    return {};
}

// What is wrong with one language's texts, one line per fault, each naming the
// language and the keys.
QStringList problemsOf(const QString &code, const QStringList &keys, const TextMap &texts,
                       const QSet<QString> &pending = {})
{
    // For these three a Cyrillic letter proves nothing, so the test for leftover Russian below
    // takes another path.
    const bool cyrillicScript = code == QLatin1String("uk") || code == QLatin1String("be") || code == QLatin1String("kk");
    const QString foreign = lettersForeignTo(code);
    QStringList missing, stale, empty, placeholderFaults, russian, gluedDanda, thaiQuotes;
    // A danda straight after a Latin letter, digit or placeholder reads as
    // one more letter ("Dodazu।"): a narrow no-break space sets it apart.
    static const QRegularExpression danda(QStringLiteral("[A-Za-z0-9}%)\"\\x{201D}]\\x{0964}"));
    static const QRegularExpression thaiQuote(QStringLiteral("[\\x{201C}\\x{201D}\\x{2018}\\x{2019}\\x{00AB}\\x{00BB}]"));
    // Pending keys are excused from being absent and from nothing else: once a text for one
    // exists, the second loop checks it like any other.
    for (const QString &key : keys) {
        if (!texts.contains(key) && !pending.contains(key))
            missing.append(key);
    }
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString &key = it.key();
        const QString &text = it.value();
        // A text without a key in the catalogue is reported as stale and checked no further, as
        // there is no source to measure it against.
        if (!keys.contains(key)) {
            stale.append(key);
            continue;
        }
        // Text of spaces alone counts as empty. Skipping the rest keeps an empty text from being
        // reported a second time for its lost placeholders.
        if (text.trimmed().isEmpty()) {
            empty.append(key);
            continue;
        }
        if (placeholderCounts(text) != placeholderCounts(key))
            placeholderFaults.append(QStringLiteral("%1 → %2").arg(key, text));
        // Outside the Cyrillic scripts one Cyrillic letter is enough. Within them a text is
        // faulted when it equals a key of three or more words, or holds a letter foreign to the
        // language. "Баланс" kept as it is in Ukrainian passes, being one word that both languages
        // may share, while a copied sentence does not.
        bool leftInRussian = false;
        if (!cyrillicScript)
            leftInRussian = hasCyrillic(text);
        else
            leftInRussian = (text == key && cyrillicWords(key) >= 3)
                || std::any_of(foreign.begin(), foreign.end(), [&](QChar c) { return text.contains(c); });
        if (leftInRussian)
            russian.append(QStringLiteral("%1 → %2").arg(key, text));
        // The pattern looks at the one character before the danda. In "{0}", U+202F, danda, that
        // character is the narrow space, so the text passes; without the space it would be "}" and
        // a fault.
        if (code == QLatin1String("hi") && text.contains(danda))
            gluedDanda.append(QStringLiteral("%1 → %2").arg(key, text));
        // Thai lines break where libthai finds a word's end, and it takes any
        // character outside Thai and ASCII for one: a line could end with an
        // opening “ (a word joiner after it does not help). ASCII quotes hold
        // to their word.
        if (code == QLatin1String("th") && text.contains(thaiQuote))
            thaiQuotes.append(QStringLiteral("%1 → %2").arg(key, text));
    }
    QStringList out;
    // Adds one entry per kind of fault, with the number of texts and the texts themselves, and
    // nothing for an empty list. The list is filled in last, so that a "%1" inside a translation
    // is not taken for a place to fill.
    const auto report = [&](const QString &what, const QStringList &list) {
        if (!list.isEmpty())
            out.append(QStringLiteral("%1: %2 (%3):\n    %4").arg(code, what).arg(list.size()).arg(list.join(QStringLiteral("\n    "))));
    };
    // The order of these calls is the order of the entries, which checkerFindsFaults matches by
    // index.
    report(QStringLiteral("missing keys"), missing);
    report(QStringLiteral("keys not in the catalogue"), stale);
    report(QStringLiteral("empty texts"), empty);
    report(QStringLiteral("placeholders differ from the key"), placeholderFaults);
    report(QStringLiteral("texts left in Russian"), russian);
    report(QStringLiteral("danda glued to a Latin word"), gluedDanda);
    report(QStringLiteral("typographic quotes a Thai line can end with"), thaiQuotes);
    return out;
}

// A file that cannot be opened and one that is not valid JSON both give a null document. Callers
// notice through isObject(), or go on with the empty object or array it turns into.
QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// Keys of the newest screens whose translations are still being written
// (scripts/l10n-pending.json, written by `scripts/l10n.py pending`): a Locales
// file may lack them, and only them, until they are translated.
QSet<QString> pendingKeys()
{
    QSet<QString> keys;
    // Without a readable list this array is empty, so no key is excused.
    const QJsonArray list = readJson(kSource + QStringLiteral("/scripts/l10n-pending.json")).array();
    for (const QJsonValue &key : list)
        keys.insert(key.toString());
    return keys;
}

} // namespace

// Qt Test runs the slots in the order they are declared, so the checker is tried on known faults
// before it judges the shipped files.
class LocaleCompletenessTest : public QObject
{
    Q_OBJECT

    QJsonObject m_catalogue;

private Q_SLOTS:
    // When this fails, Qt Test runs none of the cases, so they may count on a filled m_catalogue.
    void initTestCase()
    {
        const QJsonDocument catalogue = readJson(kSource + QStringLiteral("/resources/Localization.json"));
        QVERIFY2(catalogue.isObject(), "resources/Localization.json is not a JSON object");
        m_catalogue = catalogue.object();
        // With no keys, the languages kept in the catalogue's columns would pass with nothing
        // checked.
        QVERIFY(!m_catalogue.isEmpty());
    }

    // The checker itself, on a small catalogue, so that a fault in it cannot
    // let every shipped file pass.
    void checkerFindsFaults_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<TextMap>("texts");
        QTest::addColumn<QStringList>("expected"); // fragments, one per expected line

        // The faultless base. Each later row departs from such a set in one way, so that it yields
        // a single entry.
        const TextMap good{{"Баланс", "Guthaben"}, {"Осталось {0} дней из {1}", "Noch {0} von {1}"}};
        QTest::newRow("complete") << "de" << good << QStringList{};
        TextMap missing = good;
        missing.remove("Баланс");
        QTest::newRow("missing") << "de" << missing << QStringList{"de: missing keys (1):\n    Баланс"};
        TextMap stale = good;
        stale.insert("Старый ключ", "Alt");
        QTest::newRow("stale") << "de" << stale << QStringList{"de: keys not in the catalogue (1):\n    Старый ключ"};
        QTest::newRow("empty") << "de" << TextMap{{"Баланс", "  "}, {"Осталось {0} дней из {1}", "Noch {0} von {1}"}}
                               << QStringList{"de: empty texts (1):\n    Баланс"};
        QTest::newRow("placeholder lost") << "de" << TextMap{{"Баланс", "Guthaben"}, {"Осталось {0} дней из {1}", "Noch {0}"}}
                                          << QStringList{"de: placeholders differ from the key (1):\n    Осталось {0} дней из {1} → Noch {0}"};
        QTest::newRow("placeholder doubled") << "ja" << TextMap{{"Баланс", "残高"}, {"Осталось {0} дней из {1}", "{1} 中 {0} {0}"}}
                                             << QStringList{"ja: placeholders differ"};
        QTest::newRow("placeholder renumbered") << "fr" << TextMap{{"Баланс", "Solde"}, {"Осталось {0} дней из {1}", "Reste {0} sur {2}"}}
                                                << QStringList{"fr: placeholders differ"};
        QTest::newRow("russian left in latin script") << "uz" << TextMap{{"Баланс", "Баланс"}, {"Осталось {0} дней из {1}", "{0} / {1} qoldi"}}
                                                      << QStringList{"uz: texts left in Russian (1):\n    Баланс → Баланс"};
        // One leftover word among Japanese characters must be enough; the text need not be wholly
        // Russian.
        QTest::newRow("one cyrillic word in a japanese text") << "ja" << TextMap{{"Баланс", "残高 Баланс"}, {"Осталось {0} дней из {1}", "残り {0} / {1}"}}
                                                              << QStringList{"ja: texts left in Russian"};
        // Passes because the copied text is a single word, below the limit of three, and holds
        // none of the letters Ukrainian lacks.
        QTest::newRow("ukrainian may share a word") << "uk" << TextMap{{"Баланс", "Баланс"}, {"Осталось {0} дней из {1}", "Залишилось {0} з {1}"}}
                                                    << QStringList{};
        // This text differs from its key, so the comparison with the key cannot catch it; the "ё"
        // in "ещё" does.
        QTest::newRow("russian letters in ukrainian") << "uk" << TextMap{{"Баланс", "Баланс"}, {"Осталось {0} дней из {1}", "Осталось {0} дней из {1} ещё"}}
                                                      << QStringList{"uk: texts left in Russian (1)"};
        QTest::newRow("russian letters in belarusian") << "be" << TextMap{{"Баланс", "Баланс"}, {"Осталось {0} дней из {1}", "Осталось {0} дней из {1}"}}
                                                       << QStringList{"be: texts left in Russian (1)"};
        // The second text sets its danda apart with U+202F and must not be counted, hence the (1)
        // in the expected entry.
        QTest::newRow("hindi danda after a latin word") << "hi" << TextMap{{"Баланс", "बैलेंस Dodazu\u0964"}, {"Осталось {0} дней из {1}", "{1} में से {0}\u202F\u0964"}}
                                                        << QStringList{"hi: danda glued to a Latin word (1):\n    Баланс"};
        QTest::newRow("thai typographic quotes") << "th" << TextMap{{"Баланс", "ยอด \u201CDodazu\u201D"}, {"Осталось {0} дней из {1}", "เหลือ \"{0}\" จาก {1}"}}
                                                 << QStringList{"th: typographic quotes a Thai line can end with (1):\n    Баланс"};
        // Kazakh has no foreign letters to look for, so this rests on the other rule alone: the
        // text equals its key, and the key has three words.
        QTest::newRow("kazakh copied a sentence") << "kk" << TextMap{{"Баланс", "Баланс"}, {"Осталось {0} дней из {1}", "Осталось {0} дней из {1}"}}
                                                  << QStringList{"kk: texts left in Russian (1)"};
    }

    void checkerFindsFaults()
    {
        QFETCH(QString, code);
        QFETCH(TextMap, texts);
        QFETCH(QStringList, expected);
        const QStringList keys{QStringLiteral("Баланс"), QStringLiteral("Осталось {0} дней из {1}")};
        const QStringList problems = problemsOf(code, keys, texts);
        // The sizes are compared first: a fault nobody expected fails here, and the loop below can
        // then index both lists without running past the end.
        QCOMPARE(problems.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(problems[i].contains(expected[i]), qPrintable(problems[i]));
    }

    void everyLanguageTranslatesEveryKey_data()
    {
        QTest::addColumn<QString>("code");
        // One row per language, so a failure names its language and the others are still checked.
        // Russian is left out because the keys are its texts.
        for (const WalletLanguage language : WalletLanguages::all()) {
            const QString code = WalletLanguages::code(language);
            if (code != QLatin1String("ru"))
                QTest::newRow(qPrintable(code)) << code;
        }
    }

    void everyLanguageTranslatesEveryKey()
    {
        QFETCH(QString, code);
        const QStringList keys = m_catalogue.keys();
        // The order has to match the three texts in each catalogue row, since the position found
        // here is used as the index into the row.
        static const QStringList columns{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ar")};
        TextMap texts;
        // -1 means that the language has no column and its texts come from a file of its own.
        const qsizetype column = columns.indexOf(code);
        if (column >= 0) {
            QVERIFY2(!QFile::exists(kSource + QStringLiteral("/resources/Locales/%1.json").arg(code)),
                     qPrintable(code + QStringLiteral(" is a column of the catalogue; a Locales file for it is never read")));
            QStringList malformed;
            for (auto it = m_catalogue.begin(); it != m_catalogue.end(); ++it) {
                const QJsonArray row = it.value().toArray();
                // A value that is not an array turns into an empty one, and the size is tested
                // before the row is indexed. Bad rows are gathered so that one run names them
                // together, and they stop the case before the checker could call them missing.
                if (!it.value().isArray() || row.size() != 3 || !row.at(column).isString())
                    malformed.append(it.key());
                else
                    texts.insert(it.key(), row.at(column).toString());
            }
            QVERIFY2(malformed.isEmpty(), qPrintable(QStringLiteral("%1: catalogue rows without three texts:\n    %2")
                                                         .arg(code, malformed.join(QStringLiteral("\n    ")))));
        } else {
            const QString path = QStringLiteral("resources/Locales/%1.json").arg(code);
            const QJsonDocument document = readJson(kSource + QLatin1Char('/') + path);
            QVERIFY2(document.isObject(), qPrintable(code + QStringLiteral(": ") + path + QStringLiteral(" is missing or not a JSON object")));
            const QJsonObject map = document.object();
            for (auto it = map.begin(); it != map.end(); ++it) {
                // toString() would turn a number or an object into an empty string, and the
                // checker would then report an empty text instead of the real fault.
                QVERIFY2(it.value().isString(), qPrintable(code + QStringLiteral(": not a text: ") + it.key()));
                texts.insert(it.key(), it.value().toString());
            }
        }
        // The pending list excuses locale files only; a language with a column gets an empty set
        // and must have each key.
        const QStringList problems = problemsOf(code, keys, texts, column >= 0 ? QSet<QString>() : pendingKeys());
        QVERIFY2(problems.isEmpty(), qPrintable(QLatin1Char('\n') + problems.join(QLatin1Char('\n'))
                                                + QStringLiteral("\nscripts/l10n.py missing %1 lists the gaps.").arg(code)));
    }

    // The pending list names only keys of the catalogue that some Locales
    // file still lacks: once translated everywhere, a key leaves it.
    void pendingListIsCurrent()
    {
        QStringList codes;
        for (const WalletLanguage language : WalletLanguages::all()) {
            const QString code = WalletLanguages::code(language);
            if (!QStringList{QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ar")}.contains(code))
                codes.append(code);
        }
        QList<QJsonObject> files;
        // A file that cannot be read becomes an empty object. It lacks every key, so it can never
        // make a key look translated everywhere; everyLanguageTranslatesEveryKey reports the file
        // itself.
        for (const QString &code : std::as_const(codes))
            files.append(readJson(kSource + QStringLiteral("/resources/Locales/%1.json").arg(code)).object());
        QStringList faults;
        // A key stays rightly on the list while at least one file lacks it. Once the last of them
        // has it, the entry is a fault, as it would go on excusing a gap that no longer exists.
        for (const QString &key : pendingKeys()) {
            if (!m_catalogue.contains(key))
                faults.append(QStringLiteral("not in the catalogue: ") + key);
            else if (std::all_of(files.begin(), files.end(), [&](const QJsonObject &file) { return file.contains(key); }))
                faults.append(QStringLiteral("translated everywhere: ") + key);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("scripts/l10n-pending.json is out of date (scripts/l10n.py pending):\n    ")
                                              + faults.join(QStringLiteral("\n    "))));
    }

    // A file under another name (a typo, "ru", a column language) is never read.
    void localesHoldOnlyTheTwentySix()
    {
        QStringList expected;
        for (const WalletLanguage language : WalletLanguages::all()) {
            const QString code = WalletLanguages::code(language);
            if (!QStringList{QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ar")}.contains(code))
                expected.append(code + QStringLiteral(".json"));
        }
        // Takes plain files of any extension, so a stray note or backup in the folder fails the
        // case as well.
        QStringList shipped = QDir(kSource + QStringLiteral("/resources/Locales")).entryList(QDir::Files);
        // Both lists are sorted the same way, as neither the language order nor the folder's
        // listing is bound to agree. The comparison then catches a missing file as well as an
        // extra one.
        expected.sort();
        shipped.sort();
        QCOMPARE(shipped, expected);
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below, after the class.
WALLET_TEST_GUILESS_MAIN(LocaleCompletenessTest)
#include "tst_localecompleteness.moc"
