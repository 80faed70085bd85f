#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Amounts, percentages and dates for people, in the locale of the current
// interface language (read anew on every call), and the parser of typed
// rouble amounts. Safe to call from any thread.
namespace WalletFormat {

// Kopecks as roubles in the currency format: two decimals when kopecks
// remain, none for whole roubles.
QString money(qint64 kopecks);
// The magnitude of kopecks as money with a sign, "+" or "−" (U+2212),
// placed and marked as the language writes a signed number, so that in a
// right-to-left line the sign stays with its number ("+1 500 ₽",
// "+RUB 1,500"; Hebrew puts a left-to-right mark before the sign). Any
// other sign: money(kopecks).
QString signedMoney(qint64 kopecks, QChar sign);
// A fraction (0.039 = 3.9 %) in the percent format, at most one decimal.
QString percent(double fraction);
// A whole number (a count, a page, attempts left) in the digits of the
// interface language, as its amounts are written ("1234"; "۱۲۳۴" in Persian,
// "١٢٣٤" in Arabic), without grouping, so one line never mixes two digit
// systems.
QString count(qint64 value);
// The worker behind money and percent.
QString formatted(double value, bool percent, bool fractional);
// Day, abbreviated month, hour (the locale's 12/24-hour cycle) and minute,
// no year, in the system's time zone.
QString date(double seconds);
// Day, abbreviated month and year, in the system's time zone.
QString dayWithYear(double seconds);
// A day written "yyyy-MM-dd" (read strictly, in UTC) as the long date of the
// locale localeIdentifier ("14 декабря 2026 г.", "December 14, 2026"), in
// UTC; none when the text is not such a day.
std::optional<QString> longDayUtc(const QString &isoDay, const QString &localeIdentifier);

// A rouble amount typed in any script's digits ("1 000,5", "١٢٫٥") → kopecks,
// or none unless it is digits with at most two decimals, above 0 and not
// above maximumMinor.
std::optional<qint64> amount(const QString &text, qint64 maximumMinor);

// The keys of the number formatters built so far ("ru:money0", ...).
QStringList cachedFormatterKeys();

} // namespace WalletFormat
