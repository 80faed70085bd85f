// Minor units as digit strings, and the typed deposit amount.
#include "TestMain.h"

#include "model/Json.h"
#include "model/MoneyUnits.h"

#include <QTest>

// Checks money amounts held as digit strings, and the text a user types for a deposit. MoneyUnits
// is taken through JSON and back, then given a decimal point for a stated number of decimals.
// DepositInput::canonical() goes from loose typed text to plain digits with a point, or to no
// value. Each data slot feeds the test slot it is named after, and no state is shared, so rows do
// not depend on one another.
class ForeignAmountsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void minorUnitsDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("raw"); // empty: fails
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("Invalid minor units");
        const QString notInteger = QStringLiteral("MoneyUnits: not an integer");
        QTest::newRow("digit text") << QByteArray(R"("1500")") << "1500" << "";
        QTest::newRow("integer") << QByteArray("42") << "42" << "";
        // The digits are kept as text; a trip through a number type would lose these zeros.
        QTest::newRow("leading zeros kept") << QByteArray(R"("000123")") << "000123" << "";
        // 37 digits is the longest accepted string; the next row has 38 and fails.
        QTest::newRow("37 digits") << QByteArray('"' + QByteArray(37, '9') + '"') << QString(37, u'9') << "";
        QTest::newRow("38 digits") << QByteArray('"' + QByteArray(38, '9') + '"') << "" << invalid;
        QTest::newRow("minus") << QByteArray(R"("-5")") << "" << invalid;
        QTest::newRow("point") << QByteArray(R"("1.5")") << "" << invalid;
        QTest::newRow("leading space") << QByteArray(R"(" 15")") << "" << invalid;
        QTest::newRow("exponent") << QByteArray(R"("1e3")") << "" << invalid;
        QTest::newRow("empty") << QByteArray(R"("")") << "" << invalid;
        // Decoding takes ASCII digits only, while typedDeposit() accepts other scripts' digits
        // from a user.
        QTest::newRow("arabic-indic digits") << QByteArray(R"("١٥")") << "" << invalid;
        QTest::newRow("negative integer") << QByteArray("-5") << "" << invalid;
        // The two messages separate two failures. Strings with unsuitable contents and negative
        // integers are "invalid"; a fraction, a flag or null is no integer at all.
        QTest::newRow("fraction") << QByteArray("15.5") << "" << notInteger;
        QTest::newRow("flag") << QByteArray("true") << "" << notInteger;
        QTest::newRow("null") << QByteArray("null") << "" << notInteger;
    }
    void minorUnitsDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, raw);
        QFETCH(QString, error);
        try {
            const MoneyUnits units = MoneyUnits::fromJson(Json::parse(json));
            QCOMPARE(units.raw, raw);
            // The written form is a JSON string whatever came in, so the bare 42 goes back out in
            // quotes.
            QCOMPARE(Json::write(units.toJson()), QByteArray('"' + raw.toLatin1() + '"'));
        } catch (const JsonDecodeError &e) {
            // An exception is right only for rows with an empty raw; for others the text explains
            // the failure.
            QVERIFY2(raw.isEmpty(), "should decode");
            QCOMPARE(e.message(), error);
        }
    }

    void minorUnitsAsDecimal_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<qint64>("decimals");
        QTest::addColumn<QString>("text");
        // The dash stands for an amount that cannot be shown: decimals outside 0 to 18, or raw
        // text that is not all digits.
        const QString dash(QChar(0x2014));
        // Six decimals turn 1500000 into 1.500000, and trailing zeros are dropped. In the next row
        // the point goes as well.
        QTest::newRow("1.5") << "1500000" << qint64(6) << "1.5";
        QTest::newRow("whole") << "100" << qint64(2) << "1";
        QTest::newRow("tiny") << "5" << qint64(8) << "0.00000005";
        QTest::newRow("zero") << "0" << qint64(6) << "0";
        QTest::newRow("leading zeros") << "000123" << qint64(2) << "1.23";
        QTest::newRow("no decimals") << "000123" << qint64(0) << "123";
        QTest::newRow("18 decimals") << "1" << qint64(18) << "0.000000000000000001";
        // Too long for a 64-bit integer or an exact double, so the point has to be placed in the
        // text: 19 digits before it, 18 after.
        QTest::newRow("37 digits exact") << "1234567890123456789012345678901234567" << qint64(18)
                                         << "1234567890123456789.012345678901234567";
        QTest::newRow("19 decimals") << "42" << qint64(19) << dash;
        QTest::newRow("negative decimals") << "42" << qint64(-1) << dash;
        QTest::newRow("unusable raw") << "4x" << qint64(2) << dash;
    }
    void minorUnitsAsDecimal()
    {
        QFETCH(QString, raw);
        QFETCH(qint64, decimals);
        QTEST(MoneyUnits{raw}.amount(decimals), "text");
    }

    void typedDeposit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("decimals");
        // An optional keeps a refusal apart from any text, even an empty one.
        QTest::addColumn<std::optional<QString>>("canonical");
        const std::optional<QString> none;
        auto some = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        // Grouping space is removed and the comma becomes a point, but the typed final zero stays.
        QTest::newRow("space and comma") << "1 500,50" << qint64(2) << some("1500.50");
        QTest::newRow("no-break space") << QString("1" + QString(QChar(0x00A0)) + "500,50") << qint64(2) << some("1500.50");
        QTest::newRow("arabic-indic") << "٣٫٥" << qint64(2) << some("3.5");
        QTest::newRow("comma") << "1,5" << qint64(2) << some("1.5");
        QTest::newRow("point") << "1.5" << qint64(2) << some("1.5");
        // Point and comma both count as decimal separators, so this holds two and is refused, not
        // read as 1234.56.
        QTest::newRow("two points") << "1.234,56" << qint64(2) << none;
        QTest::newRow("comma with no decimals allowed") << "1,000" << qint64(0) << none;
        // A comma never groups thousands: this is one with three decimals, and with none allowed
        // the same text is refused.
        QTest::newRow("comma as a decimal of three") << "1,000" << qint64(3) << some("1.000");
        QTest::newRow("leading zeros kept") << "007.5" << qint64(2) << some("007.5");
        QTest::newRow("whole, no decimals") << "12" << qint64(0) << some("12");
        QTest::newRow("fraction with no decimals allowed") << "12.0" << qint64(0) << none;
        QTest::newRow("twelve digits") << "123456789012" << qint64(2) << some("123456789012");
        QTest::newRow("thirteen digits") << "1234567890123" << qint64(2) << none;
        QTest::newRow("too many decimals") << "1.123" << qint64(2) << none;
        // Zero is refused in any spelling, although its form is valid.
        QTest::newRow("zero") << "0" << qint64(2) << none;
        QTest::newRow("zero with decimals") << "0.00" << qint64(2) << none;
        QTest::newRow("leading point") << ".5" << qint64(2) << none;
        QTest::newRow("trailing point") << "5." << qint64(2) << none;
        QTest::newRow("minus") << "-5" << qint64(2) << none;
        QTest::newRow("only white space") << " \t\u2028" << qint64(2) << none;
        QTest::newRow("18 decimals") << "0.000000000000000001" << qint64(18) << some("0.000000000000000001");
        // The allowed decimals are themselves checked against 0 to 18, so even a whole number
        // fails here.
        QTest::newRow("19 decimals allowed") << "1" << qint64(19) << none;
        QTest::newRow("negative decimals") << "1" << qint64(-1) << none;
        QTest::newRow("superscript digit") << "²" << qint64(0) << some("2");
        // A digit carrying a combining mark is not accepted as that digit.
        QTest::newRow("digit with combining mark") << "٣\u0301" << qint64(0) << none;
        QTest::newRow("devanagari") << "१२" << qint64(0) << some("12");
    }
    void typedDeposit()
    {
        QFETCH(QString, text);
        QFETCH(qint64, decimals);
        QTEST(DepositInput::canonical(text, decimals), "canonical");
    }
};

WALLET_TEST_GUILESS_MAIN(ForeignAmountsTest)
#include "tst_foreignamounts.moc"
