/*
 * Builds a complete rates record out of the given time alone, so a test that passes a fixed moment
 * gets the same record on each run.
 */
#include "DisplayRatesFixture.h"

#include <QDateTime>
#include <QTimeZone>

BalanceDisplayRates validDisplayRates(double now)
{
    BalanceDisplayRates rates;
    rates.base = QStringLiteral("RUB");
    rates.source = QStringLiteral("CBR");
    // The day is taken in UTC, so the date does not depend on the machine's time zone.
    rates.date = QDateTime::fromSecsSinceEpoch(qint64(now), QTimeZone::utc()).date().toString(QStringLiteral("yyyy-MM-dd"));
    rates.fetched = now - 60;
    rates.rates = {
        {QStringLiteral("RUB"), QStringLiteral("1")},   {QStringLiteral("USD"), QStringLiteral("90")},
        {QStringLiteral("CNY"), QStringLiteral("12.5")}, {QStringLiteral("AED"), QStringLiteral("24.5")},
        {QStringLiteral("KZT"), QStringLiteral("0.18")}, {QStringLiteral("UAH"), QStringLiteral("2.2")},
    };
    return rates;
}
