/*
 * Takes Steam top-ups through the service double, from price to credited operation. A quote fixes
 * login, amount, method and fee; its id and an idempotency key then make an order, and the order
 * is read again as the double's clock moves or a control call marks it paid or releases it from
 * the queue. Each case starts from a reset service with account u1, and tests that need other
 * conditions seed the wallet before they ask for a quote. Amounts are whole kopecks throughout, so
 * 100000 is 1 000 ₽.
 */
#include "DoubleClient.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QTest>

using namespace Qt::StringLiterals;

// The double's Steam top-ups: the quote and its prices, the order from the
// balance or a payment page, the queue, and the operation on the clock.
class DoubleSteamTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Constructed from m_service and therefore declared after it.
    DoubleClient m_client{m_service};

    // A quote takes exactly these six members: one fewer or one more is a bad_request. That is why
    // no promo code is sent as an empty string and not left out.
    static QJsonObject quoteBody(qint64 amount = 100000, const QString &method = u"sbp"_s, const QString &promo = {}, bool deferred = false)
    {
        return {{u"login"_s, u"gabe_newell"_s}, {u"amount"_s, amount},       {u"method"_s, method},
                {u"useBonus"_s, false},         {u"deferred"_s, deferred},   {u"promoCode"_s, promo}};
    }

    // Puts the members under u1, the account that init adds and token-1 belongs to. Call it before
    // the quote when the price depends on them.
    void seedWallet(const QJsonObject &members)
    {
        m_service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, members}}}});
    }

    QJsonObject state() { return m_client.get(u"/v1/state?activities=1"_s).object(); }
    // Asks the service anew each time, so the status reflects where the clock stands now; the
    // object returned when the order was placed does not change.
    QJsonObject order(const QString &id) { return m_client.get(u"/v1/orders/"_s + id).object(); }

    // Returns only the id. A refused quote gives an empty string, and the order built on it then
    // fails in the calling test.
    QString quote(const QJsonObject &body = quoteBody())
    {
        const auto answer = m_client.post(u"/v1/quote"_s, body);
        return answer.object().value(u"id"_s).toString();
    }

    // Places an order on a quote. Members in more are added last and replace those of the same
    // name, which lets a test add a consent or a member the service should refuse.
    DoubleClient::Answer orderFor(const QString &quoteId, const QString &key, const QJsonObject &more = {})
    {
        QJsonObject body{{u"quoteId"_s, quoteId}, {u"email"_s, u"anna@example.com"_s}, {u"idempotency"_s, key}};
        for (auto it = more.begin(); it != more.end(); ++it)
            body.insert(it.key(), it.value());
        return m_client.post(u"/v1/orders"_s, body);
    }

    // A link passes only with https, a host that is exactly one in the list, no port and no user
    // info. A subdomain of a listed host fails, and so does ":443", because QUrl reports a port
    // that is written out even if it is the default.
    static bool allowedPaymentLink(const QString &link)
    {
        static const QStringList hosts{u"securepay.tbank.ru"_s, u"securepay.tinkoff.ru"_s, u"pay.tbank.ru"_s, u"pay.tinkoff.ru"_s,
                                       u"forma.tbank.ru"_s,     u"qr.nspk.ru"_s,           u"checkout.stripe.com"_s};
        const QUrl url(link, QUrl::StrictMode);
        return url.isValid() && url.scheme() == u"https"_s && hosts.contains(url.host()) && url.port() == -1 && url.userInfo().isEmpty();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    // After these two calls u1 already has a balance, the saved login gabe_newell and an order
    // waiting in the queue; several tests below build on that.
    void init()
    {
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    // The fee by plan, method and the free first top-up.
    void quotePrices_data()
    {
        QTest::addColumn<QJsonObject>("wallet"); // seed members
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<qint64>("fee");
        // A new customer with one saved login. The login is needed even here, since a quote for
        // one that is not saved is refused as login_unknown.
        const QJsonObject fresh{{u"preset"_s, u"new"_s}, {u"accounts"_s, QJsonArray{QJsonObject{{u"login"_s, u"gabe_newell"_s}, {u"name"_s, u""_s},
                                                                                                {u"verified"_s, 1}, {u"created"_s, 1.0}}}}};
        // JSON objects copy by value, so each plan starts from the one before it without changing
        // it.
        QJsonObject standard = fresh;
        standard[u"firstEligible"_s] = false;
        QJsonObject ultra = standard;
        ultra[u"plan"_s] = u"ultra"_s;
        // Keeps the plan in force while the test runs.
        ultra[u"expires"_s] = 4102444800.0;
        // Exactly 1 000 ₽ is still free. One kopeck more, in the next row, is charged in full: 3.9
        // % of 100001 is 3900.039, which gives 3900.
        QTest::newRow("first top-up by SBP is free") << fresh << quoteBody(100000) << qint64(0);
        QTest::newRow("first, but over 1 000 ₽") << fresh << quoteBody(100001) << qint64(3900);
        QTest::newRow("first by card costs 7.9 %") << fresh << quoteBody(100000, u"card"_s) << qint64(7900);
        QTest::newRow("standard 3.9 %") << standard << quoteBody(200000) << qint64(7800);
        // 3.9 % of 20000 would be 780 kopecks, so the minimum of 1000 applies.
        QTest::newRow("under 300 ₽ at least 10 ₽") << standard << quoteBody(20000) << qint64(1000);
        QTest::newRow("ultra within its limits") << ultra << quoteBody(200000, u"wallet"_s) << qint64(0);
        QTest::newRow("lite over its period limit") << QJsonObject{{u"preset"_s, u"demo"_s}} << quoteBody(100000) << qint64(3900);
        // Without the code this amount costs 7800, as in the standard row; the code brings the fee
        // to zero.
        QTest::newRow("promo code") << standard << quoteBody(200000, u"sbp"_s, u"DODAZU"_s) << qint64(0);
    }

    // Seeds the wallet, asks for one quote and checks that the answer repeats the request and adds
    // up: with 100000 by card the fee is 7900 and the total 107900.
    void quotePrices()
    {
        QFETCH(QJsonObject, wallet);
        QFETCH(QJsonObject, body);
        QFETCH(qint64, fee);
        seedWallet(wallet);
        const auto answer = m_client.post(u"/v1/quote"_s, body);
        QCOMPARE(answer.status, 200);
        const QJsonObject quote = answer.object();
        QStringList keys{u"amount"_s, u"bonusUsed"_s, u"deferred"_s, u"expires"_s, u"fee"_s, u"id"_s, u"login"_s, u"method"_s, u"mode"_s, u"promo"_s, u"total"_s};
        // The promoCode member appears only when a code was sent. Keys come back sorted, and index
        // 10 is the place between promo and total.
        if (!body[u"promoCode"_s].toString().isEmpty())
            keys.insert(10, u"promoCode"_s);
        QCOMPARE(quote.keys(), keys);
        QCOMPARE(quote[u"fee"_s].toInteger(), fee);
        QCOMPARE(quote[u"amount"_s].toInteger(), body[u"amount"_s].toInteger());
        QCOMPARE(quote[u"total"_s].toInteger(), body[u"amount"_s].toInteger() + fee);
        QCOMPARE(quote[u"login"_s], body[u"login"_s]);
        QCOMPARE(quote[u"method"_s], body[u"method"_s]);
        QCOMPARE(quote[u"promo"_s].toBool(), !body[u"promoCode"_s].toString().isEmpty());
        QCOMPARE(quote[u"mode"_s].toString(), u"live"_s);
        // A quote lives 300 seconds. The lower bound leaves ten for a slow run, and the upper one
        // allows for the current time being cut to whole seconds, which can make the difference
        // look up to a second longer.
        const double left = quote[u"expires"_s].toDouble() - QDateTime::currentSecsSinceEpoch();
        QVERIFY(left > 290 && left <= 301);
    }

    void quoteRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        // Each object below is a valid body with one thing changed, so the refusal can only come
        // from that change.
        QJsonObject extra = quoteBody();
        extra[u"email"_s] = u"anna@example.com"_s;
        QJsonObject missing = quoteBody();
        missing.remove(u"useBonus"_s);
        QJsonObject text = quoteBody();
        text[u"amount"_s] = u"100000"_s;
        QJsonObject fraction = quoteBody();
        fraction[u"amount"_s] = 100000.5;
        QJsonObject stranger = quoteBody();
        stranger[u"login"_s] = u"someone_else"_s;
        // One kopeck under 100 ₽; the row after it is one kopeck over 15 000 ₽.
        QTest::newRow("99,99 ₽") << quoteBody(9999) << u"amount_out_of_range"_s;
        QTest::newRow("above the maximum") << quoteBody(1500001) << u"amount_out_of_range"_s;
        QTest::newRow("crypto is no Steam method") << quoteBody(100000, u"crypto"_s) << u"method_unavailable"_s;
        QTest::newRow("unknown promo code") << quoteBody(100000, u"sbp"_s, u"NOPE"_s) << u"promo_invalid"_s;
        QTest::newRow("login not saved") << stranger << u"login_unknown"_s;
        QTest::newRow("a member more") << extra << u"bad_request"_s;
        QTest::newRow("a member less") << missing << u"bad_request"_s;
        QTest::newRow("amount as text") << text << u"bad_request"_s;
        QTest::newRow("amount with a fraction") << fraction << u"bad_request"_s;
    }

    void quoteRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const auto answer = m_client.post(u"/v1/quote"_s, body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), code);
    }

    // The same body is sent twice, and only the account's flag differs, so the flag alone decides.
    void deferredQuoteWhenOffered()
    {
        seedWallet({{u"deferredAvailable"_s, false}});
        QCOMPARE(m_client.post(u"/v1/quote"_s, quoteBody(100000, u"sbp"_s, {}, true)).code(), u"deferred_unavailable"_s);
        seedWallet({{u"deferredAvailable"_s, true}});
        QCOMPARE(m_client.post(u"/v1/quote"_s, quoteBody(100000, u"sbp"_s, {}, true)).object()[u"deferred"_s].toBool(), true);
    }

    // An order paid outside the wallet waits as PAYMENT_PENDING with a link, and can be cancelled
    // while it does. The second order on the same quote uses a new key, so it is refused for the
    // quote and not taken as a repeat of the first.
    void paymentPageOrder()
    {
        const QString id = quote(quoteBody(100000, u"card"_s));
        const auto placed = orderFor(id, u"K-1"_s);
        QCOMPARE(placed.status, 200);
        const QJsonObject operation = placed.object();
        QCOMPARE(operation[u"status"_s].toString(), u"PAYMENT_PENDING"_s);
        QCOMPARE(operation[u"kind"_s].toString(), u"steam"_s);
        QCOMPARE(operation[u"login"_s].toString(), u"gabe_newell"_s);
        // 100000 and the 7.9 % card fee of 7900.
        QCOMPARE(operation[u"total"_s].toInteger(), 107900);
        QCOMPARE(operation[u"source"_s].toString(), u"card"_s);
        QVERIFY2(allowedPaymentLink(operation[u"paymentURL"_s].toString()), qPrintable(operation[u"paymentURL"_s].toString()));
        QCOMPARE(operation[u"canCancel"_s].toBool(), true);
        QVERIFY(operation.contains(u"activity"_s));
        // A quote makes one order.
        QCOMPARE(orderFor(id, u"K-2"_s).code(), u"quote_expired_before_init"_s);
        // Paid on the page: credited on the double's clock.
        m_service.control("POST", u"/__double/orders/paid"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, operation[u"id"_s]}});
        QCOMPARE(order(operation[u"id"_s].toString())[u"status"_s].toString(), u"PAID"_s);
        m_service.advanceClock(61);
        QCOMPARE(order(operation[u"id"_s].toString())[u"status"_s].toString(), u"COMPLETED"_s);
    }

    // The 409 rows are orders whose quote or promo code no longer holds; the 400 rows are requests
    // that are wrong in themselves.
    void orderRefusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown quote") << u"unknown"_s << 409 << u"quote_expired_before_init"_s;
        QTest::newRow("expired quote") << u"late"_s << 409 << u"quote_expired_before_init"_s;
        QTest::newRow("withdrawn promo code") << u"promo"_s << 409 << u"promo_unavailable_before_init"_s;
        QTest::newRow("consent without a deferred quote") << u"consent"_s << 400 << u"deferred_consent_required"_s;
        QTest::newRow("deferred quote without consent") << u"deferred"_s << 400 << u"deferred_consent_required"_s;
        QTest::newRow("unusable receipt address") << u"email"_s << 400 << u"bad_email"_s;
        QTest::newRow("a member more") << u"member"_s << 400 << u"bad_request"_s;
    }

    void orderRefusals()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(QString, code);
        DoubleClient::Answer answer;
        if (how == u"unknown"_s) {
            answer = orderFor(u"q-none"_s, u"K-1"_s);
        } else if (how == u"late"_s) {
            const QString id = quote();
            // The full lifetime of a quote: at 300 seconds it already counts as expired.
            m_service.advanceClock(300);
            answer = orderFor(id, u"K-1"_s);
        } else if (how == u"promo"_s) {
            // The code must still be valid here, or there would be no quote. Only then is it
            // withdrawn, which the order has to notice.
            const QString id = quote(quoteBody(100000, u"sbp"_s, u"DODAZU"_s));
            m_service.control("POST", u"/__double/seed"_s, {{u"promoCodes"_s, QJsonObject{{u"DODAZU"_s, false}}}});
            answer = orderFor(id, u"K-1"_s);
        } else if (how == u"consent"_s) {
            answer = orderFor(quote(), u"K-1"_s, {{u"deferredConsent"_s, u"deferred-v1"_s}});
        } else if (how == u"deferred"_s) {
            answer = orderFor(quote(quoteBody(100000, u"sbp"_s, {}, true)), u"K-1"_s);
        } else if (how == u"email"_s) {
            answer = m_client.post(u"/v1/orders"_s, {{u"quoteId"_s, quote()}, {u"email"_s, u"anna@"_s}, {u"idempotency"_s, u"K-1"_s}});
        } else {
            // Even the right login is refused, because an order takes it from the quote and has no
            // such member.
            answer = orderFor(quote(), u"K-1"_s, {{u"login"_s, u"gabe_newell"_s}});
        }
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
    }

    // Paid from the balance: debited at once, no payment link, then moving
    // on the double's clock to completion.
    void balanceOrderMovesOnTheClock()
    {
        // Read before the order, as the debit is checked against it.
        const qint64 balance = state()[u"balance"_s].toInteger();
        const auto placed = orderFor(quote(quoteBody(100000, u"wallet"_s)), u"K-1"_s);
        QCOMPARE(placed.status, 200);
        const QJsonObject operation = placed.object();
        const QString id = operation[u"id"_s].toString();
        QCOMPARE(operation[u"status"_s].toString(), u"PAID"_s);
        QCOMPARE(operation[u"paymentURL"_s].toString(), QString());
        QCOMPARE(operation[u"source"_s].toString(), u"wallet"_s);
        QVERIFY(operation[u"paidAt"_s].toDouble() > 0);
        // Only an order waiting in the queue has this member.
        QVERIFY(!operation.contains(u"canCancelQueued"_s));
        QCOMPARE(state()[u"balance"_s].toInteger(), balance - operation[u"total"_s].toInteger());

        // Twenty seconds bring it to processing, and the next forty, sixty in all, to completion.
        m_service.advanceClock(20);
        QCOMPARE(order(id)[u"status"_s].toString(), u"TOPUP_PROCESSING"_s);
        m_service.advanceClock(40);
        const QJsonObject done = order(id);
        QCOMPARE(done[u"status"_s].toString(), u"COMPLETED"_s);
        const QJsonObject activity = done[u"activity"_s].toObject();
        QCOMPARE(activity[u"code"_s].toString(), u"credited"_s);
        // A credited top-up leaves no step open: each one is done and has its time.
        for (const QJsonValue &step : activity[u"steps"_s].toArray()) {
            QCOMPARE(step[u"state"_s].toString(), u"done"_s);
            QVERIFY(step[u"at"_s].isDouble());
        }
        // The recent operations list it, and a notification names it.
        QCOMPARE(state()[u"transactions"_s][0][u"id"_s].toString(), id);
        // The newest notification comes first, and it is still unread.
        const QJsonObject newest = m_client.get(u"/v1/notifications"_s).object()[u"items"_s][0].toObject();
        QCOMPARE(newest[u"subject"_s].toString(), id);
        QCOMPARE(newest[u"read"_s].toBool(), false);
    }

    void balanceTooSmall()
    {
        // Enough for the amount but not for the amount with its fee, so the check must be made
        // against the total.
        seedWallet({{u"balanceAvailable"_s, 100000}});
        const QString id = quote(quoteBody(100000, u"wallet"_s));
        QCOMPARE(orderFor(id, u"K-1"_s).code(), u"insufficient_funds"_s);
        // The refusal did nothing: the key and the quote are still good.
        seedWallet({{u"balanceAvailable"_s, 500000}});
        QCOMPARE(orderFor(id, u"K-1"_s).status, 200);
    }

    // A deferred order needs both halves: the deferred quote and the consent sent with the order.
    // It is paid at once but stays PAID until released, however far the clock moves.
    void queuedOrder()
    {
        const auto placed = orderFor(quote(quoteBody(100000, u"wallet"_s, {}, true)), u"K-1"_s, {{u"deferredConsent"_s, u"deferred-v1"_s}});
        QCOMPARE(placed.status, 200);
        const QString id = placed.object()[u"id"_s].toString();
        QJsonObject queued = placed.object();
        QCOMPARE(queued[u"status"_s].toString(), u"PAID"_s);
        QCOMPARE(queued[u"deferred"_s].toBool(), true);
        QCOMPARE(queued[u"queuePosition"_s].toInt(), 2); // the seeded queued order is ahead
        QCOMPARE(queued[u"canCancelQueued"_s].toBool(), true);
        // It waits however long it takes ...
        m_service.advanceClock(3600);
        QCOMPARE(order(id)[u"status"_s].toString(), u"PAID"_s);
        // ... until the queue moves.
        m_service.control("POST", u"/__double/orders/release"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, id}});
        queued = order(id);
        // Released, it goes straight to processing and loses its place in the queue; 41 seconds
        // later it is complete.
        QCOMPARE(queued[u"status"_s].toString(), u"TOPUP_PROCESSING"_s);
        QVERIFY(!queued.contains(u"queuePosition"_s));
        m_service.advanceClock(41);
        QCOMPARE(order(id)[u"status"_s].toString(), u"COMPLETED"_s);
    }

    // Leaving the queue has its own route: the ordinary cancel is refused for an order already
    // paid, and cancel-queue takes only an empty object. A second attempt is refused too, so the
    // money is returned once.
    void seededQueuedOrderLeavesTheQueue()
    {
        const QString id = u"3f6d2a9c-5b1e-4c7d-9a08-000000000002"_s;
        const QJsonObject queued = order(id);
        QCOMPARE(queued[u"queuePosition"_s].toInt(), 2);
        QCOMPARE(queued[u"canCancelQueued"_s].toBool(), true);
        // Taken before the cancellation; the whole total, fee included, has to come back on top of
        // it.
        const qint64 balance = state()[u"balance"_s].toInteger();
        QCOMPARE(m_client.post(u"/v1/orders/%1/cancel"_s.arg(id), {}).code(), u"order_not_cancellable"_s);
        QCOMPARE(m_client.post(u"/v1/orders/%1/cancel-queue"_s.arg(id), {{u"reason"_s, u"x"_s}}).status, 400);
        const auto cancelled = m_client.post(u"/v1/orders/%1/cancel-queue"_s.arg(id), {});
        QCOMPARE(cancelled.object()[u"status"_s].toString(), u"REFUNDED"_s);
        QCOMPARE(cancelled.object()[u"source"_s].toString(), u"wallet"_s);
        QCOMPARE(state()[u"balance"_s].toInteger(), balance + queued[u"total"_s].toInteger());
        QCOMPARE(m_client.post(u"/v1/orders/%1/cancel-queue"_s.arg(id), {}).code(), u"order_not_cancellable"_s);
    }
};

WALLET_TEST_GUILESS_MAIN(DoubleSteamTest)
#include "tst_doublesteam.moc"
