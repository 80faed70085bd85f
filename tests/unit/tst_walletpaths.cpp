/*
 * Checks how ids, cursors and filters become service paths. One table of values goes through
 * segment() and order() alike, so the builder is held to the same encoding as the helper. Values
 * that cannot be a segment must raise a customer-facing error instead of giving a path. The
 * history rows cover the query and the way a moment in time is written.
 */
#include "TestMain.h"

#include "store/WalletClientError.h"
#include "store/WalletPaths.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Ids go into paths as exactly one encoded segment; query values are encoded.
class WalletPathsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Letters, digits and the marks - . _ ~ stay; the other characters are percent-encoded by
    // their UTF-8 bytes, so one Cyrillic letter gives two groups, %D0%96.
    void segments_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain id") << u"op_123-abc.def~"_s << u"op_123-abc.def~"_s;
        QTest::newRow("slash") << u"a/b"_s << u"a%2Fb"_s;
        // The dots stay, but with both slashes encoded the whole value is one segment and climbs
        // nowhere.
        QTest::newRow("climbing up") << u"../auth/logout"_s << u"..%2Fauth%2Flogout"_s;
        QTest::newRow("query and fragment") << u"x?y=1#z"_s << u"x%3Fy%3D1%23z"_s;
        QTest::newRow("space") << u"my login"_s << u"my%20login"_s;
        // The percent sign has to be encoded as well, or an id holding "%2F" would be decoded into
        // a slash.
        QTest::newRow("percent") << u"100%"_s << u"100%25"_s;
        QTest::newRow("Cyrillic") << u"Ж"_s << u"%D0%96"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"a%5Cb"_s;
        QTest::newRow("three dots are a name") << u"..."_s << u"..."_s;
    }

    void segments()
    {
        QFETCH(QString, value);
        QFETCH(QString, segment);
        QCOMPARE(WalletPaths::segment(value), segment);
        QCOMPARE(WalletPaths::order(value), u"/v1/orders/"_s + segment);
    }

    // Encoding cannot help here: a dot is an unreserved character, and URL handling removes "."
    // and ".." as steps in the path. "/v1/orders/../delivery" would end up as "/v1/delivery".
    void refusedSegments_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("two dots") << u".."_s;
    }

    void refusedSegments()
    {
        QFETCH(QString, value);
        const QString general = u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s;
        // Builders with and without a suffix after the id are tried, since each has to refuse the
        // value before joining anything to it.
        for (const auto &build : std::initializer_list<std::function<QString()>>{
                 [&] { return WalletPaths::order(value); },
                 [&] { return WalletPaths::orderDelivery(value); },
                 [&] { return WalletPaths::balanceReturnCancel(value); },
                 [&] { return WalletPaths::steamAccount(value); }}) {
            try {
                build();
                QFAIL("built a path");
            } catch (const WalletClientError &error) {
                QCOMPARE(error.kind(), WalletClientError::Kind::Message);
                // The customer reads the general text; the unusable id is not mentioned.
                QCOMPARE(error.text(), general);
            }
        }
    }

    void paths()
    {
        QCOMPARE(WalletPaths::orderRefresh(u"op-1"_s), u"/v1/orders/op-1/refresh"_s);
        QCOMPARE(WalletPaths::orderCancel(u"op-1"_s, false), u"/v1/orders/op-1/cancel"_s);
        // The flag changes the last segment only.
        QCOMPARE(WalletPaths::orderCancel(u"op-1"_s, true), u"/v1/orders/op-1/cancel-queue"_s);
        QCOMPARE(WalletPaths::orderDelivery(u"op-1"_s), u"/v1/orders/op-1/delivery"_s);
        QCOMPARE(WalletPaths::balanceReturn(u"r 1"_s), u"/v1/returns/r%201"_s);
        QCOMPARE(WalletPaths::balanceReturnCancel(u"r1"_s), u"/v1/returns/r1/cancel"_s);
        QCOMPARE(WalletPaths::steamAccount(u"gamer_1"_s), u"/v1/accounts/gamer_1"_s);
        QCOMPARE(WalletPaths::steamAccount(u"my login"_s), u"/v1/accounts/my%20login"_s);
        QCOMPARE(WalletPaths::notifications(), u"/v1/notifications"_s);
        QCOMPARE(WalletPaths::notifications(37), u"/v1/notifications?before=37"_s);
    }

    // QTest wants each value in exactly its column's type, hence the qint64 and optional wrappers.
    void history_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<double>>("before");
        QTest::addColumn<QString>("path");
        QTest::newRow("no moment") << qint64(2) << u"all"_s << std::optional<double>() << u"/v1/history?activities=1&page=2&kind=all"_s;
        // A whole moment keeps its ".0": 5.0 is written "5.0", not "5".
        QTest::newRow("whole moment") << qint64(1) << u"steam"_s << std::optional(5.0) << u"/v1/history?activities=1&page=1&kind=steam&before=5.0"_s;
        QTest::newRow("fraction") << qint64(1) << u"all"_s << std::optional(2.25) << u"/v1/history?activities=1&page=1&kind=all&before=2.25"_s;
        QTest::newRow("a time of day") << qint64(3) << u"all"_s << std::optional(1800000000.125) << u"/v1/history?activities=1&page=3&kind=all&before=1800000000.125"_s;
        // Large values are written out in full, without an exponent.
        QTest::newRow("whole time") << qint64(3) << u"all"_s << std::optional(1800000000.0) << u"/v1/history?activities=1&page=3&kind=all&before=1800000000.0"_s;
        // With & and = encoded, the text stays inside kind and the query still has one page, 1.
        QTest::newRow("kind cannot add items") << qint64(1) << u"all&page=9"_s << std::optional<double>() << u"/v1/history?activities=1&page=1&kind=all%26page%3D9"_s;
    }

    void history()
    {
        QFETCH(qint64, page);
        QFETCH(QString, kind);
        QFETCH(std::optional<double>, before);
        QFETCH(QString, path);
        QCOMPARE(WalletPaths::history(page, kind, before), path);
    }

    // A moment is written with the fewest digits that read back as the same double. 1800000000.1
    // has no exact binary form; seventeen digits would show 1800000000.0999999.
    void shortestMoment()
    {
        QCOMPARE(WalletPaths::moment(0.1), u"0.1"_s);
        QCOMPARE(WalletPaths::moment(1800000000.1), u"1800000000.1"_s);
        QCOMPARE(WalletPaths::moment(1800000000.1).toDouble(), 1800000000.1);
    }
};

WALLET_TEST_GUILESS_MAIN(WalletPathsTest)
#include "tst_walletpaths.moc"
