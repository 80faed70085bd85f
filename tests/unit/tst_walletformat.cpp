// Money, percent and date formatting in the interface language, and the
// parser of typed rouble amounts.
#include "TestEnvironment.h"
#include "TestMain.h"
#include "model/WalletFormat.h"

#include <QtConcurrent>
#include <QTest>

#include <unicode/ubidi.h>

namespace {
// These characters are invisible or easily mistaken for others in source text, so they are spelled
// by code. As QString objects they also let the literals beside them be joined with +.
const QString nbsp(QChar(0x00A0));
const QString rlm(QChar(0x200F));
const QString lrm(QChar(0x200E));
const QString minus(QChar(0x2212));

// The text as a right-to-left line shows it, left to right, marks removed.
QString shownRightToLeft(const QString &text)
{
    // ICU calls do nothing once the status holds an error, so the single check at the end covers
    // both steps. A failure gives an empty string, which no non-empty expectation matches.
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_open();
    // ICU keeps a pointer to the text instead of copying it, so the text must stay alive and
    // unchanged until the reordered output is written. UBIDI_RTL fixes the paragraph direction;
    // otherwise a leading Latin letter could decide it.
    ubidi_setPara(bidi, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), UBIDI_RTL, nullptr, &status);
    // Reordering adds no characters and dropping the marks only shortens the text, so the input's
    // size is enough room; the returned length trims the rest.
    QString out(text.size(), QChar());
    const int32_t length = ubidi_writeReordered(bidi, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                                UBIDI_REMOVE_BIDI_CONTROLS, &status);
    ubidi_close(bidi);
    // ICU keeps the Arabic letter mark in its output.
    return U_SUCCESS(status) ? out.left(length).remove(QChar(0x061C)) : QString();
}
const QString alm(QChar(0x061C));
const QString narrowNbsp(QChar(0x202F));
} // namespace

// Each _data() function fills a table and Qt Test runs the function of the same name once per row.
// The interface language outlives a row, so every test sets it before it formats anything and does
// not lean on the order of the tests.
class WalletFormatTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        // The clock times expected in date_data() are Moscow times; pinning the zone keeps them
        // independent of the machine's own.
        setTestTimeZone("Europe/Moscow");
    }

    void money_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<QString>("text");
        // Amounts are in kopecks: 150000 is 1500 roubles and shows no decimals, while 150 is 1.5
        // roubles and shows both digits, "1,50".
        QTest::newRow("ru whole") << "ru" << qint64(150000) << "1" + nbsp + "500" + nbsp + "₽";
        QTest::newRow("ru kopecks") << "ru" << qint64(150) << "1,50" + nbsp + "₽";
        QTest::newRow("ru zero") << "ru" << qint64(0) << "0" + nbsp + "₽";
        // The sign survives although the rouble part is 0. It is the ASCII hyphen here, not the
        // U+2212 that signedMoney() is given below.
        QTest::newRow("ru negative") << "ru" << qint64(-5) << "-0,05" + nbsp + "₽";
        // This is 2^53 + 1, which a double cannot hold: a detour through one would give ...992 and
        // a text ending in 409,92.
        QTest::newRow("ru beyond double precision") << "ru" << qint64(9007199254740993)
            << "90" + nbsp + "071" + nbsp + "992" + nbsp + "547" + nbsp + "409,93" + nbsp + "₽";
        QTest::newRow("en whole") << "en" << qint64(150000) << "RUB" + nbsp + "1,500";
        QTest::newRow("en kopecks") << "en" << qint64(150) << "RUB" + nbsp + "1.50";
        QTest::newRow("ar whole") << "ar" << qint64(150000) << rlm + "١٬٥٠٠" + nbsp + "RUB";
        QTest::newRow("ar kopecks") << "ar" << qint64(150050) << rlm + "١٬٥٠٠٫٥٠" + nbsp + "RUB";
    }
    void money()
    {
        QFETCH(QString, language);
        QFETCH(qint64, kopecks);
        setInterfaceLanguage(language);
        QTEST(WalletFormat::money(kopecks), "text");
    }

    // A signed amount in a right-to-left line: the sign stays with its
    // number (Hebrew's European digits read left to right, so the sign goes
    // on their left; Arabic's own digits take it on their right, read first).
    void signedMoney_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownRightToLeft"); // empty: a left-to-right language
        QTest::newRow("ru plus") << "ru" << qint64(150000) << "+" << "+1" + nbsp + "500" + nbsp + "₽" << "";
        QTest::newRow("ru minus, kopecks") << "ru" << qint64(150) << minus << minus + "1,50" + nbsp + "₽" << "";
        // The sign comes from the caller and not from the amount, so even zero carries it.
        QTest::newRow("ru minus zero") << "ru" << qint64(0) << minus << minus + "0" + nbsp + "₽" << "";
        QTest::newRow("ru no sign") << "ru" << qint64(150000) << "" << "1" + nbsp + "500" + nbsp + "₽" << "";
        QTest::newRow("en plus") << "en" << qint64(150000) << "+" << "+RUB" + nbsp + "1,500" << "";
        // The left-to-right mark joins the plus to the digits; without it the plus would take the
        // line's direction and land on their right. The second right-to-left mark cuts RUB off
        // from that run, so it moves to the left of the number instead of following it.
        QTest::newRow("he plus") << "he" << qint64(500000) << "+"
            << rlm + lrm + "+5,000" + nbsp + rlm + "RUB" << "RUB" + nbsp + "+5,000";
        QTest::newRow("he minus") << "he" << qint64(150050) << minus
            << rlm + lrm + minus + "1,500.50" + nbsp + rlm + "RUB" << "RUB" + nbsp + minus + "1,500.50";
        // With a right-to-left character on both sides the plus takes that direction too, so it is
        // shown to the right of the digits.
        QTest::newRow("ar plus") << "ar" << qint64(150000) << "+"
            << alm + "+" + rlm + "١٬٥٠٠" + nbsp + "RUB" << "RUB" + nbsp + "١٬٥٠٠+";
        // The currency code comes first in Persian, so the sign stands before the code. The marks
        // around it make sign, code and digits one left-to-right run, shown in the order it is
        // stored.
        QTest::newRow("fa minus") << "fa" << qint64(150000) << minus
            << lrm + minus + lrm + "RUB" + nbsp + "۱٬۵۰۰" << minus + "RUB" + nbsp + "۱٬۵۰۰";
    }
    void signedMoney()
    {
        QFETCH(QString, language);
        QFETCH(qint64, kopecks);
        QFETCH(QString, sign);
        QFETCH(QString, shownRightToLeft);
        setInterfaceLanguage(language);
        // A null QChar stands for no sign; the "ru no sign" row expects the bare amount.
        const QString text = WalletFormat::signedMoney(kopecks, sign.isEmpty() ? QChar() : sign.front());
        QTEST(text, "text");
        // The :: is needed because the fetched variable hides the function of the same name.
        if (!shownRightToLeft.isEmpty())
            QCOMPARE(::shownRightToLeft(text), shownRightToLeft);
    }

    void percent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("ru 3.9") << "ru" << 0.039 << "3,9" + nbsp + "%";
        // The input is a fraction, so 0.04 is 4 percent; the one decimal is left out when it is
        // zero.
        QTest::newRow("ru 4, no trailing zero") << "ru" << 0.04 << "4" + nbsp + "%";
        QTest::newRow("en 3.9") << "en" << 0.039 << "3.9%";
        QTest::newRow("en 4") << "en" << 0.04 << "4%";
        QTest::newRow("en half to even") << "en" << 0.00125 << "0.1%";
        QTest::newRow("ar 3.9") << "ar" << 0.039 << "٣٫٩٪" + alm;
    }
    void percent()
    {
        QFETCH(QString, language);
        QFETCH(double, fraction);
        setInterfaceLanguage(language);
        QTEST(WalletFormat::percent(fraction), "text");
    }

    // Counts are written in the digits the language writes its amounts in,
    // ungrouped, so a line with an amount and a count keeps one digit system.
    void count_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("ru") << "ru" << qint64(12345) << "12345";
        QTest::newRow("hi") << "hi" << qint64(3) << "3";
        QTest::newRow("fa") << "fa" << qint64(12345) << QString::fromUtf8("۱۲۳۴۵");
        QTest::newRow("ar") << "ar" << qint64(10) << QString::fromUtf8("١٠");
        QTest::newRow("he") << "he" << qint64(7) << "7";
    }
    // Besides its row, each language is checked against money(): 100 kopecks is one rouble, so
    // that text must contain count(1) in the same digits.
    void count()
    {
        QFETCH(QString, language);
        QFETCH(qint64, value);
        setInterfaceLanguage(language);
        QTEST(WalletFormat::count(value), "text");
        // The same digits as an amount of that language.
        QVERIFY(WalletFormat::money(100).contains(WalletFormat::count(1)));
    }

    void date_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // 1970-01-01 00:00 UTC is 03:00 in Moscow.
        QTest::newRow("ru epoch") << "ru" << 0.0 << "1 янв., 03:00";
        QTest::newRow("en epoch") << "en" << 0.0 << "Jan 1, 3:00" + narrowNbsp + "AM";
        QTest::newRow("ar epoch") << "ar" << 0.0 << "١ يناير، ٣:٠٠ ص";
        // This moment is 13:15:30.9 UTC, 16:15:30.9 in Moscow. The seconds are cut off and do not
        // round the minute up to 16:16.
        QTest::newRow("ru afternoon, no year, no seconds") << "ru" << 1700054130.9 << "15 нояб., 16:15";
        QTest::newRow("en afternoon") << "en" << 1700054130.9 << "Nov 15, 4:15" + narrowNbsp + "PM";
        QTest::newRow("th stays Gregorian") << "th" << 1700054130.9 << "15 พ.ย. 16:15 น.";
    }
    void date()
    {
        QFETCH(QString, language);
        QFETCH(double, seconds);
        setInterfaceLanguage(language);
        QTEST(WalletFormat::date(seconds), "text");
    }

    // One formatter per language and style, keyed by the locale's name.
    void formatterCache()
    {
        // 150000 needs the formatter without decimals and 150 the one with two, so each language
        // leaves both money0 and money2 behind, plus percent.
        for (const char *language : {"ru", "en", "zh", "uz"}) {
            setInterfaceLanguage(QString::fromLatin1(language));
            WalletFormat::money(150000);
            WalletFormat::money(150);
            WalletFormat::percent(0.5);
        }
        const QStringList keys = WalletFormat::cachedFormatterKeys();
        // Keys carry the full locale name, so "zh" is found as zh_Hans and "uz" as uz_Latn. Only
        // presence is tested, since earlier tests may have left other entries.
        for (const char *key : {"ru:money0", "en:money0", "ru:money2", "en:percent", "zh_Hans:money0",
                                "zh_Hans:percent", "uz_Latn:money2"})
            QVERIFY2(keys.contains(QLatin1String(key)), key);
        for (const QString &key : keys)
            QVERIFY2(key.count(u':') == 1, qPrintable(key));
    }

    void formattingFromManyThreads()
    {
        setInterfaceLanguage(QStringLiteral("ru"));
        QList<qint64> amounts;
        // Multiples of 37 mix whole and broken amounts: 0 and 3700 have no kopecks, 37 and 74 do.
        // The threads therefore ask for both money formatters at once.
        for (qint64 i = 0; i < 2000; ++i)
            amounts.append(i * 37);
        // The call returns when all the work is done and keeps the input order, so texts.at(i)
        // belongs to amounts.at(i).
        const QStringList texts = QtConcurrent::blockingMapped<QStringList>(amounts, [](qint64 k) { return WalletFormat::money(k); });
        for (qsizetype i = 0; i < amounts.size(); i += 97)
            QCOMPARE(texts.at(i), WalletFormat::money(amounts.at(i)));
    }

    void typedAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<std::optional<qint64>>("kopecks");
        // An empty optional means the text is refused, which keeps a refusal apart from any
        // number.
        const std::optional<qint64> none;
        // 15000 roubles in kopecks. The limit itself is accepted, and one kopeck more is refused.
        const qint64 max = 1500000;
        // A single decimal counts tens of kopecks: 1000,5 is 1000 roubles 50 kopecks, or 100050.
        QTest::newRow("spaced thousands, comma") << "1 000,5" << max << std::optional<qint64>(100050);
        QTest::newRow("no-break space") << QString("1" + nbsp + "000,5") << max << std::optional<qint64>(100050);
        QTest::newRow("comma decimal") << "1,5" << max << std::optional<qint64>(150);
        QTest::newRow("dot decimal") << "12.34" << max << std::optional<qint64>(1234);
        // Point and comma both mark decimals and neither groups thousands, so a text with both is
        // refused. For the same reason "12.345" is not read as twelve thousand.
        QTest::newRow("grouping point then comma") << "1.000,5" << max << none;
        // Zero is no valid amount however it is written; the smallest one accepted is a single
        // kopeck.
        QTest::newRow("zero") << "0" << max << none;
        QTest::newRow("zero with kopecks") << "0,00" << max << none;
        QTest::newRow("one kopeck") << "0,01" << max << std::optional<qint64>(1);
        QTest::newRow("exactly the maximum") << "15000" << max << std::optional<qint64>(1500000);
        QTest::newRow("a kopeck above") << "15000.01" << max << none;
        QTest::newRow("three decimals") << "12.345" << max << none;
        QTest::newRow("minus") << "-5" << max << none;
        QTest::newRow("plus") << "+5" << max << none;
        QTest::newRow("exponent") << "1e3" << max << none;
        QTest::newRow("empty") << "" << max << none;
        QTest::newRow("point only") << "." << max << none;
        // A digit must stand before the decimal mark; no zero is assumed.
        QTest::newRow("leading point") << ".5" << max << none;
        // Arabic has separators of its own: the first one here groups thousands and is skipped,
        // the second marks the decimals.
        QTest::newRow("arabic-indic with arabic separators") << "١٬٠٠٠٫٥" << max << std::optional<qint64>(100050);
        QTest::newRow("persian digits") << "۱۲" << max << std::optional<qint64>(1200);
        QTest::newRow("fullwidth digits") << "１５" << max << std::optional<qint64>(1500);
        // A line break is dropped like a space, so the digits join to 15 roubles.
        QTest::newRow("line break inside") << "1\n5" << max << std::optional<qint64>(1500);
        // This is 2^64, one more than an unsigned 64-bit integer can hold.
        QTest::newRow("huge number, no wrap-around") << "18446744073709551616" << max << none;
        QTest::newRow("leading zeros") << "0015" << max << std::optional<qint64>(1500);
        // One stray letter refuses the whole text; the leading 12 is not salvaged.
        QTest::newRow("letters") << "12р" << max << none;
    }
    void typedAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, maximum);
        QTEST(WalletFormat::amount(text, maximum), "kopecks");
    }
};

WALLET_TEST_GUILESS_MAIN(WalletFormatTest)
#include "tst_walletformat.moc"
