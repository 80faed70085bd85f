/*
 * Turns a source text into the text shown. text() resolves a translation back to its key, splits
 * off the plan suffix, picks the raw text, fills the placeholders and adds direction marks for
 * right-to-left languages. customerMessage() stands in front of it and decides whether a message
 * passes through, is translated or gives way to the generic error. The lookups in WalletStrings
 * forward to the shared tables, while text() and customerMessage() in LocalizationTables use the
 * string helpers below.
 */
#include "localization/WalletStrings.h"

#include "localization/L.h"

#include <algorithm>

namespace {
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
// Marks a text made in the interface language (madeInLanguage).
constexpr char16_t kWordJoiner = 0x2060;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The argument index named by the text between braces: ASCII digits with at
// most one leading sign, within 64 bits. None for anything else.
std::optional<qsizetype> placeholderIndex(QStringView inner, qsizetype argumentCount)
{
    qsizetype i = 0;
    bool negative = false;
    if (!inner.isEmpty() && (inner.front() == QLatin1Char('+') || inner.front() == QLatin1Char('-'))) {
        negative = inner.front() == QLatin1Char('-');
        i = 1;
    }
    // Empty braces or a lone sign name no argument.
    if (i == inner.size())
        return std::nullopt;
    quint64 value = 0;
    bool beyond = false; // past any argument index (and perhaps past 64 bits)
    for (; i < inner.size(); ++i) {
        if (!isAsciiDigit(inner[i]))
            return std::nullopt;
        // Later digits are still checked but no longer added up, so a long number cannot overflow.
        // With two arguments, "{12}" goes past the end at its second digit, while "{001}" still
        // reads as 1.
        if (!beyond) {
            value = value * 10 + quint64(inner[i].unicode() - '0');
            beyond = value >= quint64(argumentCount);
        }
    }
    // "-0" is accepted as index 0; other negative numbers are not.
    if (beyond || (negative && value != 0))
        return std::nullopt;
    return qsizetype(value);
}
} // namespace

QString LocalizationTables::rawText(const QString &key, WalletLanguage language) const
{
    // The keys are the Russian texts themselves.
    if (language == WalletLanguage::ru)
        return key;
    int column = -1;
    switch (language) {
    case WalletLanguage::en:
        column = 0;
        break;
    case WalletLanguage::zh:
        column = 1;
        break;
    case WalletLanguage::ar:
        column = 2;
        break;
    default:
        break;
    }
    const QHash<QString, QStringList> &rows = catalog();
    const auto row = rows.constFind(key);
    // First choice is the catalogue column. After it come the language's own map, the first column
    // (English) and finally the key, so a missing translation still shows some text.
    if (column >= 0 && row != rows.constEnd() && row->size() > column)
        return row->at(column);
    // The map is returned by value, so it needs this local copy for the iterator to stay valid.
    const QHash<QString, QString> translations = extra(language);
    const auto translated = translations.constFind(key);
    if (translated != translations.constEnd())
        return *translated;
    if (row != rows.constEnd() && !row->isEmpty())
        return row->first();
    return key;
}

QString LocalizationTables::text(const QString &original, WalletLanguage language, const QStringList &arguments) const
{
    QString key = original;
    // A text that is no key may be a translation made earlier, and going back to its key lets it
    // be translated into another language. Keys are tested first, so a key that is also another
    // row's translation stays itself.
    if (!catalog().contains(key)) {
        const auto alias = canonical().constFind(key);
        if (alias != canonical().constEnd())
            key = *alias;
    }
    const QString &suffix = WalletStrings::planSuffix();
    // The message and its suffix are translated separately, so the catalogue needs no row for each
    // combination. The suffix alone is excluded because splitting it would call this branch again
    // without end.
    if (key != suffix && key.endsWith(suffix))
        return text(key.chopped(suffix.size()), language) + text(suffix, language);
    // Filling comes before the direction marks, so "{0}%" with the argument "50" is already "50%"
    // when percentages are isolated.
    const QString filled = WalletStrings::fillPlaceholders(rawText(key, language), arguments);
    return isRTL(language) ? WalletStrings::rightToLeftBase(WalletStrings::isolatePercentages(filled)) : filled;
}

QString LocalizationTables::customerMessage(const QString &message, WalletLanguage language) const
{
    // The marker from madeInLanguage() says the text is already in the interface language; it is
    // removed and the rest is returned without a lookup.
    if (message.startsWith(QChar(kWordJoiner)))
        return message.mid(1);
    if (catalog().contains(message) || canonical().contains(message))
        return text(message, language);
    // An unknown Russian message would be unreadable in another language, so the generic error
    // replaces it. One that ends with the plan suffix goes on to text(), which can at least
    // translate that part.
    if (language != WalletLanguage::ru && !message.endsWith(WalletStrings::planSuffix()) && WalletStrings::hasCyrillic(message))
        return text(WalletStrings::genericError(), language);
    return text(message, language);
}

namespace WalletStrings {

const QString &planSuffix()
{
    // The leading space belongs to the suffix, so chopping it off leaves the message without a
    // trailing blank.
    static const QString suffix = Lraw(" Проверьте текущий тариф в разделе «Подписка».");
    return suffix;
}

const QString &genericError()
{
    static const QString error = Lraw("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку.");
    return error;
}

QString text(const QString &key, WalletLanguage language, const QStringList &arguments)
{
    return LocalizationTables::shared().text(key, language, arguments);
}

QString customerMessage(const QString &message, WalletLanguage language)
{
    return LocalizationTables::shared().customerMessage(message, language);
}

QHash<QString, QString> extra(WalletLanguage language)
{
    return LocalizationTables::shared().extra(language);
}

const QHash<QString, QStringList> &catalog()
{
    return LocalizationTables::shared().catalog();
}

const QHash<QString, QString> &canonical()
{
    return LocalizationTables::shared().canonical();
}

QString fillPlaceholders(const QString &raw, const QStringList &arguments)
{
    if (!raw.contains(QLatin1Char('{')))
        return raw;
    // "a{0}b" splits into "a" and "0}b", so each piece after the first begins just behind a brace.
    // Inserted arguments are not scanned again, and an argument "{1}" stays as typed.
    const QList<QStringView> pieces = QStringView(raw).split(QLatin1Char('{'));
    QString out = pieces.first().toString();
    for (qsizetype p = 1; p < pieces.size(); ++p) {
        const QStringView piece = pieces.at(p);
        const qsizetype close = piece.indexOf(QLatin1Char('}'));
        const auto index = close < 0 ? std::nullopt : placeholderIndex(piece.first(close), arguments.size());
        if (index) {
            out += arguments.at(*index);
            out += piece.sliced(close + 1);
        } else {
            // Puts back the brace that split() removed, so "{x}" or an index without an argument
            // appears unchanged.
            out += QLatin1Char('{');
            out += piece;
        }
    }
    return out;
}

QString rightToLeftBase(const QString &text)
{
    int isolation = 0;
    bool latinFirst = false;
    bool decided = false;
    // Works on code points, so a character stored as a surrogate pair is classified as a whole.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolation;
            break;
        case QChar::DirPDI:
            // A stray closing mark must not push the depth below zero, or the next isolate would
            // seem to be outside one.
            isolation = std::max(0, isolation - 1);
            break;
        case QChar::DirL:
            // Latin inside an isolate is skipped, as the Unicode bidirectional algorithm does when
            // it looks for a paragraph's first strong character.
            if (!decided && isolation == 0) {
                latinFirst = true;
                decided = true;
            }
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (!latinFirst)
                return text; // already right to left
            // U+200F is an invisible strong right-to-left character. Placed first, it gives a text
            // such as a Latin product name followed by Arabic a right-to-left base; purely Latin
            // text gets none.
            return QChar(char16_t(0x200F)) + text;
        default:
            break;
        }
    }
    return text;
}

QString isolated(const QString &text, WalletLanguage language)
{
    if (text.isEmpty() || !WalletLanguages::isRTL(language))
        return text;
    // The first-strong isolate lets the text take its direction from its own content without
    // disturbing its surroundings.
    return QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString isolatePercentages(const QString &text)
{
    // The same matches as "[0-9]+(?:[.,][0-9]+)?%", left to right without
    // overlap. A failed start inside a run of digits fails for the whole run,
    // so the scan skips to the run's end.
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isAsciiDigit(text[j]))
            ++j;
        const qsizetype runEnd = j;
        // The fraction counts only when "%" follows it. In "1.2.5%" the start at "1" fails, the
        // scan resumes after that digit, and "2.5%" is isolated.
        if (j + 1 < n && (text[j] == QLatin1Char('.') || text[j] == QLatin1Char(',')) && isAsciiDigit(text[j + 1])) {
            qsizetype k = j + 1;
            while (k < n && isAsciiDigit(text[k]))
                ++k;
            if (k < n && text[k] == QLatin1Char('%'))
                j = k;
        }
        if (j < n && text[j] == QLatin1Char('%')) {
            // Copies the untouched text since the last match before wrapping this one.
            out += QStringView(text).sliced(copied, i - copied);
            out += QChar(kLeftToRightIsolate);
            out += QStringView(text).sliced(i, j + 1 - i);
            out += QChar(kPopDirectionalIsolate);
            copied = j + 1;
            i = j + 1;
        } else {
            i = runEnd;
        }
    }
    // A match always moves copied forward, so zero means there was none.
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

QString madeInLanguage(const QString &text)
{
    // Empty text stays empty, so a check for emptiness still works on the result.
    return text.isEmpty() ? text : QChar(kWordJoiner) + text;
}

bool hasCyrillic(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Ё and ё lie outside the range from А to я and are tested separately. Other Cyrillic
        // letters, such as the Ukrainian і (U+0456), do not count.
        if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451)
            return true;
    }
    return false;
}

} // namespace WalletStrings
