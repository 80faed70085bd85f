/*
 * Checks which currency a rouble balance is shown in, when a set of rates may be used, and how an
 * amount reads once converted. A rate is text giving the roubles for one unit of a currency. The
 * rate cases take a set made valid for one fixed instant, change one part of it and pass the time
 * in, so no test reads the system clock. Qt Test fills the rows from the slot ending in _data,
 * then runs the slot of the same name once per row.
 */
#include "DisplayRatesFixture.h"
#include "TestMain.h"
#include "localization/BalanceCurrency.h"
#include "localization/ExactDecimal.h"
#include "model/Json.h"

#include <QTest>
#include <functional>

// Display currencies, the strict test of the service's rates, and the
// conversion and formatting of rouble amounts.
namespace {
// Eight hours into the UTC day: the midnight that begins this date lies 28,800 s back and the next
// one 57,600 s ahead. The rows that test dates depend on that distance.
constexpr double kRatesNow = 1'800'000'000; // 2027-01-15 08:00 UTC
using Change = std::function<void(BalanceDisplayRates &)>;
} // namespace
// A std::function needs this to be a column type for addColumn and QFETCH. The macro specialises a
// Qt template, so it has to stay outside the namespace.
Q_DECLARE_METATYPE(Change)

class DisplayRatesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stored choice counts only while the language is still the one it was saved under.
    // Otherwise, and for "auto" or an unknown code, the language decides the currency.
    void selected_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("savedLanguage");
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<BalanceCurrency>("expected");
        using W = WalletLanguage;
        using C = BalanceCurrency;
        QTest::newRow("choice holds in its language") << "USD" << "ru" << W::ru << C::usd;
        QTest::newRow("german default") << "USD" << "ru" << W::de << C::usd;
        // USD was saved under Russian, so switching to Ukrainian drops it and gives the hryvnia.
        QTest::newRow("ukrainian default") << "USD" << "ru" << W::uk << C::uah;
        QTest::newRow("auto, kazakh") << "auto" << "kk" << W::kk << C::kzt;
        // The languages match here, so only the spelling of the code can reject the choice and
        // bring the rouble default.
        QTest::newRow("lower case is no choice") << "usd" << "ru" << W::ru << C::rub;
        // An empty saved language matches no language, so AED is dropped even though it is a known
        // code.
        QTest::newRow("nothing saved") << "AED" << "" << W::en << C::usd;
        QTest::newRow("chinese") << "auto" << "" << W::zh << C::cny;
        QTest::newRow("arabic") << "auto" << "" << W::ar << C::aed;
        QTest::newRow("belarusian") << "auto" << "" << W::be << C::rub;
        QTest::newRow("uzbek") << "auto" << "" << W::uz << C::rub;
        QTest::newRow("azerbaijani") << "auto" << "" << W::az << C::rub;
        QTest::newRow("hebrew") << "auto" << "" << W::he << C::usd;
        // English defaults to dollars, so this result can only come from the saved choice.
        QTest::newRow("roubles chosen in english") << "RUB" << "en" << W::en << C::rub;
    }

    void selected()
    {
        QFETCH(QString, choice);
        QFETCH(QString, savedLanguage);
        QFETCH(WalletLanguage, language);
        QFETCH(BalanceCurrency, expected);
        QCOMPARE(BalanceCurrencies::selected(choice, language, savedLanguage), expected);
    }

    void codes()
    {
        // A new currency changes this count, and the rate table too, because a set with an extra
        // or a missing key is refused.
        QCOMPARE(BalanceCurrencies::all().size(), 6);
        QCOMPARE(BalanceCurrencies::fromCode("KZT"), std::optional(BalanceCurrency::kzt));
        QCOMPARE(BalanceCurrencies::fromCode("kzt"), std::nullopt);
        QCOMPARE(BalanceCurrencies::code(BalanceCurrency::uah), QStringLiteral("UAH"));
    }

    // Each row is a change to a valid set, the time of asking, the currency asked for and the rate
    // expected. Many rows spoil one currency and ask for another, which shows that the set is
    // judged as a whole.
    void rateChecks_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<double>("now");
        QTest::addColumn<BalanceCurrency>("currency");
        QTest::addColumn<QString>("expected"); // the rate, or "" for none
        // Replaces the rate of a known code or adds a new key. Both strings are captured by copy
        // because the change runs later, in the test slot.
        const auto set = [](const QString &code, const QString &value) {
            return Change([=](BalanceDisplayRates &r) { r.rates[code] = value; });
        };
        const Change none = [](BalanceDisplayRates &) {};
        using C = BalanceCurrency;
        QTest::newRow("valid usd") << none << kRatesNow << C::usd << "90";
        QTest::newRow("valid roubles") << none << kRatesNow << C::rub << "1";
        QTest::newRow("valid kzt") << none << kRatesNow << C::kzt << "0.18";
        QTest::newRow("base") << Change([](auto &r) { r.base = "USD"; }) << kRatesNow << C::usd << "";
        QTest::newRow("source") << Change([](auto &r) { r.source = "ECB"; }) << kRatesNow << C::usd << "";
        // The rouble rate is untouched, yet the unexpected key alone makes it unavailable.
        QTest::newRow("seventh key") << set("EUR", "100") << kRatesNow << C::rub << "";
        QTest::newRow("key missing") << Change([](auto &r) { r.rates.remove("UAH"); }) << kRatesNow << C::usd << "";
        // The rouble entry has to be exactly the text "1"; an equal number written differently is
        // refused.
        QTest::newRow("rub 1.0") << set("RUB", "1.0") << kRatesNow << C::rub << "";
        QTest::newRow("rub 1.00") << set("RUB", "1.00") << kRatesNow << C::usd << "";
        // Both ends of the range are allowed: 0.000001 and 10000000 pass, while 0.0000009 and
        // 10000000.5 fail.
        QTest::newRow("smallest") << set("KZT", "0.000001") << kRatesNow << C::kzt << "0.000001";
        QTest::newRow("below smallest") << set("KZT", "0.0000009") << kRatesNow << C::usd << "";
        QTest::newRow("largest") << set("USD", "10000000") << kRatesNow << C::usd << "10000000";
        QTest::newRow("above largest") << set("USD", "10000000.5") << kRatesNow << C::usd << "";
        QTest::newRow("exponent") << set("USD", "1e3") << kRatesNow << C::usd << "";
        QTest::newRow("comma") << set("USD", "12,5") << kRatesNow << C::usd << "";
        QTest::newRow("sign") << set("USD", "+5") << kRatesNow << C::usd << "";
        QTest::newRow("leading space") << set("USD", " 5") << kRatesNow << C::usd << "";
        QTest::newRow("non-ascii digits") << set("USD", "٩٠") << kRatesNow << C::usd << "";
        // "90." is 3 characters, so 45 zeros make 48, the longest text accepted. One more zero
        // leaves the value at 90 but fails on length.
        QTest::newRow("48 characters") << set("USD", "90." + QString(45, QLatin1Char('0'))) << kRatesNow << C::usd
                                       << "90." + QString(45, QLatin1Char('0'));
        QTest::newRow("49 characters") << set("USD", "90." + QString(46, QLatin1Char('0'))) << kRatesNow << C::usd << "";
        QTest::newRow("one bad rate spoils all") << set("CNY", "abc") << kRatesNow << C::usd << "";
        // A fetch may be up to 7200 s old and up to 300 s in the future, both limits included.
        QTest::newRow("fetched 7200 s ago") << Change([](auto &r) { r.fetched = kRatesNow - 7200; }) << kRatesNow << C::usd << "90";
        QTest::newRow("fetched 7200.5 s ago") << Change([](auto &r) { r.fetched = kRatesNow - 7200.5; }) << kRatesNow << C::usd << "";
        QTest::newRow("fetched 300 s ahead") << Change([](auto &r) { r.fetched = kRatesNow + 300; }) << kRatesNow << C::usd << "90";
        QTest::newRow("fetched 301 s ahead") << Change([](auto &r) { r.fetched = kRatesNow + 301; }) << kRatesNow << C::usd << "";
        QTest::newRow("fetched infinite") << Change([](auto &r) { r.fetched = qInf(); }) << kRatesNow << C::usd << "";
        // Comparisons with NaN are false, so a test that merely refuses values beyond a limit
        // would let it through.
        QTest::newRow("fetched not a number") << Change([](auto &r) { r.fetched = qQNaN(); }) << kRatesNow << C::usd << "";
        // 2027-01-15 00:00 UTC is 1799971200; a week later is 1800576000.
        const auto dated = [](const char *date, double fetched) {
            // Sets the fetch time along with the date, so that the age of the fetch cannot be what
            // decides these rows.
            return Change([=](BalanceDisplayRates &r) {
                r.date = QString::fromUtf8(date);
                r.fetched = fetched;
            });
        };
        // The limit is counted from midnight UTC of the date: 1800576000 - 1799971200 is 604800 s,
        // exactly seven days. The fetch is 60 s old here and 61 s in the next row, so only the
        // date tells them apart.
        QTest::newRow("day a week back") << dated("2027-01-15", 1800576000 - 60) << 1800576000.0 << C::usd << "90";
        QTest::newRow("day a week and 1 s back") << dated("2027-01-15", 1800576000 - 60) << 1800576001.0 << C::usd << "";
        // Midnight of the 16th is 16 hours ahead and passes; that of the 17th is 40 hours ahead
        // and does not.
        QTest::newRow("day tomorrow") << dated("2027-01-16", kRatesNow) << kRatesNow << C::usd << "90";
        QTest::newRow("day after tomorrow") << dated("2027-01-17", kRatesNow) << kRatesNow << C::usd << "";
        // From here on the date text itself is at fault: it must be a real calendar day in the
        // form YYYY-MM-DD, with ASCII digits and nothing after it.
        QTest::newRow("short month") << dated("2027-1-15", kRatesNow) << kRatesNow << C::usd << "";
        QTest::newRow("no such day") << dated("2027-02-30", kRatesNow) << kRatesNow << C::usd << "";
        QTest::newRow("month 13") << dated("2027-13-01", kRatesNow) << kRatesNow << C::usd << "";
        QTest::newRow("fullwidth digits") << dated("２０２７-01-15", kRatesNow) << kRatesNow << C::usd << "";
        QTest::newRow("time appended") << dated("2027-01-15T00:00", kRatesNow) << kRatesNow << C::usd << "";
    }

    void rateChecks()
    {
        QFETCH(Change, change);
        QFETCH(double, now);
        QFETCH(BalanceCurrency, currency);
        QFETCH(QString, expected);
        // A fresh set for each row, so no change carries over to the next.
        BalanceDisplayRates rates = validDisplayRates(kRatesNow);
        change(rates);
        const auto rate = rates.rate(currency, now);
        // When a rate turns up where none is expected, its value goes into the failure message.
        if (expected.isEmpty())
            QVERIFY2(!rate, qPrintable(rate ? rate->toPlainString() : QString()));
        else {
            QVERIFY(rate);
            // Compared as decimals, not as text or doubles, so long rates are checked without
            // rounding.
            QCOMPARE(*rate, *ExactDecimal::parse(expected));
        }
    }

    // Kopecks are divided by 100 and then by the rate, and the result is shown with two decimals.
    // An empty expectation means no amount at all, which differs from 0.00.
    void amount_data()
    {
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<QString>("usdRate");
        QTest::addColumn<QString>("expected");
        // 150000 kopecks are 1500 roubles; 1500 / 90 = 16.666..., shown as 16.67.
        QTest::newRow("150000 at 90") << qint64(150000) << "90" << "16.67";
        QTest::newRow("zero") << qint64(0) << "90" << "0.00";
        QTest::newRow("negative") << qint64(-1) << "90" << "";
        // 1 rouble / 8 = 0.125, exactly halfway between two cents.
        QTest::newRow("half rounds up") << qint64(100) << "8" << "0.13";
        QTest::newRow("below half") << qint64(1) << "90" << "0.00";
        // Close to the qint64 maximum of about 9.22e18. The result has 17 significant digits,
        // about the limit of what a double can hold, so this row guards the exact arithmetic.
        QTest::newRow("large amount, long rate") << qint64(9'000'000'000'000'000'000) << "92.123456789012345678901234567890123456789"
                                                 << "976949879400686.88";
    }

    void amount()
    {
        QFETCH(qint64, kopecks);
        QFETCH(QString, usdRate);
        QFETCH(QString, expected);
        BalanceDisplayRates rates = validDisplayRates(kRatesNow);
        rates.rates["USD"] = usdRate;
        const auto value = rates.amount(kopecks, BalanceCurrency::usd, kRatesNow);
        // A missing value becomes a null string, which Qt treats as equal to the empty one in the
        // row.
        QCOMPARE(value ? value->toFixedString(2) : QString(), expected);
        // Text must exist exactly when the number does, so a caller cannot get one without the
        // other.
        QCOMPARE(value.has_value(), rates.money(kopecks, BalanceCurrency::usd, WalletLanguage::en, kRatesNow).has_value());
    }

    void moneyIsFormattedInTheLanguagesLocale_data()
    {
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<BalanceCurrency>("currency");
        QTest::addColumn<QString>("expected");
        // Some locales put a no-break space between number and sign. It looks like a plain space
        // in a failure message but does not compare equal to one.
        const QChar nbsp(0x00A0);
        QTest::newRow("english usd") << WalletLanguage::en << BalanceCurrency::usd << "$16.67";
        QTest::newRow("russian usd") << WalletLanguage::ru << BalanceCurrency::usd << "16,67" + QString(nbsp) + "$";
        QTest::newRow("german usd") << WalletLanguage::de << BalanceCurrency::usd << "16,67" + QString(nbsp) + "$";
        // 1500 roubles at 12.5 give 120.00; the tenge row below is 1500 / 0.18 = 8333.33.
        QTest::newRow("chinese cny") << WalletLanguage::zh << BalanceCurrency::cny << "¥120.00";
        QTest::newRow("english kzt") << WalletLanguage::en << BalanceCurrency::kzt << "KZT" + QString(nbsp) + "8,333.33";
    }

    void moneyIsFormattedInTheLanguagesLocale()
    {
        QFETCH(WalletLanguage, language);
        QFETCH(BalanceCurrency, currency);
        QFETCH(QString, expected);
        const auto text = validDisplayRates(kRatesNow).money(150000, currency, language, kRatesNow);
        QVERIFY(text);
        QCOMPARE(*text, expected);
    }

    void decodesStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // Rates are JSON strings, which keeps their digits as written; a number or null in that
        // place fails the decoding.
        const QByteArray rates = R"("rates":{"RUB":"1","USD":"90","CNY":"12.5","AED":"24.5","KZT":"0.18","UAH":"2.2"})";
        QTest::newRow("complete") << R"({"base":"RUB","source":"CBR","date":"2027-01-15","fetched":1799999940,)" + rates + "}" << true;
        // Also shows that the fetch time may have a fraction of a second.
        QTest::newRow("extra member ignored") << R"({"base":"RUB","source":"CBR","date":"2027-01-15","fetched":1799999940.5,"x":1,)" + rates + "}" << true;
        QTest::newRow("missing date") << R"({"base":"RUB","source":"CBR","fetched":1799999940,)" + rates + "}" << false;
        QTest::newRow("fetched as text") << R"({"base":"RUB","source":"CBR","date":"2027-01-15","fetched":"1799999940",)" + rates + "}" << false;
        QTest::newRow("rate as number") << QByteArray(R"({"base":"RUB","source":"CBR","date":"2027-01-15","fetched":1,"rates":{"RUB":"1","USD":90}})") << false;
        QTest::newRow("rate null") << QByteArray(R"({"base":"RUB","source":"CBR","date":"2027-01-15","fetched":1,"rates":{"RUB":null}})") << false;
        QTest::newRow("rates not an object") << QByteArray(R"({"base":"RUB","source":"CBR","date":"2027-01-15","fetched":1,"rates":[]})") << false;
    }

    void decodesStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        try {
            // Refusal arrives as an exception, so reaching the next line means that the text was
            // accepted.
            const auto rates = decodeJson<BalanceDisplayRates>(json);
            QVERIFY(decodes);
            // Writing the set out and reading it back must lose nothing.
            QCOMPARE(BalanceDisplayRates::fromJson(rates.toJson()), rates);
            // The accepted rows were fetched about 60 s before kRatesNow, so the decoded set must
            // also pass the checks of rate().
            QCOMPARE(rates.rate(BalanceCurrency::usd, kRatesNow).has_value(), true);
        } catch (const JsonDecodeError &) {
            QVERIFY(!decodes);
        }
    }
};

WALLET_TEST_GUILESS_MAIN(DisplayRatesTest)
#include "tst_displayrates.moc"
