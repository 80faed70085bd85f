/*
 * Puts one running ServiceDouble through the account requests a client makes and compares
 * statuses, error codes and JSON members. The double is started once, then reset and given the
 * account u1 before each test, so tests share the object but start from the same account. A test
 * arranges what it needs through control requests under /__double/, acts through m_client under
 * /v1/, and reads the result back from the answer or from a fresh state(). Within one test the
 * order matters: idempotency keys, used quotes and the advanced clock carry over from step to
 * step.
 */
#include "DoubleClient.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QTest>

using namespace Qt::StringLiterals;

// The double's account pages: history paging, notifications, plans and
// their checkout, the plan comparison and feedback.
class DoubleAccountTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Declared after m_service because it is built from it: members are initialised in the order
    // of their declaration and destroyed in reverse.
    DoubleClient m_client{m_service};

    // Asks the double anew at each call, so a value kept from it is a snapshot. Call it again
    // after a step that should have changed the plan, the balance or the unread count.
    QJsonObject state() { return m_client.get(u"/v1/state?activities=1"_s).object(); }

    // Sets up account u1 alone, the one init() adds. Tests also call it halfway through to move
    // the same account into another situation.
    void seedWallet(const QJsonObject &members)
    {
        m_service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, members}}}});
    }

    // The key is the order's idempotency key: repeat it to play a retry, pass a new one for a new
    // order. The whole answer is returned, not just its object, so that refusals can be checked by
    // status and code.
    DoubleClient::Answer subscribe(const QString &plan, const QString &method, const QString &key, const QJsonObject &more = {})
    {
        QJsonObject body{{u"plan"_s, plan}, {u"method"_s, method}, {u"email"_s, u"anna@example.com"_s}, {u"idempotency"_s, key}};
        // insert() replaces a member that is already there, so "more" can override the four
        // defaults as well as add to them.
        for (auto it = more.begin(); it != more.end(); ++it)
            body.insert(it.key(), it.value());
        return m_client.post(u"/v1/subscriptions"_s, body);
    }

    // A complete, acceptable request that tests then spoil in one place. The idempotency key is
    // always F-1, so a second, different request within one test needs a key of its own or it is
    // refused as a reuse.
    static QJsonObject feedback(const QString &message = u"Steam не пополнился, помогите"_s, const QJsonArray &attachments = {})
    {
        return {{u"idempotency"_s, u"F-1"_s}, {u"kind"_s, u"complaint"_s}, {u"message"_s, message}, {u"version"_s, u"1.4.0"_s},
                {u"platform"_s, u"linux"_s},  {u"language"_s, u"ru"_s},      {u"attachments"_s, attachments}};
    }

    // The size is that of the file before encoding, which is what the limits count. Base64 makes
    // it a third longer: 2 MiB, 2097152 bytes, travel as 2796204 characters.
    static QJsonObject attachment(const QString &name, qsizetype bytes)
    {
        return {{u"name"_s, name}, {u"data"_s, QString::fromLatin1(QByteArray(bytes, 'x').toBase64())}};
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    // Qt Test runs this before each test function and each data row. That is what lets keys such
    // as S-1 and F-1 be used again from test to test, and the account has to be added after the
    // reset for the requests to be signed in.
    void init()
    {
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    void historyOf250()
    {
        m_service.control("POST", u"/__double/history"_s, {{u"account"_s, u"u1"_s}, {u"count"_s, 250}});
        const QJsonObject first = m_client.get(u"/v1/history?activities=1&page=1&kind=all"_s).object();
        QCOMPARE(first[u"total"_s].toInt(), 250);
        QCOMPARE(first[u"rows"_s].toArray().size(), 100);
        // One second past the newest row, so the bound takes in the whole history while holding
        // the listing still between page requests.
        const double before = first[u"rows"_s][0][u"created"_s].toDouble() + 1;
        // Filled in two steps: the first arg() replaces %1, the lowest number left, and the next
        // one %2. The time is written in fixed notation because the default format keeps six
        // significant digits and would turn seconds since the epoch into something like 1.7e+09.
        const QString query = u"/v1/history?activities=1&page=%1&kind=all&before=%2"_s;
        const QJsonArray third = m_client.get(query.arg(3).arg(before, 0, 'f', 3)).object()[u"rows"_s].toArray();
        QCOMPARE(third.size(), 50);
        QCOMPARE(m_client.get(query.arg(4).arg(before, 0, 'f', 3)).object()[u"rows"_s].toArray().size(), 0);
        // Newest first across the pages, each operation once.
        QSet<QString> seen;
        // Starts at the bound, so the first row is checked against it too. Rows with equal times
        // are allowed.
        double previous = before;
        for (int page = 1; page <= 3; ++page) {
            for (const QJsonValue &row : m_client.get(query.arg(page).arg(before, 0, 'f', 3)).object()[u"rows"_s].toArray()) {
                QVERIFY(row[u"created"_s].toDouble() <= previous);
                previous = row[u"created"_s].toDouble();
                seen.insert(row[u"id"_s].toString());
            }
        }
        // A row repeated on two pages would not enlarge the set, so a shifted page shows up here
        // as fewer than 250 ids.
        QCOMPARE(seen.size(), 250);
        // A later operation stays out of a listing pinned by "before".
        const QJsonObject pinned = m_client.get(query.arg(1).arg(QString::number(first[u"rows"_s][10][u"created"_s].toDouble(), 'g', 17))).object();
        // The bound is the time of row 10, so rows 0 to 9 drop out and row 10 itself still counts:
        // 250 - 10 = 240. Its 17 significant digits carry the double over exactly; rounding it
        // down could lose that row.
        QCOMPARE(pinned[u"total"_s].toInt(), 240);
        // With a kind given, the total counts the matching rows only, 50 of the 250, and not the
        // whole history.
        const QJsonObject plans = m_client.get(u"/v1/history?activities=1&page=1&kind=subscription"_s).object();
        QCOMPARE(plans[u"total"_s].toInt(), 50);
        for (const QJsonValue &row : plans[u"rows"_s].toArray())
            QCOMPARE(row[u"kind"_s].toString(), u"subscription"_s);
    }

    void historySearch()
    {
        // The search text travels in a header, percent-encoded, not in the query. Hence send()
        // with the headers spelled out instead of get().
        const auto found = m_client.send("GET", u"/v1/history?activities=1&page=1&kind=all"_s,
                                         DoubleClient::signedIn("token-1") << QPair<QByteArray, QByteArray>("X-Dodazu-Search", "little%20brother"));
        const QJsonArray rows = found.object()[u"rows"_s].toArray();
        // Without this an empty result would pass, since the loop below would have nothing to
        // compare.
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue &row : rows)
            QCOMPARE(row[u"login"_s].toString(), u"little brother"_s);
    }

    // Every seeded notification is about something the account has: an
    // order or a balance return.
    void notificationsNameRealOperations()
    {
        const QJsonArray items = m_client.get(u"/v1/notifications"_s).object()[u"items"_s].toArray();
        QVERIFY(items.size() >= 4);
        bool aboutReturns = false;
        for (const QJsonValue &item : items) {
            const QString subject = item[u"subject"_s].toString();
            QVERIFY2(!subject.isEmpty(), qPrintable(item[u"id"_s].toString()));
            // The kind's prefix decides where the subject is looked up: "return_" means a balance
            // return, anything else must be found among the orders.
            const bool aboutReturn = item[u"kind"_s].toString().startsWith(u"return_"_s);
            aboutReturns |= aboutReturn;
            QCOMPARE(m_client.get((aboutReturn ? u"/v1/returns/"_s : u"/v1/orders/"_s) + subject).status, 200);
        }
        // Makes sure the returns route was really tried; a seed with orders alone would otherwise
        // pass.
        QVERIFY(aboutReturns);
        QCOMPARE(items[0][u"read"_s].toBool(), false);
    }

    void notificationsPagedAndRead()
    {
        // This preset brings no notifications of its own, so the counts below come from the 45
        // added here: n44 to n25, then n24 to n5, then n4 to n0.
        seedWallet({{u"preset"_s, u"new"_s}});
        for (int i = 0; i < 45; ++i)
            m_service.control("POST", u"/__double/notifications"_s,
                              {{u"account"_s, u"u1"_s}, {u"notification"_s, QJsonObject{{u"id"_s, u"n%1"_s.arg(i)}, {u"subject"_s, u"op-%1"_s.arg(i)}}}});
        QJsonObject page = m_client.get(u"/v1/notifications"_s).object();
        QCOMPARE(page[u"items"_s].toArray().size(), 20);
        QCOMPARE(page[u"unread"_s].toInt(), 45);
        QCOMPARE(page[u"items"_s][0][u"id"_s].toString(), u"n44"_s);
        QVERIFY(page[u"nextBefore"_s].isDouble());
        // The cursor comes from the page before, so the pages have to be read in order. The last
        // page has no nextBefore, which is how a client knows to stop.
        page = m_client.get(u"/v1/notifications?before=%1"_s.arg(page[u"nextBefore"_s].toInteger())).object();
        QCOMPARE(page[u"items"_s][0][u"id"_s].toString(), u"n24"_s);
        page = m_client.get(u"/v1/notifications?before=%1"_s.arg(page[u"nextBefore"_s].toInteger())).object();
        QCOMPARE(page[u"items"_s].toArray().size(), 5);
        QVERIFY(!page.contains(u"nextBefore"_s));

        // The ids come from the first and the last page, so marking does not depend on what was
        // listed last: 45 - 3 = 42, and the state must report the same number.
        const auto read = m_client.post(u"/v1/notifications/read"_s, {{u"ids"_s, QJsonArray{u"n44"_s, u"n43"_s, u"n0"_s}}});
        QCOMPARE(read.object(), (QJsonObject{{u"unread"_s, 42}}));
        QCOMPARE(state()[u"notificationSummary"_s].toObject(), (QJsonObject{{u"unread"_s, 42}}));
        // A request names ids or asks for all; both together are refused, even though the id
        // exists.
        QCOMPARE(m_client.post(u"/v1/notifications/read"_s, {{u"ids"_s, QJsonArray{u"n1"_s}}, {u"all"_s, true}}).status, 400);
    }

    void cryptoPlanQuote()
    {
        const auto answer = m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"ultra"_s}, {u"payCurrency"_s, u"usdttrc20"_s}});
        QCOMPARE(answer.status, 409); // the demo account runs Lite
        // With the plan back at standard, the request refused above is accepted.
        seedWallet({{u"plan"_s, u"standard"_s}});
        const QJsonObject quote = m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"ultra"_s}, {u"payCurrency"_s, u"usdttrc20"_s}}).object();
        QCOMPARE(quote[u"kind"_s].toString(), u"crypto_subscription"_s);
        // Amounts are in hundredths of a rouble, so 24900 is 249 roubles. With no service fee the
        // total equals the amount.
        QCOMPARE(quote[u"amount"_s].toInteger(), 24900);
        QCOMPARE(quote[u"total"_s].toInteger(), 24900);
        QCOMPARE(quote[u"serviceFee"_s].toInteger(), 0);
        QCOMPARE(quote[u"payCurrency"_s].toString(), u"usdttrc20"_s);
        QCOMPARE(quote[u"chargeCurrency"_s].toString(), u"USD"_s);
        QVERIFY(quote[u"chargeAmount"_s].toInteger() >= 1);
        QVERIFY(quote[u"expires"_s].toDouble() > QDateTime::currentSecsSinceEpoch());
        QVERIFY(!QUuid::fromString(quote[u"id"_s].toString()).isNull());
        QVERIFY(!quote[u"estimatedCryptoAmount"_s].toString().isEmpty());

        // Three different refusals: a plan that is not sold, a currency that is unknown (the match
        // is case-sensitive, and an empty name counts as unknown), and a currency member that is
        // absent, which makes the request itself malformed.
        QCOMPARE(m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"standard"_s}, {u"payCurrency"_s, u"usdttrc20"_s}}).code(), u"bad_plan"_s);
        QCOMPARE(m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"lite"_s}, {u"payCurrency"_s, u"USDTTRC20"_s}}).code(), u"bad_currency"_s);
        QCOMPARE(m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"lite"_s}, {u"payCurrency"_s, u""_s}}).code(), u"bad_currency"_s);
        QCOMPARE(m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"lite"_s}}).code(), u"bad_request"_s);

        // The quote orders the crypto subscription, once, before it expires.
        const QJsonObject crypto{{u"payCurrency"_s, u"usdttrc20"_s}, {u"quoteId"_s, quote[u"id"_s]}};
        const auto placed = subscribe(u"ultra"_s, u"crypto"_s, u"S-1"_s, crypto);
        QCOMPARE(placed.status, 200);
        QCOMPARE(placed.object()[u"crypto"_s][u"currency"_s].toString(), u"usdttrc20"_s);
        QCOMPARE(placed.object()[u"chargeAmount"_s], quote[u"chargeAmount"_s]);
        // A new key does not revive a used quote: it gets the same code as one that ran out.
        QCOMPARE(subscribe(u"ultra"_s, u"crypto"_s, u"S-2"_s, crypto).code(), u"quote_expired_before_init"_s);
        const QString late = m_client.post(u"/v1/subscription-quote"_s, {{u"plan"_s, u"lite"_s}, {u"payCurrency"_s, u"usdttrc20"_s}}).object()[u"id"_s].toString();
        // The quote has to be taken before the clock moves, so that it is the waiting that makes
        // it stale.
        m_service.advanceClock(600);
        QCOMPARE(subscribe(u"lite"_s, u"crypto"_s, u"S-3"_s, {{u"payCurrency"_s, u"usdttrc20"_s}, {u"quoteId"_s, late}}).code(),
                 u"quote_expired_before_init"_s);
        QCOMPARE(subscribe(u"lite"_s, u"crypto"_s, u"S-4"_s, {{u"payCurrency"_s, u"usdttrc20"_s}}).code(), u"bad_request"_s);
    }

    void planFromTheBalance()
    {
        seedWallet({{u"preset"_s, u"new"_s}, {u"balance"_s, 50000}, {u"balanceAvailable"_s, 50000}});
        // A pay currency has no place in a payment from the balance. The refusal does not use up
        // the key: the next order succeeds with the same S-1.
        QCOMPARE(subscribe(u"lite"_s, u"wallet"_s, u"S-1"_s, {{u"payCurrency"_s, u"usdttrc20"_s}}).code(), u"bad_request"_s);
        const auto placed = subscribe(u"lite"_s, u"wallet"_s, u"S-1"_s);
        QCOMPARE(placed.status, 200);
        QCOMPARE(placed.object()[u"status"_s].toString(), u"COMPLETED"_s);
        QCOMPARE(placed.object()[u"plan"_s].toString(), u"lite"_s);
        QCOMPARE(placed.object()[u"amount"_s].toInteger(), 9900);
        const QJsonObject after = state();
        QCOMPARE(after[u"plan"_s].toString(), u"lite"_s);
        // 50000 - 9900 = 40100.
        QCOMPARE(after[u"balance"_s].toInteger(), 40100);
        // The plan runs for 30 days; the margins leave room for the time between the order and
        // this reading.
        const double days = (after[u"expires"_s].toDouble() - QDateTime::currentSecsSinceEpoch()) / 86400;
        QVERIFY(days > 29.9 && days <= 30.01);
        // The same key: the same answer; a new order while the plan runs: refused.
        QCOMPARE(subscribe(u"lite"_s, u"wallet"_s, u"S-1"_s).body, placed.body);
        QCOMPARE(subscribe(u"ultra"_s, u"wallet"_s, u"S-2"_s).code(), u"plan_active"_s);
        QCOMPARE(after[u"transactions"_s][0][u"kind"_s].toString(), u"subscription"_s);
    }

    void planPaidOnItsPage()
    {
        seedWallet({{u"preset"_s, u"new"_s}});
        // The new account's balance does not cover even the cheaper plan.
        QCOMPARE(subscribe(u"lite"_s, u"wallet"_s, u"S-1"_s).code(), u"insufficient_funds"_s);
        const auto placed = subscribe(u"ultra"_s, u"stripe"_s, u"S-2"_s);
        QCOMPARE(placed.status, 200);
        const QJsonObject operation = placed.object();
        QCOMPARE(operation[u"status"_s].toString(), u"PAYMENT_PENDING"_s);
        QVERIFY(operation[u"paymentURL"_s].toString().startsWith(u"https://checkout.stripe.com/"_s));
        QCOMPARE(operation[u"chargeCurrency"_s].toString(), u"USD"_s);
        // Placing the order changes nothing yet: the plan switches only once the payment is
        // reported, which the control request below does in place of the checkout page.
        QCOMPARE(state()[u"plan"_s].toString(), u"standard"_s);
        m_service.control("POST", u"/__double/orders/paid"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, operation[u"id"_s]}});
        QCOMPARE(state()[u"plan"_s].toString(), u"ultra"_s);
    }

    void benefits()
    {
        seedWallet({{u"preset"_s, u"new"_s}, {u"firstEligible"_s, false}});
        const auto answer = m_client.post(u"/v1/benefits"_s, {{u"amount"_s, 1000000}, {u"method"_s, u"sbp"_s}});
        QCOMPARE(answer.status, 200);
        const QJsonArray rows = answer.object()[u"rows"_s].toArray();
        QCOMPARE(rows.size(), 3);
        // For a top-up of 1000000 the fees are 3.9%, 1.9% and nothing. The totals come to 1039000
        // for standard, 1000000 + 19000 + 9900 = 1028900 for lite and 1024900 for ultra.
        const QList<qint64> fees{39000, 19000, 0};
        const QList<qint64> subscriptions{0, 9900, 24900};
        const QStringList plans{u"standard"_s, u"lite"_s, u"ultra"_s};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject row = rows[i].toObject();
            // keys() returns the names sorted, so the expected list has to be alphabetical. It
            // also fails when a member is added.
            QCOMPARE(row.keys(), (QStringList{u"available"_s, u"bonus"_s, u"fee"_s, u"plan"_s, u"promo"_s, u"subscription"_s, u"total"_s}));
            QCOMPARE(row[u"plan"_s].toString(), plans[i]);
            QCOMPARE(row[u"fee"_s].toInteger(), fees[i]);
            QCOMPARE(row[u"subscription"_s].toInteger(), subscriptions[i]);
            QCOMPARE(row[u"total"_s].toInteger(), 1000000 + fees[i] + subscriptions[i]);
            QCOMPARE(row[u"available"_s].toBool(), true);
        }
        // A Lite customer cannot switch before the period ends.
        seedWallet({{u"preset"_s, u"demo"_s}});
        const QJsonArray demo = m_client.post(u"/v1/benefits"_s, {{u"amount"_s, 1000000}, {u"method"_s, u"sbp"_s}}).object()[u"rows"_s].toArray();
        QCOMPARE(demo[0][u"available"_s].toBool(), false);
        QCOMPARE(demo[1][u"available"_s].toBool(), true);
        // The running plan is already paid for, so its row adds 0 where a new customer's had 9900.
        QCOMPARE(demo[1][u"subscription"_s].toInteger(), 0);
    }

    void benefitsRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        // The first two rows lie one hundredth of a rouble outside the range, which runs from 100
        // to 15 000 roubles.
        QTest::newRow("99,99 ₽") << QJsonObject{{u"amount"_s, 9999}, {u"method"_s, u"sbp"_s}} << u"amount_out_of_range"_s;
        QTest::newRow("15 000,01 ₽") << QJsonObject{{u"amount"_s, 1500001}, {u"method"_s, u"sbp"_s}} << u"amount_out_of_range"_s;
        QTest::newRow("crypto") << QJsonObject{{u"amount"_s, 100000}, {u"method"_s, u"crypto"_s}} << u"method_unavailable"_s;
        QTest::newRow("amount as text") << QJsonObject{{u"amount"_s, u"100000"_s}, {u"method"_s, u"sbp"_s}} << u"bad_request"_s;
        QTest::newRow("a member more") << QJsonObject{{u"amount"_s, 100000}, {u"method"_s, u"sbp"_s}, {u"plan"_s, u"lite"_s}} << u"bad_request"_s;
    }

    void benefitsRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const auto answer = m_client.post(u"/v1/benefits"_s, body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), code);
    }

    void feedbackFiledOnce()
    {
        // Both files sit on an edge that must be accepted: one is empty, the other is exactly 2
        // MiB and has its extension in capitals.
        const QJsonArray files{attachment(u"photo-1.png"_s, 0), attachment(u"REPORT.PDF"_s, 2 * 1024 * 1024)};
        const auto filed = m_client.post(u"/v1/feedback"_s, feedback(u"  Steam не пополнился  "_s, files));
        QCOMPARE(filed.status, 200);
        QCOMPARE(filed.object().keys(), (QStringList{u"id"_s, u"status"_s}));
        QCOMPARE(filed.object()[u"status"_s].toString(), u"QUEUED"_s);
        // A retry of the same request gets the same receipt; the key used
        // for another request is refused. One request is filed.
        QCOMPARE(m_client.post(u"/v1/feedback"_s, feedback(u"  Steam не пополнился  "_s, files)).body, filed.body);
        const auto edited = m_client.post(u"/v1/feedback"_s, feedback(u"Steam не пополнился, заказ вчера"_s));
        QCOMPARE(edited.status, 422);
        QCOMPARE(edited.code(), u"idempotency_key_reused"_s);
        const QJsonArray received = m_service.control("GET", u"/__double/feedback"_s).toArray();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][u"platform"_s].toString(), u"linux"_s);
        // The message is kept as typed, with its outer spaces.
        QCOMPARE(received[0][u"message"_s].toString(), u"  Steam не пополнился  "_s);
        QCOMPARE(received[0][u"attachments"_s][1][u"size"_s].toInt(), 2 * 1024 * 1024);

        // Sets the status that later requests are answered with.
        m_service.control("POST", u"/__double/feedback"_s, {{u"status"_s, u"ACCEPTED"_s}});
        QJsonObject next = feedback();
        next[u"idempotency"_s] = u"F-2"_s;
        next[u"platform"_s] = u"mac"_s;
        QCOMPARE(m_client.post(u"/v1/feedback"_s, next).object()[u"status"_s].toString(), u"ACCEPTED"_s);
    }

    void feedbackRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QJsonObject windows = feedback();
        windows[u"platform"_s] = u"windows"_s;
        QJsonObject noAttachments = feedback();
        noAttachments.remove(u"attachments"_s);
        QJsonObject kind = feedback();
        kind[u"kind"_s] = u"praise"_s;
        QTest::newRow("ten spaces") << feedback(QString(10, u' ')) << 400;
        // Length is counted in characters as a reader sees them: the thumb and its skin tone are
        // two code points but one character, the tenth here. Likewise the 5 000 emoji below pass
        // although they take 20 000 UTF-16 units.
        QTest::newRow("nine letters and a skin-toned thumb") << feedback(u"ещёчутьок👍🏽"_s) << 200;
        QTest::newRow("5 001 characters") << feedback(QString(5001, u'я')) << 400;
        QTest::newRow("5 000 emoji") << feedback(QString(u"👍🏽"_s).repeated(5000)) << 200;
        QTest::newRow("four files") << feedback(u"Steam не пополнился"_s, {attachment(u"a.txt"_s, 1), attachment(u"b.txt"_s, 1), attachment(u"c.txt"_s, 1),
                                                                        attachment(u"d.txt"_s, 1)})
                                    << 400;
        QTest::newRow("2 MiB and a byte") << feedback(u"Steam не пополнился"_s, {attachment(u"big.log"_s, 2 * 1024 * 1024 + 1)}) << 400;
        // Each file is within its own limit; only the sum, 4 MiB and one byte, is too much.
        QTest::newRow("over 4 MiB in all")
            << feedback(u"Steam не пополнился"_s, {attachment(u"a.png"_s, 2 * 1024 * 1024), attachment(u"b.png"_s, 2 * 1024 * 1024), attachment(u"c.png"_s, 1)})
            << 400;
        QTest::newRow("no extension") << feedback(u"Steam не пополнился"_s, {attachment(u"README"_s, 10)}) << 400;
        QTest::newRow("an executable") << feedback(u"Steam не пополнился"_s, {attachment(u"run.sh"_s, 10)}) << 400;
        // The line break is the fault: a lenient decoder would skip it, so this row holds the
        // double to strict base64.
        QTest::newRow("not base64") << feedback(u"Steam не пополнился"_s, {QJsonObject{{u"name"_s, u"a.txt"_s}, {u"data"_s, u"YWJj\nZA=="_s}}}) << 400;
        QTest::newRow("another platform") << windows << 400;
        QTest::newRow("another kind") << kind << 400;
        QTest::newRow("without attachments") << noAttachments << 400;
    }

    void feedbackRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // Every row sends the key F-1, so the accepted ones rely on the reset between rows;
        // without it the second would get 422.
        QCOMPARE(m_client.post(u"/v1/feedback"_s, body).status, status);
    }

    // Its own body limit: four mebibytes of files fit, more is refused
    // before it is read as JSON.
    void feedbackBodyLimit()
    {
        // The padding goes in before the closing brace, so the body stays valid JSON and its size
        // is the only ground for a 413. Four mebibytes of files take 5592408 characters in base64,
        // less than the 6 MiB added here.
        QByteArray huge = QJsonDocument(feedback()).toJson(QJsonDocument::Compact);
        huge.insert(huge.size() - 1, ",\"padding\":\"" + QByteArray(6 * 1024 * 1024, 'x') + "\"");
        QCOMPARE(m_client.postRaw(u"/v1/feedback"_s, huge).status, 413);
        // A mebibyte is already too much for this address, while feedback takes a file of twice
        // that. The extra member alone would give 400, so 413 shows that the size is judged first.
        const QByteArray other = "{\"amount\":100000,\"method\":\"sbp\",\"pad\":\"" + QByteArray(1024 * 1024, 'x') + "\"}";
        QCOMPARE(m_client.postRaw(u"/v1/benefits"_s, other).status, 413);
    }
};

WALLET_TEST_GUILESS_MAIN(DoubleAccountTest)
#include "tst_doubleaccount.moc"
