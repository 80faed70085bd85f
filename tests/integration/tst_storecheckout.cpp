#include "StoreWriter.h"
#include "StoreRig.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "localization/L.h"
#include "platform/Cancellation.h"
#include "model/Json.h"
#include "features/money/PaymentIntent.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "features/money/Checkout.h"
#include "store/WalletStore.h"
#include "store/WalletTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The rig's secrets, failing every write of the payment intents after the first.
class IntentWritesFail final : public SecretBackend
{
public:
    explicit IntentWritesFail(MemorySecretBackend &inner)
        : m_inner(inner)
    {
    }
    Status read(const QString &account, bool interactive, QByteArray *out) override { return m_inner.read(account, interactive, out); }
    Status write(const QString &account, const QByteArray &data, bool interactive) override
    {
        if (account == u"paymentIntents"_s && ++m_writes > 1)
            return Status::Failed;
        return m_inner.write(account, data, interactive);
    }
    Status remove(const QString &account) override { return m_inner.remove(account); }

private:
    MemorySecretBackend &m_inner;
    int m_writes = 0;
};
} // namespace

// Checkout against the double's orders, which honour the idempotency key.
class StoreCheckoutTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    WalletStore &store() { return rig.store(); }

    static QJsonObject steamFields(const QString &quote = u"q-1"_s) { return {{u"quoteId"_s, quote}}; }

    QList<ServiceDouble::Request> orders() { return rig.requestsTo(u"/v1/orders"_s); }

    void startLive()
    {
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"preset"_s, u"new"_s}}}}}});
        QVERIFY(rig.startStore());
        QVERIFY(store().paymentsAvailable());
        store().setEmail(u"anna@example.com"_s);
        rig.service.addSteamQuotes(u"u1"_s, {u"q-1"_s, u"q-2"_s, u"q-9"_s});
        rig.service.clearRequests();
    }

    void dropNextOrderAnswer()
    {
        ServiceDouble::Answer lost;
        lost.path = u"/v1/orders"_s;
        lost.method = u"POST"_s;
        lost.drop = true;
        lost.times = 1;
        rig.service.program(lost);
    }

    QMap<QString, PaymentIntent> intents() { return PaymentIntent::load(); }

    // A signed-in account with 4 000 ₽ on the balance and the quotes w-1 and
    // w-2 for a top-up of 1 000 ₽ to "gabe" (and w-1, w-2 for "other"), paid
    // by method.
    void startWithBalance(const QString &method = u"wallet"_s)
    {
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        const QJsonObject wallet{{u"preset"_s, u"new"_s}, {u"balance"_s, 400000}, {u"balanceAvailable"_s, 400000},
                                 {u"firstEligible"_s, false},
                                 {u"accounts"_s, QJsonArray{QJsonObject{{u"login"_s, u"gabe"_s}, {u"name"_s, u"Основной"_s},
                                                                        {u"verified"_s, 1}, {u"created"_s, 0}}}}};
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        QVERIFY(rig.startStore());
        store().stop();
        QVERIFY(store().paymentsAvailable());
        store().setEmail(u"anna@example.com"_s);
        QJsonArray quotes;
        for (const QString &id : {u"w-1"_s, u"w-2"_s}) {
            quotes.append(QJsonObject{{u"id"_s, id}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"fee"_s, 0},
                                      {u"method"_s, method}, {u"lifetime"_s, 3600}});
        }
        rig.service.control("POST", u"/__double/quotes"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"quotes"_s, quotes}});
        rig.service.clearRequests();
    }

    // What a balance top-up of 1 000 ₽ to "gabe" buys.
    static QJsonObject walletTopUp()
    {
        return {{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
    }

    // The balance as the service keeps it, read by a refresh.
    qint64 balance()
    {
        const auto refreshed = runTask(store().refresh());
        return refreshed.succeeded() ? store().snapshot().balance : -1;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    void init() { rig.reset(); }

    void lostAnswerIsSentAgainWithTheSameKeyAndBody()
    {
        startLive();
        dropNextOrderAnswer();
        auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QVERIFY2(first.failedWith<TransportError>(), first.outcome().constData());
        QVERIFY(!store().payment());
        QCOMPARE(intents().size(), 1);

        auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QVERIFY(second.succeeded());
        const auto sent = orders();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].body, sent[1].body);
        const QJsonObject body = sent[1].json().toObject();
        QCOMPARE(body.value(u"email"_s).toString(), u"anna@example.com"_s);
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                    .match(body.value(u"idempotency"_s).toString()).hasMatch());
        QVERIFY(store().payment());
        QCOMPARE(intents().first().operation, std::optional(store().payment()->id));
        // The double made one order for the key.
        QCOMPARE(store().snapshot().transactions.size(), 1);
    }

    void storedBodyWinsOverAFreshQuoteForDeposits()
    {
        startLive();
        ServiceDouble::Answer lost;
        lost.path = u"/v1/deposits"_s;
        lost.drop = true;
        rig.service.program(lost);
        const QJsonObject fields{{u"amount"_s, 100000}, {u"method"_s, u"sbp"_s}, {u"quoteId"_s, u"d-1"_s}};
        const auto first = runTask(Checkout::run(&store(), u"/v1/deposits"_s, fields));
        QVERIFY2(first.failedWith<TransportError>(), first.outcome().constData());
        QJsonObject fresh = fields;
        fresh[u"quoteId"_s] = u"d-2"_s;
        const auto second = runTask(Checkout::run(&store(), u"/v1/deposits"_s, fresh));
        QVERIFY2(second.failedWith<TransportError>(), second.outcome().constData());
        const auto sent = rig.requestsTo(u"/v1/deposits"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].body, sent[0].body);
        QCOMPARE(sent[1].json()[u"quoteId"_s].toString(), u"d-1"_s);
    }

    void openEarlierOperationIsShownInstead()
    {
        startLive();
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        const QString first = store().payment()->id;
        store().setPayment(std::nullopt);
        rig.service.clearRequests();

        auto again = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QVERIFY(again.succeeded());
        QVERIFY(orders().isEmpty());
        QCOMPARE(store().payment()->id, first);
        QCOMPARE(store().snapshot().transactions.size(), 1);
    }

    void settledOperationStartsAfresh()
    {
        startLive();
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        const QString firstKey = intents().first().key;
        QVERIFY(runTask(store().cancelOrder(*store().payment())).succeeded());
        QCOMPARE(store().payment()->status, u"CANCELLED"_s);
        // The double takes a quote once: price the same quote id anew, so
        // that only the key tells the two orders apart.
        rig.service.addSteamQuotes(u"u1"_s, {u"q-1"_s});

        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        QVERIFY(intents().first().key != firstKey);
        QCOMPARE(store().snapshot().transactions.size(), 2);
    }

    void placedOrderOpensEvenWhenItsIntentCannotBeRecorded()
    {
        startLive();
        IntentWritesFail flaky(rig.secrets);
        SecureStore::setBackend(&flaky);
        store().perform([this] { return Checkout::run(&store(), u"/v1/orders"_s, steamFields()); });
        QTRY_VERIFY(!store().busy());
        SecureStore::setBackend(&rig.secrets);
        // The order exists: its payment sheet opens, then the keychain failure shows.
        QCOMPARE(orders().size(), 1);
        QVERIFY(store().payment());
        QCOMPARE(store().error(), u"Не удалось сохранить вход на этом компьютере. Проверьте доступ к хранилищу паролей и попробуйте снова."_s);
        // The prepared intent stays: a retry sends the same key, and the
        // service answers with the same order.
        QVERIFY(!intents().first().operation);
        const QString first = store().payment()->id;
        store().setPayment(std::nullopt);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        QCOMPARE(store().payment()->id, first);
        QCOMPARE(orders()[1].body, orders()[0].body);
    }

    void rejectedQuoteRemovesTheIntent()
    {
        startLive();
        ServiceDouble::Answer rejected;
        rejected.path = u"/v1/orders"_s;
        rejected.status = 409;
        rejected.times = 1;
        rejected.body = R"({"error":"Расчёт устарел. Рассчитайте сумму снова.","code":"quote_expired_before_init"})";
        rig.service.program(rejected);
        auto order = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        const auto *error = order.failure<WalletClientError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), WalletClientError::Kind::QuoteRejected);
        QVERIFY(intents().isEmpty());
        QVERIFY(!store().payment());
    }

    // A definite refusal ends the attempt, so the next one starts with a new
    // key instead of replaying the refusal; what may not have reached the
    // service, or may still be worked on, keeps it.
    void refusalEndsTheAttemptOtherFailuresKeepIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("400 refused") << 400 << QByteArray(R"({"error":"Сумма больше лимита","code":"limit"})") << false;
        QTest::newRow("422 other body under the key") << 422 << QByteArray(R"({"error":"Ключ уже использован","code":"idempotency_mismatch"})") << false;
        QTest::newRow("409 still in progress") << 409 << QByteArray(R"({"error":"Запрос уже обрабатывается","code":"idempotency_in_progress"})") << true;
        QTest::newRow("403 confirm the session") << 403 << QByteArray(R"({"error":"Подтвердите вход","code":"reauth_required"})") << true;
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"Ошибка сервера","code":"internal"})") << true;
        QTest::newRow("503 without a body") << 503 << QByteArray() << true;
    }
    void refusalEndsTheAttemptOtherFailuresKeepIt()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        startLive();
        ServiceDouble::Answer refused;
        refused.path = u"/v1/orders"_s;
        refused.status = status;
        refused.times = 1;
        refused.body = body;
        rig.service.program(refused);
        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QVERIFY2(first.failedWith<WalletClientError>(), first.outcome().constData());
        QCOMPARE(first.failure<WalletClientError>()->status(), status);
        QCOMPARE(intents().size(), kept ? 1 : 0);

        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        const auto sent = orders();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json()[u"idempotency"_s] == sent[0].json()[u"idempotency"_s], kept);
        QCOMPARE(intents().size(), 1);
        QCOMPARE(intents().first().operation, std::optional(store().payment()->id));
    }

    void secondPurchaseWhileOneIsInFlightLeavesNoTrace()
    {
        startLive();
        ServiceDouble::Answer slow;
        slow.path = u"/v1/orders"_s;
        slow.method = u"POST"_s;
        slow.hold = true;
        slow.delayMs = 800;
        slow.times = 1;
        rig.service.program(slow);
        Pending<void> first(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QTRY_COMPARE(orders().size(), 1);
        const auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"q-2"_s)));
        QVERIFY2(second.failedWith<CancelledError>(), second.outcome().constData());
        QVERIFY(first.wait());
        QVERIFY2(first.succeeded(), first.outcome().constData());
        QCOMPARE(orders().size(), 1);
        QCOMPARE(intents().size(), 1);
        // Once the first has ended, the next one goes.
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"q-2"_s))).succeeded());
        QCOMPARE(orders().size(), 2);
    }

    // The intent map is written entry by entry: what another purchase wrote
    // while this one waited for its answer stays.
    void intentWrittenMeanwhileSurvives()
    {
        startLive();
        ServiceDouble::Answer slow;
        slow.path = u"/v1/orders"_s;
        slow.method = u"POST"_s;
        slow.hold = true;
        slow.delayMs = 800;
        slow.times = 1;
        rig.service.program(slow);
        Pending<void> order(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QTRY_COMPARE(orders().size(), 1);
        const QString other = PaymentIntent::fingerprint(u"/v1/deposits"_s, {{u"amount"_s, 100000}, {u"method"_s, u"sbp"_s}}, u"u1"_s);
        QMap<QString, PaymentIntent> meanwhile = intents();
        meanwhile.insert(other, PaymentIntent{u"KEY-OTHER"_s, u"op-other"_s, std::nullopt});
        PaymentIntent::save(meanwhile);

        QVERIFY(order.wait());
        QVERIFY2(order.succeeded(), order.outcome().constData());
        QCOMPARE(intents().size(), 2);
        QCOMPARE(intents().value(other), (PaymentIntent{u"KEY-OTHER"_s, u"op-other"_s, std::nullopt}));
        const QString own = PaymentIntent::fingerprint(u"/v1/orders"_s, {{u"quoteId"_s, u"q-1"_s}, {u"email"_s, u"anna@example.com"_s}}, u"u1"_s);
        QCOMPARE(intents().value(own).operation, std::optional(store().payment()->id));
    }

    // An unreadable "paymentIntents" is set aside and never a dead end; only
    // a purchase it names is stopped, once.
    void unreadableIntentsAreSetAside_data()
    {
        QTest::addColumn<bool>("namesThisPurchase");
        QTest::newRow("not JSON") << false;
        QTest::newRow("an unreadable entry for this purchase") << true;
    }
    void unreadableIntentsAreSetAside()
    {
        QFETCH(bool, namesThisPurchase);
        startLive();
        const QString own = PaymentIntent::fingerprint(u"/v1/orders"_s, {{u"quoteId"_s, u"q-1"_s}, {u"email"_s, u"anna@example.com"_s}}, u"u1"_s);
        const QString good = PaymentIntent::fingerprint(u"/v1/orders"_s, {{u"quoteId"_s, u"q-9"_s}, {u"email"_s, u"anna@example.com"_s}}, u"u1"_s);
        const QByteArray stored = namesThisPurchase
            ? QJsonDocument(QJsonObject{{own, QJsonObject{{u"operation"_s, u"op-lost"_s}}},
                                        {good, QJsonObject{{u"key"_s, u"KEY-GOOD"_s}, {u"operation"_s, u"op-good"_s}}}})
                  .toJson(QJsonDocument::Compact)
            : QByteArray("{\"") + own.toLatin1().left(10);
        rig.secrets.items.insert(u"paymentIntents"_s, stored);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(uR"(^the keychain item paymentIntents could not be read; set aside as paymentIntents\.unreadable-[0-9]{8}T[0-9]{6}Z$)"_s));

        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        if (namesThisPurchase) {
            QCOMPARE(first.failure<WalletClientError>()->text(),
                     L("Осталась незавершённая попытка оплаты. Проверьте её перед новой покупкой."));
            QVERIFY(orders().isEmpty());
            // The readable intent stays.
            QCOMPARE(intents().value(good).operation, std::optional(u"op-good"_s));
            QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        } else {
            QVERIFY2(first.succeeded(), first.outcome().constData());
        }
        QCOMPARE(orders().size(), 1);
        QCOMPARE(intents().value(own).operation, std::optional(store().payment()->id));
        QStringList setAside;
        for (auto it = rig.secrets.items.cbegin(); it != rig.secrets.items.cend(); ++it) {
            if (it.key().startsWith(u"paymentIntents.unreadable-"_s))
                setAside.append(it.key());
        }
        QCOMPARE(setAside.size(), 1);
        QCOMPARE(rig.secrets.items.value(setAside.first()), stored);
    }

    void ownerIsPartOfTheFingerprint()
    {
        startLive();
        dropNextOrderAnswer();
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).failedWith<TransportError>());
        // Another account on this computer orders the same.
        rig.service.addAccount(u"u2"_s, u"Борис"_s, u"boris@example.com"_s, u"token-2"_s);
        rig.service.addSteamQuotes(u"u2"_s, {u"q-1"_s});
        WalletUser boris;
        boris.id = u"u2"_s;
        boris.name = u"Борис"_s;
        StoreWriter(store()).setUser(boris);
        StoreWriter(store()).setClientToken(u"token-2"_s);
        store().setEmail(u"anna@example.com"_s);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields())).succeeded());
        const auto sent = orders();
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent[0].json()[u"idempotency"_s] != sent[1].json()[u"idempotency"_s]);
        QCOMPARE(intents().size(), 2);
        QVERIFY(PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"u1"_s)
                != PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"local"_s));
    }

    void intentKeptBeforeThePayCurrency_data()
    {
        QTest::addColumn<QString>("status"); // of the earlier operation; empty: none recorded
        QTest::addColumn<bool>("ordered");
        QTest::newRow("unfinished earlier attempt: refused") << QString() << false;
        QTest::newRow("open earlier operation: shown") << u"PAYMENT_PENDING"_s << false;
        QTest::newRow("settled earlier operation: ordered afresh") << u"COMPLETED"_s << true;
    }
    void intentKeptBeforeThePayCurrency()
    {
        QFETCH(QString, status);
        QFETCH(bool, ordered);
        const QString route = u"/v1/subscriptions"_s;
        const double now = rig.clock.wallSeconds();
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        QJsonObject wallet{{u"preset"_s, u"new"_s}};
        if (!status.isEmpty())
            wallet.insert(u"operations"_s, QJsonArray{StoreRig::operation(u"op-early"_s, status, now)});
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        QVERIFY(rig.startStore());
        store().setEmail(u"anna@example.com"_s);
        // An intent of the same plan and method, kept without a pay currency.
        const QString older = PaymentIntent::fingerprint(
            route, {{u"plan"_s, u"pro"_s}, {u"method"_s, u"crypto"_s}, {u"email"_s, u"anna@example.com"_s}}, u"u1"_s);
        const std::optional<QString> earlier = status.isEmpty() ? std::nullopt : std::optional(u"op-early"_s);
        PaymentIntent::save({{older, PaymentIntent{u"KEY-OLD"_s, earlier, std::nullopt}}});
        ServiceDouble::Answer placed;
        placed.path = route;
        placed.body = QJsonDocument(StoreRig::operation(u"op-new"_s, u"PAYMENT_PENDING"_s, now)).toJson(QJsonDocument::Compact);
        rig.service.program(placed);
        rig.service.clearRequests();

        auto order = runTask(Checkout::run(&store(), route, {{u"plan"_s, u"pro"_s}, {u"method"_s, u"crypto"_s}, {u"payCurrency"_s, u"USDT"_s}}));
        QCOMPARE(rig.requestsTo(route).size(), ordered ? 1 : 0);
        if (status.isEmpty()) {
            QCOMPARE(order.failure<WalletClientError>()->text(),
                     L("Осталась незавершённая попытка оплаты. Проверьте её перед новой покупкой."));
            QVERIFY(!store().payment());
        } else {
            QVERIFY(order.succeeded());
            QCOMPARE(store().payment()->id, ordered ? u"op-new"_s : u"op-early"_s);
        }
        // The earlier intent is left as it was.
        QCOMPARE(intents().value(older).key, u"KEY-OLD"_s);
        QCOMPARE(intents().value(older).operation, earlier);
        QCOMPARE(intents().size(), ordered ? 2 : 1);
    }

    // A balance order whose answer is lost is in doubt: a checkout of the
    // same purchase with a fresh quote sends that first order again, under
    // its key and body, before anything else, and only the service's answer
    // decides. The first order made: shown, with the notice that it was
    // placed. A definite refusal (it made nothing): the new order goes.
    // Anything else: still in doubt, nothing new sent.
    void balanceOrderInDoubtIsSettledFirst_data()
    {
        QTest::addColumn<bool>("firstArrived"); // the service made the first order
        QTest::addColumn<int>("replayStatus");  // programmed answer to the replay; 0: the double's own
        QTest::addColumn<QByteArray>("replayBody");
        QTest::addColumn<QStringList>("posted"); // quotes posted, in order
        QTest::addColumn<QString>("shown");      // quote of the order on show; empty: the checkout failed
        QTest::newRow("first order answered again: shown")
            << true << 0 << QByteArray() << QStringList{u"w-1"_s, u"w-1"_s} << u"w-1"_s;
        QTest::newRow("first never arrived, its quote still good: made now, shown")
            << false << 0 << QByteArray() << QStringList{u"w-1"_s, u"w-1"_s} << u"w-1"_s;
        QTest::newRow("answer lost again: still in doubt")
            << true << -1 << QByteArray() << QStringList{u"w-1"_s, u"w-1"_s} << QString();
        QTest::newRow("first still worked on: still in doubt")
            << true << 409 << QByteArray(R"({"error":"Этот запрос ещё выполняется.","code":"idempotency_in_progress"})")
            << QStringList{u"w-1"_s, u"w-1"_s} << QString();
        QTest::newRow("server failure: still in doubt")
            << true << 502 << QByteArray(R"({"error":"Bad gateway","code":"bad_gateway"})")
            << QStringList{u"w-1"_s, u"w-1"_s} << QString();
        QTest::newRow("first never arrived, its quote gone: the new order goes")
            << false << 409 << QByteArray(R"({"error":"Расчёт устарел. Рассчитайте сумму снова.","code":"quote_expired_before_init"})")
            << QStringList{u"w-1"_s, u"w-1"_s, u"w-2"_s} << u"w-2"_s;
    }
    void balanceOrderInDoubtIsSettledFirst()
    {
        QFETCH(bool, firstArrived);
        QFETCH(int, replayStatus);
        QFETCH(QByteArray, replayBody);
        QFETCH(QStringList, posted);
        QFETCH(QString, shown);
        startWithBalance();
        ServiceDouble::Answer lost;
        lost.path = u"/v1/orders"_s;
        lost.method = u"POST"_s;
        lost.hold = firstArrived;
        lost.drop = true;
        lost.times = 1;
        rig.service.program(lost);
        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp()));
        QCOMPARE(first.failure<WalletClientError>()->text(), Checkout::inDoubtText());
        QVERIFY(!store().payment());
        QCOMPARE(balance(), firstArrived ? 400000 - 100000 : 400000);

        if (replayStatus != 0) {
            ServiceDouble::Answer replay;
            replay.path = u"/v1/orders"_s;
            replay.method = u"POST"_s;
            replay.status = replayStatus;
            replay.body = replayBody;
            replay.drop = replayStatus < 0;
            replay.times = 1;
            rig.service.program(replay);
        }
        // A fresh quote for the same top-up.
        const auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp()));
        QStringList quotes;
        for (const auto &order : orders())
            quotes.append(order.json()[u"quoteId"_s].toString());
        QCOMPARE(quotes, posted);
        QCOMPARE(orders()[1].json(), orders()[0].json());
        if (shown.isEmpty()) {
            QCOMPARE(second.failure<WalletClientError>()->text(), Checkout::inDoubtText());
            QVERIFY(!store().payment());
            return;
        }
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(balance(), 400000 - 100000);
        QCOMPARE(store().snapshot().transactions.size(), 1);
        QCOMPARE(store().payment()->id, store().snapshot().transactions.first().id);
        QCOMPARE(store().toast(), shown == u"w-1"_s ? Checkout::placedEarlierText() : QString());
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
        // Settled: the purchase is free again once that order ends.
        for (const PaymentIntent &intent : intents())
            QVERIFY(intent.operation);
    }

    // Only the same purchase of the same owner paid from the balance is
    // held: another login, or an order paid by card, goes at once.
    void onlyTheSameBalancePurchaseIsHeld_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("failure");
        QTest::newRow("another login") << u"wallet"_s << u"other"_s << Checkout::inDoubtText();
        QTest::newRow("by card") << u"card"_s << u"gabe"_s << u"Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."_s;
    }
    void onlyTheSameBalancePurchaseIsHeld()
    {
        QFETCH(QString, method);
        QFETCH(QString, login);
        QFETCH(QString, failure);
        startWithBalance(method);
        dropNextOrderAnswer();
        const QJsonObject goods = method == u"wallet"_s ? walletTopUp() : QJsonObject();
        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), goods));
        QCOMPARE(WalletFailure::of(first.error()).shownText(), failure);
        QJsonObject other = goods;
        if (!other.isEmpty())
            other[u"login"_s] = login;
        const auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), other));
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(orders().size(), 2);
        QCOMPARE(orders()[1].json()[u"quoteId"_s].toString(), u"w-2"_s);
        QVERIFY(store().toast().isEmpty());
    }

    // The service accepts the order and a local step after it fails: the
    // checkout has succeeded (its caller closes its sheet), the payment
    // sheet is open, and the failure is said apart.
    void localFailureAfterTheOrderIsSaidApart()
    {
        startLive();
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 503;
        down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(down);
        const auto order = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QVERIFY2(order.succeeded(), order.outcome().constData());
        QCOMPARE(orders().size(), 1);
        QVERIFY(store().payment());
        QCOMPARE(store().error(), Checkout::refreshFailedText());
        QCOMPARE(intents().first().operation, std::optional(store().payment()->id));
    }

    void refusedWithoutPayments()
    {
        rig.signedInAccount();
        rig.answerState({{u"paymentsAvailable"_s, false}});
        QVERIFY(rig.startStore());
        auto order = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QCOMPARE(order.failure<WalletClientError>()->text(), L("Оплата временно недоступна."));
        QVERIFY(orders().isEmpty());
        QVERIFY(!rig.secrets.items.contains(u"paymentIntents"_s));
    }
};

WALLET_TEST_MAIN(StoreCheckoutTest)
#include "tst_storecheckout.moc"
