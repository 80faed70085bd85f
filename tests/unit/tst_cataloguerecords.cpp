// The catalogue records decode strictly and all-or-nothing: required members
// of their type, optional ones absent or null, unknown ones ignored.
#include "TestMain.h"

#include "features/catalogue/CatalogueRecords.h"
#include "model/Json.h"

#include <QTest>

namespace {

// The base document that details_data and detailsContent edit. Offer o1 has a price and
// deliveryMinutes; o2 has a null price and no deliveryMinutes; extra is a member to be ignored.
// The edits match this text literally, so a change of spacing or member order here can leave a
// fragment unfound.
const char *const detailsJson = R"({"family":"cards","category":"steam-tr","name":"Steam","note":"",
  "fields":[{"id":"email","name":"E-mail","sensitive":false}],
  "offers":[{"id":"o1","name":"100 TRY","region":"TR","quantityMin":1,"quantityMax":10,"available":true,
             "price":{"amount":25000,"fee":750,"total":25750},"note":"","deliveryMinutes":5},
            {"id":"o2","name":"200 TRY","region":"TR","quantityMin":1,"quantityMax":10,"available":false,
             "price":null,"note":""}],
  "requiresSecureInput":false,"chat":false,"mode":"code","extra":[1,2]})";

// Replaces every occurrence of from, so a fragment meant for one offer must reach far enough to be
// unique. A fragment that drops a member takes its comma along, which keeps the JSON well formed.
QByteArray with(const char *base, const QString &from, const QString &to)
{
    QString text = QString::fromUtf8(base);
    // Without this check a misspelt fragment would leave the document as it was, and a row
    // expecting success would pass without testing its edit.
    Q_ASSERT(text.contains(from));
    return text.replace(from, to).toUtf8();
}

// Turns the outcome into a bool and drops the decoded value. Only JsonDecodeError counts as a
// refusal; another exception passes through and fails the test.
template<typename T>
bool decodes(const QByteArray &json)
{
    try {
        decodeJson<T>(json);
        return true;
    } catch (const JsonDecodeError &) {
        return false;
    }
}

} // namespace

class CatalogueRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void list()
    {
        const CatalogueList list = decodeJson<CatalogueList>(
            R"({"items":[{"id":"a","name":"A","region":"US","note":"","cover":"/catalogue-covers/x.png"},
                         {"id":"b","name":"B","region":"LATAM","platform":"PC","note":"n","cover":null}],
                "providerTotal":2})");
        QCOMPARE(list.items.size(), 2);
        QCOMPARE(list.items[0].cover, QStringLiteral("/catalogue-covers/x.png"));
        // An absent platform and, below, a null cover both read as unset.
        QVERIFY(!list.items[0].platform);
        QCOMPARE(list.items[1].platform, QStringLiteral("PC"));
        QVERIFY(!list.items[1].cover);
        QCOMPARE(list.providerTotal, 2);
        QVERIFY(!list.limited);
    }

    void details_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("as sent") << QByteArray(detailsJson) << true;
        QTest::newRow("price absent")
            << with(detailsJson, R"("price":null,)", "") << true;
        // The price as a whole may be missing, but one that is present must be complete.
        QTest::newRow("price without fee")
            << with(detailsJson, R"("amount":25000,"fee":750,)", R"("amount":25000,)") << false;
        QTest::newRow("no chat") << with(detailsJson, R"("chat":false,)", "") << false;
        QTest::newRow("no requiresSecureInput") << with(detailsJson, R"("requiresSecureInput":false,)", "") << false;
        QTest::newRow("empty restrictions") << with(detailsJson, R"("mode":"code")", R"("mode":"code","restrictions":{})")
                                            << true;
        // A wrong type is not treated as an absent value, even for an optional member.
        QTest::newRow("restrictions of another type")
            << with(detailsJson, R"("mode":"code")", R"("mode":"code","restrictions":[])") << false;
        // This text occurs in o2 alone. The string "10" is not converted to a number, and the good
        // o1 does not rescue the result.
        QTest::newRow("one bad offer fails all") << with(detailsJson, R"("quantityMax":10,"available":false)",
                                                         R"("quantityMax":"10","available":false)")
                                                 << false;
        // 1.5 is refused rather than cut down to 1.
        QTest::newRow("fractional quantity") << with(detailsJson, R"("quantityMin":1,"quantityMax":10,"available":true)",
                                                     R"("quantityMin":1.5,"quantityMax":10,"available":true)")
                                             << false;
        QTest::newRow("funding note of another type")
            << with(detailsJson, R"("mode":"code")", R"("mode":"code","fundingNote":5)") << false;
    }
    void details()
    {
        QFETCH(QByteArray, json);
        QTEST(decodes<CatalogueDetails>(json), "ok");
    }

    void detailsContent()
    {
        const CatalogueDetails d = decodeJson<CatalogueDetails>(
            with(detailsJson, R"("mode":"code")", R"("mode":"code","restrictions":{},"fundingNote":"")"));
        // "cards" followed directly by "steam-tr".
        QCOMPARE(d.identity(), QStringLiteral("cardssteam-tr"));
        QCOMPARE(d.offers[0].price->total, 25750);
        QCOMPARE(d.offers[0].deliveryMinutes, 5);
        QVERIFY(!d.offers[1].price);
        QVERIFY(d.restrictions);
        QVERIFY(!d.restrictions->available);
        QCOMPARE(d.fundingNote, QString());
        // Family and category joined without a separator.
        CatalogueDetails other = d;
        // "card" + "ssteam-tr" gives the same text as "cards" + "steam-tr", so equal identities do
        // not imply equal families and categories.
        other.family = QStringLiteral("card");
        other.category = QStringLiteral("ssteam-tr");
        QCOMPARE((CatalogueSelection{other, {}}.identity()), d.identity());
    }

    void quoteAndDelivery()
    {
        const char *quote = R"({"id":"q1","name":"Steam","amount":100,"fee":3,"total":103,"expires":1800000600.5,
                                "region":"TR","quantity":2})";
        // An absent deferred and an explicit false mean the same; the third case needs an explicit
        // true.
        QVERIFY(!decodeJson<CatalogueQuote>(quote).isDeferred());
        QVERIFY(!decodeJson<CatalogueQuote>(with(quote, R"("quantity":2)", R"("quantity":2,"deferred":false)")).isDeferred());
        QVERIFY(decodeJson<CatalogueQuote>(with(quote, R"("quantity":2)", R"("quantity":2,"deferred":true)")).isDeferred());
        // The half second must survive, so the time is held as a floating-point number and not as
        // whole seconds.
        QCOMPARE(decodeJson<CatalogueQuote>(quote).expires, 1800000600.5);
        QVERIFY(!decodes<CatalogueQuote>(with(quote, R"("expires":1800000600.5,)", "")));

        const CatalogueDelivery empty = decodeJson<CatalogueDelivery>(R"({"name":"Steam","codes":[],"message":"ok"})");
        QVERIFY(empty.codes.isEmpty());
        QVERIFY(!empty.emailStatus);
        // An empty list of codes is fine, but an element of the wrong type fails the whole record.
        QVERIFY(!decodes<CatalogueDelivery>(R"({"name":"Steam","codes":[5],"message":"ok"})"));
        // A bare null is accepted only where the caller asks for an optional record.
        QVERIFY(decodes<std::optional<CatalogueDelivery>>("null"));
        QVERIFY(!decodes<CatalogueDelivery>("null"));
    }
};

// The moc include that follows has to stay: the Q_OBJECT class is declared in a .cpp file, and
// without the include its meta-object code would be missing at link time.
WALLET_TEST_GUILESS_MAIN(CatalogueRecordsTest)
#include "tst_cataloguerecords.moc"
