/*
 * Reads a table of exchange rates from JSON, writes it back, and turns kopeck amounts into display
 * text in another currency. Control runs in one line: money() calls amount(), which calls rate(),
 * and a none from an inner step is passed outward, so the caller gets either a complete text or
 * nothing. Reading does not judge the table; rate() checks its origin, age and completeness on
 * each call against the now it is given. Amounts stay exact decimals up to the ICU formatter and
 * never pass through a double.
 */
#include "localization/BalanceCurrency.h"
#include "localization/ExactDecimal.h"

#include "model/Json.h"

#include <QDate>
#include <cmath>
#include <string>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace {
// Rate texts: at most 48 characters, between 0.000001 and 10000000.
constexpr qsizetype kMaxRateLength = 48;
// The second argument is the number of decimal places: 1 with 6 places is 0.000001.
const ExactDecimal kMinRate(1, 6);
const ExactDecimal kMaxRate(10'000'000, 0);

// Takes ASCII digits only, so digits of other scripts are refused. An empty text passes;
// dayStart() hands in slices of fixed length.
bool isRateDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The start (00:00 UTC) of a strictly read yyyy-MM-dd day, in seconds since
// 1970; none for any other shape or a day that does not exist.
std::optional<qint64> dayStart(const QString &date)
{
    // The length test has to come first: the indexing here and the slices below need all ten
    // characters.
    if (date.size() != 10 || date[4] != QLatin1Char('-') || date[7] != QLatin1Char('-'))
        return std::nullopt;
    const QStringView text(date);
    if (!isRateDigits(text.sliced(0, 4)) || !isRateDigits(text.sliced(5, 2)) || !isRateDigits(text.sliced(8, 2)))
        return std::nullopt;
    // QDate turns an impossible day such as 2023-02-30 into an invalid date, which the next test
    // refuses.
    const QDate day(text.sliced(0, 4).toInt(), text.sliced(5, 2).toInt(), text.sliced(8, 2).toInt());
    if (!day.isValid())
        return std::nullopt;
    return QDate(1970, 1, 1).daysTo(day) * 86400;
}

// The length is checked before parsing, so an overlong text is never parsed. Both bounds are
// inclusive, and the lower one also keeps zero from becoming the divisor in amount().
std::optional<ExactDecimal> validRate(const QString &text)
{
    if (text.size() > kMaxRateLength)
        return std::nullopt;
    const auto value = ExactDecimal::parse(text);
    if (!value || *value < kMinRate || *value > kMaxRate)
        return std::nullopt;
    return value;
}
} // namespace

BalanceDisplayRates BalanceDisplayRates::fromJson(const QJsonValue &value)
{
    const Json::Reader reader(value, "BalanceDisplayRates");
    BalanceDisplayRates out;
    out.base = reader.text("base");
    out.source = reader.text("source");
    out.date = reader.text("date");
    out.fetched = reader.time("fetched");
    const QJsonObject rates = reader.nestedObject("rates");
    for (auto it = rates.begin(); it != rates.end(); ++it) {
        // Rates have to be JSON texts: a fractional JSON number would arrive as a double and could
        // lose its exact decimal digits.
        if (!it.value().isString())
            reader.fail("rates", "a rate is not a text");
        out.rates.insert(it.key(), it.value().toString());
    }
    return out;
}

QJsonObject BalanceDisplayRates::toJson() const
{
    QJsonObject rateObject;
    for (auto it = rates.begin(); it != rates.end(); ++it)
        rateObject.insert(it.key(), it.value());
    return Json::Writer()
        .set("base", base)
        .set("source", source)
        .set("date", date)
        .set("fetched", fetched)
        .set("rates", QJsonValue(rateObject))
        .object();
}

std::optional<ExactDecimal> BalanceDisplayRates::rate(BalanceCurrency currency, double now) const
{
    if (base != QLatin1String("RUB") || source != QLatin1String("CBR"))
        return std::nullopt;
    // This must precede the range tests: comparisons with NaN are false, so a NaN time would slip
    // through them.
    if (!std::isfinite(fetched) || !std::isfinite(now))
        return std::nullopt;
    // Seconds since the fetch: up to 5 minutes in the future, for clocks that disagree, and up to
    // 2 hours old.
    const double age = now - fetched;
    if (age < -300 || age > 7200)
        return std::nullopt;
    const auto start = dayStart(date);
    if (!start)
        return std::nullopt;
    // The rate day has its own window, from one day ahead to seven days back. A table dated
    // 2024-01-10 is accepted from 2024-01-09 00:00 to 2024-01-17 00:00 UTC.
    const double dayAge = now - double(*start);
    if (dayAge < -86400 || dayAge > 604800)
        return std::nullopt;
    // The equal size together with the loop below demands exactly the supported currencies, none
    // missing and none extra.
    if (rates.size() != BalanceCurrencies::all().size())
        return std::nullopt;
    for (BalanceCurrency c : BalanceCurrencies::all()) {
        if (!rates.contains(BalanceCurrencies::code(c)))
            return std::nullopt;
    }
    // Compared as text, so "1.0" is refused too.
    if (rates.value(QStringLiteral("RUB")) != QLatin1String("1"))
        return std::nullopt;
    std::optional<ExactDecimal> wanted;
    // The loop goes on after the wanted currency is found: one bad rate anywhere rejects the whole
    // table.
    for (BalanceCurrency c : BalanceCurrencies::all()) {
        const auto value = validRate(rates.value(BalanceCurrencies::code(c)));
        if (!value)
            return std::nullopt;
        if (c == currency)
            wanted = value;
    }
    return wanted;
}

std::optional<ExactDecimal> BalanceDisplayRates::amount(qint64 kopecks, BalanceCurrency currency, double now) const
{
    if (kopecks < 0)
        return std::nullopt;
    const auto unitRate = rate(currency, now);
    if (!unitRate)
        return std::nullopt;
    // Kopecks with 2 decimal places are rubles, and a rate is rubles per unit of the currency.
    // 10000 kopecks at rate 80 are 100.00 / 80 = 1.25.
    return ExactDecimal(ExactDecimal::Int(kopecks), 2).dividedBy(*unitRate, 2);
}

std::optional<QString> BalanceDisplayRates::money(qint64 kopecks, BalanceCurrency currency, WalletLanguage language, double now) const
{
    const auto value = amount(kopecks, currency, now);
    if (!value)
        return std::nullopt;
    return formatCurrencyAmount(*value, BalanceCurrencies::code(currency), WalletLanguages::localeIdentifier(language));
}

std::optional<QString> formatCurrencyAmount(const ExactDecimal &amount, const QString &currencyCode,
                                            const QString &localeIdentifier, int fractionDigits)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeIdentifier.toLatin1().constData());
    // The code is read as a zero-terminated UTF-16 text, which utf16() provides.
    const icu::CurrencyUnit unit(reinterpret_cast<const char16_t *>(currencyCode.utf16()), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The formatter takes the number as decimal text, which avoids binary rounding. StringPiece
    // does not own its characters, so this string has to stay alive until formatting is done.
    const std::string digits = amount.toFixedString(fractionDigits).toStdString();
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(locale)
                                                       .unit(unit)
                                                       .precision(icu::number::Precision::fixedFraction(fractionDigits))
                                                       .formatDecimal(icu::StringPiece(digits), status);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty())
        return std::nullopt;
    // The length is passed because the ICU buffer need not be zero-terminated; QString copies the
    // characters before text goes away.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
