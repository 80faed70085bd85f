/*
 * Talks HTTP to a service double held as a member and compares the status, error code and body of
 * its answers. The calls form a chain: the product details answer is turned into a quote request,
 * the quote's id goes into an order, and the order's id into the order and delivery paths. Each
 * test begins with a reset double and one account whose token the requests carry by default. Time
 * passes by moving the double's clock, so expiry and delivery are tested without waiting for them.
 */
#include "ServiceDouble.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The double's catalogue purchase as a strict peer: the product details it
// sells, the checks of a quote, orders paid from the balance once per key,
// delivery on its clock, and the delivered codes.
class CatalogueDoubleTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Declared after the double, so it is destroyed first, while the double still exists.
    QNetworkAccessManager m_manager;

    // What is left of a reply once it is gone. A request that got no HTTP response has status 0,
    // which matches none of the statuses expected here.
    struct Answer {
        int status = 0;
        QByteArray body;
        // A body that is not a JSON object gives an empty one, so a missing member reads as its
        // default instead of failing here.
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        // Empty when the answer has no code; the rows of quoteChecks that expect 200 rely on that.
        QString code() const { return json().value(u"code"_s).toString(); }
    };

    // Blocks until the reply ends, so tests read as plain sequences. Without withBody neither
    // content type nor bytes are sent; with it, an empty object still goes out as "{}". An empty
    // token leaves the Authorization header out altogether, which is how the 401 case is made.
    Answer send(const QByteArray &method, const QString &target, const QJsonObject &body = {}, bool withBody = true,
                const QByteArray &token = "token-1")
    {
        // The target may hold a query. Strict parsing keeps a malformed one from being quietly
        // repaired into another request.
        QNetworkRequest request(QUrl(m_service.baseUrl() + target, QUrl::StrictMode));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("X-Dodazu-Run-ID", QByteArray(64, 'a'));
        QByteArray data;
        if (withBody) {
            request.setRawHeader("Content-Type", "application/json");
            data = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, data);
        // The spy is there before the check, and a reply that has already finished is not waited
        // for: its signal would not come again and the wait would last the full 10 s.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        // Status and body are copied out before the reply is handed to deleteLater; the caller
        // keeps nothing of it.
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return answer;
    }

    Answer offers(const QString &family, const QString &category)
    {
        return send("POST", u"/v1/catalogue/offers"_s, QJsonObject{{u"family"_s, family}, {u"category"_s, category}});
    }

    // Builds a valid seven-key body from a product details answer, so a test changes just the part
    // it is about. The region is copied from the chosen offer because another one is refused. With
    // no country given, activationCountry is still present as an empty text: leaving the key out
    // is a bad_request.
    static QJsonObject quoteBody(const QJsonObject &details, int offer = 0, qint64 quantity = 1,
                                 const QString &country = {})
    {
        const QJsonObject chosen = details.value(u"offers"_s).toArray().at(offer).toObject();
        // One entry per field the product asks for, all with the same text; a product without
        // fields sends an empty object.
        QJsonObject fields;
        for (const QJsonValue &field : details.value(u"fields"_s).toArray())
            fields.insert(field.toObject().value(u"id"_s).toString(), u"player-42"_s);
        return QJsonObject{{u"family"_s, details.value(u"family"_s)},
                           {u"category"_s, details.value(u"category"_s)},
                           {u"offer"_s, chosen.value(u"id"_s)},
                           {u"region"_s, chosen.value(u"region"_s)},
                           {u"quantity"_s, quantity},
                           {u"fields"_s, fields},
                           {u"activationCountry"_s, country}};
    }

    Answer quote(const QJsonObject &body) { return send("POST", u"/v1/catalogue/quote"_s, body); }

    // The key makes a repeated order recognisable. The queue consent is added on request only: a
    // queued order is refused without it, and an immediate one is refused with it.
    static QJsonObject orderBody(const QString &quoteId, const QString &key, bool deferred = false)
    {
        QJsonObject body{{u"quoteId"_s, quoteId},
                         {u"catalogueConsent"_s, u"catalogue-v1"_s},
                         {u"email"_s, u"anna@example.com"_s},
                         {u"idempotency"_s, key}};
        if (deferred)
            body.insert(u"deferredConsent"_s, u"deferred-v1"_s);
        return body;
    }

    Answer order(const QJsonObject &body) { return send("POST", u"/v1/catalogue/orders"_s, body); }

    // Gives -1 when the answer holds no whole number for the balance, so a failed request is not
    // taken for an empty wallet.
    qint64 balance()
    {
        return send("GET", u"/v1/state?activities=1"_s, {}, false).json().value(u"balanceAvailable"_s).toInteger(-1);
    }

    // A priced, available card offer's quote.
    QJsonObject cardQuote(qint64 quantity = 1)
    {
        const Answer details = offers(u"cards"_s, u"steam-card-us"_s);
        const Answer quoted = quote(quoteBody(details.json(), 0, quantity));
        // QCOMPARE returns without a value when it fails, which a function returning an object
        // cannot do; the lambda gives it a void function to leave. The failure is recorded, but
        // cardQuote itself goes on and returns the refused answer's body.
        [&] { QCOMPARE(quoted.status, 200); }();
        return quoted.json();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        // The account follows the reset so that the test starts with it in place. Its id is the
        // one orderRefusals seeds a balance for, and its token is the default of send().
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    void productDetails()
    {
        // Every card sold has 4 to 14 offers; about one in ten is not on
        // sale and a few have no price.
        const QJsonArray items = m_service.control("GET", u"/__double/catalogue/items?family=cards"_s).toObject().value(u"items"_s).toArray();
        int offerCount = 0, unavailable = 0, unpriced = 0;
        for (const QJsonValue &item : items) {
            const Answer details = offers(u"cards"_s, item.toObject().value(u"id"_s).toString());
            QCOMPARE(details.status, 200);
            const QJsonArray list = details.json().value(u"offers"_s).toArray();
            QVERIFY(list.size() >= 4 && list.size() <= 14);
            for (const QJsonValue &offer : list) {
                ++offerCount;
                // The bool adds 0 or 1.
                unavailable += !offer[u"available"_s].toBool();
                // Counts an explicit null; an offer without the price key would read as undefined
                // and not be counted.
                unpriced += offer[u"price"_s].isNull();
            }
        }
        // Holds the share strictly between 1/20 and 1/6. With 200 offers, 11 to 33 unavailable
        // ones pass: 11 * 20 = 220 is above 200, and 33 * 6 = 198 is below it.
        QVERIFY2(unavailable * 20 > offerCount && unavailable * 6 < offerCount, qPrintable(QString::number(unavailable)));
        QVERIFY(unpriced > 0);

        // PlayStation Store cards are cards too.
        QCOMPARE(offers(u"cards"_s, u"psn-tr"_s).status, 200);

        const QJsonObject global = offers(u"cards"_s, u"steam-card-global"_s).json();
        QCOMPARE(global.value(u"category"_s).toString(), u"steam-card-global"_s);
        // The details list countries in lower case, while a quote takes "KZ" and refuses "kz"; a
        // client has to convert.
        QCOMPARE(global.value(u"restrictions"_s)[u"available"_s][0][u"code"_s].toString(), u"kz"_s);
        QCOMPARE(offers(u"topups"_s, u"mlbb-global"_s).json().value(u"fields"_s).toArray().size(), 2);
        // Details are served for this product even though quoteChecks has its quote refused.
        QCOMPARE(offers(u"premium"_s, u"tg-premium"_s).json().value(u"mode"_s).toString(), u"transfer"_s);

        // Strict about what is asked.
        QCOMPARE(offers(u"cards"_s, u"no-such-card"_s).status, 404);
        // The id exists, but under another family: both must match.
        QCOMPARE(offers(u"keys"_s, u"steam-card-us"_s).status, 404);
        QCOMPARE(send("POST", u"/v1/catalogue/offers"_s, {{u"family"_s, u"cards"_s}, {u"category"_s, u"steam-card-us"_s}, {u"x"_s, 1}}).status, 400);
        QCOMPARE(send("POST", u"/v1/catalogue/offers"_s, {{u"family"_s, u"cards"_s}, {u"category"_s, u"steam-card-us"_s}}, true, QByteArray()).status, 401);
    }

    // The change column is a word that quoteChecks turns into one edit of a valid body; an empty
    // one sends the body as built. A wrong shape or type gives 400, a well-formed but unacceptable
    // value 422, and an offer or product that cannot be sold 409.
    void quoteChecks_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        QTest::newRow("fine") << u"cards"_s << u"steam-card-us"_s << QString() << 200 << QString();
        QTest::newRow("six keys") << u"cards"_s << u"steam-card-us"_s << u"drop-country"_s << 400 << u"bad_request"_s;
        QTest::newRow("eight keys") << u"cards"_s << u"steam-card-us"_s << u"extra"_s << 400 << u"bad_request"_s;
        QTest::newRow("quantity as text") << u"cards"_s << u"steam-card-us"_s << u"quantity-text"_s << 400 << u"bad_request"_s;
        QTest::newRow("quantity 0") << u"cards"_s << u"steam-card-us"_s << u"quantity-0"_s << 422 << u"catalogue_quantity"_s;
        QTest::newRow("quantity 11") << u"cards"_s << u"steam-card-us"_s << u"quantity-11"_s << 422 << u"catalogue_quantity"_s;
        QTest::newRow("quantity 10") << u"cards"_s << u"steam-card-us"_s << u"quantity-10"_s << 200 << QString();
        QTest::newRow("other region") << u"cards"_s << u"steam-card-us"_s << u"region"_s << 422 << u"catalogue_region_mismatch"_s;
        // The category is just a starting point here: quoteChecks searches the cards for a product
        // with such an offer and quotes that one.
        QTest::newRow("unavailable offer") << u"cards"_s << u"steam-card-us"_s << u"unavailable"_s << 409 << u"catalogue_quote_rejected_before_init"_s;
        // The value sent is two spaces, so blank text counts as empty.
        QTest::newRow("empty field") << u"topups"_s << u"pubgm-global"_s << u"empty-field"_s << 422 << u"catalogue_field_empty"_s;
        QTest::newRow("no country") << u"cards"_s << u"steam-card-global"_s << QString() << 422 << u"catalogue_country"_s;
        QTest::newRow("lower-case country") << u"cards"_s << u"steam-card-global"_s << u"country-kz"_s << 422 << u"catalogue_country"_s;
        QTest::newRow("allowed country") << u"cards"_s << u"steam-card-global"_s << u"country-KZ"_s << 200 << QString();
        QTest::newRow("country not allowed") << u"cards"_s << u"steam-card-global"_s << u"country-US"_s << 422 << u"catalogue_country"_s;
        // A country that is valid elsewhere is refused by a product that does not ask for one.
        QTest::newRow("country unasked") << u"cards"_s << u"steam-card-us"_s << u"country-KZ"_s << 422 << u"catalogue_country"_s;
        QTest::newRow("blocked product") << u"premium"_s << u"tg-premium"_s << QString() << 409 << u"catalogue_quote_rejected_before_init"_s;
    }

    void quoteChecks()
    {
        QFETCH(QString, family);
        QFETCH(QString, category);
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, code);

        QJsonObject details = offers(family, category).json();
        int offer = 0;
        if (change == u"unavailable") {
            // The first card with an offer not on sale.
            const QJsonArray items = m_service.control("GET", u"/__double/catalogue/items?family=cards"_s).toObject().value(u"items"_s).toArray();
            // -1 means not found yet and ends both loops once replaced. The details are
            // overwritten on each step, so when the search stops they belong to the product that
            // holds the offer.
            offer = -1;
            for (qsizetype n = 0; n < items.size() && offer < 0; ++n) {
                details = offers(family, items[n][u"id"_s].toString()).json();
                const QJsonArray list = details.value(u"offers"_s).toArray();
                for (int i = 0; i < list.size() && offer < 0; ++i) {
                    // Products with country restrictions are passed over: the body has no country,
                    // so the refusal could be about that and not about the offer.
                    if (!list[i][u"available"_s].toBool() && details.value(u"restrictions"_s).isUndefined())
                        offer = i;
                }
            }
            QVERIFY(offer >= 0);
        }
        QJsonObject body = quoteBody(details, offer);
        // The order of the branches matters: "quantity-text" has to come before the "quantity-"
        // prefix, or toInt() would turn "text" into 0 and test another refusal. The prefixes are 9
        // and 8 characters long, so "quantity-11" gives 11 and "country-KZ" gives "KZ".
        if (change == u"drop-country")
            body.remove(u"activationCountry"_s);
        else if (change == u"extra")
            body.insert(u"email"_s, u"x"_s);
        else if (change == u"quantity-text")
            body.insert(u"quantity"_s, u"1"_s);
        else if (change.startsWith(u"quantity-"))
            body.insert(u"quantity"_s, change.mid(9).toInt());
        else if (change == u"region")
            body.insert(u"region"_s, u"TR"_s);
        else if (change == u"empty-field")
            body.insert(u"fields"_s, QJsonObject{{u"player"_s, u"  "_s}});
        else if (change.startsWith(u"country-"))
            body.insert(u"activationCountry"_s, change.mid(8));

        const Answer answer = quote(body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
    }

    void quotePrices()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QJsonObject details = offers(u"cards"_s, u"steam-card-us"_s).json();
        const QJsonObject price = details.value(u"offers"_s)[0][u"price"_s].toObject();
        const QJsonObject answer = quote(quoteBody(details, 0, 3)).json();
        const qint64 amount = price.value(u"amount"_s).toInteger() * 3;
        QCOMPARE(answer.value(u"amount"_s).toInteger(), amount);
        // The fee is 3% of the whole amount, not of each card, rounded half up in whole minor
        // units: for 1050 it is (3150 + 50) / 100 = 32, where the exact value is 31.5.
        QCOMPARE(answer.value(u"fee"_s).toInteger(), (amount * 3 + 50) / 100);
        QCOMPARE(answer.value(u"total"_s).toInteger(), amount + (amount * 3 + 50) / 100);
        QCOMPARE(answer.value(u"quantity"_s).toInteger(), 3);
        QCOMPARE(answer.value(u"deferred"_s).toBool(), false);
        const double expires = answer.value(u"expires"_s).toDouble();
        // The start time was taken before the requests and cut to whole seconds; the 5 s margin
        // covers both.
        QVERIFY(std::abs(expires - before.toSecsSinceEpoch() - 600) < 5);

        // Top-ups wait in a queue.
        const QJsonObject topup = offers(u"topups"_s, u"pubgm-global"_s).json();
        QCOMPARE(quote(quoteBody(topup)).json().value(u"deferred"_s).toBool(), true);
    }

    void orderOncePerKey()
    {
        const qint64 start = balance();
        const QJsonObject quoted = cardQuote(2);
        const QString quoteId = quoted.value(u"id"_s).toString();
        const Answer first = order(orderBody(quoteId, u"K-1"_s));
        QCOMPARE(first.status, 200);
        const QJsonObject operation = first.json();
        QCOMPARE(operation.value(u"kind"_s).toString(), u"catalog"_s);
        QCOMPARE(operation.value(u"status"_s).toString(), u"PAID"_s);
        QCOMPARE(operation.value(u"total"_s).toInteger(), quoted.value(u"total"_s).toInteger());
        // The balance falls when the order is accepted, before anything is delivered.
        QCOMPARE(balance(), start - quoted.value(u"total"_s).toInteger());

        // The same key and body: the first answer again, nothing more paid.
        const Answer again = order(orderBody(quoteId, u"K-1"_s));
        QCOMPARE(again.status, 200);
        // The quote is spent by now, so the repeat has to be recognised by its key before the
        // quote is judged; the same quote under K-2 below gets 409. Equal bytes show that the
        // stored operation is returned, not a second one.
        QCOMPARE(again.body, first.body);
        QCOMPARE(balance(), start - quoted.value(u"total"_s).toInteger());
        // The same key, another body; and the paid quote under a new key.
        QJsonObject other = orderBody(quoteId, u"K-1"_s);
        other.insert(u"email"_s, u"other@example.com"_s);
        QCOMPARE(order(other).status, 422);
        const Answer reused = order(orderBody(quoteId, u"K-2"_s));
        QCOMPARE(reused.status, 409);
        QCOMPARE(reused.code(), u"catalogue_quote_rejected_before_init"_s);

        // Strict body: consent, no stray keys, no queue consent for an
        // immediate order.
        const QString fresh = cardQuote().value(u"id"_s).toString();
        // Each refused order has a key of its own, so none of these answers can come from a key
        // used before.
        QJsonObject noConsent = orderBody(fresh, u"K-3"_s);
        noConsent.insert(u"catalogueConsent"_s, u"yes"_s);
        QCOMPARE(order(noConsent).code(), u"consent_required"_s);
        QJsonObject stray = orderBody(fresh, u"K-4"_s);
        stray.insert(u"quantity"_s, 1);
        QCOMPARE(order(stray).status, 400);
        QCOMPARE(order(orderBody(fresh, u"K-5"_s, true)).code(), u"deferred_consent_required"_s);
        QCOMPARE(order(orderBody(u"cq-unknown"_s, u"K-6"_s)).code(), u"catalogue_quote_rejected_before_init"_s);
    }

    void orderRefusals()
    {
        // A quote is good for 600 s.
        const QString stale = cardQuote().value(u"id"_s).toString();
        // Moving the clock by exactly the lifetime is enough: the last second does not count as
        // valid.
        m_service.advanceClock(600);
        const Answer expired = order(orderBody(stale, u"E-1"_s));
        QCOMPARE(expired.status, 409);
        QCOMPARE(expired.code(), u"quote_expired_before_init"_s);

        // Not more than the balance holds.
        m_service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"balanceAvailable"_s, 100}}}}}});
        // The quote is still given with 100 on the balance, as cardQuote checks; the funds are
        // judged when the order comes.
        const Answer poor = order(orderBody(cardQuote().value(u"id"_s).toString(), u"E-2"_s));
        QCOMPARE(poor.status, 400);
        QCOMPARE(poor.code(), u"insufficient_funds"_s);
    }

    void deliveryOnTheClock()
    {
        const QString quoteId = cardQuote(2).value(u"id"_s).toString();
        const QString id = order(orderBody(quoteId, u"D-1"_s)).json().value(u"id"_s).toString();
        const QString path = u"/v1/orders/"_s + id + u"/delivery"_s;
        // The order is paid but not completed, which is a conflict; an order that does not exist
        // gives 404 below.
        QCOMPARE(send("GET", path, {}, false).status, 409);

        m_service.advanceClock(21);
        QCOMPARE(send("GET", u"/v1/orders/"_s + id, {}, false).json().value(u"status"_s).toString(), u"COMPLETED"_s);
        const Answer delivered = send("GET", path, {}, false);
        QCOMPARE(delivered.status, 200);
        const QJsonObject delivery = delivered.json();
        // One code for each card of the quantity ordered.
        QCOMPARE(delivery.value(u"codes"_s).toArray().size(), 2);
        QVERIFY(delivery.value(u"name"_s).toString().startsWith(u"Steam Gift Card"_s));
        QVERIFY(delivery.contains(u"message"_s));

        // Not a catalogue order, or none at all.
        QCOMPARE(send("GET", u"/v1/orders/3f6d2a9c-5b1e-4c7d-9a08-000000000005/delivery"_s, {}, false).status, 404);
        QCOMPARE(send("GET", u"/v1/orders/nothing/delivery"_s, {}, false).status, 404);
    }

    void deferredOrderWaits()
    {
        const QJsonObject topup = offers(u"topups"_s, u"pubgm-global"_s).json();
        const QString quoteId = quote(quoteBody(topup)).json().value(u"id"_s).toString();
        // This refusal does not spend the quote: the next order uses the same id under a new key
        // and is paid.
        QCOMPARE(order(orderBody(quoteId, u"Q-1"_s)).code(), u"deferred_consent_required"_s);
        const QJsonObject queued = order(orderBody(quoteId, u"Q-2"_s, true)).json();
        QCOMPARE(queued.value(u"status"_s).toString(), u"PAID"_s);
        QVERIFY(queued.value(u"deferred"_s).toBool());
        QVERIFY(queued.value(u"queuePosition"_s).toInt() > 0);
        // A card order is completed after 21 s; this one is still PAID after an hour, so the clock
        // alone does not move the queue.
        m_service.advanceClock(3600);
        const QString id = queued.value(u"id"_s).toString();
        QCOMPARE(send("GET", u"/v1/orders/"_s + id, {}, false).json().value(u"status"_s).toString(), u"PAID"_s);
    }
};

// The class has Q_OBJECT and is declared in a .cpp, so the moc output has to be included here,
// after the class.
WALLET_TEST_GUILESS_MAIN(CatalogueDoubleTest)
#include "tst_cataloguedouble.moc"
