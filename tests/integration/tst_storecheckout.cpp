#include "FailingWrites.h"
#include "StoreWriter.h"
#include "StoreRig.h"
#include "TaskRunner.h"
#include "SheetPress.h"
#include "TestMain.h"

#include "localization/L.h"
#include "platform/Cancellation.h"
#include "model/Json.h"
#include "features/money/BalanceReturnIntent.h"
#include "features/money/BalanceReturnSheetModel.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/DoubtOutcomesModel.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/PaymentIntent.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/ReplayWindow.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "features/money/Checkout.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/steam/PaymentSheetModel.h"
#include "model/Section.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "store/WalletTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;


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

    // The next answer to a POST to route is lost: after the service made
    // what it asked for (made), or before it saw it.
    void loseNextAnswer(const QString &route, bool made) { rig.service.loseNextAnswer(route, made); }

    QMap<QString, PaymentIntent> intents() { return PaymentIntent::load(); }

    // A signed-in account with 4 000 ₽ on the balance and the quotes w-1 and
    // w-2 for a top-up of 1 000 ₽ to "gabe" (and w-1, w-2 for "other"), paid
    // by method.
    void startWithBalance(const QString &method = u"wallet"_s, const QJsonObject &more = {})
    {
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        QJsonObject wallet{{u"preset"_s, u"new"_s}, {u"balance"_s, 400000}, {u"balanceAvailable"_s, 400000},
                           {u"firstEligible"_s, false}, {u"walletSubscriptionAvailable"_s, true},
                           {u"accounts"_s, QJsonArray{QJsonObject{{u"login"_s, u"gabe"_s}, {u"name"_s, u"Основной"_s},
                                                                  {u"verified"_s, 1}, {u"created"_s, 0}}}}};
        for (auto it = more.begin(); it != more.end(); ++it)
            wallet.insert(it.key(), it.value());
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

    // A plan paid from the balance: its order fields and what it buys.
    static QJsonObject planFields(const QString &plan = u"lite"_s) { return {{u"plan"_s, plan}, {u"method"_s, u"wallet"_s}}; }
    static QJsonObject planPurchase(const QString &plan = u"lite"_s)
    {
        return {{u"plan"_s, plan}, {u"price"_s, plan == u"lite"_s ? 9900 : 24900}, {u"method"_s, u"wallet"_s}};
    }

    // A plan paid from the balance, in doubt and never seen by the service:
    // its intent as a lost answer leaves it. Gives its fingerprint.
    QString putPlanInDoubt()
    {
        const QString planRoute = u"/v1/subscriptions"_s;
        QJsonObject planBody = planFields();
        planBody.insert(u"email"_s, u"anna@example.com"_s);
        PaymentIntent plan(u"6B1C9E52-0000-4000-8000-00000000A1A1"_s, std::nullopt, QString::fromUtf8(Json::write(planBody)),
                           PaymentIntent::purchaseMark(planRoute, planPurchase(), u"u1"_s));
        plan.route = planRoute;
        plan.owner = u"u1"_s;
        plan.at = rig.clock.wallSeconds();
        plan.about = PurchaseAbout::plan(u"lite"_s, 9900);
        const QString fingerprint = PaymentIntent::fingerprint(planRoute, planBody, u"u1"_s);
        PaymentIntent::put(fingerprint, plan);
        return fingerprint;
    }

    // The customer reads the outcomes sheet and closes it ("Понятно").
    void readOutcomes()
    {
        QVERIFY(SheetPress::understood([this](qint64 ms) { rig.drive(ms); }));
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
    }

    // The outcomes sheet tells what holds balance orders, and it holds them
    // until read: closed unread, a top-up from the balance still sends
    // nothing; once read, it buys.
    void heldUntilRead()
    {
        const auto press = [this] { return runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())); };
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        // What it lost may have been an order of this top-up: never said
        // not to have been charged.
        QCOMPARE(SubmissionsInDoubt::lineOf(store().navigation()->argument(WalletNavigation::Sheet::outcomes)), SubmissionsInDoubt::PressLine::MayBeCharged);
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        QCOMPARE(press().value(), Checkout::Result::NothingSent);
        QVERIFY(orders().isEmpty());

        readOutcomes();
        const auto second = press();
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(second.value(), Checkout::Result::Placed);
        QCOMPARE(orders().size(), 1);
    }

    // The service switches payments on or off; the store hears it by a
    // refresh.
    void setPayments(bool on)
    {
        rig.service.control("POST", u"/__double/wallet"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"paymentsAvailable"_s, on}});
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(store().paymentsAvailable(), on);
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
        loseNextAnswer(u"/v1/orders"_s, false);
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
        // Every write of the payment intents after the first fails.
        ItemWritesFail flaky(rig.secrets, u"paymentIntents"_s, 1);
        SecureStore::setBackend(&flaky);
        store().perform([this] { return withoutValue(Checkout::run(&store(), u"/v1/orders"_s, steamFields())); });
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

    // The first send of a fresh key: a refusal in 4xx is the service's
    // answer to this order (its own text, no intent kept, the next attempt
    // starts with a new key); what may not have reached the service, or may
    // still be worked on, keeps the intent and its key.
    void firstSendRefusalEndsTheAttempt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("400 refused") << 400 << QByteArray(R"({"error":"Сумма больше лимита","code":"limit"})") << false;
        QTest::newRow("409 business") << 409 << QByteArray(R"({"error":"Лимит исчерпан","code":"limit_reached"})") << false;
        QTest::newRow("403 gateway") << 403 << QByteArray("<html>Forbidden</html>") << false;
        QTest::newRow("403 confirm the session") << 403 << QByteArray(R"({"error":"Подтвердите вход","code":"reauth_required"})") << false;
        QTest::newRow("429") << 429 << QByteArray(R"({"error":"Слишком много запросов","code":"rate_limited"})") << false;
        QTest::newRow("409 still in progress") << 409 << QByteArray(R"({"error":"Запрос уже обрабатывается","code":"idempotency_in_progress"})") << true;
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"Ошибка сервера","code":"internal"})") << true;
        QTest::newRow("503 without a body") << 503 << QByteArray() << true;
    }
    void firstSendRefusalEndsTheAttempt()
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

    // A business refusal of the first send of a balance order is the
    // service's own answer: its text, nothing left in doubt.
    void businessRefusalOfABalanceOrderIsShownAsItIs_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("plan running") << u"/v1/subscriptions"_s << QByteArray();
        QTest::newRow("top-up over the balance") << u"/v1/orders"_s
            << QByteArray(R"({"error":"Недостаточно средств на балансе Dodazu.","code":"insufficient_funds"})");
    }
    void businessRefusalOfABalanceOrderIsShownAsItIs()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, answer);
        startWithBalance();
        if (answer.isEmpty()) {
            // Lite runs already: the service answers 409 "plan_active".
            QVERIFY(runTask(Checkout::run(&store(), route, planFields(), planPurchase())).succeeded());
            store().setPayment(std::nullopt);
            PaymentIntent::save({});
        } else {
            ServiceDouble::Answer refused;
            refused.path = route;
            refused.status = 400;
            refused.body = answer;
            refused.times = 1;
            rig.service.program(refused);
        }
        rig.service.clearRequests();
        const QJsonObject fields = route == u"/v1/orders"_s ? steamFields(u"w-1"_s) : planFields(u"ultra"_s);
        const QJsonObject purchase = route == u"/v1/orders"_s ? walletTopUp() : planPurchase(u"ultra"_s);
        const auto order = runTask(Checkout::run(&store(), route, fields, purchase));
        const WalletFailure what = WalletFailure::of(order.error());
        QCOMPARE(what.text, answer.isEmpty() ? u"Новый тариф можно подключить после окончания текущего периода."_s
                                             : u"Недостаточно средств на балансе Dodazu."_s);
        QVERIFY(intents().isEmpty());
        QCOMPARE(rig.requestsTo(route).size(), 1);
    }

    void secondPurchaseWhileOneIsInFlightLeavesNoTrace()
    {
        startLive();
        rig.service.holdNext(u"/v1/orders"_s, u"first"_s, u"POST"_s);
        Pending<Checkout::Result> first(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QTRY_COMPARE(orders().size(), 1);
        const auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"q-2"_s)));
        QVERIFY2(second.failedWith<CancelledError>(), second.outcome().constData());
        rig.service.openGate(u"first"_s);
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
        rig.service.holdNext(u"/v1/orders"_s, u"order"_s, u"POST"_s);
        Pending<Checkout::Result> order(Checkout::run(&store(), u"/v1/orders"_s, steamFields()));
        QTRY_COMPARE(orders().size(), 1);
        const QString other = PaymentIntent::fingerprint(u"/v1/deposits"_s, {{u"amount"_s, 100000}, {u"method"_s, u"sbp"_s}}, u"u1"_s);
        QMap<QString, PaymentIntent> meanwhile = intents();
        meanwhile.insert(other, PaymentIntent{u"KEY-OTHER"_s, u"op-other"_s, std::nullopt});
        PaymentIntent::save(meanwhile);
        rig.service.openGate(u"order"_s);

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
        loseNextAnswer(u"/v1/orders"_s, false);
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
        QTest::newRow("unfinished earlier attempt: refused once") << QString() << false;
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
            // Said once: the attempt is let go, and the next one orders.
            QVERIFY(intents().isEmpty());
            QVERIFY(runTask(Checkout::run(&store(), route, {{u"plan"_s, u"pro"_s}, {u"method"_s, u"crypto"_s}, {u"payCurrency"_s, u"USDT"_s}})).succeeded());
            QCOMPARE(store().payment()->id, u"op-new"_s);
            return;
        }
        QVERIFY(order.succeeded());
        QCOMPARE(store().payment()->id, ordered ? u"op-new"_s : u"op-early"_s);
        // The earlier intent is left as it was.
        QCOMPARE(intents().value(older).key, u"KEY-OLD"_s);
        QCOMPARE(intents().value(older).operation, earlier);
        QCOMPARE(intents().size(), ordered ? 2 : 1);
    }

    // A balance order whose answer is lost is in doubt: the next balance
    // checkout of the account, whatever it buys, sends that order again
    // under its key and body before anything else, and only what the answer
    // proves decides (WalletFailure::proof): placed, it is shown with the
    // notice that it was placed and nothing new goes; never made, the new
    // order goes; anything else keeps it in doubt and sends nothing new.
    void balanceOrderInDoubtIsSettledFirst_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("firstArrived"); // the service made the first order
        QTest::addColumn<int>("replayStatus");  // programmed answer to the resend; 0: the double's own; -1: lost
        QTest::addColumn<QByteArray>("replayBody");
        QTest::addColumn<QString>("outcome");   // placed, freed or doubt
        struct Row {
            const char *name;
            bool firstArrived;
            int status;
            const char *body;
            const char *outcome;
        };
        const QList<Row> rows{
            {"replayed", true, 0, "", "placed"},
            {"first never arrived, made now", false, 0, "", "placed"},
            {"quote expired", false, 409, R"({"error":"Расчёт устарел.","code":"quote_expired_before_init"})", "freed"},
            {"promo gone", false, 409, R"({"error":"Промокод недоступен.","code":"promo_unavailable_before_init"})", "freed"},
            {"catalogue quote rejected", false, 409, R"({"error":"Расчёт устарел.","code":"catalogue_quote_rejected_before_init"})", "freed"},
            {"400", false, 400, R"({"error":"Сумма больше лимита","code":"limit"})", "freed"},
            {"400 gateway", true, 400, "<html>Bad Request</html>", "doubt"},
            {"409 business", false, 409, R"({"error":"Тариф уже подключён","code":"plan_active"})", "freed"},
            {"409 unknown code", true, 409, R"({"error":"Повторите позже","code":"order_locked"})", "doubt"},
            {"401", true, 401, R"({"error":"Войдите снова","code":"unauthorized"})", "doubt"},
            {"403 gateway", true, 403, "<html>Forbidden</html>", "doubt"},
            {"403 reauth", true, 403, R"({"error":"Подтвердите вход","code":"reauth_required"})", "doubt"},
            {"404", true, 404, R"({"error":"Не найдено","code":"not_found"})", "doubt"},
            {"408", true, 408, "", "doubt"},
            {"409 in progress", true, 409, R"({"error":"Этот запрос ещё выполняется.","code":"idempotency_in_progress"})", "doubt"},
            {"422 key used", true, 422, R"({"error":"Ключ уже использован","code":"idempotency_key_reused"})", "doubt"},
            {"425", true, 425, "", "doubt"},
            {"429", true, 429, R"({"error":"Слишком много запросов","code":"rate_limited"})", "doubt"},
            {"500", true, 500, R"({"error":"Ошибка сервера","code":"internal"})", "doubt"},
            {"transport", true, -1, "", "doubt"},
            {"2xx that does not decode", true, 200, "{\"id\":", "placed unread"},
        };
        for (const QString &route : {u"/v1/orders"_s, u"/v1/subscriptions"_s}) {
            for (const Row &row : rows) {
                QTest::addRow("%s %s", route == u"/v1/orders"_s ? "top-up" : "plan", row.name)
                    << route << row.firstArrived << row.status << QByteArray(row.body) << QString::fromLatin1(row.outcome);
            }
        }
    }
    void balanceOrderInDoubtIsSettledFirst()
    {
        QFETCH(QString, route);
        QFETCH(bool, firstArrived);
        QFETCH(int, replayStatus);
        QFETCH(QByteArray, replayBody);
        QFETCH(QString, outcome);
        const bool topUp = route == u"/v1/orders"_s;
        const qint64 price = topUp ? 100000 : 9900;
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(route, firstArrived);
        const auto first = topUp ? runTask(Checkout::run(&store(), route, steamFields(u"w-1"_s), walletTopUp()))
                                 : runTask(Checkout::run(&store(), route, planFields(), planPurchase()));
        QVERIFY(WalletFailure::of(first.error()).text.startsWith(Checkout::inDoubtText()));
        QVERIFY(!store().payment());
        QCOMPARE(balance(), firstArrived ? 400000 - price : 400000);
        const PaymentIntent kept = intents().first();

        if (replayStatus != 0) {
            ServiceDouble::Answer replay;
            replay.path = route;
            replay.method = u"POST"_s;
            replay.status = qMax(replayStatus, 200);
            replay.body = replayBody;
            replay.drop = replayStatus < 0;
            replay.hold = replayStatus < 0;
            replay.times = 1;
            rig.service.program(replay);
        }
        // Another balance purchase: a fresh quote, or the next plan.
        const auto second = topUp ? runTask(Checkout::run(&store(), route, steamFields(u"w-2"_s), walletTopUp()))
                                  : runTask(Checkout::run(&store(), route, planFields(), planPurchase()));
        const auto sent = rig.requestsTo(route);
        QVERIFY(sent.size() >= 2);
        QCOMPARE(sent[1].json(), sent[0].json());
        if (outcome == u"doubt"_s) {
            const WalletFailure what = WalletFailure::of(second.error());
            QVERIFY2(what.text.startsWith(Checkout::inDoubtText()), qPrintable(what.text));
            QCOMPARE(what.isReauthRequired(), replayStatus == 403 && replayBody.contains("reauth_required"));
            QCOMPARE(sent.size(), 2);
            QVERIFY(!store().payment());
            QCOMPARE(intents().size(), 1);
            QCOMPARE(intents().first().key, kept.key);
            QCOMPARE(intents().first().payload, kept.payload);
            return;
        }
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(balance(), 400000 - price);
        QCOMPARE(store().snapshot().transactions.size(), 1);
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        if (outcome == u"placed unread"_s) {
            // Made, though the answer did not say which operation it is:
            // never sent again, and told until read, pointing to the history.
            QCOMPARE(second.value(), Checkout::Result::EarlierShown);
            QCOMPARE(sent.size(), 2);
            QVERIFY(!store().payment());
            QVERIFY(intents().first().placedUnread());
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
            QCOMPARE(told[0].operation, std::nullopt);
            QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            // Unread (its sheet closed by something else than the
            // customer), it holds a press of the same purchase, whatever
            // its quote: nothing goes, and the sheet tells it again.
            store().navigation()->close(WalletNavigation::Sheet::outcomes);
            const auto press = [&] {
                return topUp ? runTask(Checkout::run(&store(), route, steamFields(u"w-2"_s), walletTopUp()))
                             : runTask(Checkout::run(&store(), route, planFields(), planPurchase()));
            };
            const auto third = press();
            QVERIFY2(third.succeeded(), third.outcome().constData());
            QCOMPARE(third.value(), Checkout::Result::EarlierShown);
            QCOMPARE(rig.requestsTo(route).size(), 2);
            QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            // Read: a new quote is a new purchase; its own fingerprint again
            // (the plan) sends nothing and says where it is.
            readOutcomes();
            const auto fourth = press();
            if (topUp)
                QVERIFY2(fourth.succeeded(), fourth.outcome().constData());
            else
                QCOMPARE(WalletFailure::of(fourth.error()).text, u"Этот заказ уже оформлен — он в истории операций. Повторно деньги не списаны."_s);
            QCOMPARE(rig.requestsTo(route).size(), topUp ? 3 : 2);
            return;
        }
        QCOMPARE(store().payment()->id, store().snapshot().transactions.first().id);
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
        if (outcome == u"placed"_s) {
            QCOMPARE(second.value(), Checkout::Result::EarlierShown);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(store().toast(), Checkout::placedEarlierText());
            // Shown in place, and told nowhere else; kept until the
            // customer acknowledges it there.
            QCOMPARE(told.size(), 1);
            QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            acknowledgeInPlace();
            QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        } else {
            QCOMPARE(second.value(), Checkout::Result::Placed);
            QCOMPARE(sent.size(), 3);
            QVERIFY(sent[2].json()[u"idempotency"_s] != sent[0].json()[u"idempotency"_s]);
            QVERIFY(store().toast().isEmpty());
            // The earlier order is told never made, above the new one.
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::notMade));
            QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        }
        QCOMPARE(intents().size(), 1);
        QCOMPARE(intents().first().operation, std::optional(store().snapshot().transactions.first().id));
        // Answered: only what showing the order needs stays, no body.
        QVERIFY(!intents().first().payload);
    }

    // While a balance order of the account is in doubt no other balance
    // order goes, however its description differs (a price moved between
    // quotes, an amount typed in a display currency whose rate changed,
    // another login): the one in doubt is sent again and shown. An order
    // paid otherwise is not held.
    void noBalanceOrderWhileAnotherIsInDoubt_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonObject>("other"); // changes to the second purchase's description
        QTest::addColumn<bool>("held");
        QTest::newRow("price moved") << u"wallet"_s << QJsonObject{{u"amount"_s, 100100}} << true;
        QTest::newRow("rate changed") << u"wallet"_s << QJsonObject{{u"amount"_s, 99987}} << true;
        QTest::newRow("another login") << u"wallet"_s << QJsonObject{{u"login"_s, u"other"_s}} << true;
        QTest::newRow("by card") << u"card"_s << QJsonObject() << false;
    }
    void noBalanceOrderWhileAnotherIsInDoubt()
    {
        QFETCH(QString, method);
        QFETCH(QJsonObject, other);
        QFETCH(bool, held);
        startWithBalance(method);
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject goods = method == u"wallet"_s ? walletTopUp() : QJsonObject();
        const QJsonObject about = goods.isEmpty() ? QJsonObject() : PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), goods, about)).error());
        QJsonObject second = goods;
        for (auto it = other.begin(); it != other.end(); ++it)
            second[it.key()] = it.value();
        const auto order = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), second));
        QVERIFY2(order.succeeded(), order.outcome().constData());
        const auto sent = orders();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json()[u"quoteId"_s].toString(), held ? u"w-1"_s : u"w-2"_s);
        QVERIFY(store().toast().isEmpty());
        if (!held) {
            QCOMPARE(order.value(), Checkout::Result::Placed);
            return;
        }
        // Another purchase than the one placed: nothing went for it, and
        // the outcomes sheet names the earlier one and says so.
        QCOMPARE(order.value(), Checkout::Result::NothingSent);
        QCOMPARE(balance(), 400000 - 100000);
        QVERIFY(!store().payment());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(SubmissionsInDoubt::lineOf(store().navigation()->argument(WalletNavigation::Sheet::outcomes)), SubmissionsInDoubt::PressLine::NothingSent);
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].operation, std::optional(store().snapshot().transactions.first().id));
        QCOMPARE(told[0].about.value(u"name"_s).toString(), u"gabe"_s);
        // One more press buys it, once.
        const auto again = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), second));
        QVERIFY2(again.succeeded(), again.outcome().constData());
        QCOMPARE(again.value(), Checkout::Result::Placed);
        QCOMPARE(orders().size(), 3);
        QCOMPARE(orders()[2].json()[u"quoteId"_s].toString(), u"w-2"_s);
        QCOMPARE(balance(), 400000 - 200000);
    }

    // An order in doubt settles itself with nothing pressed: the program
    // sends it again on a growing delay and, on an answer that proves what
    // happened, refreshes and says so; the in-doubt text leaves the screen.
    // Placed: shown where the customer still is on that purchase, else said.
    void orderInDoubtSettlesItself_data()
    {
        QTest::addColumn<bool>("firstArrived");
        QTest::addColumn<int>("failedResends"); // 503 answers before the double's own
        QTest::addColumn<bool>("movedOn");      // the customer went to another page meanwhile
        QTest::addColumn<QString>("told"); // what the outcomes sheet tells; empty: shown in place
        QTest::newRow("placed, still there") << true << 0 << false << QString();
        QTest::newRow("placed, moved on") << true << 0 << true << QString::fromLatin1(DoubtOutcome::placed);
        QTest::newRow("placed after two failed resends") << true << 2 << false << QString();
        QTest::newRow("never made, its quote gone") << false << 0 << false << QString::fromLatin1(DoubtOutcome::notMade);
    }
    void orderInDoubtSettlesItself()
    {
        QFETCH(bool, firstArrived);
        QFETCH(int, failedResends);
        QFETCH(bool, movedOn);
        QFETCH(QString, told);
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, firstArrived);
        store().perform([this] {
            return withoutValue(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), PurchaseAbout::steam(u"gabe"_s, 100000)));
        });
        QVERIFY(rig.driveWhileBusy());
        QVERIFY(store().error().startsWith(Checkout::inDoubtText()));
        QCOMPARE(orders().size(), 1);
        if (movedOn)
            store().setSection(Section::history);
        if (!firstArrived) {
            ServiceDouble::Answer gone;
            gone.path = u"/v1/orders"_s;
            gone.status = 409;
            gone.body = R"({"error":"Расчёт устарел.","code":"quote_expired_before_init"})";
            gone.times = 1;
            rig.service.program(gone);
        }
        if (failedResends > 0) {
            ServiceDouble::Answer busy;
            busy.path = u"/v1/orders"_s;
            busy.status = 503;
            busy.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
            busy.times = failedResends;
            rig.service.program(busy);
        }
        // Asked again by itself within a minute: after 3 s, then 10 s, 30 s.
        qint64 waited = 0;
        for (const qint64 step : {3000, 10000, 30000}) {
            rig.drive(step);
            waited += step;
            if (orders().size() > 1 + failedResends)
                break;
            QVERIFY(store().error().startsWith(Checkout::inDoubtText()));
        }
        QCOMPARE(orders().size(), 2 + failedResends);
        QVERIFY(waited < 60000);
        for (const auto &order : orders())
            QCOMPARE(order.json(), orders()[0].json());
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
        QCOMPARE(store().toast(), told.isEmpty() ? Checkout::placedEarlierText() : QString());
        QCOMPARE(bool(store().payment()), firstArrived && !movedOn);
        QCOMPARE(balance(), firstArrived ? 400000 - 100000 : 400000);
        QCOMPARE(intents().size(), firstArrived ? 1 : 0);
        // Kept until read: shown in place, it is told nowhere else.
        const QList<DoubtOutcome> outcomes = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes[0].result, told.isEmpty() ? QString::fromLatin1(DoubtOutcome::placed) : told);
        QCOMPARE(outcomes[0].about, PurchaseAbout::steam(u"gabe"_s, 100000));
        // Settled: nothing more is sent; what it came to stays told (a
        // toast would have gone after 4 s).
        rig.drive(600000);
        QCOMPARE(orders().size(), 2 + failedResends);
        QCOMPARE(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes), !told.isEmpty());
        QCOMPARE(bool(store().payment()), firstArrived && !movedOn);
    }

    // The next start, the network back, the same account signed in again:
    // each asks about an order in doubt at once.
    void orderInDoubtIsAskedAboutAgainAtTheNextStart()
    {
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())).error());
        rig.relaunch();
        new SubmissionsInDoubt(&store());
        QVERIFY(rig.startStore());
        rig.drive(1000);
        QCOMPARE(orders().size(), 2);
        QVERIFY(!store().payment());
        QCOMPARE(intents().first().operation, std::optional(store().snapshot().transactions.first().id));
        // Told as the doubt was: the outcomes sheet, until it is closed.
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].operation, intents().first().operation);
    }

    // The customer presses while a background round is sending the order in
    // doubt: the press waits for it, and once it is shown placed, nothing new
    // goes.
    void pressDuringARoundSendsNothingNew()
    {
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())).error());
        SubmissionsInDoubt::watch(&store());
        rig.service.holdNext(u"/v1/orders"_s, u"round"_s, u"POST"_s);
        rig.clock.advance(3000);
        QTRY_COMPARE(orders().size(), 2);
        Pending<Checkout::Result> press(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp()));
        rig.service.openGate(u"round"_s); // the press waits for the round
        QVERIFY(press.wait());
        QVERIFY2(press.succeeded(), press.outcome().constData());
        QCOMPARE(press.value(), Checkout::Result::EarlierShown);
        rig.settle();
        QCOMPARE(orders().size(), 2);
        QVERIFY(store().payment());
        QCOMPARE(balance(), 400000 - 100000);
        // Read once the customer acknowledges it.
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        acknowledgeInPlace();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
    }

    // What is kept of an earlier attempt never blocks a purchase for good:
    // a kept body that no longer reads, or an earlier order the service does
    // not know, is said once and let go; the next attempt orders anew. A
    // balance order in doubt whose body no longer reads is told in the
    // outcomes sheet, by name, as damaged: nothing goes until it is read.
    void brokenEarlierAttemptIsSaidOnce_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("text"); // empty: told in the outcomes sheet
        QTest::newRow("body unreadable") << u"body"_s << L("Осталась незавершённая попытка оплаты. Проверьте её перед новой покупкой.");
        QTest::newRow("balance order's body unreadable") << u"balance body"_s << QString();
        QTest::newRow("earlier order unknown") << u"order"_s
            << u"Прежняя попытка оплаты не найдена. Проверьте историю операций и, если покупки там нет, оформите её снова."_s;
    }
    void brokenEarlierAttemptIsSaidOnce()
    {
        QFETCH(QString, broken);
        QFETCH(QString, text);
        startWithBalance();
        const bool balanceOrder = broken == u"balance body"_s;
        const QJsonObject purchase = balanceOrder ? walletTopUp() : QJsonObject();
        const QString fingerprint = PaymentIntent::fingerprint(u"/v1/orders"_s, {{u"quoteId"_s, u"w-1"_s}, {u"email"_s, u"anna@example.com"_s}}, u"u1"_s);
        PaymentIntent kept{u"KEY-OLD"_s, std::nullopt, u"{\"quoteId\":"_s};
        kept.owner = u"u1"_s;
        kept.route = u"/v1/orders"_s;
        if (balanceOrder) {
            kept.purchase = u"mark"_s;
            kept.about = PurchaseAbout::steam(u"gabe"_s, 100000);
        }
        if (broken == u"order"_s) {
            kept.operation = u"op-gone"_s;
            kept.payload.reset();
        }
        PaymentIntent::save({{fingerprint, kept}});
        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), purchase));
        if (text.isEmpty()) {
            QVERIFY2(first.succeeded(), first.outcome().constData());
            QCOMPARE(first.value(), Checkout::Result::NothingSent);
            const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0].key, u"KEY-OLD"_s);
            QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::damaged));
            QCOMPARE(told[0].about, *kept.about);
            QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            readOutcomes();
        } else {
            QCOMPARE(WalletFailure::of(first.error()).text, text);
        }
        QVERIFY(orders().isEmpty());
        QVERIFY(intents().isEmpty());
        const auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), purchase));
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(orders().size(), 1);
        QVERIFY(orders()[0].json()[u"idempotency"_s].toString() != u"KEY-OLD"_s);
    }

    // A balance order that never left (refused here before sending) leaves
    // nothing behind: the next press makes a new order and says nothing of
    // an earlier one.
    void orderNeverSentIsNotShownAsPlacedEarlier()
    {
        startWithBalance();
        WalletRunContext::overrideCurrentForTests(std::optional<WalletRunContext>());
        auto restore = qScopeGuard([] { WalletRunContext::overrideCurrentForTests(std::nullopt); });
        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp()));
        QVERIFY(first.failedWith<WalletClientError>());
        QCOMPARE(first.failure<WalletClientError>()->status(), 0);
        QVERIFY(orders().isEmpty());
        QVERIFY(intents().isEmpty());
        restore.dismiss();
        WalletRunContext::overrideCurrentForTests(std::nullopt);
        const auto second = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp()));
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QVERIFY(store().toast().isEmpty());
        QCOMPARE(orders().size(), 1);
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

    // The service replays a key's answer for a day: an order still in doubt
    // then (the program closed meanwhile), or once the wall clock went
    // back, is never sent again, where a refusal would prove nothing. It is
    // told, by name, as of unknown outcome, and only then does it go and
    // the block on new balance orders lift.
    // The outcomes sheet says why: the service keeps no answer any more, or
    // this computer's clock was moved back while the program was closed.
    void inDoubtPastItsReplayWindowIsTold_data()
    {
        QTest::addColumn<double>("moved"); // seconds the wall clock moves after the lost answer
        QTest::addColumn<QString>("why"); // what the sheet says of it
        QTest::newRow("a day later") << 24.0 * 3600
                                     << u"Не удалось подтвердить, чем закончился заказ: сервис больше не хранит ответ на него. Проверьте историю операций: если заказа там нет, деньги не списаны. Если что-то не сходится, напишите в поддержку."_s;
        QTest::newRow("clock moved back") << -2.0 * 3600
                                          << u"Не удалось подтвердить, чем закончился заказ: часы этого компьютера переведены назад, и узнать, хранит ли сервис ещё ответ на него, нельзя. Проверьте историю операций: если заказа там нет, деньги не списаны. Если что-то не сходится, напишите в поддержку."_s;
    }
    void inDoubtPastItsReplayWindowIsTold()
    {
        QFETCH(double, moved);
        QFETCH(QString, why);
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, false);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        rig.relaunch();
        new SubmissionsInDoubt(&store());
        rig.clock.setWall(rig.clock.wallSeconds() + moved);
        QVERIFY(rig.startStore());
        rig.drive(1000);
        QCOMPARE(orders().size(), 1);
        QVERIFY(intents().isEmpty());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::unknown));
        QCOMPARE(told[0].about, about);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        const QVariantList rows = DoubtOutcomesModel(&store()).rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toMap().value(u"text"_s).toString(), L(why));
        // Read: the next balance order goes.
        readOutcomes();
        const auto next = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp(), about));
        QVERIFY2(next.succeeded(), next.outcome().constData());
        QCOMPARE(orders().size(), 2);
    }

    // A wall clock moved back while the program runs does not end the
    // checking of an order in doubt: how long ago it was sent is measured
    // on the boot clock, so it is sent again and what became of it is told
    // (placed), not told as of unknown outcome. A day on that clock ends it
    // as the service's day would, also when the computer slept through it
    // (the monotonic clock stands still, the boot clock does not), and
    // whether a look took the time between the move and the sleep or not
    // (the window locked meanwhile: no round looks).
    void clockMovedBackWhileRunningKeepsCheckingTheOrder_data()
    {
        QTest::addColumn<qint64>("ran"); // ms on the monotonic clock before the check
        QTest::addColumn<double>("slept"); // s the computer slept after the move
        QTest::addColumn<bool>("looked"); // a look took the time after the move
        QTest::newRow("at once") << qint64(3000) << 0.0 << true;
        QTest::newRow("a day on") << qint64(24 * 3600 * 1000) << 0.0 << true;
        QTest::newRow("asleep past the day") << qint64(3000) << 24.0 * 3600 << true;
        QTest::newRow("set back unseen, asleep past the day") << qint64(3000) << 24.0 * 3600 << false;
    }
    void clockMovedBackWhileRunningKeepsCheckingTheOrder()
    {
        QFETCH(qint64, ran);
        QFETCH(double, slept);
        QFETCH(bool, looked);
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        new SubmissionsInDoubt(&store());
        store().setSection(Section::history);
        StoreWriter(store()).setAppLocked(true);
        rig.clock.setWall(rig.clock.wallSeconds() - 2.0 * 3600);
        if (looked)
            ReplayWindow::now();
        // Asleep: the wall and boot clocks go on, the monotonic one stands
        // still; the service's day goes on too.
        rig.clock.sleep(slept);
        rig.service.advanceClock(slept);
        rig.clock.advance(ran - 3000);
        StoreWriter(store()).setAppLocked(false);
        SubmissionsInDoubt::watch(&store());
        rig.drive(3000);
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QVERIFY(intents().isEmpty() || intents().first().operation);
        if (ran < 3600 * 1000 && slept == 0) {
            QCOMPARE(orders().size(), 2);
            QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        } else {
            QCOMPARE(orders().size(), 1);
            QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::unknown));
            QCOMPARE(told[0].reason, std::nullopt);
        }
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(balance(), 400000 - 100000);
    }

    // A top-up in doubt is looked at after a relaunch (the wall clock set
    // back while the program was closed): the service's time its answers
    // said then leaves it a few minutes of its day, so it goes again, but
    // the service's day ends before it answers (its Date says so), and the
    // key is forgotten: the refusal (the quote ran out) proves nothing. It
    // is told as not known, with where to look, never as not made.
    void resendRefusedPastTheServicesDayIsNotKnown()
    {
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        const double day = 24.0 * 3600;
        rig.relaunch();
        new SubmissionsInDoubt(&store());
        rig.clock.setWall(rig.clock.wallSeconds() - 2.0 * 3600 + day - 600);
        rig.service.advanceClock(day - 600);
        QVERIFY(rig.startStore());
        rig.service.advanceClock(900);
        rig.drive(1000);
        QCOMPARE(orders().size(), 2);
        QVERIFY(intents().isEmpty());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::unknown));
        QCOMPARE(told[0].reason, std::nullopt);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        const QVariantList rows = DoubtOutcomesModel(&store()).rows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rows[0].toMap().value(u"text"_s).toString().startsWith(L("Заказ не был создан, деньги не списаны.")));
        QCOMPARE(balance(), 400000 - 100000);
    }

    // The service made the order and said so in 2xx, but its answer does
    // not read: it is placed all the same (never sent again, never shown as
    // failed), and the outcomes sheet says so and points to the history.
    void placedOrderWhoseAnswerDoesNotRead()
    {
        startWithBalance();
        new SubmissionsInDoubt(&store());
        rig.service.garbleNextAnswers(u"/v1/orders"_s);
        const auto order = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(),
                                                 PurchaseAbout::steam(u"gabe"_s, 100000)));
        QVERIFY2(order.succeeded(), order.outcome().constData());
        QCOMPARE(order.value(), Checkout::Result::Placed);
        QVERIFY(store().error().isEmpty());
        QVERIFY(!store().payment());
        QVERIFY(intents().first().placedUnread());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        // The refresh before the sheet brought it into the history.
        QCOMPARE(store().snapshot().transactions.size(), 1);
        rig.drive(600000);
        QCOMPARE(orders().size(), 1);
        QCOMPARE(balance(), 400000 - 100000);
    }

    // A round checks the account and its session before each send: once it
    // changed, nothing more of the first account goes (never with another
    // account's token), nothing is shown to whoever is signed in now, and
    // an answer still on its way goes with the account's others; signed in
    // again, the rest is settled and told.
    void roundStopsWhenTheAccountChanges_data()
    {
        QTest::addColumn<bool>("signOut"); // else another account signs in
        QTest::newRow("sign-out") << true;
        QTest::newRow("another account") << false;
    }
    void roundStopsWhenTheAccountChanges()
    {
        QFETCH(bool, signOut);
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())).error());
        // A second balance order in doubt, a plan, never seen by the service.
        const QString planRoute = u"/v1/subscriptions"_s;
        putPlanInDoubt();
        rig.service.clearRequests();
        // Whichever goes first is slow to answer.
        for (const QString &route : {u"/v1/orders"_s, planRoute})
            rig.service.holdNext(route, u"round"_s, u"POST"_s);
        // Every notice said meanwhile: only the sign-in's and sign-out's own.
        QStringList toasts;
        QObject listening;
        connect(&store(), &WalletStore::toastChanged, &listening, [this, &toasts] {
            if (!store().toast().isEmpty())
                toasts.append(store().toast());
        });
        SubmissionsInDoubt::watch(&store());
        rig.clock.advance(3000);
        QTRY_COMPARE(orders().size() + rig.requestsTo(planRoute).size(), 1);
        const WalletCredentials boris = rig.anotherAccount();
        if (signOut) {
            // Signed out while the answer is on its way; the other account
            // signs in once it came.
            store().signOutAction();
            QVERIFY(rig.driveWhileBusy());
            rig.service.openGate(u"round"_s);
            rig.settle();
        }
        store().perform([this, boris] { return store().acceptCredentials(boris); });
        QVERIFY(rig.driveWhileBusy());
        rig.service.openGate(u"round"_s);
        rig.settle();
        rig.drive(1000);
        QCOMPARE(orders().size() + rig.requestsTo(planRoute).size(), 1);
        QVERIFY(!store().payment());
        for (const QString &own : {L("Вы вошли в свой Dodazu"), L("Вы вышли из аккаунта. Dodazu доступен без входа."),
                                   L("Вы вышли на этом компьютере. Отзыв сессии на сервере ожидает подключения.")})
            toasts.removeAll(own);
        QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join(u" | "_s)));
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(store().user()->id, u"u2"_s);
        QVERIFY(DoubtOutcomes::of(u"u2"_s).isEmpty());
        if (signOut) {
            // The answer came after the sign-out and went with the account's
            // others: the order stays in doubt for its next sign-in.
            QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
            QVERIFY(OrdersInDoubt::any(u"u1"_s));
            return;
        }
        // Back to the first account: what is left is settled, and all of it
        // told in one sheet.
        WalletCredentials anna;
        anna.token = u"token-1"_s;
        anna.user.id = u"u1"_s;
        anna.user.name = u"Анна"_s;
        anna.user.email = u"anna@example.com"_s;
        store().perform([this, anna] { return store().acceptCredentials(anna); });
        QVERIFY(rig.driveWhileBusy());
        rig.confirmRun(false);
        StoreWriter(store()).setRunConfirmed(true);
        rig.drive(3000);
        QCOMPARE(orders().size(), 2);
        QCOMPARE(rig.requestsTo(planRoute).size(), 1);
        for (const auto &sent : orders() + rig.requestsTo(planRoute))
            QCOMPARE(sent.header(u"Authorization"_s), u"Bearer token-1"_s);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 2);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
    }

    // A press that finds an order of the account past its replay window,
    // of this purchase or another, sends nothing: what became of it cannot
    // be known any more, and the customer hears that first. The next press,
    // once it is read, buys.
    // The outcomes sheet says of the press that nothing went for its
    // purchase, and that it was not charged only where the order nothing
    // can prove was of another purchase: of this one, it says that it may
    // have been charged, and not to pay again until the history shows it.
    void pressAfterTheWindowEndedTellsItFirst_data()
    {
        QTest::addColumn<QString>("route"); // of the press
        QTest::addColumn<int>("line"); // SubmissionsInDoubt::PressLine
        QTest::newRow("the same top-up") << u"/v1/orders"_s << int(SubmissionsInDoubt::PressLine::MayBeCharged);
        QTest::newRow("a plan") << u"/v1/subscriptions"_s << int(SubmissionsInDoubt::PressLine::NothingSent);
    }
    void pressAfterTheWindowEndedTellsItFirst()
    {
        QFETCH(QString, route);
        QFETCH(int, line);
        const bool topUp = route == u"/v1/orders"_s;
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        const QString key = intents().first().key;
        rig.clock.setWall(rig.clock.wallSeconds() + 24.0 * 3600);
        const auto press = [&] {
            return topUp ? runTask(Checkout::run(&store(), route, steamFields(u"w-2"_s), walletTopUp(), about))
                         : runTask(Checkout::run(&store(), route, planFields(), planPurchase()));
        };
        const auto first = press();
        QVERIFY2(first.succeeded(), first.outcome().constData());
        QCOMPARE(first.value(), Checkout::Result::NothingSent);
        QCOMPARE(orders().size(), 1);
        QVERIFY(rig.requestsTo(u"/v1/subscriptions"_s).isEmpty());
        QVERIFY(intents().isEmpty());
        QVERIFY(!store().payment());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].key, key);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::unknown));
        QCOMPARE(told[0].about, about);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(int(SubmissionsInDoubt::lineOf(store().navigation()->argument(WalletNavigation::Sheet::outcomes))), line);

        readOutcomes();
        const auto second = press();
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(second.value(), Checkout::Result::Placed);
        QCOMPARE(rig.requestsTo(route).size(), topUp ? 2 : 1);
        QVERIFY(store().payment());
        // The first top-up was made: the customer was told before the next.
        QCOMPARE(balance(), 400000 - 100000 - (topUp ? 100000 : 9900));
    }

    // An outcome the signed-in account has not read is never dropped for
    // its age: a wall clock set months ahead for one round (and set right
    // again) leaves it kept, and the hold it puts on balance orders stays.
    void unreadOutcomeOutlivesAClockSetAhead()
    {
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        const auto press = [&] { return runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp(), about)); };
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        const double start = rig.clock.wallSeconds();
        rig.clock.setWall(start + 24.0 * 3600);
        QCOMPARE(press().value(), Checkout::Result::NothingSent);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        store().navigation()->close(WalletNavigation::Sheet::outcomes);

        rig.clock.setWall(start + 24.0 * 3600 + DoubtOutcomes::keptFor + 3600);
        new SubmissionsInDoubt(&store());
        SubmissionsInDoubt::watch(&store());
        rig.drive(3000);
        rig.clock.setWall(start + 24.0 * 3600 + 60);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        QCOMPARE(press().value(), Checkout::Result::NothingSent);
        QCOMPARE(orders().size(), 1);
    }

    // The round shows a top-up placed in place and is still busy (its
    // refresh) when the customer, having acknowledged it, presses for a
    // plan: the press acts on what is kept now, and buys the plan.
    void pressAfterTheRoundToldInPlaceBuys()
    {
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())).error());
        rig.service.holdNext(u"/v1/state"_s, u"refresh"_s, u"GET"_s);
        rig.heldPaths.append(u"/v1/state"_s);
        SubmissionsInDoubt::watch(&store());
        rig.clock.advance(3000);
        QTRY_VERIFY(store().payment());
        QVERIFY(SubmissionsInDoubt::of(&store())->settling());
        acknowledgeInPlace();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        Pending<Checkout::Result> press(Checkout::run(&store(), u"/v1/subscriptions"_s, planFields(), planPurchase()));
        rig.service.openGate(u"refresh"_s);
        QVERIFY(press.wait());
        QVERIFY2(press.succeeded(), press.outcome().constData());
        QCOMPARE(press.value(), Checkout::Result::Placed);
        QCOMPARE(rig.requestsTo(u"/v1/subscriptions"_s).size(), 1);
        QCOMPARE(orders().size(), 2);
    }

    // A press that waited for a background round acts on what the round
    // learnt only when it was its own account's round. Here the first
    // account's round answers for one order, is signed out and another
    // account signs in while the round waits for its second: that account's
    // press shows nothing of the first account's orders, buys its own
    // purchase, and the first account's outcome stays the first account's.
    void anotherAccountsPressIgnoresTheRound()
    {
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        const QString topUp = intents().firstKey();
        const QString plan = putPlanInDoubt();
        // The round sends them in the order of their fingerprints: the
        // second is slow to answer.
        const QString slowRoute = plan > topUp ? u"/v1/subscriptions"_s : u"/v1/orders"_s;
        rig.service.holdNext(slowRoute, u"round"_s, u"POST"_s);
        const WalletCredentials boris = rig.anotherAccount();
        const QJsonObject wallet{{u"preset"_s, u"new"_s}, {u"balance"_s, 400000}, {u"balanceAvailable"_s, 400000},
                                 {u"firstEligible"_s, false}, {u"walletSubscriptionAvailable"_s, true}};
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u2"_s, wallet}}}});
        rig.service.clearRequests();
        SubmissionsInDoubt::watch(&store());
        rig.clock.advance(3000);
        QTRY_COMPARE(orders().size() + rig.requestsTo(u"/v1/subscriptions"_s).size(), 2);
        QVERIFY(SubmissionsInDoubt::of(&store())->settling());

        // Both while the round's answer is held (rig.settle() would wait
        // for it).
        const auto whileBusy = [this] {
            for (int i = 0; i < 400 && store().busy(); ++i) {
                rig.clock.advance(50);
                QTest::qWait(5);
            }
            return !store().busy();
        };
        store().signOutAction();
        QVERIFY(whileBusy());
        store().perform([this, boris] { return store().acceptCredentials(boris); });
        QVERIFY(whileBusy());
        QCOMPARE(store().user()->id, u"u2"_s);
        rig.service.control("POST", u"/__double/runs/confirm"_s,
                            QJsonObject{{u"account"_s, u"u2"_s}, {u"runId"_s, WalletRunContext::current()->id}, {u"byPin"_s, false}});
        StoreWriter(store()).setRunConfirmed(true);
        QVERIFY(SubmissionsInDoubt::of(&store())->settling());
        const qsizetype plansBefore = rig.requestsTo(u"/v1/subscriptions"_s).size();
        Pending<Checkout::Result> press(Checkout::run(&store(), u"/v1/subscriptions"_s, planFields(), planPurchase()));
        rig.service.openGate(u"round"_s);
        QVERIFY(press.wait());
        QVERIFY2(press.succeeded(), press.outcome().constData());
        QCOMPARE(press.value(), Checkout::Result::Placed);
        const auto plans = rig.requestsTo(u"/v1/subscriptions"_s);
        QCOMPARE(plans.size(), plansBefore + 1);
        QCOMPARE(plans.last().header(u"Authorization"_s), u"Bearer token-2"_s);
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->id, store().snapshot().transactions.first().id);
        QVERIFY(store().toast() != Checkout::placedEarlierText());
        QVERIFY(DoubtOutcomes::of(u"u2"_s).isEmpty());
        const QList<DoubtOutcome> anna = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(anna.size(), 1);
        QCOMPARE(anna[0].result, QString::fromLatin1(DoubtOutcome::placed));
        rig.settle();
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
    }

    // A press waited for a background round that found this same
    // purchase's order placed, then failed before it told it (payments were
    // switched off meanwhile): what the round found is told all the same.
    // Until the customer has read it, a press of that purchase, whatever
    // its quote, shows the order and sends nothing; the press after that
    // buys again. Left unread by a lock over the outcomes sheet, it holds
    // the press just so.
    void placedOutcomeUnreadHoldsAPressOfItsPurchase_data()
    {
        QTest::addColumn<bool>("pressFailed"); // else the customer was elsewhere, and the lock closed the sheet
        QTest::newRow("a press that waited failed first") << true;
        QTest::newRow("left unread by a lock") << false;
    }
    void placedOutcomeUnreadHoldsAPressOfItsPurchase()
    {
        QFETCH(bool, pressFailed);
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        const auto press = [&] { return runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp(), about)); };
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        if (pressFailed) {
            setPayments(false);
            // The round's answer comes late: the press begins while it waits.
            rig.service.holdNext(u"/v1/orders"_s, u"round"_s, u"POST"_s);
            SubmissionsInDoubt::watch(&store());
            rig.clock.advance(3000);
            QVERIFY(SubmissionsInDoubt::of(&store())->settling());
            Pending<Checkout::Result> failed(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp(), about));
            rig.service.openGate(u"round"_s);
            QVERIFY(failed.wait());
            QCOMPARE(WalletFailure::of(failed.error()).text, L("Оплата временно недоступна."));
        } else {
            store().setSection(Section::history);
            rig.drive(3000);
        }
        QCOMPARE(orders().size(), 2);
        const QString placed = store().snapshot().transactions.first().id;
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QCOMPARE(told[0].operation, std::optional(placed));
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(!store().payment());
        if (pressFailed) {
            store().navigation()->close(WalletNavigation::Sheet::outcomes);
            setPayments(true);
        } else {
            StoreWriter(store()).setAppLocked(true);
            QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            StoreWriter(store()).setAppLocked(false);
            store().setSection(Section::steam);
        }
        rig.service.clearRequests();

        const auto held = press();
        QVERIFY2(held.succeeded(), held.outcome().constData());
        QCOMPARE(held.value(), Checkout::Result::EarlierShown);
        QVERIFY(orders().isEmpty());
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->id, placed);
        QCOMPARE(store().toast(), Checkout::placedEarlierText());
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);

        // The customer acknowledges it: read, and the next press buys.
        acknowledgeInPlace();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        const auto again = press();
        QVERIFY2(again.succeeded(), again.outcome().constData());
        QCOMPARE(again.value(), Checkout::Result::Placed);
        QCOMPARE(orders().size(), 1);
        QCOMPARE(balance(), 400000 - 200000);
    }

private:
    // A top-up from the balance loses its answer; the customer stays on its
    // screen (active: looking at it, else at another window), and the round
    // finds it placed and shows it in place. Gives its operation.
    QString topUpShownInPlaceByTheRound(bool active)
    {
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        const auto first = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about));
        if (!WalletFailure::of(first.error()).text.startsWith(Checkout::inDoubtText()))
            return QString();
        store().setApplicationActive(active);
        rig.drive(3000);
        if (orders().size() != 2 || !store().payment() || store().snapshot().transactions.isEmpty())
            return QString();
        return store().payment()->id;
    }

    // A press of the top-up while its outcome is kept: nothing goes, and
    // the order shows in place again.
    void pressShowsThePlacedTopUp(const QString &placed)
    {
        rig.service.clearRequests();
        const auto held = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp()));
        QVERIFY2(held.succeeded(), held.outcome().constData());
        QCOMPARE(held.value(), Checkout::Result::EarlierShown);
        QVERIFY(orders().isEmpty());
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->id, placed);
    }

    // The customer presses "Готово" on the payment sheet that tells what
    // became of an order in doubt.
    void acknowledgeInPlace()
    {
        QVERIFY(store().payment());
        QVERIFY(SheetPress::done([this](qint64 ms) { rig.drive(ms); }));
        QVERIFY(!store().payment());
    }

    // The customer acknowledges the placed top-up on its payment sheet; the
    // next press buys a second one.
    void acknowledgedThenThePressBuys()
    {
        acknowledgeInPlace();
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        rig.service.clearRequests();
        const auto again = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp()));
        QVERIFY2(again.succeeded(), again.outcome().constData());
        QCOMPARE(again.value(), Checkout::Result::Placed);
        QCOMPARE(orders().size(), 1);
        QCOMPARE(balance(), 400000 - 200000);
    }

private Q_SLOTS:
    // What a round shows in place is read only by the customer's
    // acknowledgement, whether the window was in front or not. Closed by
    // the lock, by the program's end or by an account change, it stays
    // kept: told again after the PIN or at the next start, and a press of
    // the same purchase shows it and sends nothing. A lock that falls over
    // the press's own display (a lock held back for the press) keeps it
    // just so.
    void outcomeShownInPlaceStaysKeptUntilAcknowledged_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("then"); // lock: the lock falls and the PIN is entered
        QTest::newRow("background window, then the lock") << false << u"lock"_s;
        QTest::newRow("background window, then the program ends") << false << u"restart"_s;
        QTest::newRow("window in front, then the lock") << true << u"lock"_s;
        QTest::newRow("window in front, then the program ends") << true << u"restart"_s;
        QTest::newRow("window in front, then signed out and in again") << true << u"account"_s;
    }
    void outcomeShownInPlaceStaysKeptUntilAcknowledged()
    {
        QFETCH(bool, active);
        QFETCH(QString, then);
        startWithBalance();
        const QString placed = topUpShownInPlaceByTheRound(active);
        QVERIFY(!placed.isEmpty());
        QCOMPARE(store().toast(), Checkout::placedEarlierText());
        QCOMPARE(balance(), 400000 - 100000);
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        const auto lockAndUnlock = [this] {
            StoreWriter(store()).setAppLocked(true);
            QVERIFY(!store().payment());
            StoreWriter(store()).setAppLocked(false);
            rig.drive(1000);
        };
        if (then == u"restart"_s) {
            rig.relaunch();
            new SubmissionsInDoubt(&store());
            QVERIFY(rig.startStore());
            store().setEmail(u"anna@example.com"_s);
            rig.drive(1000);
        } else if (then == u"account"_s) {
            const std::optional<WalletUser> anna = store().user();
            StoreWriter(store()).setUser(std::nullopt);
            QVERIFY(!store().payment());
            StoreWriter(store()).setUser(anna);
            rig.drive(1000);
        } else {
            // The window comes to the front, and the lock falls at once.
            store().setApplicationActive(true);
            lockAndUnlock();
        }
        // Told again, in the outcomes sheet.
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QCOMPARE(told[0].operation, std::optional(placed));
        QCOMPARE(DoubtOutcomesModel(&store()).keys(), QStringList{told[0].key});

        // Closed unread: a press of the top-up shows it and sends nothing;
        // a lock over that display keeps it still.
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        pressShowsThePlacedTopUp(placed);
        lockAndUnlock();
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        pressShowsThePlacedTopUp(placed);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        acknowledgedThenThePressBuys();
    }

    // The outcome told in place is read by the payment sheet's "Готово",
    // in front or in the background alike, and by nothing else: acting in
    // the sheet (asking for the order's state) or closing it any other way
    // keeps it, and it is told again in the outcomes sheet. Acknowledged,
    // the next press buys.
    void outcomeShownInPlaceIsReadOnlyWhenAcknowledged_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("window in front") << true;
        QTest::newRow("window in the background") << false;
    }
    void outcomeShownInPlaceIsReadOnlyWhenAcknowledged()
    {
        QFETCH(bool, active);
        startWithBalance();
        const QString placed = topUpShownInPlaceByTheRound(active);
        QVERIFY(!placed.isEmpty());
        rig.drive(60000);
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        {
            PaymentSheetModel sheet(&store());
            sheet.setOperationID(placed);
            sheet.refresh();
            QVERIFY(rig.driveWhileBusy());
        }
        store().setPayment(std::nullopt);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        rig.drive(1000);
        QTRY_VERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        pressShowsThePlacedTopUp(placed);
        acknowledgedThenThePressBuys();
        rig.drive(3000);
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
    }

    // The outcomes sheet closed without the customer's acknowledgement
    // (the lock, an account change) keeps what it lists, in front or not:
    // told again soon; only "Понятно" reads it.
    void outcomesSheetClosedUnacknowledgedKeepsThem()
    {
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())).error());
        store().setSection(Section::history);
        store().setApplicationActive(true);
        rig.drive(3000);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        DoubtOutcomesModel sheet(&store());
        const QStringList keys = sheet.keys();
        QCOMPARE(keys.size(), 1);
        sheet.dismissed();
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        rig.drive(3000);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(sheet.keys(), keys);
        sheet.dismissed();
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(SheetPress::understood([this](qint64 ms) { rig.drive(ms); }));
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
    }

    // An outcome told in place, covered by the outcomes sheet of an earlier
    // one, is not read when a row of that sheet puts another operation on
    // the payment sheet: it stays kept, holds a press of its purchase, and
    // is told again in the outcomes sheet.
    void outcomeShownInPlaceIsNotReadWhenAnotherOperationReplacesIt_data()
    {
        QTest::addColumn<bool>("active"); // else the window comes to the front over the outcomes sheet
        QTest::newRow("active window") << true;
        QTest::newRow("background window") << false;
    }
    void outcomeShownInPlaceIsNotReadWhenAnotherOperationReplacesIt()
    {
        QFETCH(bool, active);
        startWithBalance();
        QCOMPARE(runTask(Checkout::run(&store(), u"/v1/subscriptions"_s, planFields(), planPurchase())).value(), Checkout::Result::Placed);
        QVERIFY(store().payment());
        const QString plan = store().payment()->id;
        store().setPayment(std::nullopt);
        rig.service.clearRequests();
        // The plan's outcome, left unread earlier.
        DoubtOutcome earlier = DoubtOutcome::make(u"6B1C9E52-0000-4000-8000-00000000B2B2"_s, u"u1"_s, DoubtOutcome::order,
                                                  DoubtOutcome::placed, PurchaseAbout::plan(u"lite"_s, 9900), rig.clock.wallSeconds());
        earlier.operation = plan;
        DoubtOutcomes::add(earlier);

        const QString placed = topUpShownInPlaceByTheRound(active);
        QVERIFY(!placed.isEmpty());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomesModel(&store()).keys(), QStringList{earlier.key});
        store().setApplicationActive(true);
        QVERIFY(SheetPress::outcomeAction(0, [this](qint64 ms) { rig.drive(ms); }));
        rig.drive(500);
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->id, plan);

        const QList<DoubtOutcome> kept = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].operation, std::optional(placed));
        rig.drive(3000);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomesModel(&store()).keys(), QStringList{kept[0].key});
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        store().setPayment(std::nullopt);
        pressShowsThePlacedTopUp(placed);
        QCOMPARE(balance(), 400000 - 9900 - 100000);
    }

    // A balance order made whose 2xx does not read is told in the outcomes
    // sheet, so what became of it is kept before its intent changes. When
    // the keychain cannot keep it, the intent stays in doubt as it was:
    // nothing is lost, and the order is asked about again (its answer
    // replayed) and told.
    void placedUnreadWhoseOutcomeCannotBeKeptStaysInDoubt()
    {
        startWithBalance();
        new SubmissionsInDoubt(&store());
        rig.service.garbleNextAnswers(u"/v1/orders"_s);
        ItemWritesFail flaky(rig.secrets, u"doubtOutcomes"_s);
        SecureStore::setBackend(&flaky);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        const auto order = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about));
        QVERIFY2(WalletFailure::of(order.error()).text.startsWith(Checkout::inDoubtText()), order.outcome().constData());
        QCOMPARE(orders().size(), 1);
        const PaymentIntent kept = intents().first();
        QVERIFY(kept.inDoubt());
        QVERIFY(kept.firstBody());
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());

        flaky.failing = false;
        rig.drive(3000);
        QCOMPARE(orders().size(), 2);
        QCOMPARE(orders()[1].json(), orders()[0].json());
        // Still on its purchase: shown there.
        QVERIFY(store().payment());
        QCOMPARE(store().toast(), Checkout::placedEarlierText());
        QCOMPARE(intents().first().operation, std::optional(store().payment()->id));
        QCOMPARE(balance(), 400000 - 100000);
    }

    // A press resends the earlier order of its purchase and the service
    // replays its 2xx: the order was made, the balance debited once. Just
    // then the keychain refuses the outcomes item (its writes, or its reads
    // too). The order stays in doubt, asked about again by itself and told
    // once what became of it can be kept; the press is never told that
    // nothing went, it says that the earlier order of this purchase went
    // through and not to pay again, and leaves the purchase closed: it is
    // no press that sent nothing, and a card payment of the same purchase
    // is held as well.
    void earlierOrderProvedMadeWhileItsOutcomeCannotBeKept_data()
    {
        QTest::addColumn<bool>("reads"); // the outcomes item's reads are refused too
        QTest::newRow("its writes refused") << false;
        QTest::newRow("its reads refused") << true;
    }
    void earlierOrderProvedMadeWhileItsOutcomeCannotBeKept()
    {
        QFETCH(bool, reads);
        startWithBalance();
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        const PaymentIntent kept = intents().first();
        store().setError(QString());

        ItemWritesFail writes(rig.secrets, u"doubtOutcomes"_s);
        ItemReadsFail refused(writes, u"doubtOutcomes"_s);
        refused.failing = reads;
        SecureStore::setBackend(&refused);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        const auto press = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-2"_s), walletTopUp(), about));
        QCOMPARE(orders().size(), 2);
        QCOMPARE(orders()[1].json(), orders()[0].json());
        const WalletFailure what = WalletFailure::of(press.error());
        QVERIFY2(press.error(), press.outcome().constData());
        QCOMPARE(what.text, Checkout::earlierPlacedText());
        QVERIFY(!Checkout::sentNothing(press.error()));
        QVERIFY2(!what.text.contains(u"ничего не отправлено"_s) && !what.text.contains(u"не списаны"_s), qPrintable(what.text));
        QCOMPARE(balance(), 400000 - 100000);
        // Still in doubt, as it was.
        QCOMPARE(intents().size(), 1);
        QVERIFY(intents().first().inDoubt());
        QCOMPARE(intents().first().key, kept.key);
        QCOMPARE(intents().first().payload, kept.payload);
        QVERIFY(!rig.secrets.items.contains(u"doubtOutcomes"_s));

        // Paid by card, the same top-up is held too; another purchase by
        // card is not.
        const QJsonObject byCard{{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
        const auto card = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"c-1"_s), {}, {}, byCard));
        QCOMPARE(WalletFailure::of(card.error()).text, Checkout::earlierPlacedText());
        QVERIFY(!Checkout::sentNothing(card.error()));
        QCOMPARE(orders().size(), 2);

        // The keychain keeps it again: the program's own check tells it.
        writes.failing = false;
        refused.failing = false;
        rig.drive(3000);
        QCOMPARE(orders().size(), 3);
        QCOMPARE(intents().first().operation, std::optional(store().snapshot().transactions.first().id));
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QCOMPARE(balance(), 400000 - 100000);
    }

    // A card press of a top-up whose balance order is still in doubt (what a
    // resend of it proved was forgotten with the run that learnt it, or no
    // resend went yet) sends nothing before that order is proved: it is
    // decided as a balance press of it would be, and a card order goes only
    // once the balance one is proved never made.
    void cardPressOfAPurchaseInDoubtProvesItFirst_data()
    {
        QTest::addColumn<bool>("relaunch");
        QTest::addColumn<QString>("resend"); // made (kept), unkept (made, not kept), lost
        QTest::newRow("a relaunch, proved made, not kept") << true << u"unkept"_s;
        QTest::newRow("a relaunch, proved made") << true << u"made"_s;
        QTest::newRow("the same run, the resend lost too") << false << u"lost"_s;
    }
    void cardPressOfAPurchaseInDoubtProvesItFirst()
    {
        QFETCH(bool, relaunch);
        QFETCH(QString, resend);
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        if (relaunch) {
            rig.relaunch();
            QVERIFY(rig.startStore());
            store().stop();
            store().setEmail(u"anna@example.com"_s);
        }
        store().setError(QString());
        const QJsonObject card{{u"id"_s, u"c-1"_s}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"fee"_s, 0},
                               {u"method"_s, u"card"_s}, {u"lifetime"_s, 3600}};
        rig.service.control("POST", u"/__double/quotes"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"quotes"_s, QJsonArray{card}}});
        const qsizetype before = orders().size();

        ItemWritesFail writes(rig.secrets, u"doubtOutcomes"_s);
        writes.failing = resend == u"unkept"_s;
        SecureStore::setBackend(&writes);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        if (resend == u"lost"_s)
            loseNextAnswer(u"/v1/orders"_s, false);
        const auto press = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"c-1"_s), {}, {}, walletTopUp()));
        rig.settle();
        // The balance order went again, as it was, and nothing else.
        const QList<ServiceDouble::Request> sent = orders();
        QCOMPARE(sent.size(), before + 1);
        QCOMPARE(sent[before].json(), sent[0].json());
        QCOMPARE(balance(), 400000 - 100000);
        if (resend == u"unkept"_s) {
            QCOMPARE(WalletFailure::of(press.error()).text, Checkout::earlierPlacedText());
        } else if (resend == u"made"_s) {
            QVERIFY2(press.succeeded(), press.outcome().constData());
            QCOMPARE(press.value(), Checkout::Result::EarlierShown);
            // Placed and not read yet: the next card press shows it again.
            const auto again = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"c-1"_s), {}, {}, walletTopUp()));
            QVERIFY2(again.succeeded(), again.outcome().constData());
            QCOMPARE(again.value(), Checkout::Result::EarlierShown);
            QCOMPARE(orders().size(), sent.size());
        } else if (resend == u"lost"_s) {
            QVERIFY(WalletFailure::of(press.error()).text.startsWith(Checkout::inDoubtText()));
            QVERIFY(!Checkout::sentNothing(press.error()));
        }
    }

    // A top-up's balance order whose answer was lost is proved placed by
    // its resend and kept unread; at the next start the keychain refuses
    // the outcomes item. The intents still say that this top-up was placed
    // from the balance: a card press of it sends nothing and says that the
    // earlier orders cannot be checked now, until the item reads; a card
    // press of another purchase goes.
    void cardPressWhileTheOutcomesDoNotRead()
    {
        startWithBalance();
        loseNextAnswer(u"/v1/orders"_s, true);
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp(), about)).error());
        new SubmissionsInDoubt(&store());
        SubmissionsInDoubt::watch(&store());
        rig.drive(3000);
        const QList<DoubtOutcome> kept = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QCOMPARE(orders().size(), 2);

        rig.relaunch();
        QVERIFY(rig.startStore());
        store().stop();
        store().setEmail(u"anna@example.com"_s);
        const QJsonObject same{{u"id"_s, u"c-1"_s}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"fee"_s, 0},
                               {u"method"_s, u"card"_s}, {u"lifetime"_s, 3600}};
        const QJsonObject other{{u"id"_s, u"c-2"_s}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 50000}, {u"fee"_s, 0},
                                {u"method"_s, u"card"_s}, {u"lifetime"_s, 3600}};
        rig.service.control("POST", u"/__double/quotes"_s,
                            QJsonObject{{u"account"_s, u"u1"_s}, {u"quotes"_s, QJsonArray{same, other}}});
        ItemReadsFail refused(rig.secrets, u"doubtOutcomes"_s);
        SecureStore::setBackend(&refused);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        const auto press = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"c-1"_s), {}, {}, walletTopUp()));
        QCOMPARE(WalletFailure::of(press.error()).text, OrdersInDoubt::uncheckedText());
        QVERIFY(Checkout::sentNothing(press.error()));
        QCOMPARE(orders().size(), 2);

        const QJsonObject otherTopUp{{u"login"_s, u"gabe"_s}, {u"amount"_s, 50000}, {u"method"_s, u"wallet"_s}};
        const auto another = runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"c-2"_s), {}, {}, otherTopUp));
        QVERIFY2(another.succeeded(), another.outcome().constData());
        QCOMPARE(another.value(), Checkout::Result::Placed);
        QCOMPARE(orders().size(), 3);
        QCOMPARE(balance(), 400000 - 100000);
    }

    // An intents item that no longer reads may have held a balance order in
    // doubt: before it is set aside, what it lost is kept as damaged (by
    // name where its entry still says it), and no balance order goes until
    // the customer has read it. Then the next press buys.
    void unreadableIntentsHoldBalanceOrdersUntilRead_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QJsonObject>("about"); // of the outcome told
        const QJsonObject steam = PurchaseAbout::steam(u"gabe"_s, 100000);
        const QJsonObject keyless{{u"purchase"_s, u"mark"_s}, {u"owner"_s, u"u1"_s}, {u"route"_s, u"/v1/orders"_s},
                                  {u"payload"_s, u"{}"_s}, {u"about"_s, steam}};
        QTest::newRow("not JSON") << QByteArray("{\"9f") << QJsonObject();
        QTest::newRow("an order in doubt without its key")
            << QJsonDocument(QJsonObject{{u"f-lost"_s, keyless}}).toJson(QJsonDocument::Compact) << steam;
    }
    void unreadableIntentsHoldBalanceOrdersUntilRead()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QJsonObject, about);
        startWithBalance();
        rig.secrets.items.insert(u"paymentIntents"_s, stored);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^the keychain item paymentIntents could not be read"_s));
        const auto press = [this] { return runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())); };
        const auto first = press();
        QVERIFY2(first.succeeded(), first.outcome().constData());
        QCOMPARE(first.value(), Checkout::Result::NothingSent);
        QVERIFY(orders().isEmpty());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].subject, QString::fromLatin1(DoubtOutcome::order));
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::damaged));
        QCOMPARE(told[0].about, about);
        heldUntilRead();
    }

    // An outcomes item that no longer reads (whole, or an entry of it) may
    // have held an outcome that holds balance orders: it is set aside only
    // with a damaged outcome kept in its place, told to the reader without
    // naming a purchase, beside what still reads. While the keychain cannot
    // keep that, the item stays as it was and a press sends nothing and says
    // why; then the press tells it, and buys once it has been read.
    void unreadableOutcomesHoldBalanceOrdersUntilRead_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("readable"); // the key of an outcome that still reads
        const QJsonObject steam = PurchaseAbout::steam(u"gabe"_s, 100000);
        const QJsonObject notMade
            = DoubtOutcome::make(u"K-READ"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::notMade, steam, 1).toJson();
        const QJsonObject lost{{u"subject"_s, u"order"_s}, {u"result"_s, u"unknown"_s}, {u"about"_s, steam}, {u"at"_s, u"?"_s}};
        QTest::newRow("not JSON") << QByteArray("{\"K-") << QString();
        QTest::newRow("an entry that does not decode beside one that does")
            << QJsonDocument(QJsonObject{{u"K-LOST"_s, lost}, {u"K-READ"_s, notMade}}).toJson(QJsonDocument::Compact)
            << u"K-READ"_s;
    }
    void unreadableOutcomesHoldBalanceOrdersUntilRead()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, readable);
        startWithBalance();
        rig.secrets.items.insert(u"doubtOutcomes"_s, stored);
        const auto press = [this] { return runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())); };
        {
            ItemWritesFail flaky(rig.secrets, u"doubtOutcomes"_s);
            SecureStore::setBackend(&flaky);
            const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
            const auto refused = press();
            QCOMPARE(WalletFailure::of(refused.error()).text, OrdersInDoubt::uncheckedText());
            QVERIFY(Checkout::sentNothing(refused.error()));
            QCOMPARE(rig.secrets.items.value(u"doubtOutcomes"_s), stored);
        }

        const auto first = press();
        QVERIFY2(first.succeeded(), first.outcome().constData());
        QCOMPARE(first.value(), Checkout::Result::NothingSent);
        QVERIFY(orders().isEmpty());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), readable.isEmpty() ? 1 : 2);
        const auto damaged = std::find_if(told.cbegin(), told.cend(), [](const DoubtOutcome &o) { return o.key != u"K-READ"_s; });
        QCOMPARE(damaged->subject, QString::fromLatin1(DoubtOutcome::order));
        QCOMPARE(damaged->result, QString::fromLatin1(DoubtOutcome::damaged));
        QVERIFY(damaged->about.isEmpty());
        QVERIFY(readable.isEmpty() || std::any_of(told.cbegin(), told.cend(), [&](const DoubtOutcome &o) { return o.key == readable; }));
        heldUntilRead();
    }

    // While what is kept of the earlier orders cannot be read (the keychain
    // refuses the item), a balance press sends nothing and says why, and
    // its purchase stays open; once it reads, the press buys.
    void unreadableKeychainSendsNoBalanceOrder_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("outcomes") << u"doubtOutcomes"_s;
        QTest::newRow("intents") << u"paymentIntents"_s;
    }
    void unreadableKeychainSendsNoBalanceOrder()
    {
        QFETCH(QString, item);
        startWithBalance();
        ItemReadsFail refused(rig.secrets, item);
        SecureStore::setBackend(&refused);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        const auto press = [this] { return runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())); };
        const auto first = press();
        QCOMPARE(WalletFailure::of(first.error()).text, OrdersInDoubt::uncheckedText());
        QVERIFY(Checkout::sentNothing(first.error()));
        QVERIFY(orders().isEmpty());
        QVERIFY(!rig.secrets.items.contains(u"paymentIntents"_s));

        refused.failing = false;
        const auto second = press();
        QVERIFY2(second.succeeded(), second.outcome().constData());
        QCOMPARE(second.value(), Checkout::Result::Placed);
        QCOMPARE(orders().size(), 1);
    }

    // A deposit by card (Stripe) whose 2xx answer does not read: no money has moved
    // until its link is paid. It is asked about again under its key (the
    // service replays its answer) and its payment sheet opens; while the
    // answer still does not read, the customer is told that it was created
    // and is in the history, never that money was taken, and the next press
    // asks again. One deposit at the service either way.
    void depositWhoseAnswerDoesNotRead_data()
    {
        QTest::addColumn<int>("garbled"); // answers cut in half
        QTest::newRow("once: its payment sheet opens") << 1;
        QTest::newRow("twice: in the history, the next press opens it") << 2;
    }
    void depositWhoseAnswerDoesNotRead()
    {
        QFETCH(int, garbled);
        startLive();
        // Deposits without a quote (no service fee), by card.
        const QJsonObject wallet{{u"preset"_s, u"new"_s}, {u"walletServiceFeeBps"_s, 0}, {u"stripeDepositsAvailable"_s, true}};
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        const QString route = u"/v1/deposits"_s;
        rig.service.garbleNextAnswers(route, garbled);
        const QJsonObject fields{{u"amount"_s, 100000}, {u"method"_s, u"stripe"_s}};
        const auto deposit = runTask(Checkout::run(&store(), route, fields));
        QVERIFY2(deposit.succeeded(), deposit.outcome().constData());
        QCOMPARE(deposit.value(), Checkout::Result::Placed);
        const auto sent = rig.requestsTo(route);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json(), sent[0].json());
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        if (garbled > 1) {
            QVERIFY(!store().payment());
            QCOMPARE(store().error(), Checkout::createdUnreadText());
            QVERIFY(intents().first().placedUnread());
            store().setError(QString());
            const auto again = runTask(Checkout::run(&store(), route, fields));
            QVERIFY2(again.succeeded(), again.outcome().constData());
            QCOMPARE(rig.requestsTo(route).size(), 3);
            QCOMPARE(rig.requestsTo(route)[2].json(), sent[0].json());
        }
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->kind, u"deposit"_s);
        QCOMPARE(intents().first().operation, std::optional(store().payment()->id));
        int deposits = 0;
        for (const WalletOperation &operation : store().snapshot().transactions)
            deposits += operation.kind == u"deposit"_s;
        QCOMPARE(deposits, 1);
    }

    // A deposit pressed while a round sends a top-up in doubt waits for it;
    // the deposit is created but its answer does not read. What the round
    // learnt (the top-up placed) is told with it, not left for a later
    // round.
    void depositUnreadAfterARoundTellsWhatTheRoundLearnt()
    {
        startWithBalance(u"wallet"_s, {{u"walletServiceFeeBps"_s, 0}, {u"stripeDepositsAvailable"_s, true}});
        new SubmissionsInDoubt(&store());
        loseNextAnswer(u"/v1/orders"_s, true);
        QVERIFY(runTask(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp())).error());
        rig.service.holdNext(u"/v1/orders"_s, u"round"_s, u"POST"_s);
        SubmissionsInDoubt::watch(&store());
        rig.clock.advance(3000);
        QTRY_COMPARE(orders().size(), 2);
        QVERIFY(SubmissionsInDoubt::of(&store())->settling());
        rig.service.garbleNextAnswers(u"/v1/deposits"_s, 2);
        Pending<Checkout::Result> deposit(Checkout::run(&store(), u"/v1/deposits"_s, {{u"amount"_s, 100000}, {u"method"_s, u"stripe"_s}}));
        rig.service.openGate(u"round"_s);
        QVERIFY(deposit.wait());
        QVERIFY2(deposit.succeeded(), deposit.outcome().constData());
        QCOMPARE(store().error(), Checkout::createdUnreadText());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
    }

    // A top-up pressed while a round sends a balance return in doubt waits
    // for it; the round proves the return made, then the top-up is refused.
    // What the round learnt is told with the refusal, not left untold.
    void refusedPressAfterARoundTellsTheReturnItLearnt()
    {
        startWithBalance(u"wallet"_s, {{u"preset"_s, u"demo"_s}}); // its deposits can be returned
        StoreWriter(store()).setRunConfirmed(true);
        new SubmissionsInDoubt(&store());
        // Earlier tests moved the wall clock: a return quote is checked
        // against the double's time.
        rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        {
            BalanceReturnSheetModel sheet;
            sheet.open(QString());
            rig.settle();
            sheet.setAmount(u"1000"_s);
            sheet.requestQuote();
            QTRY_VERIFY(!store().busy());
            QVERIFY2(sheet.hasQuote(), qPrintable(store().error()));
            loseNextAnswer(u"/v1/returns"_s, false);
            sheet.submit();
            QTRY_VERIFY(!store().busy());
            sheet.close();
        }
        QVERIFY(BalanceReturnIntent::load(u"u1"_s));
        store().setError(QString());
        rig.service.holdNext(u"/v1/returns"_s, u"round"_s, u"POST"_s);
        SubmissionsInDoubt::watch(&store());
        rig.clock.advance(3000);
        QTRY_COMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 2);
        QVERIFY(SubmissionsInDoubt::of(&store())->settling());
        ServiceDouble::Answer refused;
        refused.path = u"/v1/orders"_s;
        refused.status = 409;
        refused.times = 1;
        refused.body = R"({"error":"Лимит исчерпан","code":"limit_reached"})";
        rig.service.program(refused);
        Pending<Checkout::Result> press(Checkout::run(&store(), u"/v1/orders"_s, steamFields(u"w-1"_s), walletTopUp()));
        rig.service.openGate(u"round"_s);
        QVERIFY(press.wait());
        QVERIFY2(!press.succeeded(), press.outcome().constData());
        rig.drive(600000);
        QTRY_VERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].subject, QString::fromLatin1(DoubtOutcome::balanceReturn));
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QCOMPARE(DoubtOutcomesModel(&store()).keys(), QStringList{told[0].key});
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
