/*
 * Turns kopecks, fractions, counts and times into text in the current interface language through
 * ICU, and turns typed amounts back into kopecks. Number calls pick a Style, pass through format()
 * and end in a formatter cached by locale and style; date() and dayWithYear() take a cached
 * pattern from bestPattern() and build a fresh date formatter. The two caches are process-wide,
 * each behind its own mutex, and their keys contain the locale, so a change of language needs no
 * clearing. longDayUtc() and amount() use neither cache.
 */
#include "model/WalletFormat.h"

#include "localization/WalletLanguage.h"
#include "model/TypedDigits.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <boost/multiprecision/cpp_int.hpp>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace WalletFormat {
namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString currentLocaleIdentifier()
{
    return WalletLanguages::localeIdentifier(WalletLanguages::current());
}

// Dates use the Gregorian calendar whatever the locale's own default
// (Thai and Persian would otherwise switch calendars).
icu::Locale dateLocale(const QString &identifier)
{
    return icu::Locale::createFromName((identifier + QStringLiteral("@calendar=gregorian")).toLatin1().constData());
}

// The signed styles write the sign where the language puts a number's sign,
// with the language's own direction marks (so in Hebrew and Arabic the sign
// stays with its number inside a right-to-left line).
enum class Style { Percent, Money2, Money0, Signed2, Signed0, Count };

QMutex g_formatLock;
QHash<QString, std::shared_ptr<icu::number::LocalizedNumberFormatter>> g_formatters;

std::shared_ptr<icu::number::LocalizedNumberFormatter> buildFormatter(const icu::Locale &locale, Style style)
{
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    UnlocalizedNumberFormatter f = NumberFormatter::with().roundingMode(UNUM_ROUND_HALFEVEN);
    switch (style) {
    case Style::Percent:
        // The percent unit adds the sign but does not multiply, hence the scale of 100: 0.039
        // becomes 3.9, and 0.5 becomes 50 with no decimal.
        f = f.unit(icu::NoUnit::percent()).scale(Scale::powerOfTen(2)).precision(Precision::minMaxFraction(0, 1));
        break;
    case Style::Money2:
        f = f.unit(icu::CurrencyUnit(u"RUB", status)).precision(Precision::fixedFraction(2));
        break;
    case Style::Money0:
        f = f.unit(icu::CurrencyUnit(u"RUB", status)).precision(Precision::integer());
        break;
    case Style::Signed2:
        f = f.unit(icu::CurrencyUnit(u"RUB", status)).precision(Precision::fixedFraction(2)).sign(UNUM_SIGN_ALWAYS);
        break;
    case Style::Signed0:
        f = f.unit(icu::CurrencyUnit(u"RUB", status)).precision(Precision::integer()).sign(UNUM_SIGN_ALWAYS);
        break;
    case Style::Count:
        f = f.precision(Precision::integer()).grouping(UNUM_GROUPING_OFF);
        break;
    }
    if (U_FAILURE(status))
        return nullptr;
    return std::make_shared<LocalizedNumberFormatter>(f.locale(locale));
}

// Formats under the lock with the cached formatter of the current language
// and style; value is either a double or an exact decimal text.
template<typename Format>
QString format(Style style, Format &&run)
{
    const icu::Locale locale(currentLocaleIdentifier().toLatin1().constData());
    // Indexed by the enum value, so the entries must keep the order of Style, with one for each
    // style.
    static const char *const suffixes[] = {":percent", ":money2", ":money0", ":signed2", ":signed0", ":count"};
    const QString key = QString::fromLatin1(locale.getName()) + QLatin1String(suffixes[int(style)]);

    QMutexLocker lock(&g_formatLock);
    // The reference points into the hash, so the lock must last until the formatter has run; an
    // insertion by another thread could move the entry. If building fails the entry stays null,
    // and the next call with this key tries again.
    auto &formatter = g_formatters[key];
    if (!formatter)
        formatter = buildFormatter(locale, style);
    QString text;
    if (formatter) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString out = run(*formatter, status).toString(status);
        if (U_SUCCESS(status))
            text = fromIcu(out);
    }
    // A count without a formatter is written by its caller.
    if (text.isEmpty() && style != Style::Count)
        text = style == Style::Percent ? QStringLiteral("0%") : QStringLiteral("0 ₽");
    return text;
}

Style moneyStyle(bool fractional)
{
    return fractional ? Style::Money2 : Style::Money0;
}

// Kopecks as the exact decimal text of roubles ("-12.05"), so large amounts
// never pass through a double. Unsigned, the magnitude of the smallest
// qint64 fits.
QByteArray roubleDigits(qint64 kopecks, bool negative)
{
    const quint64 magnitude = kopecks < 0 ? 0 - quint64(kopecks) : quint64(kopecks);
    // For -1205 the magnitude is 1205, giving 12 and 5; the padding makes that "05", since "12.5"
    // would mean 50 kopecks. The sign comes from negative alone, so a caller can ask for one that
    // kopecks does not have.
    return (negative ? QByteArrayLiteral("-") : QByteArray()) + QByteArray::number(magnitude / 100) + '.'
        + QByteArray::number(magnitude % 100).rightJustified(2, '0');
}

QString formatDigits(Style style, const QByteArray &digits)
{
    // The StringPiece only points at the bytes of digits, which is enough because format() runs
    // the lambda before it returns.
    return format(style, [&digits](const icu::number::LocalizedNumberFormatter &f, UErrorCode &status) {
        return f.formatDecimal(icu::StringPiece(digits.constData(), int32_t(digits.size())), status);
    });
}

QMutex g_patternLock;
QHash<QString, icu::UnicodeString> g_patterns;

// The locale's own pattern for a skeleton (building a generator is costly).
icu::UnicodeString bestPattern(const QString &identifier, const char16_t *skeleton)
{
    const QString key = identifier + QLatin1Char('|') + QString::fromUtf16(skeleton);
    QMutexLocker lock(&g_patternLock);
    auto it = g_patterns.constFind(key);
    if (it != g_patterns.cend())
        return *it;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(dateLocale(identifier), status));
    icu::UnicodeString pattern;
    if (U_SUCCESS(status))
        pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    // A failure gives an empty pattern that is not stored, so the next call tries again.
    if (U_FAILURE(status))
        return {};
    g_patterns.insert(key, pattern);
    return pattern;
}

QString formatDate(double seconds, const char16_t *skeleton)
{
    // Read once, so the pattern and the formatter share a locale even if the language changes
    // during the call.
    const QString identifier = currentLocaleIdentifier();
    const icu::UnicodeString pattern = bestPattern(identifier, skeleton);
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(pattern, dateLocale(identifier), status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    formatter.format(UDate(seconds * 1000.0), out);
    return fromIcu(out);
}

} // namespace

// With percent true, fractional has no effect. percent() comes here with a double, while money()
// takes the exact text route of formatDigits().
QString formatted(double value, bool percent, bool fractional)
{
    return format(percent ? Style::Percent : moneyStyle(fractional),
                  [value](const icu::number::LocalizedNumberFormatter &f, UErrorCode &status) {
                      return f.formatDouble(value, status);
                  });
}

QString money(qint64 kopecks)
{
    // The remainder of a negative amount is negative or zero (-1205 % 100 is -5), so the test
    // against zero works for both signs.
    return formatDigits(moneyStyle(kopecks % 100 != 0), roubleDigits(kopecks, kopecks < 0));
}

QString signedMoney(qint64 kopecks, QChar sign)
{
    // An ASCII hyphen does not count as a minus here and ends in money(), which shows the sign of
    // kopecks itself.
    if (sign != u'+' && sign != QChar(0x2212))
        return money(kopecks);
    const bool fractional = kopecks % 100 != 0;
    const bool minus = sign == QChar(0x2212);
    // The sign of kopecks gives way to the one asked for: -500 with a plus is passed on as "5.00"
    // and written as plus 5 roubles.
    QString text = formatDigits(fractional ? Style::Signed2 : Style::Signed0, roubleDigits(kopecks, minus));
    // Our minus is U+2212 in every language (the locale's marks around it
    // stay); a zero keeps the sign it was asked for.
    if (minus) {
        text.replace(u'-', QChar(0x2212));
        if (!text.contains(QChar(0x2212)))
            text.replace(u'+', QChar(0x2212));
    }
    return text;
}

QString percent(double fraction)
{
    return formatted(fraction, true, true);
}

QString count(qint64 value)
{
    const QString text = format(Style::Count, [value](const icu::number::LocalizedNumberFormatter &f, UErrorCode &status) {
        return f.formatInt(value, status);
    });
    // format() returns empty text for this style on failure, and the number is then written in
    // ASCII digits.
    return text.isEmpty() ? QString::number(value) : text;
}

QString date(double seconds)
{
    return formatDate(seconds, u"dMMMjm");
}

QString dayWithYear(double seconds)
{
    return formatDate(seconds, u"yMMMd");
}

std::optional<QString> longDayUtc(const QString &isoDay, const QString &localeIdentifier)
{
    const std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone(u"UTC"));
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat parser(u"yyyy-MM-dd", icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Parser and formatter must share one zone. With the formatter in a zone behind UTC, midnight
    // UTC would print as the day before.
    parser.setTimeZone(*utc);
    // A lenient parser would roll 2026-02-30 over to 2 March instead of refusing it.
    parser.setLenient(false);
    const icu::UnicodeString text = toIcu(isoDay);
    icu::ParsePosition position(0);
    // A failed parse sets the error index; trailing text leaves the index short of the length, as
    // 10 of 13 for "2026-12-14T00".
    const UDate day = parser.parse(text, position);
    // The whole text, nothing before or after the day.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return std::nullopt;

    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, dateLocale(localeIdentifier)));
    if (!formatter)
        return std::nullopt;
    formatter->setTimeZone(*utc);
    icu::UnicodeString out;
    formatter->format(day, out);
    return fromIcu(out);
}

std::optional<qint64> amount(const QString &text, qint64 maximumMinor)
{
    // The order matters: folding digits and dropping spaces first leaves plain ASCII for the
    // pattern and the digit arithmetic. "1 000,5" becomes "1000,5", then "1000.5"; the fraction is
    // padded to "50" and the result is 100050 kopecks.
    QString t = TypedDigits::fold(text);
    t = TypedDigits::filterCodePoints(t, [](char32_t c) { return !TypedDigits::isWhiteSpace(c) && c != U'\u066C'; });
    t.replace(QChar(0x066B), QLatin1Char('.'));
    // A comma is a decimal sign here, not a grouping one: "1,000" becomes "1.000" and is refused
    // for its three decimals.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(?:\\.[0-9]{1,2})?$"));
    if (!pattern.match(t).hasMatch())
        return std::nullopt;

    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    while (fraction.size() < 2)
        fraction.append(QLatin1Char('0'));
    // Any number of digits: exact, so a long typed number cannot wrap around.
    boost::multiprecision::cpp_int kopecks = 0;
    for (const QChar c : whole + fraction)
        kopecks = kopecks * 10 + (c.unicode() - u'0');
    // Checked before the conversion: a value from 1 to maximumMinor, itself a qint64, cannot
    // overflow the result.
    if (kopecks <= 0 || kopecks > maximumMinor)
        return std::nullopt;
    return kopecks.convert_to<qint64>();
}

QStringList cachedFormatterKeys()
{
    QMutexLocker lock(&g_formatLock);
    QStringList keys = g_formatters.keys();
    keys.sort();
    return keys;
}

} // namespace WalletFormat
