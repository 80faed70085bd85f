/*
 * Guards the translation catalogue by reading the project's own sources at run time. Scanner turns
 * a C++ or QML file into tokens, keysIn picks the literal lookup keys out of them, and
 * everyKeyHasACompleteRow looks each key up in the catalogue, gathering the mismatches into one
 * report. The table test feeds keysIn small samples, so a scanner error shows there and not only
 * as odd catalogue failures. The last two tests read the resource files alone and do not use the
 * scanner.
 */
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every literal key passed to L("…") or Lraw("…") in C++ and to L.t("…") in
// QML has a complete row (English, Chinese, Arabic) in
// resources/Localization.json, with the same placeholders as the key. The
// shipped language list and "Locales" files keep their formats.
namespace {

struct Token {
    enum Kind { Identifier, Punct, String } kind;
    // For a String this is the decoded content without its quotes, so the literal "(" and the
    // punctuation ( have equal text. Code that looks for punctuation has to compare kind as well.
    QString text;
};

// A small tokenizer for C++ and QML/JavaScript: identifiers, one-character
// punctuation and decoded string literals; comments are dropped.
class Scanner
{
public:
    // The flag picks the dialect: in JavaScript ' and ` open strings too and some escapes differ,
    // while raw strings and character literals are handled for C++ only.
    Scanner(const QByteArray &source, bool javascript)
        : m_s(source)
        , m_js(javascript)
    {
    }

    QList<Token> tokens()
    {
        QList<Token> out;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i];
            if (c == '/' && peek(1) == '/') {
                while (m_i < m_s.size() && m_s[m_i] != '\n')
                    ++m_i;
            } else if (c == '/' && peek(1) == '*') {
                const qsizetype end = m_s.indexOf("*/", m_i + 2);
                m_i = end < 0 ? m_s.size() : end + 2;
            } else if (c == '"' || (m_js && (c == '\'' || c == '`'))) {
                out.append({Token::String, readString(c)});
            } else if (c == '\'') {
                // Read and dropped: in c = '"'; the quote would otherwise open a string and
                // swallow the code up to the next quote.
                readString('\''); // a C++ character literal
            } else if (!m_js && c == 'R' && peek(1) == '"') {
                // Has to be tested before identifiers, or the R would become an Identifier and the
                // raw text would be read with ordinary escape rules. No token is produced for it.
                skipRawString();
            } else if (isIdentifierStart(c)) {
                const qsizetype start = m_i;
                while (m_i < m_s.size() && isIdentifierPart(m_s[m_i]))
                    ++m_i;
                out.append({Token::Identifier, QString::fromUtf8(m_s.mid(start, m_i - start))});
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_i;
            } else {
                out.append({Token::Punct, QString(QLatin1Char(c))});
                ++m_i;
            }
        }
        return out;
    }

private:
    // Gives '\0' past the end, so callers can look ahead without a bounds check.
    char peek(qsizetype ahead) const { return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : '\0'; }
    // The high-bit test takes every byte of a multi-byte UTF-8 character as part of an identifier.
    // The cast matters because std::isalpha is undefined for negative char values.
    static bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
    static bool isIdentifierPart(char c) { return isIdentifierStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

    static void appendCodePoint(QByteArray &bytes, char32_t cp) { bytes += QString::fromUcs4(&cp, 1).toUtf8(); }

    // Expects m_i on the opening quote and leaves it after the closing one. Content is collected
    // as UTF-8 bytes and converted once at the end, so a character spread over several byte
    // escapes is still decoded as a whole.
    QString readString(char quote)
    {
        QByteArray bytes;
        ++m_i;
        while (m_i < m_s.size() && m_s[m_i] != quote) {
            char c = m_s[m_i++];
            if (c != '\\') {
                bytes += c;
                continue;
            }
            c = m_i < m_s.size() ? m_s[m_i++] : '\0';
            switch (c) {
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'r': bytes += '\r'; break;
            case '0':
                if (!m_js || !std::isdigit(static_cast<unsigned char>(peek(0)))) {
                    bytes += '\0';
                    break;
                }
                Q_FALLTHROUGH();
            case 'x': {
                qsizetype len = 0;
                while (len < 2 && std::isxdigit(static_cast<unsigned char>(peek(len))))
                    ++len;
                // Takes at most two hex digits. In C++ the value is one raw byte, so \xD0\x94
                // joins into the single letter U+0414; in JavaScript it is a code point, so \xE9
                // becomes the two UTF-8 bytes of U+00E9.
                const uint v = m_s.mid(m_i, len).toUInt(nullptr, 16);
                m_i += len;
                if (m_js)
                    appendCodePoint(bytes, v);
                else
                    bytes += char(v);
                break;
            }
            case 'u':
            case 'U': {
                qsizetype len = c == 'U' ? 8 : 4;
                if (m_js && peek(0) == '{') {
                    const qsizetype close = m_s.indexOf('}', m_i);
                    appendCodePoint(bytes, m_s.mid(m_i + 1, close - m_i - 1).toUInt(nullptr, 16));
                    m_i = close + 1;
                    break;
                }
                appendCodePoint(bytes, m_s.mid(m_i, len).toUInt(nullptr, 16));
                m_i += len;
                break;
            }
            case '\n': break; // a continued line
            default: bytes += c; break; // \" \' \\ \? and the rest
            }
        }
        ++m_i;
        return QString::fromUtf8(bytes);
    }

    void skipRawString()
    {
        const qsizetype open = m_s.indexOf('(', m_i);
        // The closing mark repeats the text between the quote and the parenthesis: R"x(…)x" ends
        // at )x" and not at a )" inside it. The offset 2 steps over R and the quote.
        const QByteArray delimiter = ')' + m_s.mid(m_i + 2, open - m_i - 2) + '"';
        const qsizetype end = m_s.indexOf(delimiter, open);
        m_i = end < 0 ? m_s.size() : end + delimiter.size();
    }

    QByteArray m_s;
    bool m_js;
    qsizetype m_i = 0;
};

// Literal keys of L("…"), Lraw("…") (C++, adjacent literals joined) and L.t("…") (QML).
QStringList keysIn(const QByteArray &source, bool qml)
{
    // Works on tokens rather than on text, so calls inside comments or strings are not found, and
    // spaces or line breaks between name, parenthesis and literal make no difference.
    const QList<Token> t = Scanner(source, qml).tokens();
    QStringList keys;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].kind != Token::Identifier)
            continue;
        qsizetype j = -1;
        // In QML this also turns down Other.L.t("…"), since that L follows a dot.
        const bool member = i > 0 && t[i - 1].kind == Token::Punct && t[i - 1].text == QLatin1String(".");
        // Other::L is another function; ::L is ours.
        const bool qualified = !qml && i > 2 && t[i - 1].text == QLatin1String(":") && t[i - 2].text == QLatin1String(":")
            && t[i - 3].kind == Token::Identifier;
        if (member || qualified)
            continue; // a member or a qualified name, not the lookup itself
        if (!qml && (t[i].text == QLatin1String("L") || t[i].text == QLatin1String("Lraw")))
            j = i + 1;
        else if (qml && t[i].text == QLatin1String("L") && i + 3 < t.size() && t[i + 1].text == QLatin1String(".")
                 && t[i + 2].text == QLatin1String("t"))
            j = i + 3;
        // A key counts only when a string literal comes directly after the parenthesis;
        // L(variable) is passed over. The kind test keeps a literal whose content is "(" from
        // being taken for the parenthesis.
        if (j < 0 || j + 1 >= t.size() || t[j].text != QLatin1String("(") || t[j].kind != Token::Punct || t[j + 1].kind != Token::String)
            continue;
        QString key;
        qsizetype k = j + 1;
        // C++ joins adjacent literals at compile time, so the lookup sees "a" "b" as ab and the
        // key must be built likewise. For QML the loop stops after the first literal.
        while (k < t.size() && t[k].kind == Token::String && (k == j + 1 || !qml))
            key += t[k++].text;
        keys.append(key);
    }
    return keys;
}

// Returns a set, so order and repetition are ignored: "{1} of {0}" matches "{0} … {1}", and using
// {0} twice equals using it once.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{[0-9]+\\}"));
    QSet<QString> out;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured());
    return out;
}

// A file that cannot be opened or parsed gives a null document, for which isObject() and isArray()
// are both false; callers check one of these before using the content.
QJsonDocument readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

// WALLET_SOURCE_DIR has to be defined by the build as a string literal. The tests read the source
// tree through it, whatever directory they are started from.
const QString kSourceRoot = QStringLiteral(WALLET_SOURCE_DIR);
} // namespace

class LocalizationKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a source text, its dialect and the keys expected in order of appearance.
    // "Нет" marks calls that must not be found. These samples never reach the catalogue check,
    // which walks only src.
    void scannerFindsKeys_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("qml");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("plain") << QByteArray("x = L(\"Язык\"); y = Lraw(\"Ошибка\");") << false << QStringList{"Язык", "Ошибка"};
        QTest::newRow("arguments") << QByteArray("L(\"Осталось {0} из {1}\", a, b)") << false << QStringList{"Осталось {0} из {1}"};
        QTest::newRow("escaped quotes") << QByteArray("L(\"Раздел \\\"Подписка\\\" \\\\ ok\")") << false << QStringList{"Раздел \"Подписка\" \\ ok"};
        QTest::newRow("adjacent literals") << QByteArray("L(\"Первая часть. \"\n  \"Вторая часть.\")") << false << QStringList{"Первая часть. Вторая часть."};
        QTest::newRow("comments skipped") << QByteArray("// L(\"Нет\")\n/* L(\"Нет\") */ L(\"Да\")") << false << QStringList{"Да"};
        QTest::newRow("string mentioning L") << QByteArray("s = \"L(\\\"Нет\\\")\"; L(\"Да\");") << false << QStringList{"Да"};
        QTest::newRow("other names") << QByteArray("NL(\"Нет\"); x.L(\"Нет\"); WalletL(\"Нет\"); Lraw (  \"Да\" );") << false << QStringList{"Да"};
        QTest::newRow("qualified") << QByteArray("Other::L(\"Нет\"); ::Lraw(\"Да\"); cond ? L(\"Да\") : x;") << false << QStringList{"Да", "Да"};
        QTest::newRow("char literal") << QByteArray("c = '\"'; L(\"Да\");") << false << QStringList{"Да"};
        QTest::newRow("qml") << QByteArray("text: L.t(\"Язык\")\n// L.t(\"Нет\")\ntitle: L.t('Кавычки \\'да\\'', n)") << true
                             << QStringList{"Язык", "Кавычки 'да'"};
        QTest::newRow("qml other objects") << QByteArray("text: Other.L.t(\"Нет\") + L.tr(\"Нет\")") << true << QStringList{};
    }

    void scannerFindsKeys()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, qml);
        QFETCH(QStringList, keys);
        QCOMPARE(keysIn(source, qml), keys);
    }

    // Collects the problems of all files before failing, so one run lists every row to add. A
    // missing key gives an undefined value, which is not an array and so counts as incomplete.
    void everyKeyHasACompleteRow()
    {
        const QJsonDocument catalogue = readJsonFile(kSourceRoot + QStringLiteral("/resources/Localization.json"));
        QVERIFY2(catalogue.isObject(), "resources/Localization.json is not a JSON object");
        const QJsonObject rows = catalogue.object();

        QStringList problems;
        int found = 0;
        QDirIterator it(kSourceRoot + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const bool qml = path.endsWith(QLatin1String(".qml"));
            const QString where = QDir(kSourceRoot).relativeFilePath(path);
            for (const QString &key : keysIn(file.readAll(), qml)) {
                ++found;
                const QJsonValue row = rows.value(key);
                const QJsonArray columns = row.toArray();
                bool complete = row.isArray() && columns.size() == 3;
                for (const QJsonValue &column : columns)
                    complete = complete && column.isString() && !column.toString().isEmpty();
                if (!complete) {
                    // The two-argument arg() fills both places in one pass, so a key that itself
                    // contains %1 is printed unchanged.
                    problems.append(QStringLiteral("%1: no complete row for \"%2\"").arg(where, key));
                    // Without a complete row the placeholder comparison would only repeat the same
                    // problem once per column.
                    continue;
                }
                for (const QJsonValue &column : columns) {
                    if (placeholders(column.toString()) != placeholders(key))
                        problems.append(QStringLiteral("%1: placeholders of \"%2\" differ in \"%3\"").arg(where, key, column.toString()));
                }
            }
        }
        // A key used several times in one file gives identical messages; one is enough.
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\nAdd rows with scripts/l10n.py add \"ключ\" \"English\" \"中文\" \"العربية\":\n")
                                                + problems.join(QLatin1Char('\n'))));
        // Without this, a wrong path or a scanner that finds nothing would pass with an empty
        // problem list.
        QVERIFY(found > 0);
    }

    void languageListNamesAllThirty()
    {
        const QJsonDocument list = readJsonFile(kSourceRoot + QStringLiteral("/resources/Languages.json"));
        QVERIFY(list.isArray());
        // Thirty distinct codes. Each entry must be one of them and none may repeat, so the final
        // count of 30 proves that the file holds exactly this set, in whatever order.
        const QStringList codes{"ru", "en", "zh", "ar", "es", "pt", "fr", "de", "it", "nl", "pl", "tr", "uk", "be", "kk",
                                "uz", "az", "ja", "ko", "hi", "id", "vi", "th", "fa", "he", "cs", "ro", "el", "sv", "hu"};
        QSet<QString> seen;
        QSet<QString> rightToLeft;
        for (const QJsonValue &value : list.array()) {
            const QJsonObject entry = value.toObject();
            for (const char *member : {"code", "flag", "name", "locale"})
                QVERIFY2(entry.value(QLatin1String(member)).isString() && !entry.value(QLatin1String(member)).toString().isEmpty(), member);
            // Checked before toBool(), which would turn a missing or mistyped value into false and
            // hide it.
            QVERIFY(entry.value(QLatin1String("rtl")).isBool());
            const QString code = entry.value(QLatin1String("code")).toString();
            QVERIFY2(codes.contains(code), qPrintable(code));
            QVERIFY2(!seen.contains(code), qPrintable(code));
            seen.insert(code);
            if (entry.value(QLatin1String("rtl")).toBool())
                rightToLeft.insert(code);
        }
        QCOMPARE(seen.size(), 30);
        QCOMPARE(rightToLeft, (QSet<QString>{"ar", "fa", "he"}));
    }

    void localeFilesAreTextMaps()
    {
        QDirIterator it(kSourceRoot + QStringLiteral("/resources/Locales"), {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString code = QFileInfo(path).completeBaseName();
            // completeBaseName() cuts only the last suffix, so "pt.old.json" gives "pt.old" and
            // fails the two-character test. The folder may be empty: the loop then has nothing to
            // check.
            QVERIFY2(code != QLatin1String("ru") && code.size() == 2, qPrintable(path));
            const QJsonDocument document = readJsonFile(path);
            QVERIFY2(document.isObject(), qPrintable(path));
            const QJsonObject map = document.object();
            for (auto entry = map.begin(); entry != map.end(); ++entry)
                QVERIFY2(entry.value().isString(), qPrintable(path + QStringLiteral(": ") + entry.key()));
        }
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
WALLET_TEST_GUILESS_MAIN(LocalizationKeysTest)
#include "tst_localizationkeys.moc"
