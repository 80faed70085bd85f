/*
 * Drives a running ServiceDouble over HTTP through DoubleClient and checks the wallet's money
 * paths in both directions. A deposit goes from pricing to a quote, from the quote to an order,
 * and from a paid order to a credited balance; a return goes from a quote to a submission, which
 * then settles or is cancelled. Requests to /v1 act as the signed-in account u1, while /__double
 * control calls and the movable clock stand in for the outside events: a confirmed launch, a
 * received payment, passing time. Amounts in whole numbers are kopecks, and typed deposit amounts
 * are text. Tests share one service and client, so the service is reset and u1 added again before
 * each test function and data row.
 */
#include "DoubleClient.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QJsonDocument>
#include <QSet>
#include <QRegularExpression>
#include <QUuid>
#include <QTest>

using namespace Qt::StringLiterals;

// The double's deposits and balance returns: previews and quotes with the
// 1 % fee, orders, invoices, crediting and settling on the clock.
class DoubleMoneyTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Must stay declared after m_service: members are initialized in the order of declaration, and
    // this one is built from it.
    DoubleClient m_client{m_service};

    // Body shared by preview and quote requests. The amount stays text, as a JSON number is
    // refused with bad_request.
    static QJsonObject pricing(const QString &amount, const QString &currency = u"RUB"_s, const QString &method = u"sbp"_s,
                               const QString &coin = {})
    {
        QJsonObject body{{u"inputAmount"_s, amount}, {u"inputCurrency"_s, currency}, {u"method"_s, method}};
        // The member is left out when there is no coin, not sent empty: SBP with a coin is
        // refused, and so is crypto without one.
        if (!coin.isEmpty())
            body.insert(u"payCurrency"_s, coin);
        return body;
    }

    // Pads n with zeros to twelve digits, so uuid(502) ends in 000000000502. The return tests use
    // 502 for the seed's card payment and 503 for its crypto payment.
    static QString uuid(int n) { return u"3f6d2a9c-5b1e-4c7d-9a08-%1"_s.arg(n, 12, 10, QLatin1Char('0')); }
    // Has the shape cryptoDepositInvoice checks for: T and 33 more characters of the Base58
    // alphabet. The return tests give it as the usdttrc20 address.
    static QString tronAddress() { return u"TQ5NkN8d1xT7b3cWZ9uP3rM6yH2fK4sJ8e"_s; }

    // Asks the service anew at each call, so a before and after comparison needs two calls around
    // the change.
    QJsonObject state() { return m_client.get(u"/v1/state?activities=1"_s).object(); }

    // Marks the client's current launch as confirmed for u1. Without it a return quote is refused
    // with reauth_required; with byPin true a quote is given but its submission is still refused.
    void confirmRun(bool byPin = false)
    {
        m_service.control("POST", u"/__double/runs/confirm"_s,
                          {{u"account"_s, u"u1"_s}, {u"runId"_s, QString::fromLatin1(DoubleClient::runId())}, {u"byPin"_s, byPin}});
    }

    // Needs confirmRun first. The addresses object is sent even when empty; "auto" lets the
    // service choose the payments, while a payment's id ties the return to that one.
    DoubleClient::Answer returnQuote(qint64 amount, const QString &destination = u"auto"_s, const QJsonObject &addresses = {})
    {
        return m_client.post(u"/v1/return-quote"_s, {{u"amount"_s, amount}, {u"cryptoAddresses"_s, addresses}, {u"destination"_s, destination}});
    }

    // The defaults make a valid submission, so a test changes only the argument it is about.
    // Calling it twice with the same arguments repeats both key and body, which is what makes the
    // second call a replay.
    DoubleClient::Answer submitReturn(const QString &quoteId, const QString &key = u"R-1"_s, const QString &consent = u"wallet-return-v1"_s)
    {
        return m_client.post(u"/v1/returns"_s, {{u"idempotency"_s, key}, {u"quoteId"_s, quoteId}, {u"consent"_s, consent}});
    }

    // The checks the client makes of a return quote, all of them.
    static void verifyReturnQuote(const QJsonObject &quote, qint64 amount, const QString &destination)
    {
        // A failed check here leaves only this function by default: the test is marked as failed,
        // but the caller goes on to its next line.
        QCOMPARE(quote[u"amount"_s].toInteger(), amount);
        // One per cent in whole kopecks, half a kopeck rounded up: 100 gives 150 / 100 = 1, and
        // 100000 gives 100050 / 100 = 1000. The fee comes out of the returned amount, where a
        // deposit adds it on top.
        const qint64 fee = (amount + 50) / 100;
        QCOMPARE(quote[u"serviceFee"_s].toInteger(), fee);
        QCOMPARE(quote[u"net"_s].toInteger(), amount - fee);
        QVERIFY(quote[u"expires"_s].toDouble() > QDateTime::currentSecsSinceEpoch());
        // fromString gives a null UUID for text it can't parse, so this rejects both a missing and
        // a malformed id.
        QVERIFY(!QUuid::fromString(quote[u"id"_s].toString()).isNull());
        const QJsonArray parts = quote[u"parts"_s].toArray();
        // The loop below checks nothing when there are no parts, so emptiness has to fail here.
        QVERIFY(!parts.isEmpty() && parts.size() <= 32);
        qint64 gross = 0, fees = 0, net = 0;
        for (const QJsonValue &value : parts) {
            const QJsonObject part = value.toObject();
            QVERIFY(part[u"gross"_s].toInteger() >= 1 && part[u"gross"_s].toInteger() <= amount);
            // The fee stays strictly below the gross, so no part pays out zero or less.
            QVERIFY(part[u"fee"_s].toInteger() >= 0 && part[u"fee"_s].toInteger() < part[u"gross"_s].toInteger());
            QCOMPARE(part[u"net"_s].toInteger(), part[u"gross"_s].toInteger() - part[u"fee"_s].toInteger());
            // Digit strings, not numbers: 37 digits are far beyond what a 64-bit integer or a JSON
            // double holds exactly.
            QVERIFY(QRegularExpression(u"^[0-9]{1,37}$"_s).match(part[u"receiveAmount"_s].toString()).hasMatch());
            QVERIFY(QRegularExpression(u"^[0-9]{1,37}$"_s).match(part[u"processorFee"_s].toString()).hasMatch());
            // Types are checked because a missing receiveDecimals would read as 0, which looks
            // like a valid count of decimals.
            QVERIFY(part[u"receiveDecimals"_s].isDouble() && part[u"receiveCurrency"_s].isString() && part[u"processorFeeCurrency"_s].isString());
            // A named payment must carry the whole return, so each part has to point to it; "auto"
            // may spread over several.
            if (destination != u"auto"_s)
                QCOMPARE(part[u"operation"_s].toString(), destination);
            gross += part[u"gross"_s].toInteger();
            fees += part[u"fee"_s].toInteger();
            net += part[u"net"_s].toInteger();
        }
        // The parts must add up to the quote exactly, fee included. Rounding each part by itself
        // would not do: two parts of 50 kopecks would give 1 + 1 = 2 of fee, while the whole 100
        // has a fee of 1.
        QCOMPARE(gross, amount);
        QCOMPARE(fees, fee);
        QCOMPARE(net, amount - fee);
    }

private Q_SLOTS:
    // Runs once before the other tests; if the service doesn't start, Qt Test runs none of them.
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        // Tests reuse the keys D-1 and R-1, move the clock and change the seed, so each needs a
        // service without traces of the one before. The account is added after the reset, not
        // before, so that the reset can't take it away.
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    // The amount column is what should reach the wallet, in kopecks and without the fee; the test
    // derives fee and total from it.
    void depositPreview_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<qint64>("amount");
        QTest::newRow("1 000 ₽") << pricing(u"1000"_s) << qint64(100000);
        // The pair sits on both sides of the rounding step: 10049 + 50 = 10099 gives a fee of 100,
        // 10050 + 50 = 10100 gives 101.
        QTest::newRow("half a kopeck of fee goes down") << pricing(u"100.49"_s) << qint64(10049);
        QTest::newRow("half a kopeck of fee goes up") << pricing(u"100.50"_s) << qint64(10050);
        // Foreign input is converted to whole kopecks first and the fee is taken of the result:
        // 97126 gives a fee of 971 and a total of 98097.
        QTest::newRow("10.5 USD by card") << pricing(u"10.5"_s, u"USD"_s, u"stripe"_s) << qint64(97126);
        QTest::newRow("1 000 ₽ in Tether") << pricing(u"1000"_s, u"RUB"_s, u"crypto"_s, u"usdttrc20"_s) << qint64(100000);
        // Here the amount is typed in the coin itself, so inputCurrency and payCurrency are the
        // same; 115763 gives a fee of 1158 and a total of 116921.
        QTest::newRow("12.5 Tether") << pricing(u"12.5"_s, u"usdttrc20"_s, u"crypto"_s, u"usdttrc20"_s) << qint64(115763);
    }

    void depositPreview()
    {
        QFETCH(QJsonObject, body);
        QFETCH(qint64, amount);
        const auto answer = m_client.post(u"/v1/deposit-preview"_s, body);
        QCOMPARE(answer.status, 200);
        const QJsonObject preview = answer.object();
        // A preview can't be ordered, so it carries no id; depositFromQuoteToCredit checks that a
        // quote does.
        QCOMPARE(preview[u"id"_s].toString(), QString());
        QCOMPARE(preview[u"kind"_s].toString(), u"wallet_deposit"_s);
        QCOMPARE(preview[u"amount"_s].toInteger(), amount);
        QCOMPARE(preview[u"serviceFee"_s].toInteger(), (amount + 50) / 100);
        QCOMPARE(preview[u"total"_s].toInteger(), amount + (amount + 50) / 100);
        // Compared as JSON values, so the input must come back as the same text: "10.5" returned
        // as a number would fail.
        QCOMPARE(preview[u"inputAmount"_s], body[u"inputAmount"_s]);
        QCOMPARE(preview[u"inputCurrency"_s], body[u"inputCurrency"_s]);
        QCOMPARE(preview[u"method"_s], body[u"method"_s]);
        QVERIFY(preview[u"payable"_s].isBool());
        QVERIFY(preview[u"expires"_s].toDouble() > QDateTime::currentSecsSinceEpoch());
        // Card and crypto are charged in dollars, SBP is not. For SBP both members may be missing
        // or empty, since a missing chargeAmount reads as 0 and so is not >= 1.
        const bool charged = body[u"method"_s] != u"sbp"_s;
        QCOMPARE(preview[u"chargeCurrency"_s].toString(), charged ? u"USD"_s : QString());
        QCOMPARE(preview[u"chargeAmount"_s].toInteger() >= 1, charged);
        if (body[u"method"_s] == u"crypto"_s) {
            QCOMPARE(preview[u"payCurrency"_s].toString(), u"usdttrc20"_s);
            QCOMPARE(preview[u"network"_s].toString(), u"TRON"_s);
            // At most six decimals, the precision the invoice for this coin states in
            // cryptoDepositInvoice.
            QVERIFY(QRegularExpression(u"^[0-9]+(\\.[0-9]{1,6})?$"_s).match(preview[u"estimatedCryptoAmount"_s].toString()).hasMatch());
            QCOMPARE(preview[u"payable"_s].toBool(), true);
        }
    }

    // The same 1 000 ₽ that is payable in usdttrc20 is too little for usdterc20. The preview still
    // answers, marked as not payable, and says what would do instead.
    void cryptoBelowTheNetworkMinimum()
    {
        const QJsonObject preview = m_client.post(u"/v1/deposit-preview"_s, pricing(u"1000"_s, u"RUB"_s, u"crypto"_s, u"usdterc20"_s)).object();
        QCOMPARE(preview[u"belowMinimum"_s].toBool(), true);
        QCOMPARE(preview[u"payable"_s].toBool(), false);
        QCOMPARE(preview[u"minimumCryptoAmount"_s].toString(), u"25"_s);
        // 101000 is the 1 000 ₽ asked for plus its 1 % fee; the minimum has to lie above what this
        // deposit would cost.
        QVERIFY(preview[u"minimumWalletAmount"_s].toInteger() > 101000);
        QStringList alternatives;
        for (const QJsonValue &asset : preview[u"alternatives"_s].toArray()) {
            // QJsonObject::keys() is sorted, so the expected list must be alphabetical. Comparing
            // whole lists also catches a member too many.
            QCOMPARE(asset.toObject().keys(), (QStringList{u"code"_s, u"decimals"_s, u"name"_s, u"network"_s}));
            alternatives.append(asset[u"code"_s].toString());
        }
        // The other network's Tether must be offered, the refused one must not. The joined list is
        // printed on failure.
        QVERIFY2(alternatives.contains(u"usdttrc20"_s) && !alternatives.contains(u"usdterc20"_s), qPrintable(alternatives.join(u',')));
    }

    // Codes tell the kinds of refusal apart: bad_request for a wrong set or type of members,
    // bad_currency and bad_amount for an unusable value, amount_out_of_range for a readable amount
    // outside the limits.
    void depositPricingRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("code");
        QJsonObject number = pricing(u"1000"_s);
        // Replaces the text "1000" by the JSON number 1000, leaving the rest of the body valid.
        number[u"inputAmount"_s] = 1000;
        QTest::newRow("SBP in dollars") << pricing(u"10"_s, u"USD"_s) << u"bad_currency"_s;
        QTest::newRow("comma, not the canonical text") << pricing(u"1000,5"_s) << u"bad_amount"_s;
        QTest::newRow("three decimals") << pricing(u"100.125"_s) << u"bad_amount"_s;
        QTest::newRow("zero") << pricing(u"0"_s) << u"bad_amount"_s;
        // One kopeck below 100 ₽ and, in the next row, one above 15 000 ₽. Both are well-formed,
        // so the code is about the range, not the text.
        QTest::newRow("99,99 ₽") << pricing(u"99.99"_s) << u"amount_out_of_range"_s;
        QTest::newRow("15 000,01 ₽") << pricing(u"15000.01"_s) << u"amount_out_of_range"_s;
        QTest::newRow("crypto without a coin") << pricing(u"1000"_s, u"RUB"_s, u"crypto"_s) << u"bad_request"_s;
        QTest::newRow("a coin for SBP") << pricing(u"1000"_s, u"RUB"_s, u"sbp"_s, u"btc"_s) << u"bad_request"_s;
        // Coin codes are matched with their case: the same letters in lower case are accepted in
        // depositPreview.
        QTest::newRow("coin in other letters") << pricing(u"1000"_s, u"RUB"_s, u"crypto"_s, u"USDTTRC20"_s) << u"bad_currency"_s;
        QTest::newRow("amount as a number") << number << u"bad_request"_s;
    }

    void depositPricingRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QString, code);
        const auto answer = m_client.post(u"/v1/deposit-preview"_s, body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), code);
    }

    // Follows one SBP deposit through its life: quote, order, PAYMENT_PENDING, PAID, COMPLETED.
    // The quote is good for one order, and the key makes a repeated order harmless.
    void depositFromQuoteToCredit()
    {
        const QJsonObject quote = m_client.post(u"/v1/deposit-quote"_s, pricing(u"1000"_s)).object();
        QVERIFY(!QUuid::fromString(quote[u"id"_s].toString()).isNull());
        QCOMPARE(quote[u"payable"_s].toBool(), true);
        // The amount is the quoted one without the fee, 100000; the order's total of 101000 is
        // worked out by the service.
        const QJsonObject body{{u"amount"_s, 100000}, {u"method"_s, u"sbp"_s}, {u"quoteId"_s, quote[u"id"_s]},
                               {u"email"_s, u"anna@example.com"_s}, {u"idempotency"_s, u"D-1"_s}};
        const auto placed = m_client.post(u"/v1/deposits"_s, body);
        QCOMPARE(placed.status, 200);
        const QJsonObject operation = placed.object();
        QCOMPARE(operation[u"kind"_s].toString(), u"deposit"_s);
        QCOMPARE(operation[u"amount"_s].toInteger(), 100000);
        QCOMPARE(operation[u"fee"_s].toInteger(), 1000);
        QCOMPARE(operation[u"total"_s].toInteger(), 101000);
        QCOMPARE(operation[u"status"_s].toString(), u"PAYMENT_PENDING"_s);
        QVERIFY(operation[u"paymentURL"_s].toString().startsWith(u"https://qr.nspk.ru/"_s));
        // The same key and body: the first answer; the quote made one deposit.
        const auto again = m_client.post(u"/v1/deposits"_s, body);
        // Whole bodies are compared, so a replay must repeat the first answer byte for byte, the
        // order's id included.
        QCOMPARE(again.body, placed.body);
        QJsonObject other = body;
        // A new key makes this a new order, and the quote is already spent; the refusal is the
        // same code as for a quote that ran out.
        other[u"idempotency"_s] = u"D-2"_s;
        QCOMPARE(m_client.post(u"/v1/deposits"_s, other).code(), u"quote_expired_before_init"_s);

        // Read before the payment is reported, so that the later difference is this deposit alone.
        const qint64 balance = state()[u"balance"_s].toInteger();
        m_service.control("POST", u"/__double/orders/paid"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, operation[u"id"_s]}});
        // Payment and credit are separate steps: at 29 the order is still PAID, and the 2 more
        // bring the clock to 31, by when it is COMPLETED.
        m_service.advanceClock(29);
        QCOMPARE(m_client.get(u"/v1/orders/"_s + operation[u"id"_s].toString()).object()[u"status"_s].toString(), u"PAID"_s);
        m_service.advanceClock(2);
        const QJsonObject after = state();
        // The balance grows by 100000, not by the 101000 paid: the fee never reaches the wallet.
        QCOMPARE(after[u"balance"_s].toInteger(), balance + 100000);
        QCOMPARE(m_client.get(u"/v1/orders/"_s + operation[u"id"_s].toString()).object()[u"status"_s].toString(), u"COMPLETED"_s);
        // The payment can take money back now.
        const QJsonArray destinations = after[u"returnOptions"_s][u"destinations"_s].toArray();
        // The new payment must be first among the destinations, with the full credited amount open
        // for return. The notification below is likewise expected first in its list.
        QCOMPARE(destinations[0][u"id"_s], operation[u"id"_s]);
        QCOMPARE(destinations[0][u"availableAmount"_s].toInteger(), 100000);
        const QJsonObject told = m_client.get(u"/v1/notifications"_s).object()[u"items"_s][0].toObject();
        QCOMPARE(told[u"kind"_s].toString(), u"deposit_credited"_s);
        QCOMPARE(told[u"subject"_s], operation[u"id"_s]);
    }

    void cryptoDepositInvoice()
    {
        const QJsonObject quote = m_client.post(u"/v1/deposit-quote"_s, pricing(u"1000"_s, u"RUB"_s, u"crypto"_s, u"usdttrc20"_s)).object();
        // The amount is taken from the quote, since an order that differs from it is refused with
        // quote_mismatch.
        const auto placed = m_client.post(u"/v1/deposits"_s, {{u"amount"_s, quote[u"amount"_s]}, {u"method"_s, u"crypto"_s}, {u"quoteId"_s, quote[u"id"_s]},
                                                               {u"payCurrency"_s, u"usdttrc20"_s}, {u"email"_s, u"anna@example.com"_s},
                                                               {u"idempotency"_s, u"D-1"_s}});
        QCOMPARE(placed.status, 200);
        const QJsonObject invoice = placed.object()[u"crypto"_s].toObject();
        // Sorted as keys() returns them; the comparison fails on a missing member as well as on an
        // extra one.
        QCOMPARE(invoice.keys(), (QStringList{u"address"_s, u"amount"_s, u"currency"_s, u"decimals"_s, u"name"_s, u"network"_s, u"state"_s}));
        QCOMPARE(invoice[u"currency"_s].toString(), u"usdttrc20"_s);
        QCOMPARE(invoice[u"network"_s].toString(), u"TRON"_s);
        QCOMPARE(invoice[u"decimals"_s].toInt(), 6);
        QVERIFY(QRegularExpression(u"^T[1-9A-HJ-NP-Za-km-z]{33}$"_s).match(invoice[u"address"_s].toString()).hasMatch());
        // The estimate is a lower bound: the invoice may ask for more of the coin than the quote
        // estimated, not for less.
        QVERIFY(invoice[u"amount"_s].toString().toDouble() >= quote[u"estimatedCryptoAmount"_s].toString().toDouble());
        QCOMPARE(placed.object()[u"chargeCurrency"_s].toString(), u"USD"_s);
        // A crypto order is paid to the invoice's address, so there is no payment page; a missing
        // member would read as empty too.
        QCOMPARE(placed.object()[u"paymentURL"_s].toString(), QString());
    }

    // The how column names the single thing depositOrderRefusals spoils in an otherwise valid
    // order.
    void depositOrderRefusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("other amount than quoted") << u"amount"_s << 400 << u"quote_mismatch"_s;
        QTest::newRow("expired quote") << u"late"_s << 409 << u"quote_expired_before_init"_s;
        QTest::newRow("no receipt address") << u"email"_s << 400 << u"bad_email"_s;
        QTest::newRow("without the quote") << u"noquote"_s << 400 << u"bad_request"_s;
        QTest::newRow("quote below the network minimum") << u"minimum"_s << 400 << u"below_minimum"_s;
    }

    void depositOrderRefusals()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(QString, code);
        // "minimum" spoils no member of the body: its quote, for a coin whose minimum is above 1
        // 000 ₽, is itself the reason for the refusal. That is why the chain of changes below has
        // no branch for it.
        const bool crypto = how == u"minimum"_s;
        const QJsonObject quote =
            m_client.post(u"/v1/deposit-quote"_s, crypto ? pricing(u"1000"_s, u"RUB"_s, u"crypto"_s, u"usdterc20"_s) : pricing(u"1000"_s)).object();
        // Starts out valid, so the code that comes back belongs to the one change made below.
        QJsonObject body{{u"amount"_s, 100000}, {u"method"_s, crypto ? u"crypto"_s : u"sbp"_s}, {u"quoteId"_s, quote[u"id"_s]},
                         {u"email"_s, u"anna@example.com"_s}, {u"idempotency"_s, u"D-1"_s}};
        if (crypto)
            body.insert(u"payCurrency"_s, u"usdterc20"_s);
        // 100100 is still within the limits, so it can only clash with the quoted 100000. For
        // "late" the body stays as it is and the clock moves by 300, enough to end the quote.
        if (how == u"amount"_s)
            body[u"amount"_s] = 100100;
        else if (how == u"late"_s)
            m_service.advanceClock(300);
        else if (how == u"email"_s)
            body[u"email"_s] = QString();
        else if (how == u"noquote"_s)
            body.remove(u"quoteId"_s);
        const auto answer = m_client.post(u"/v1/deposits"_s, body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
    }

    // Where the account's fee is not 1 %, the typed roubles are ordered as
    // they are, without a quote.
    void directDeposit()
    {
        // Takes the fee of u1 to zero. The reset in init is what keeps this from the other tests,
        // which count on 1 %.
        m_service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"walletServiceFeeBps"_s, 0}}}}}});
        QCOMPARE(m_client.post(u"/v1/deposit-preview"_s, pricing(u"1000"_s)).code(), u"pricing_unavailable"_s);
        // 10000 is 100 ₽, the smallest amount accepted here, and without a fee the total equals
        // it; 9999 below is one kopeck short.
        const QJsonObject body{{u"amount"_s, 10000}, {u"method"_s, u"sbp"_s}, {u"email"_s, u"anna@example.com"_s}, {u"idempotency"_s, u"D-1"_s}};
        const auto placed = m_client.post(u"/v1/deposits"_s, body);
        QCOMPARE(placed.status, 200);
        QCOMPARE(placed.object()[u"amount"_s].toInteger(), 10000);
        QCOMPARE(placed.object()[u"total"_s].toInteger(), 10000);
        QJsonObject small = body;
        small[u"amount"_s] = 9999;
        // Each changed body gets a key of its own; under D-1 it would meet the order already
        // placed.
        small[u"idempotency"_s] = u"D-2"_s;
        QCOMPARE(m_client.post(u"/v1/deposits"_s, small).code(), u"amount_out_of_range"_s);
        QJsonObject quoted = body;
        // A well-formed id, so the refusal is for sending a quote at all where deposits go without
        // one.
        quoted[u"quoteId"_s] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        quoted[u"idempotency"_s] = u"D-3"_s;
        QCOMPARE(m_client.post(u"/v1/deposits"_s, quoted).code(), u"bad_request"_s);
    }

    // The parts column is the number of payments the return should be drawn from. uuid(502) and
    // uuid(503) are the seed's card and crypto payments.
    void returnQuotes_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QJsonObject>("addresses");
        QTest::addColumn<int>("parts");
        QTest::newRow("1 000 ₽ automatically") << qint64(100000) << u"auto"_s << QJsonObject{} << 1;
        // The first payment can't cover 600000, so "auto" has to go on to a second one, and the
        // fee of 6000 must come out exact over both parts.
        QTest::newRow("more than the first payment holds") << qint64(600000) << u"auto"_s << QJsonObject{} << 2;
        QTest::newRow("through the card payment") << qint64(150000) << uuid(502) << QJsonObject{} << 1;
        QTest::newRow("through the crypto payment") << qint64(150000) << uuid(503) << QJsonObject{{u"usdttrc20"_s, tronAddress()}} << 1;
        // The smallest return: (100 + 50) / 100 = 1, which leaves 99. One kopeck less is refused
        // in returnQuoteRefusals.
        QTest::newRow("1 ₽, fee 1 kopeck") << qint64(100) << u"auto"_s << QJsonObject{} << 1;
        // An empty string counts as not given and isn't checked as an address, so the quote
        // succeeds.
        QTest::newRow("an empty address is no address") << qint64(100000) << u"auto"_s << QJsonObject{{u"usdttrc20"_s, u""_s}} << 1;
    }

    void returnQuotes()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, destination);
        QFETCH(QJsonObject, addresses);
        QFETCH(int, parts);
        // Has to come before the quote, which an unconfirmed launch is refused.
        confirmRun();
        const auto answer = returnQuote(amount, destination, addresses);
        QCOMPARE(answer.status, 200);
        const QJsonObject quote = answer.object();
        QCOMPARE(quote.keys(), (QStringList{u"amount"_s, u"expires"_s, u"id"_s, u"net"_s, u"parts"_s, u"serviceFee"_s}));
        verifyReturnQuote(quote, amount, destination);
        QCOMPARE(quote[u"parts"_s].toArray().size(), parts);
        const QJsonObject first = quote[u"parts"_s][0].toObject();
        // Only a return through the crypto payment goes to the given address. The received
        // currency reads "USDT" there, not the asset code usdttrc20 under which the address was
        // sent.
        if (destination == uuid(503)) {
            QCOMPARE(first[u"channel"_s].toString(), u"crypto"_s);
            QCOMPARE(first[u"address"_s].toString(), tronAddress());
            QCOMPARE(first[u"receiveCurrency"_s].toString(), u"USDT"_s);
            QCOMPARE(first[u"receiveDecimals"_s].toInt(), 6);
        } else if (destination == uuid(502)) {
            QCOMPARE(first[u"receiveCurrency"_s].toString(), u"USD"_s);
        }
    }

    void returnQuoteRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Builds the body by hand in the shape returnQuote sends, so that a row can also add a
        // member that helper wouldn't.
        const auto body = [](qint64 amount, const QString &destination, const QJsonObject &addresses = {}) {
            return QJsonObject{{u"amount"_s, amount}, {u"cryptoAddresses"_s, addresses}, {u"destination"_s, destination}};
        };
        // The added currency is plausible, but the request takes exactly its three members, so the
        // extra one alone makes it bad_request.
        QJsonObject extra = body(100000, u"auto"_s);
        extra[u"currency"_s] = u"RUB"_s;
        QTest::newRow("99 kopecks") << body(99, u"auto"_s) << 400 << u"amount_out_of_range"_s;
        QTest::newRow("more than may be returned") << body(1200001, u"auto"_s) << 400 << u"amount_exceeds_returnable"_s;
        QTest::newRow("crypto payment without an address") << body(100000, uuid(503)) << 400 << u"crypto_address_required"_s;
        // The text has the form of an Ethereum address, so it is refused for the TRON coin it is
        // given for.
        QTest::newRow("an address of another network") << body(100000, uuid(503), {{u"usdttrc20"_s, u"0x52908400098527886E0F7030069857D2E4169EE7"_s}}) << 400
                                                       << u"bad_address"_s;
        // 300000 is within what "auto" can return, as the 600000 row of returnQuotes shows, but
        // not within this payment, which covers the 150000 asked of it there. Hence a code other
        // than amount_exceeds_returnable.
        QTest::newRow("more than that payment holds") << body(300000, uuid(503), {{u"usdttrc20"_s, tronAddress()}}) << 400
                                                      << u"destination_insufficient"_s;
        QTest::newRow("unknown destination") << body(100000, QUuid::createUuid().toString(QUuid::WithoutBraces)) << 400 << u"destination_unavailable"_s;
        // The asset is unknown to returns, so the request is turned down as bad_request, not as
        // bad_address.
        QTest::newRow("address of an asset returns do not use") << body(100000, u"auto"_s, {{u"btc"_s, u"bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh"_s}})
                                                                << 400 << u"bad_request"_s;
        QTest::newRow("a member more") << extra << 400 << u"bad_request"_s;
    }

    void returnQuoteRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Without the confirmation each row would get reauth_required in place of the code it is
        // about.
        confirmRun();
        const auto answer = m_client.post(u"/v1/return-quote"_s, body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
    }

    // Goes through the three levels: unconfirmed gives no quote, a PIN gives a quote but no
    // return, a full confirmation gives both.
    void returnsNeedAConfirmedLaunch()
    {
        QCOMPARE(returnQuote(100000).code(), u"reauth_required"_s);
        confirmRun(true);
        const QString id = returnQuote(100000).object()[u"id"_s].toString();
        QVERIFY(!id.isEmpty());
        // Money leaves only after a code or a sign-in, not the PIN alone.
        const auto refused = submitReturn(id);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), u"reauth_required"_s);
        // The same quote and the same key R-1 succeed now: a refusal neither spends the quote nor
        // binds the key.
        confirmRun(false);
        QCOMPARE(submitReturn(id).status, 200);
    }

    // Follows one return from quote to SUCCEEDED, with the balance, the window for cancelling, and
    // the order and notification views checked on the way.
    void returnFromQuoteToSuccess()
    {
        confirmRun();
        const QJsonObject before = state();
        const QJsonObject quote = returnQuote(100000).object();
        // Only the consent text wallet-return-v1 is accepted. The refused attempt used R-1 as
        // well, and the valid submission after it still goes through under that key.
        QCOMPARE(submitReturn(quote[u"id"_s].toString(), u"R-1"_s, u"wallet-return-v2"_s).code(), u"consent_required"_s);
        const auto created = submitReturn(quote[u"id"_s].toString());
        QCOMPARE(created.status, 200);
        const QJsonObject item = created.object();
        // The return gets an id of its own; the quote's id can't be used to look it up later.
        QVERIFY(item[u"id"_s].toString() != quote[u"id"_s].toString());
        QCOMPARE(item[u"status"_s].toString(), u"PROCESSING"_s);
        // What was quoted is what is made: the same number of parts, and the first with the same
        // payment and net amount.
        QCOMPARE(item[u"parts"_s].toArray().size(), quote[u"parts"_s].toArray().size());
        QCOMPARE(item[u"parts"_s][0][u"operation"_s], quote[u"parts"_s][0][u"operation"_s]);
        QCOMPARE(item[u"parts"_s][0][u"net"_s], quote[u"parts"_s][0][u"net"_s]);
        QCOMPARE(item[u"cancellation"_s].toObject(),
                 (QJsonObject{{u"requested"_s, false}, {u"completed"_s, false}, {u"canRequest"_s, true}}));
        QVERIFY(item[u"activity"_s][u"steps"_s].isArray());
        // These two members are the double's own bookkeeping and must not show in its answers.
        QVERIFY(!item.contains(u"_listed"_s) && !item.contains(u"_progress"_s));
        // Same key and quote give the first answer back byte for byte; with R-2 below, the spent
        // quote is refused.
        QCOMPARE(submitReturn(quote[u"id"_s].toString()).body, created.body);
        QCOMPARE(submitReturn(quote[u"id"_s].toString(), u"R-2"_s).code(), u"quote_expired_before_init"_s);

        const QString id = item[u"id"_s].toString();
        QJsonObject after = state();
        // The whole 100000 leaves the balance at submission, while the return is still PROCESSING.
        // The fee is part of it, not added to it.
        QCOMPARE(after[u"balance"_s].toInteger(), before[u"balance"_s].toInteger() - 100000);
        QCOMPARE(after[u"returnableBalance"_s].toInteger(), before[u"returnableBalance"_s].toInteger() - 100000);
        QCOMPARE(after[u"balanceReturns"_s][0][u"id"_s].toString(), id);
        QCOMPARE(m_client.get(u"/v1/returns/"_s + id).object()[u"id"_s].toString(), id);

        // At 60 the window for cancelling has closed, and both the canRequest flag and the cancel
        // request must say so. The 120 more bring the clock to 180, where the return has
        // succeeded.
        m_service.advanceClock(60);
        QCOMPARE(m_client.get(u"/v1/returns/"_s + id).object()[u"cancellation"_s][u"canRequest"_s].toBool(), false);
        QCOMPARE(m_client.post(u"/v1/returns/%1/cancel"_s.arg(id), {}).code(), u"return_not_cancellable"_s);
        m_service.advanceClock(120);
        QCOMPARE(m_client.get(u"/v1/returns/"_s + id).object()[u"status"_s].toString(), u"SUCCEEDED"_s);
        // A return can be read as an order too, under the same id but with status names of its
        // own.
        QCOMPARE(m_client.get(u"/v1/orders/"_s + id).object()[u"status"_s].toString(), u"RETURN_SUCCEEDED"_s);
        const QJsonObject told = m_client.get(u"/v1/notifications"_s).object()[u"items"_s][0].toObject();
        QVERIFY(told[u"kind"_s].toString().startsWith(u"return_"_s));
        QCOMPARE(told[u"subject"_s].toString(), id);
    }

    // A submission sent again under its key: while the first is still
    // worked on, 409 in progress; once it is made, the same return again,
    // also when its first answer never arrived; nothing made and the quote
    // expired, the quote's rejection.
    void returnResentUnderItsKey()
    {
        confirmRun();
        // The seed brings returns of its own, so the count is kept as a base and later compared
        // with before + 2.
        const int before = int(m_service.control("GET", u"/__double/returns?account=u1"_s).toArray().size());
        const QString quoteId = returnQuote(100000).object()[u"id"_s].toString();
        // Holds the first submission at a named gate so that a second one can arrive meanwhile. It
        // is programmed for one request, so the second isn't held too.
        ServiceDouble::Answer busy;
        busy.path = u"/v1/returns"_s;
        busy.method = u"POST"_s;
        busy.busy = true;
        busy.gate = u"first-return"_s;
        busy.times = 1;
        m_service.program(busy);
        // The first request, not waited for.
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(m_service.baseUrl() + u"/v1/returns"_s));
        for (const auto &[name, value] : DoubleClient::signedIn("token-1"))
            request.setRawHeader(name, value);
        // Must equal the body submitReturn sends for this quote, since the later calls are meant
        // as repeats of this request.
        const QJsonObject body{{u"idempotency"_s, u"R-1"_s}, {u"quoteId"_s, quoteId}, {u"consent"_s, u"wallet-return-v1"_s}};
        QNetworkReply *first = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        // Spins the event loop, without which the request wouldn't go out, until the service has
        // seen it. Sent earlier, the second submission could become the first.
        QTRY_VERIFY(!m_service.requests().isEmpty() && m_service.requests().last().path == u"/v1/returns"_s);
        const auto inProgress = submitReturn(quoteId);
        QCOMPARE(inProgress.status, 409);
        QCOMPARE(inProgress.code(), u"idempotency_in_progress"_s);
        m_service.openGate(u"first-return"_s);
        // Only the opened gate lets the first request finish; its body is then the reference for
        // the replay.
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), WalletTestMain::waitMs);
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray created = first->readAll();
        delete first;
        QCOMPARE(submitReturn(quoteId).body, created);

        // Made, its answer cut off on the way: the same return again.
        const QString lostQuote = returnQuote(50000).object()[u"id"_s].toString();
        // The service carries the submission out but the connection drops before the answer
        // arrives, so the client sees only a network error.
        ServiceDouble::Answer lost;
        lost.path = u"/v1/returns"_s;
        lost.method = u"POST"_s;
        lost.hold = true;
        lost.drop = true;
        lost.times = 1;
        m_service.program(lost);
        QVERIFY(submitReturn(lostQuote, u"R-2"_s).error != QNetworkReply::NoError);
        // Moves well past the quote's life. The key is looked at before the quote, so the repeat
        // still gets its return and not quote_expired_before_init.
        m_service.advanceClock(600);
        const auto replayed = submitReturn(lostQuote, u"R-2"_s);
        QCOMPARE(replayed.status, 200);
        QCOMPARE(replayed.object()[u"amount"_s].toInteger(), 50000);
        QCOMPARE(replayed.header("Idempotent-Replayed"), QByteArray("true"));
        // Two more than at the start: one for R-1 and one for R-2. The repeats under both keys
        // made none.
        QCOMPARE(m_service.control("GET", u"/__double/returns?account=u1"_s).toArray().size(), before + 2);

        // Nothing made under the key, the quote expired: its rejection.
        const QString expired = returnQuote(50000).object()[u"id"_s].toString();
        // R-3 has never been used, so nothing can be replayed and the expired quote decides. The
        // launch confirmed at the start must still hold here, or the code would be
        // reauth_required.
        m_service.advanceClock(301);
        const auto rejected = submitReturn(expired, u"R-3"_s);
        QCOMPARE(rejected.status, 409);
        QCOMPARE(rejected.code(), u"quote_expired_before_init"_s);
        QCOMPARE(m_service.control("GET", u"/__double/returns?account=u1"_s).toArray().size(), before + 2);
    }

    void returnCancelled()
    {
        confirmRun();
        const qint64 balance = state()[u"balance"_s].toInteger();
        const QString id = submitReturn(returnQuote(100000).object()[u"id"_s].toString()).object()[u"id"_s].toString();
        // The cancel request takes an empty object; an unknown member is refused, and the return
        // stays open for the proper request that follows.
        QCOMPARE(m_client.post(u"/v1/returns/%1/cancel"_s.arg(id), {{u"why"_s, u"x"_s}}).status, 400);
        const auto cancelled = m_client.post(u"/v1/returns/%1/cancel"_s.arg(id), {});
        QCOMPARE(cancelled.status, 200);
        QCOMPARE(cancelled.object()[u"cancellation"_s][u"completed"_s].toBool(), true);
        QCOMPARE(cancelled.object()[u"cancellation"_s][u"canRequest"_s].toBool(), false);
        // The full 100000 comes back, fee included, as if the return had not been made. As an
        // order it then reads RETURN_FAILED, and it can't be cancelled again.
        QCOMPARE(state()[u"balance"_s].toInteger(), balance);
        QCOMPARE(m_client.get(u"/v1/orders/"_s + id).object()[u"status"_s].toString(), u"RETURN_FAILED"_s);
        QCOMPARE(m_client.post(u"/v1/returns/%1/cancel"_s.arg(id), {}).code(), u"return_not_cancellable"_s);
        QCOMPARE(m_client.get(u"/v1/returns/no-such-return"_s).status, 404);
    }

    void returnKeptOutOfTheState()
    {
        confirmRun();
        // Set before the return is made, as newReturns governs those still to come; the later call
        // with an id changes a single existing one.
        m_service.control("POST", u"/__double/returns/listing"_s, {{u"account"_s, u"u1"_s}, {u"newReturns"_s, false}});
        const QString id = submitReturn(returnQuote(100000).object()[u"id"_s].toString()).object()[u"id"_s].toString();
        // Fetches the state at each call, so the same check serves before and after the listing is
        // switched on.
        const auto listed = [this, &id] {
            const QJsonArray returns = state()[u"balanceReturns"_s].toArray();
            return std::any_of(returns.begin(), returns.end(), [&](const QJsonValue &item) { return item[u"id"_s].toString() == id; });
        };
        QVERIFY(!listed());
        // Being left out of the state hides the return from the list only; it can still be read by
        // its id.
        QCOMPARE(m_client.get(u"/v1/returns/"_s + id).status, 200);
        m_service.control("POST", u"/__double/returns/listing"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, id}, {u"listed"_s, true}});
        QVERIFY(listed());
    }

    // Every return operation of the seed is a return the account has.
    void seededReturnOperationsAreReturns()
    {
        const QJsonObject wallet = state();
        // Ids of the returns in the state, to look up each history row in. The check goes one way:
        // a return without a history row would not fail it.
        QSet<QString> returns;
        for (const QJsonValue &item : wallet[u"balanceReturns"_s].toArray())
            returns.insert(item[u"id"_s].toString());
        const QJsonArray history = m_client.get(u"/v1/history?activities=1&page=1&kind=return"_s).object()[u"rows"_s].toArray();
        // The exact count also keeps the loop from passing on an empty history.
        QCOMPARE(history.size(), 2);
        for (const QJsonValue &row : history) {
            QVERIFY2(returns.contains(row[u"id"_s].toString()), qPrintable(row[u"id"_s].toString()));
            QCOMPARE(m_client.get(u"/v1/returns/"_s + row[u"id"_s].toString()).status, 200);
        }
    }
};

// The class is defined in a .cpp file, so its moc output has to be included after it; without that
// the Q_OBJECT members have no definition and the test doesn't link.
WALLET_TEST_GUILESS_MAIN(DoubleMoneyTest)
#include "tst_doublemoney.moc"
