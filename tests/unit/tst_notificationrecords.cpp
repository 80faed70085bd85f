/*
 * Decodes a page of notifications from JSON, writes it back, and checks which colour a
 * notification's level gives. The page tests build their items from one valid JSON object, to
 * which a row may append fields that spoil it. A page is taken whole or refused whole.
 */
#include "TestMain.h"

#include "model/WalletNotification.h"
#include "model/Json.h"

#include <QTest>

namespace {
// The override lands before the closing brace, so it must start with a comma. It repeats a key
// instead of replacing it, so the bad rows need a decoder that does not settle for the first
// value.
QByteArray notificationJson(const char *override = "")
{
    QByteArray base = R"({"id":"n1","subject":"op1","kind":"order_done","level":"success","title":"Готово","message":"Заказ выполнен","amount":-150,"created":1800000000.25,"read":false,"emailState":"SENT")";
    base += override;
    base += "}";
    return base;
}
} // namespace

class NotificationRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesPages()
    {
        // A null cursor decodes as no cursor, and an empty list is a valid page.
        const auto empty = decodeJson<WalletNotificationsPage>(R"({"items":[],"unread":0,"nextBefore":null})");
        QVERIFY(empty.items.isEmpty());
        QVERIFY(!empty.nextBefore);

        const auto page = decodeJson<WalletNotificationsPage>("{\"items\":[" + notificationJson() + "],\"unread\":4,\"nextBefore\":37}");
        QCOMPARE(page.items.first().amount, qint64(-150));
        QCOMPARE(page.items.first().created, 1800000000.25);
        QCOMPARE(page.nextBefore, std::optional<qint64>(37));
        QCOMPARE(decodeJson<WalletNotificationsPage>(Json::write(page.toJson())), page);

        // Without a cursor the key is left out of the written JSON altogether, not written as
        // null.
        WalletNotificationsPage noCursor = page;
        noCursor.nextBefore.reset();
        QVERIFY(!Json::write(noCursor.toJson()).contains("nextBefore"));
    }

    void oneBadItemFailsThePage_data()
    {
        QTest::addColumn<QByteArray>("badItem");
        QByteArray withoutEmailState = notificationJson();
        // The leading comma goes too, so the item stays valid JSON and fails for the absent key
        // alone.
        withoutEmailState.replace(R"(,"emailState":"SENT")", "");
        QTest::newRow("emailState missing") << withoutEmailState;
        QTest::newRow("read as text") << notificationJson(R"(,"read":"no")");
        QTest::newRow("amount fractional") << notificationJson(R"(,"amount":1.5)");
        QTest::newRow("null title") << notificationJson(R"(,"title":null)");
    }
    void oneBadItemFailsThePage()
    {
        QFETCH(QByteArray, badItem);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError,
            decodeJson<WalletNotificationsPage>("{\"items\":[" + notificationJson() + "," + badItem + "],\"unread\":1}"));
    }

    void levelColour_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QColor>("colour");
        // Levels that match no known word, by exact case, get this blue. QColor compares 16-bit
        // channels: 0.51 is stored as 33423, while the 8-bit value 130 would be 33410 and unequal.
        const QColor blue = QColor::fromRgbF(0.51f, 0.67f, 1.0f);
        QTest::newRow("error") << QStringLiteral("error") << QColor(0xff, 0x45, 0x3a);
        QTest::newRow("success") << QStringLiteral("success") << QColor(0x30, 0xd1, 0x58);
        QTest::newRow("warning") << QStringLiteral("warning") << QColor(0xff, 0x9f, 0x0a);
        QTest::newRow("capitalised") << QStringLiteral("Error") << blue;
        QTest::newRow("empty") << QString() << blue;
    }
    void levelColour()
    {
        QFETCH(QString, level);
        QFETCH(QColor, colour);
        WalletNotification n;
        n.level = level;
        QCOMPARE(n.color(), colour);
    }
};

WALLET_TEST_GUILESS_MAIN(NotificationRecordsTest)
#include "tst_notificationrecords.moc"
