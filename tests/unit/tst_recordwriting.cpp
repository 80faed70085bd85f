/*
 * Checks that writing a record straight to text agrees with the longer way through toJson() and
 * Json::write, and that differs() answers as a comparison of those texts would. One sample
 * operation is changed in place for each pairing of text and time, so its strings, times and
 * amount vary together against a base that stays fixed. The limits of qint64 and a whole sample
 * snapshot follow as single checks.
 */
#include "SampleState.h"
#include "TestMain.h"
#include "model/Json.h"
#include "model/WalletViewUpdates.h"

#include <QTest>

#include <cmath>
#include <limits>

class RecordWritingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // differs writes records straight to text; that text must be exactly
    // what Json::write gives for toJson(), escapes and number forms included.
    void streamedTextMatchesWrite()
    {
        const QString texts[] = {
            QString(), QStringLiteral("plain"), QStringLiteral("\"quoted\" \\ back/slash"),
            QStringLiteral("\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f),
            QStringLiteral("Ünïcode ąčř 中文 العربية €"), QString::fromUtf8("emoji \xF0\x9F\x98\x80 pair"),
            QString(QChar(0xd800)) + QStringLiteral("lone high"), QStringLiteral("lone low") + QChar(0xdc00),
            QString(QChar(0xdbff)), QString(QChar(0xdc00)) + QChar(0xd800), QString(QChar(0xfffe)) + QChar(0xffff),
        };
        const double times[] = {0, -0.0, 1, -1, 0.5, 1700000000.5, 1e-7, 123456789.123456789, 1e15, 1e16, 1e17,
                                9007199254740992.0, 9007199254740993.0, 1e18, 9.3e18, 1e19, -1e300, 5e-324,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
        WalletOperation o = sampleOperation(4);
        WalletOperation base = o;
        base.created = std::numeric_limits<double>::quiet_NaN(); // written as null, like infinity
        base.note = texts[2];
        for (const QString &text : texts) {
            for (const double time : times) {
                o.note = text;
                o.login = text + text;
                o.created = time;
                o.activity->steps.first().at = -time;
                // The cast is defined only for a finite value within qint64, so infinity, NaN,
                // 9.3e18, 1e19 and -1e300 count as 0. The largest product here is 1e18 * 7 = 7e18,
                // which still fits below about 9.22e18.
                o.chargeAmount = qint64(std::isfinite(time) && std::abs(time) < 9e18 ? time : 0) * 7;
                QCOMPARE(Json::writeRecord(o), Json::write(o.toJson()));
                QCOMPARE(WalletViewUpdates::differs(o, base), Json::write(o.toJson()) != Json::write(base.toJson()));
                // Must hold for a NaN time too, although NaN does not equal itself: both sides are
                // written as null.
                QCOMPARE(WalletViewUpdates::differs(o, o), false);
            }
        }
        o.queuePosition = std::numeric_limits<qint64>::min();
        o.chargeAmount = std::numeric_limits<qint64>::max();
        QCOMPARE(Json::writeRecord(o), Json::write(o.toJson()));
        const WalletSnapshot state = sampleState(200);
        QCOMPARE(Json::writeRecord(state), Json::write(state.toJson()));
    }
};

WALLET_TEST_MAIN(RecordWritingTest)
#include "tst_recordwriting.moc"
