#include "FailingWrites.h"
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestEnvironment.h"
#include "SheetPress.h"
#include "TestMain.h"

#include "features/account/AccountPages.h"
#include "features/money/BalanceReturnIntent.h"
#include "features/money/BalanceReturnRules.h"
#include "features/money/BalanceReturnSheetModel.h"
#include "features/money/BalanceReturnSubmission.h"
#include "features/money/Checkout.h"
#include "features/money/DepositSheetModel.h"
#include "features/money/DoubtOutcomes.h"
#include "store/SecureStore.h"
#include "features/steam/PaymentRules.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/money/DoubtOutcomesModel.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

// The deposit and balance-return sheets' models against the service double:
// what they send, what they accept, and what survives a lost answer or a
// restart.
class MoneySheetsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    WalletStore &store() { return rig.store(); }

    void startDemo(const QJsonObject &wallet = {}, const QJsonObject &account = {})
    {
        rig.signedInAccount(account);
        QJsonObject seed = wallet;
        seed.insert(u"preset"_s, u"demo"_s);
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, seed}}}});
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        store().setEmail(u"anna@example.com"_s);
        StoreWriter(store()).setRunConfirmed(true);
        rig.service.clearRequests();
    }

    // Runs what perform() started to its end.
    void finish()
    {
        rig.settle();
        QTRY_VERIFY(!store().busy());
        rig.settle();
    }

    void program(const QString &path, int status, const QByteArray &body, bool drop = false, int times = 1)
    {
        ServiceDouble::Answer answer;
        answer.path = path;
        answer.method = u"POST"_s;
        answer.status = status;
        answer.body = body;
        answer.drop = drop;
        answer.times = times;
        rig.service.program(answer);
    }

    // Types the text one character at a time, 100 ms apart.
    void type(DepositSheetModel &vm, const QString &text)
    {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            vm.setAmount(text.left(i));
            rig.drive(100);
        }
    }

    void quoteDeposit(DepositSheetModel &vm)
    {
        rig.drive(DepositSheetModel::previewPauseMs);
        QVERIFY(vm.hasPreview());
        QVERIFY(vm.mainEnabled());
        vm.confirm();
        finish();
        QVERIFY2(vm.hasQuote(), qPrintable(store().error()));
    }

    // The return form opened empty, the amount typed and quoted.
    void quoteReturn(BalanceReturnSheetModel &vm, const QString &amount)
    {
        vm.open(QString());
        rig.settle();
        vm.setAmount(amount);
        vm.requestQuote();
        finish();
        QVERIFY2(vm.hasQuote(), qPrintable(store().error()));
    }

    // The application again over the same keyring and double, its run confirmed.
    void restart()
    {
        rig.relaunch();
        QVERIFY(rig.startStore());
        StoreWriter(store()).setRunConfirmed(true);
    }

    QJsonObject intents()
    {
        return QJsonDocument::fromJson(rig.secrets.items.value(u"balanceReturnIntents"_s)).object();
    }

    // What the customer reads while a submission is in doubt (then the
    // service's own words where it had some).
    static QString lostText()
    {
        return u"Ответ о заявке на возврат не дошёл — проверяем её. Не создавайте новую заявку: если возврат создан, он появится в «Последних возвратах»."_s;
    }

    // A quoted return submitted and its answer cut off mid-body, the double
    // having made nothing (or made the return): the submission is in doubt.
    void submitAndLoseTheAnswer(BalanceReturnSheetModel &vm, const QString &amount, bool made = false)
    {
        quoteReturn(vm, amount);
        if (made)
            rig.service.loseNextAnswer(u"/v1/returns"_s, true);
        else
            program(u"/v1/returns"_s, 200, {}, true);
        vm.submit();
        finish();
    }

    // The background check settles the one submission in doubt, and what it
    // sent is the first request again, body for body.
    bool settledByTheSameResend()
    {
        Pending<bool> settled(BalanceReturnSubmission::settle(&store()));
        if (!settled.wait() || settled.value())
            return false;
        const auto sent = rig.requestsTo(u"/v1/returns"_s);
        return sent.size() == 2 && sent[1].json() == sent[0].json();
    }

    // Returns of the account at the double.
    int returnsAtTheDouble()
    {
        return int(rig.service.control("GET", u"/__double/returns?account=u1"_s).toArray().size());
    }

    // Deposit operations in the account state.
    int deposits()
    {
        int count = 0;
        for (const WalletOperation &operation : store().snapshot().transactions)
            count += operation.kind == u"deposit"_s;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(rig.open());
        setInterfaceLanguage(u"ru"_s);
        WalletLocalization::instance().select(u"ru"_s);
    }
    void init()
    {
        rig.reset();
        setInterfaceLanguage(u"ru"_s);
        WalletLocalization::instance().select(u"ru"_s);
        // Tests move the wall clock past quotes' expiry: back to the double's time.
        rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
    }

    void depositPreviewsOnceThenQuotesAndOrders()
    {
        startDemo();
        DepositSheetModel vm;
        vm.open();
        QCOMPARE(vm.mainTitle(), L("Рассчитать сумму"));
        QVERIFY(!vm.mainEnabled());
        vm.setAmount(QString());
        type(vm, u"1000"_s);
        QVERIFY(vm.checking());
        QVERIFY(rig.requestsTo(u"/v1/deposit-preview"_s).isEmpty());
        rig.drive(DepositSheetModel::previewPauseMs);
        const auto previews = rig.requestsTo(u"/v1/deposit-preview"_s);
        QCOMPARE(previews.size(), 1);
        QCOMPARE(previews[0].json().toObject(),
                 (QJsonObject{{u"inputAmount"_s, u"1000"_s}, {u"inputCurrency"_s, u"RUB"_s}, {u"method"_s, u"sbp"_s}}));
        QVERIFY(vm.hasPreview());
        QVERIFY(!vm.checking());
        QVERIFY(vm.mainEnabled());

        vm.confirm();
        finish();
        QVERIFY2(vm.hasQuote(), qPrintable(store().error()));
        QCOMPARE(vm.mainTitle(), L("Перейти к оплате"));
        const QVariantList rows = vm.breakdown().value(u"rows"_s).toList();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toMap().value(u"value"_s).toString(), WalletFormat::money(100000));
        QCOMPARE(rows[1].toMap().value(u"value"_s).toString(), WalletFormat::money(1000));
        QCOMPARE(rows[2].toMap().value(u"value"_s).toString(), WalletFormat::money(101000));
        QCOMPARE(WalletFormat::money(101000).replace(QChar(0xA0), u' '), u"1 010 ₽"_s);

        store().navigation()->open(WalletNavigation::Sheet::deposit);
        vm.confirm();
        finish();
        const auto orders = rig.requestsTo(u"/v1/deposits"_s);
        QCOMPARE(orders.size(), 1);
        const QJsonObject body = orders[0].json().toObject();
        QCOMPARE(body.value(u"amount"_s), QJsonValue(100000));
        QCOMPARE(body.value(u"quoteId"_s).toString(), vm.quote()->id);
        QCOMPARE(body.value(u"method"_s).toString(), u"sbp"_s);
        QVERIFY(!body.value(u"idempotency"_s).toString().isEmpty());
        QVERIFY(!body.contains(u"payCurrency"_s));
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->amount, 100000);
        QCOMPARE(PaymentRules::amountText(*store().payment()).replace(QChar(0xA0), u' '), u"+1 000 ₽"_s);
        QVERIFY(!store().showDeposit());
    }

    void answersThatDoNotMatchAreRefused()
    {
        startDemo();
        DepositSheetModel vm;
        vm.open();
        // A preview whose fee is off shows the mismatch in place of the preview.
        const QByteArray wrongFee = R"({"id":"","kind":"wallet_deposit","amount":100000,"total":101100,"serviceFee":1100,
            "expires":4000000000,"method":"sbp","inputAmount":"1000","inputCurrency":"RUB","payable":true})";
        program(u"/v1/deposit-preview"_s, 200, wrongFee);
        rig.drive(DepositSheetModel::previewPauseMs);
        QCOMPARE(vm.previewState(), u"error"_s);
        QCOMPARE(vm.previewError(), L("Расчёт не соответствует операции. Рассчитайте сумму снова."));
        QVERIFY(!vm.mainEnabled());

        // A fresh edit previews again; a quote with a wrong fee orders nothing.
        vm.setAmount(u"100"_s);
        vm.setAmount(u"1000"_s);
        rig.drive(DepositSheetModel::previewPauseMs);
        QVERIFY(vm.hasPreview());
        QByteArray wrongQuote = wrongFee;
        wrongQuote.replace(R"("id":"")", R"("id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301")");
        program(u"/v1/deposit-quote"_s, 200, wrongQuote);
        vm.confirm();
        finish();
        QVERIFY(!vm.hasQuote());
        QCOMPARE(store().error(), L("Расчёт не соответствует операции. Рассчитайте сумму снова."));
        QVERIFY(rig.requestsTo(u"/v1/deposits"_s).isEmpty());
    }

    void heldQuoteThatExpiredGoesBackToTheForm()
    {
        startDemo();
        DepositSheetModel vm;
        vm.open();
        quoteDeposit(vm);
        rig.clock.setWall(rig.clock.wallSeconds() + 301);
        vm.confirm();
        finish();
        QVERIFY(!vm.hasQuote());
        QVERIFY(store().error().isEmpty());
        QVERIFY(rig.requestsTo(u"/v1/deposits"_s).isEmpty());
        QCOMPARE(vm.mainTitle(), L("Рассчитать сумму"));
    }

    void lostDepositAnswerResendsTheFirstKeyAfterARestart()
    {
        startDemo();
        const int before = deposits();
        {
            DepositSheetModel vm;
            vm.open();
            quoteDeposit(vm);
            program(u"/v1/deposits"_s, 200, {}, true);
            vm.confirm();
            finish();
            QVERIFY(!store().payment());
            QVERIFY(!store().error().isEmpty());
        }
        restart();
        DepositSheetModel vm;
        vm.open();
        quoteDeposit(vm);
        vm.confirm();
        finish();
        const auto orders = rig.requestsTo(u"/v1/deposits"_s);
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders[1].json(), orders[0].json());
        QVERIFY(store().payment());
        QCOMPARE(deposits(), before + 1);
    }

    void cryptoDepositCarriesTheCoinAndGetsAnInvoice()
    {
        startDemo();
        DepositSheetModel vm;
        vm.open();
        vm.setAmount(u"3000"_s);
        vm.setMethod(u"crypto"_s);
        QCOMPARE(vm.denomination(), u"RUB"_s);
        rig.drive(DepositSheetModel::previewPauseMs);
        QVERIFY(rig.requestsTo(u"/v1/deposit-preview"_s).isEmpty()); // no coin yet
        vm.setCoin(u"usdttrc20"_s);
        QCOMPARE(vm.currencyChoices().first().toMap().value(u"title"_s).toString(), u"USDT"_s);
        quoteDeposit(vm);
        QVERIFY(!vm.breakdown().value(u"estimate"_s).toString().isEmpty());
        vm.confirm();
        finish();
        const auto orders = rig.requestsTo(u"/v1/deposits"_s);
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].json()[u"payCurrency"_s].toString(), u"usdttrc20"_s);
        QVERIFY(store().payment());
        QVERIFY(store().payment()->crypto);
        QVERIFY(!store().payment()->crypto->address.isEmpty());
    }

    void directModeOrdersTheTypedRoubles_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("ordered"); // 0: refused with the range text
        QTest::newRow("50") << u"50"_s << qint64(0);
        QTest::newRow("100") << u"100"_s << qint64(10000);
        QTest::newRow("15000") << u"15000"_s << qint64(1500000);
        QTest::newRow("15000.01") << u"15000.01"_s << qint64(0);
    }
    void directModeOrdersTheTypedRoubles()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, ordered);
        startDemo(QJsonObject{{u"walletServiceFeeBps"_s, 0}});
        DepositSheetModel vm;
        vm.open();
        QVERIFY(!vm.feeMode());
        QCOMPARE(vm.mainTitle(), L("Перейти к оплате"));
        vm.setAmount(typed);
        vm.confirm();
        finish();
        QVERIFY(rig.requestsTo(u"/v1/deposit-preview"_s).isEmpty());
        const auto orders = rig.requestsTo(u"/v1/deposits"_s);
        if (ordered == 0) {
            QVERIFY(orders.isEmpty());
            QCOMPARE(store().error(), L("Введите сумму от 100 до 15 000 ₽."));
        } else {
            QCOMPARE(orders.size(), 1);
            QCOMPARE(orders[0].json()[u"amount"_s].toInteger(), ordered);
            QVERIFY(!orders[0].json().toObject().contains(u"quoteId"_s));
        }
    }

    // The service accepts the deposit, the refresh after it fails: the
    // sheet closes over the payment sheet, and the failed refresh is said
    // apart, never as a failed order.
    void placedDepositIsShownWhenTheRefreshFails()
    {
        startDemo(QJsonObject{{u"walletServiceFeeBps"_s, 0}});
        store().stop();
        DepositSheetModel vm;
        vm.open();
        store().navigation()->open(WalletNavigation::Sheet::deposit);
        QVERIFY(store().showDeposit());
        vm.setAmount(u"1000"_s);
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 503;
        down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(down);
        vm.confirm();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/deposits"_s).size(), 1);
        QVERIFY(!rig.requestsTo(u"/v1/state"_s).isEmpty());
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->kind, u"deposit"_s);
        QVERIFY(!store().showDeposit());
        QCOMPARE(store().error(), Checkout::refreshFailedText());
    }

    // --- balance returns ---

    void returnQuotesSubmitsAndForgetsTheIntent()
    {
        startDemo();
        BalanceReturnSheetModel vm;
        quoteReturn(vm, u"1000"_s);
        const auto quotes = rig.requestsTo(u"/v1/return-quote"_s);
        QCOMPARE(quotes.size(), 1);
        QCOMPARE(quotes[0].body, QByteArray(R"({"amount":100000,"cryptoAddresses":{},"destination":"auto"})"));
        const QVariantList rows = vm.quoteBreakdown().value(u"rows"_s).toList();
        QCOMPARE(rows[0].toMap().value(u"title"_s).toString(), L("Спишем с Dodazu"));
        QCOMPARE(rows[0].toMap().value(u"value"_s).toString().replace(QChar(0xA0), u' '), u"1 000 ₽"_s);
        QCOMPARE(rows[1].toMap().value(u"value"_s).toString().replace(QChar(0xA0), u' '), u"10 ₽"_s);
        QCOMPARE(rows[2].toMap().value(u"value"_s).toString().replace(QChar(0xA0), u' '), u"990 ₽"_s);
        QCOMPARE(vm.confirmTitle(), L("Подтвердить возврат"));

        vm.submit();
        finish();
        const auto sent = rig.requestsTo(u"/v1/returns"_s);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent[0].json().toObject();
        QCOMPARE(body.value(u"consent"_s).toString(), u"wallet-return-v1"_s);
        QCOMPARE(body.value(u"quoteId"_s).toString(), vm.quote()->id);
        QCOMPARE(body.value(u"idempotency"_s).toString(), vm.requestKey());
        QVERIFY(vm.hasResult());
        QVERIFY(!vm.resultId().isEmpty());
        QCOMPARE(vm.resultBreakdown().value(u"rows"_s).toList()[0].toMap().value(u"title"_s).toString(), L("Сумма заявки"));
        QVERIFY(rig.secrets.items.contains(u"balanceReturnIntents"_s));
        QVERIFY(intents().isEmpty());
    }

    void changedInputsDropTheQuoteAndItsLateAnswer()
    {
        startDemo();
        BalanceReturnSheetModel vm;
        vm.open(QString());
        rig.settle();
        vm.setAmount(u"500"_s);
        rig.service.holdNext(u"/v1/return-quote"_s, u"quote"_s);
        vm.requestQuote();
        QTRY_COMPARE(rig.requestsTo(u"/v1/return-quote"_s).size(), 1);
        vm.setAmount(u"600"_s); // before the answer arrives
        rig.service.openGate(u"quote"_s);
        finish();
        QVERIFY(!vm.hasQuote());
        QVERIFY(store().error().isEmpty());

        vm.requestQuote();
        finish();
        QVERIFY(vm.hasQuote());
        vm.setAmount(u"600,00"_s); // same kopecks: a change of the text still drops it
        QVERIFY(!vm.hasQuote());
    }

    void amountsOutsideTheLimitsSendNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("0,99") << u"0,99"_s;
        QTest::newRow("15000,01") << u"15000,01"_s;
        QTest::newRow("1,234") << u"1,234"_s;
        QTest::newRow("empty") << QString();
    }
    void amountsOutsideTheLimitsSendNothing()
    {
        QFETCH(QString, typed);
        startDemo();
        BalanceReturnSheetModel vm;
        vm.open(QString());
        vm.setAmount(typed);
        vm.requestQuote();
        finish();
        QCOMPARE(store().error(), L("Проверьте сумму возврата."));
        QVERIFY(rig.requestsTo(u"/v1/return-quote"_s).isEmpty());
    }

    void droppedSubmissionIsResentWithTheSameKeyAfterARestart()
    {
        startDemo();
        QString key;
        {
            BalanceReturnSheetModel vm;
            submitAndLoseTheAnswer(vm, u"1000.05"_s);
            QVERIFY(!vm.hasResult());
            QVERIFY(vm.submitted());
            QVERIFY(!vm.inputsEnabled());
            QCOMPARE(vm.confirmTitle(), L("Повторить проверку"));
            key = vm.requestKey();
            QCOMPARE(intents().value(u"u1"_s).toObject().value(u"key"_s).toString(), key);
        }
        restart();
        rig.clock.setWall(rig.clock.wallSeconds() + 3600); // the quote has expired meanwhile
        BalanceReturnSheetModel vm;
        vm.open(QString());
        rig.settle();
        QVERIFY(vm.submitted());
        QCOMPARE(vm.amount(), u"1000.05"_s);
        QCOMPARE(vm.destination(), u"auto"_s);
        QVERIFY(!vm.inputsEnabled());
        QVERIFY(!vm.quoteEnabled());
        QCOMPARE(vm.confirmTitle(), L("Повторить проверку"));
        rig.service.clearRequests();
        vm.submit();
        finish();
        const auto sent = rig.requestsTo(u"/v1/returns"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json()[u"idempotency"_s].toString(), key);
        QVERIFY2(vm.hasResult(), qPrintable(store().error()));
        QVERIFY(intents().isEmpty());
    }

    // The first send of a key is refused: nothing can exist under a key
    // that never left before, so the service's own text shows, the intent
    // goes and the form is free for a new request.
    void firstSendRefusalShowsItsText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("400") << 400 << QByteArray(R"({"error":"Сумма больше доступной к возврату.","code":"amount_exceeds_returnable"})")
                             << u"Сумма больше доступной к возврату."_s;
        QTest::newRow("409 with a business code") << 409 << QByteArray(R"({"error":"Возвраты временно приостановлены.","code":"returns_paused"})")
                                                  << u"Возвраты временно приостановлены."_s;
        QTest::newRow("403 re-confirmation demand") << 403 << QByteArray(R"({"error":"Подтвердите вход кодом из письма.","code":"reauth_required"})")
                                                    << u"Подтвердите вход кодом из письма."_s;
        QTest::newRow("429") << 429 << QByteArray(R"({"error":"Слишком много запросов.","code":"rate_limited"})") << u"Слишком много запросов."_s;
    }
    void firstSendRefusalShowsItsText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        startDemo();
        BalanceReturnSheetModel vm;
        quoteReturn(vm, u"1000"_s);
        const QString firstKey = vm.requestKey();
        program(u"/v1/returns"_s, status, body);
        vm.submit();
        finish();
        QTEST(store().error(), "text");
        QVERIFY(intents().isEmpty());
        QVERIFY(!vm.submitted());
        QVERIFY(!vm.hasQuote());
        QVERIFY(vm.inputsEnabled());
        QVERIFY(vm.requestKey() != firstKey);
    }

    // A return sent again with its key after its first answer was lost (the
    // double made nothing): only an answer that proves the outcome settles
    // it; every other keeps the intent with its key and says it is being
    // checked, with the service's own words where it had some.
    void resendAnswersSettleOrKeepTheReturn_data()
    {
        QTest::addColumn<int>("status"); // 0: the double's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("text");
        // What the outcomes sheet tells of it (none: it stays in doubt).
        QTest::addColumn<QString>("outcome");
        const auto answer = [](const char *text, const char *code) {
            return QJsonDocument(QJsonObject{{u"error"_s, QString::fromUtf8(text)}, {u"code"_s, QString::fromLatin1(code)}}).toJson();
        };
        const auto checking = [](const char *own) { return lostText() + u"\n\n"_s + QString::fromUtf8(own); };
        const QString placed = QString::fromLatin1(DoubtOutcome::placed);
        const QString notMade = QString::fromLatin1(DoubtOutcome::notMade);
        QTest::newRow("2xx") << 0 << QByteArray() << false << false << QString() << placed;
        QTest::newRow("quote code") << 409 << answer("Расчёт устарел. Рассчитайте сумму снова.", "quote_expired_before_init") << false << false
                                    << QString() << notMade;
        QTest::newRow("400") << 400 << answer("Сумма больше доступной к возврату.", "amount_exceeds_returnable") << false << false
                             << QString() << notMade;
        // A 409 code the program does not know proves nothing on a resend.
        QTest::newRow("409 with an unknown code") << 409 << answer("Возвраты временно приостановлены.", "returns_paused") << false << true
                                                  << checking("Возвраты временно приостановлены.") << QString();
        QTest::newRow("401") << 401 << answer("Войдите в свой Dodazu", "unauthorized") << false << true << checking("Войдите в свой Dodazu") << QString();
        QTest::newRow("403 re-confirmation demand") << 403 << answer("Подтвердите вход кодом из письма.", "reauth_required") << false << true
                                                    << checking("Подтвердите вход кодом из письма.") << QString();
        QTest::newRow("403 of a gateway") << 403 << answer("Доступ запрещён.", "forbidden") << false << true << checking("Доступ запрещён.") << QString();
        QTest::newRow("404") << 404 << answer("Не найдено", "not_found") << false << true << checking("Не найдено") << QString();
        QTest::newRow("409 in progress") << 409 << answer("Этот запрос ещё выполняется. Повторите чуть позже.", "idempotency_in_progress") << false
                                         << true << checking("Этот запрос ещё выполняется. Повторите чуть позже.") << QString();
        QTest::newRow("422 key used") << 422 << answer("Этот ключ уже использован для другого запроса.", "idempotency_key_reused") << false << true
                                      << checking("Этот ключ уже использован для другого запроса.") << QString();
        QTest::newRow("429") << 429 << answer("Слишком много запросов.", "rate_limited") << false << true << checking("Слишком много запросов.") << QString();
        QTest::newRow("500") << 500 << answer("Сервис занят.", "busy") << false << true << checking("Сервис занят.") << QString();
        QTest::newRow("transport") << 200 << QByteArray() << true << true << lostText() << QString();
        // A 2xx made it, whatever its body: told in the outcomes sheet.
        QTest::newRow("2xx that does not decode") << 200 << QByteArray(R"({"id":7})") << false << false << QString() << placed;
    }
    void resendAnswersSettleOrKeepTheReturn()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, kept);
        QFETCH(QString, outcome);
        startDemo();
        BalanceReturnSheetModel vm;
        submitAndLoseTheAnswer(vm, u"1000"_s);
        QVERIFY(vm.submitted());
        QVERIFY(!store().error().isEmpty());
        store().setError(QString());
        const QString key = vm.requestKey();

        if (status != 0)
            program(u"/v1/returns"_s, status, body, drop);
        QCOMPARE(vm.confirmTitle(), L("Повторить проверку"));
        vm.submit();
        finish();
        const auto sent = rig.requestsTo(u"/v1/returns"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json(), sent[0].json());
        QTEST(store().error(), "text");
        if (kept) {
            QVERIFY(vm.submitted());
            QVERIFY(!vm.hasResult());
            QVERIFY(!vm.inputsEnabled());
            QCOMPARE(vm.requestKey(), key);
            QCOMPARE(intents().value(u"u1"_s).toObject().value(u"key"_s).toString(), key);
        } else {
            QVERIFY(intents().isEmpty());
            QCOMPARE(vm.hasResult(), status == 0);
            QCOMPARE(vm.inputsEnabled(), status != 0);
        }
        // What became of it is kept and told, whatever the sheet shows.
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        if (!outcome.isEmpty()) {
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0].result, outcome);
            QCOMPARE(told[0].key, key);
            QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        } else {
            QVERIFY(told.isEmpty());
        }
    }

    void serverFailureKeepsTheIntent()
    {
        startDemo();
        BalanceReturnSheetModel vm;
        quoteReturn(vm, u"1000"_s);
        program(u"/v1/returns"_s, 503, R"({"error":"Сервис занят.","code":"busy"})");
        vm.submit();
        finish();
        QVERIFY(vm.submitted());
        QCOMPARE(intents().value(u"u1"_s).toObject().value(u"key"_s).toString(), vm.requestKey());
    }

    // Nothing pressed after the lost answer: the check in the background
    // sends the return again with its key, learns that it exists (the
    // double replays it) and keeps it to be told; the sheet still on that
    // submission shows it, and the in-doubt text goes. Closing that sheet
    // reads nothing.
    void settleLearnsOfAReturnWhoseAnswerWasLost()
    {
        startDemo();
        new SubmissionsInDoubt(&store());
        const int before = returnsAtTheDouble();
        store().setShowReturn(true);
        BalanceReturnSheetModel vm;
        submitAndLoseTheAnswer(vm, u"1000"_s, true);
        QCOMPARE(returnsAtTheDouble(), before + 1);
        QVERIFY(vm.submitted());
        QVERIFY(!vm.hasResult());
        QCOMPARE(store().error(), lostText());
        QVERIFY(BalanceReturnSubmission::inDoubt(&store()));

        QVERIFY(settledByTheSameResend());
        QCOMPARE(returnsAtTheDouble(), before + 1);
        QVERIFY(intents().isEmpty());
        QVERIFY(!BalanceReturnSubmission::inDoubt(&store()));
        QVERIFY(store().error().isEmpty());
        QVERIFY(vm.hasResult());
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(vm.resultId(), store().snapshot().balanceReturns->first().id);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);

        // Settled, there is nothing more to send.
        Pending<bool> again(BalanceReturnSubmission::settle(&store()));
        QVERIFY(again.wait());
        QCOMPARE(again.value(), false);
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 2);
        store().setShowReturn(false);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
    }

    // The keychain refuses the kept return for one round: the round asks
    // about it again later by itself, and tells what became of it.
    void returnThatCannotBeReadIsAskedAboutAgain()
    {
        startDemo();
        new SubmissionsInDoubt(&store());
        store().setShowReturn(true);
        BalanceReturnSheetModel vm;
        submitAndLoseTheAnswer(vm, u"1000"_s, true);
        store().setShowReturn(false);
        ItemReadsFail locked(rig.secrets, u"balanceReturnIntents"_s);
        SecureStore::setBackend(&locked);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        SubmissionsInDoubt::watch(&store());
        rig.drive(3000);
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 1);
        QVERIFY(SubmissionsInDoubt::of(&store())->scheduled());
        locked.failing = false;
        rig.drive(10000);
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 2);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
    }

    // A return retried from its sheet ("Повторить проверку"), or sent for
    // the first time, the sheet closed while the send waits: what the
    // answer proves is kept
    // before the intent goes, told in the outcomes sheet, told again after
    // a round and after a restart, and goes only once acknowledged.
    void returnRetriedFromItsSheetIsToldUntilAcknowledged_data()
    {
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("retried"); // else its first send, answered
        QTest::newRow("made") << true << true;
        QTest::newRow("not made") << false << true;
        QTest::newRow("first send made") << true << false;
    }
    void returnRetriedFromItsSheetIsToldUntilAcknowledged()
    {
        QFETCH(bool, made);
        QFETCH(bool, retried);
        startDemo();
        new SubmissionsInDoubt(&store());
        store().setShowReturn(true);
        const int before = returnsAtTheDouble();
        const qsizetype sends = retried ? 2 : 1;
        QString key;
        {
            BalanceReturnSheetModel vm;
            if (retried) {
                submitAndLoseTheAnswer(vm, u"1000"_s, made);
                store().setError(QString());
                if (!made)
                    rig.service.advanceClock(301); // its quote ran out: the retry is refused
            } else {
                quoteReturn(vm, u"1000"_s);
            }
            key = vm.requestKey();
            rig.service.holdNext(u"/v1/returns"_s, u"retry"_s, u"POST"_s);
            vm.submit();
            QTRY_COMPARE(rig.requestsTo(u"/v1/returns"_s).size(), sends);
            store().setShowReturn(false);
            vm.close();
            rig.service.openGate(u"retry"_s);
            finish();
        }
        QVERIFY(intents().isEmpty());
        const QString result = QString::fromLatin1(made ? DoubtOutcome::placed : DoubtOutcome::notMade);
        const auto toldAgain = [&] {
            QTRY_VERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            const QList<DoubtOutcome> kept = DoubtOutcomes::of(u"u1"_s);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept[0].key, key);
            QCOMPARE(kept[0].result, result);
            QCOMPARE(DoubtOutcomesModel(&store()).keys(), QStringList{key});
        };
        toldAgain();

        // Taken away by the lock, unread: told again by a round after it.
        StoreWriter(store()).setAppLocked(true);
        store().navigation()->close(WalletNavigation::Sheet::outcomes);
        DoubtOutcomesModel(&store()).dismissed();
        StoreWriter(store()).setAppLocked(false);
        rig.drive(1000);
        finish();
        toldAgain();

        // The program ends unread: told at the next start.
        rig.relaunch();
        new SubmissionsInDoubt(&store());
        QVERIFY(rig.startStore());
        StoreWriter(store()).setRunConfirmed(true);
        rig.drive(1000);
        finish();
        toldAgain();
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), sends);

        QVERIFY(SheetPress::understood([this](qint64 ms) { rig.drive(ms); }));
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        rig.drive(3000);
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(returnsAtTheDouble(), before + (made ? 1 : 0));
    }

    // A return found not made while its sheet is open in a window in the
    // background: the form starts over, and the outcomes sheet tells it and
    // stays, whatever time passes and whatever becomes of the return sheet,
    // until the customer acknowledges it.
    void returnNotMadeInABackgroundWindowIsToldUntilAcknowledged()
    {
        startDemo();
        new SubmissionsInDoubt(&store());
        store().setShowReturn(true);
        BalanceReturnSheetModel vm;
        submitAndLoseTheAnswer(vm, u"1000"_s);
        const QString key = vm.requestKey();
        store().setError(QString());
        rig.service.advanceClock(301); // its quote ran out: the resend is refused
        store().setApplicationActive(false);
        SubmissionsInDoubt::watch(&store());
        rig.drive(3000);
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 2);
        QVERIFY(intents().isEmpty());
        QVERIFY(!vm.submitted());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        DoubtOutcomesModel sheet(&store());
        QCOMPARE(sheet.keys(), QStringList{key});
        QCOMPARE(DoubtOutcomes::of(u"u1"_s)[0].result, QString::fromLatin1(DoubtOutcome::notMade));

        // Any toast has run out; the customer comes back and closes the
        // blank return sheet: the outcomes sheet is still there.
        rig.drive(60000);
        store().setApplicationActive(true);
        store().setShowReturn(false);
        rig.drive(3000);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(SheetPress::understood([this](qint64 ms) { rig.drive(ms); }));
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
    }

    // Lost before the double did anything, and its quote expired by the
    // next start: the resend is answered with the quote's rejection, so no
    // return exists and the money stays on the balance.
    void settleAfterARestartFreesAReturnNeverMade()
    {
        startDemo();
        const int before = returnsAtTheDouble();
        {
            BalanceReturnSheetModel vm;
            submitAndLoseTheAnswer(vm, u"1000"_s);
            QVERIFY(vm.submitted());
        }
        restart();
        const qint64 balance = store().snapshot().balance;
        rig.service.advanceClock(301);
        QVERIFY(BalanceReturnSubmission::inDoubt(&store()));
        QVERIFY(settledByTheSameResend());
        QVERIFY(intents().isEmpty());
        // No sheet shows it: kept until the outcomes sheet has told it.
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::notMade));
        QCOMPARE(told[0].about.value(u"amount"_s).toInteger(), 100000);
        QVERIFY(store().error().isEmpty());
        QCOMPARE(returnsAtTheDouble(), before);
        QCOMPARE(store().snapshot().balance, balance);

        // A sheet opened now starts from an empty form.
        BalanceReturnSheetModel vm;
        vm.open(QString());
        rig.settle();
        QVERIFY(!vm.submitted());
        QVERIFY(vm.inputsEnabled());
    }

    // A submission still in doubt a day after it was first sent (or once
    // the wall clock went back) is not sent again, neither by the check in
    // the background nor by "Повторить проверку": its outcome is told as
    // unknown, by its amount, and only then does it go.
    // A wall clock moved back while the program was closed ends it too, as
    // of unknown outcome, and says so; one moved back while it runs does not
    // (the monotonic clock measures the time since): the return is sent
    // again, and what became of it is told.
    void returnPastItsReplayWindowIsTold_data()
    {
        QTest::addColumn<double>("moved");
        QTest::addColumn<bool>("byPress");
        QTest::addColumn<bool>("relaunched"); // the clock moved while the program was closed
        QTest::newRow("a day later, the check") << 24.0 * 3600 << false << false;
        QTest::newRow("a day later, the press") << 24.0 * 3600 << true << false;
        QTest::newRow("clock moved back while closed, the check") << -2.0 * 3600 << false << true;
        QTest::newRow("clock moved back while it runs, the check") << -2.0 * 3600 << false << false;
    }
    void returnPastItsReplayWindowIsTold()
    {
        QFETCH(double, moved);
        QFETCH(bool, byPress);
        QFETCH(bool, relaunched);
        startDemo();
        BalanceReturnSheetModel vm;
        submitAndLoseTheAnswer(vm, u"1000"_s);
        QVERIFY(vm.submitted());
        store().setError(QString());
        if (relaunched)
            rig.relaunch();
        rig.clock.setWall(rig.clock.wallSeconds() + moved);
        if (relaunched) {
            QVERIFY(rig.startStore());
            StoreWriter(store()).setRunConfirmed(true);
        }
        if (moved < 0 && !relaunched) {
            Pending<bool> settled(BalanceReturnSubmission::settle(&store()));
            QVERIFY(settled.wait());
            QCOMPARE(settled.value(), false);
            QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 2);
            const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
            return;
        }
        if (byPress) {
            vm.submit();
            finish();
            QVERIFY(!vm.submitted());
            QVERIFY(vm.inputsEnabled());
        } else {
            Pending<bool> settled(BalanceReturnSubmission::settle(&store()));
            QVERIFY(settled.wait());
            QCOMPARE(settled.value(), false);
        }
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 1);
        QVERIFY(intents().isEmpty());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::unknown));
        QCOMPARE(told[0].subject, QString::fromLatin1(DoubtOutcome::balanceReturn));
        QCOMPARE(told[0].about.value(u"amount"_s).toInteger(), 100000);
        QCOMPARE(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes), byPress);
        const QString said = DoubtOutcomesModel(&store()).rows().value(0).toMap().value(u"text"_s).toString();
        QVERIFY2(said.contains(moved < 0 ? u"часы этого компьютера переведены назад"_s : u"сервис больше не хранит ответ"_s), qPrintable(said));
    }

    // What became of a return in doubt is kept before its intent goes:
    // when the keychain refuses to keep it, the intent stays (nothing is
    // lost unsaid) and the next check tells it and lets the intent go.
    void returnOutcomeThatCannotBeKeptKeepsTheIntent_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("created") << QString::fromLatin1(DoubtOutcome::placed);
        QTest::newRow("never made") << QString::fromLatin1(DoubtOutcome::notMade);
        QTest::newRow("past its replay window") << QString::fromLatin1(DoubtOutcome::unknown);
    }
    void returnOutcomeThatCannotBeKeptKeepsTheIntent()
    {
        QFETCH(QString, outcome);
        startDemo();
        const int before = returnsAtTheDouble();
        QString key;
        {
            BalanceReturnSheetModel vm;
            submitAndLoseTheAnswer(vm, u"1000"_s, outcome == QLatin1String(DoubtOutcome::placed));
            QVERIFY(vm.submitted());
            key = vm.requestKey();
        }
        store().setError(QString());
        if (outcome == QLatin1String(DoubtOutcome::notMade))
            rig.service.advanceClock(301); // its quote ran out
        if (outcome == QLatin1String(DoubtOutcome::unknown))
            rig.clock.setWall(rig.clock.wallSeconds() + 24.0 * 3600);
        ItemWritesFail flaky(rig.secrets, u"doubtOutcomes"_s);
        SecureStore::setBackend(&flaky);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        Pending<bool> refused(BalanceReturnSubmission::settle(&store()));
        QVERIFY(refused.wait());
        QCOMPARE(refused.value(), true);
        QCOMPARE(intents().value(u"u1"_s).toObject().value(u"key"_s).toString(), key);
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());

        flaky.failing = false;
        Pending<bool> kept(BalanceReturnSubmission::settle(&store()));
        QVERIFY(kept.wait());
        QCOMPARE(kept.value(), false);
        QVERIFY(intents().isEmpty());
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].key, key);
        QCOMPARE(told[0].result, outcome);
        // One return at most, whatever was sent again.
        QCOMPARE(returnsAtTheDouble(), before + (outcome == QLatin1String(DoubtOutcome::placed) ? 1 : 0));
    }

    // A return the check proves created while its answer does not read,
    // the sheet open on it: the sheet starts over (the outcomes sheet says
    // where the return is) rather than staying "in doubt". And a sheet still
    // showing a submission the check settled sends nothing when pressed: it
    // starts over, and the kept intent's window never starts again.
    void settledSubmissionIsNeverSentAgainFromTheSheet_data()
    {
        QTest::addColumn<bool>("garbled"); // the check's answer does not read
        QTest::newRow("created, its answer unread, the sheet on it") << true;
        QTest::newRow("created, the sheet pressed afterwards") << false;
    }
    void settledSubmissionIsNeverSentAgainFromTheSheet()
    {
        QFETCH(bool, garbled);
        startDemo();
        const int before = returnsAtTheDouble();
        store().setShowReturn(true);
        BalanceReturnSheetModel vm;
        submitAndLoseTheAnswer(vm, u"1000"_s, true);
        QVERIFY(vm.submitted());
        store().setError(QString());
        const QString key = vm.requestKey();
        if (garbled) {
            rig.service.garbleNextAnswers(u"/v1/returns"_s);
        } else {
            // The sheet no longer shows it when the check settles it.
            store().setShowReturn(false);
        }
        QVERIFY(settledByTheSameResend());
        QVERIFY(intents().isEmpty());
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).first().key, key);
        if (garbled) {
            QVERIFY(!vm.submitted());
            QVERIFY(vm.inputsEnabled());
            QVERIFY(!vm.hasResult());
            return;
        }
        store().setShowReturn(true);
        QVERIFY(vm.submitted());
        vm.submit();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 2);
        QVERIFY(intents().isEmpty());
        QVERIFY(!vm.submitted());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(returnsAtTheDouble(), before + 1);
    }

    // The background check and the sheet never send at the same moment:
    // while one send waits for its answer the other sends nothing.
    void settleAndTheSheetTakeTurns()
    {
        startDemo();
        store().setShowReturn(true);
        BalanceReturnSheetModel vm;
        quoteReturn(vm, u"1000"_s);
        rig.service.holdNext(u"/v1/returns"_s, u"return"_s, u"POST"_s);
        vm.submit();
        QTRY_COMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 1);
        // The sheet's send is on its way: the check waits for it.
        Pending<bool> during(BalanceReturnSubmission::settle(&store()));
        QVERIFY(during.wait());
        QCOMPARE(during.value(), true);
        rig.service.openGate(u"return"_s);
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 1);
        QVERIFY(vm.hasResult());
        // Its own answer: nothing in doubt, nothing to tell.
        QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());

        // The other way round: a press while the check's send waits.
        BalanceReturnSheetModel next;
        submitAndLoseTheAnswer(next, u"500"_s);
        QVERIFY(next.submitted());
        rig.service.holdNext(u"/v1/returns"_s, u"check"_s, u"POST"_s);
        Pending<bool> settling(BalanceReturnSubmission::settle(&store()));
        QTRY_COMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 3);
        store().setError(QString());
        next.submit();
        QTRY_VERIFY(!store().busy()); // not finish(): that waits for the check's answer too
        QCOMPARE(store().error(), lostText());
        QCOMPARE(rig.requestsTo(u"/v1/returns"_s).size(), 3);
        rig.service.openGate(u"check"_s);
        QVERIFY(settling.wait());
        QCOMPARE(settling.value(), false);
        QVERIFY(store().error().isEmpty());
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
        QVERIFY(next.hasResult());
    }

    // The form came up empty though the owner keeps a submission in doubt
    // (the keychain did not answer at opening): the press sends that one
    // again with its own key, never a second return beside it.
    void keptSubmissionGoesBeforeANewOne()
    {
        startDemo();
        QString key;
        {
            BalanceReturnSheetModel vm;
            submitAndLoseTheAnswer(vm, u"1000"_s);
            key = vm.requestKey();
        }
        store().stop();
        BalanceReturnSheetModel vm;
        rig.secrets.failNext = true;
        vm.open(QString());
        rig.settle();
        QVERIFY(!vm.submitted());
        store().setError(QString());
        vm.setAmount(u"700"_s);
        vm.requestQuote();
        finish();
        QVERIFY(vm.hasQuote());
        vm.submit();
        finish();
        const auto sent = rig.requestsTo(u"/v1/returns"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].json(), sent[0].json());
        QCOMPARE(sent[1].json()[u"idempotency"_s].toString(), key);
        QVERIFY2(vm.hasResult(), qPrintable(store().error()));
        QCOMPARE(vm.result()->amount, 100000);
        QVERIFY(intents().isEmpty());
    }

    // The return was created or cancelled, the refresh after it failed: the
    // return shows as it is, and the failed refresh is said apart.
    void failedRefreshAfterAReturnActionIsSaidApart_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("created") << false;
        QTest::newRow("cancelled") << true;
    }
    void failedRefreshAfterAReturnActionIsSaidApart()
    {
        QFETCH(bool, cancel);
        startDemo();
        store().stop();
        BalanceReturnSheetModel vm;
        const BalanceReturn waiting = store().snapshot().balanceReturns->first();
        if (cancel) {
            vm.open(waiting.id);
            rig.settle();
            QVERIFY(vm.canCancel());
        } else {
            quoteReturn(vm, u"1000"_s);
        }
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 503;
        down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(down);
        if (cancel) {
            vm.askCancellation();
            store().confirmNotice(store().confirmation()->id);
        } else {
            vm.submit();
        }
        finish();
        QVERIFY(!rig.requestsTo(u"/v1/state"_s).isEmpty());
        QVERIFY(vm.hasResult());
        if (cancel) {
            QCOMPARE(rig.requestsTo(u"/v1/returns/"_s + waiting.id + u"/cancel"_s).size(), 1);
            QVERIFY(!vm.canCancel());
        } else {
            QVERIFY(intents().isEmpty());
        }
        QCOMPARE(store().error(), Checkout::refreshFailedText());
    }

    void unlistedReturnIsPolledEveryFourSecondsWhileActive()
    {
        startDemo();
        rig.service.control("POST", u"/__double/returns/listing"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"newReturns"_s, false}});
        store().stop();
        BalanceReturnSheetModel vm;
        quoteReturn(vm, u"1000"_s);
        vm.submit();
        finish();
        QVERIFY(vm.hasResult());
        const QString path = u"/v1/returns/"_s + vm.resultId();
        rig.service.clearRequests();
        rig.drive(3900);
        QCOMPARE(rig.requestsTo(path).size(), 0);
        rig.drive(100);
        QCOMPARE(rig.requestsTo(path).size(), 1);
        rig.drive(8000);
        QCOMPARE(rig.requestsTo(path).size(), 3);

        store().setApplicationActive(false);
        rig.settle();
        rig.service.clearRequests();
        rig.drive(8000);
        QCOMPARE(rig.requestsTo(path).size(), 0);
        store().setApplicationActive(true);
        rig.settle();

        // Listed in the state: the state's copy is shown, nothing is asked.
        rig.service.control("POST", u"/__double/returns/listing"_s,
                            QJsonObject{{u"account"_s, u"u1"_s}, {u"id"_s, vm.resultId()}, {u"listed"_s, true}});
        Pending<void> refreshed(store().refresh());
        QVERIFY(refreshed.wait());
        rig.service.clearRequests();
        rig.drive(8000);
        QCOMPARE(rig.requestsTo(path).size(), 0);

        vm.close();
        rig.service.control("POST", u"/__double/returns/listing"_s,
                            QJsonObject{{u"account"_s, u"u1"_s}, {u"id"_s, vm.resultId()}, {u"listed"_s, false}});
        QVERIFY(Pending<void>(store().refresh()).wait());
        rig.drive(8000);
        QCOMPARE(rig.requestsTo(path).size(), 0);
    }

    void nullStatusAnswerKeepsTheShownReturn()
    {
        startDemo();
        BalanceReturnSheetModel vm;
        const QString id = store().snapshot().balanceReturns->first().id;
        vm.open(id);
        rig.settle();
        QVERIFY(vm.hasResult());
        QCOMPARE(vm.resultId(), id);
        const QString shown = vm.statusText();
        ServiceDouble::Answer null;
        null.path = u"/v1/returns/"_s + id;
        null.method = u"GET"_s;
        null.body = "null";
        rig.service.program(null);
        vm.refreshStatus();
        finish();
        QVERIFY(!store().error().isEmpty());
        QVERIFY(vm.hasResult());
        QCOMPARE(vm.resultId(), id);
        QCOMPARE(vm.statusText(), shown);
    }

    // The return asked for at opening cannot be fetched, and the answer has
    // an empty text: the error card still shows, with the general text.
    void aFailedOpeningWithoutTextStillShows()
    {
        startDemo();
        const QString id = store().snapshot().balanceReturns->first().id;
        ServiceDouble::Answer empty;
        empty.path = u"/v1/returns/"_s + id;
        empty.method = u"GET"_s;
        empty.status = 404;
        empty.body = R"({"error":""})";
        rig.service.program(empty);
        BalanceReturnSheetModel vm;
        vm.open(id);
        QTRY_VERIFY(!rig.requestsTo(u"/v1/returns/"_s + id).isEmpty());
        rig.settle();
        QVERIFY(!vm.hasResult());
        QCOMPARE(store().error(), u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s);
    }

    // A return's cancellation whose answer is lost: the service cancelled
    // it (the money back on the balance), or never saw it. The sheet reads
    // the return again before it tells anything or offers «Отменить
    // возврат» again: cancelled, it shows so, tells no failure and offers
    // no second cancellation; when that read fails too, nothing is offered
    // and the customer is told that whether it was cancelled is not known,
    // until a read («Обновить статус») says. A sheet opened again over a
    // state that could not refresh still offers it: that press meets the
    // service's refusal, told from what the return is now, never as a
    // payout sent.
    void cancellationWhoseAnswerWasLostIsReadFirst_data()
    {
        QTest::addColumn<bool>("made");     // the service cancelled it
        QTest::addColumn<bool>("readFails"); // the read after it fails too
        QTest::newRow("cancelled, read at once") << true << false;
        QTest::newRow("cancelled, read later") << true << true;
        QTest::newRow("never seen, read later") << false << true;
    }
    void cancellationWhoseAnswerWasLostIsReadFirst()
    {
        QFETCH(bool, made);
        QFETCH(bool, readFails);
        startDemo();
        store().stop();
        const BalanceReturn waiting = store().snapshot().balanceReturns->first();
        const QString path = u"/v1/returns/"_s + waiting.id;
        const qint64 before = store().snapshot().balance;
        BalanceReturnSheetModel vm;
        vm.open(waiting.id);
        rig.settle();
        QVERIFY(vm.canCancel());
        rig.service.loseNextAnswer(path + u"/cancel"_s, made);
        if (readFails) {
            ServiceDouble::Answer down;
            down.path = path;
            down.method = u"GET"_s;
            down.status = 503;
            down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
            rig.service.program(down);
        }
        // The state cannot be refreshed either.
        ServiceDouble::Answer stateDown;
        stateDown.path = u"/v1/state"_s;
        stateDown.method = u"GET"_s;
        stateDown.status = 503;
        stateDown.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(stateDown);
        vm.askCancellation();
        store().confirmNotice(store().confirmation()->id);
        finish();
        QCOMPARE(rig.requestsTo(path + u"/cancel"_s).size(), 1);
        QVERIFY(!rig.requestsTo(path).isEmpty());
        if (readFails) {
            QVERIFY(!vm.canCancel());
            QCOMPARE(store().error(), BalanceReturnRules::cancellationUnknownText());
            store().setError(QString());
            rig.service.clearAnswers();
            vm.refreshStatus();
            finish();
        }
        QCOMPARE(vm.canCancel(), !made);
        QCOMPARE(vm.statusText() == L("Возврат отменён. Средства восстановлены в Dodazu."), made);
        if (!made) {
            QVERIFY(store().error().isEmpty() || !store().error().contains(u"Выплата"_s));
            return;
        }
        QVERIFY2(!store().error().contains(u"Выплата"_s), qPrintable(store().error()));
        QCOMPARE(rig.service.control("GET", u"/__double/returns?account=u1"_s).toArray().first().toObject().value(u"status"_s).toString(),
                 u"CANCELLED"_s);
        if (readFails)
            return;

        // Opened again over the state that could not refresh, the sheet
        // offers the cancellation: the service refuses it, and the customer
        // reads what the return is now, not that its payout went.
        rig.service.program(stateDown);
        store().setError(QString());
        vm.close();
        vm.open(waiting.id);
        rig.settle();
        QVERIFY(vm.canCancel()); // the state's copy, from before the cancellation
        vm.askCancellation();
        store().confirmNotice(store().confirmation()->id);
        finish();
        QCOMPARE(rig.requestsTo(path + u"/cancel"_s).size(), 2);
        QVERIFY2(!store().error().contains(u"Выплата"_s), qPrintable(store().error()));
        QVERIFY(!vm.canCancel());
        QCOMPARE(vm.statusText(), L("Возврат отменён. Средства восстановлены в Dodazu."));
        rig.service.clearAnswers();
        QVERIFY(Pending<void>(store().refresh()).wait());
        QCOMPARE(store().snapshot().balance, before + waiting.amount);
    }

    // The sheet follows a return the state does not list; a look asked
    // before the cancellation went, answered after it (the return still
    // processing), lifts nothing: the cancellation whose answer was lost
    // and whose read failed stays unoffered, until a read asked after it.
    void lookAskedBeforeTheCancellationLiftsNothing()
    {
        startDemo();
        rig.service.control("POST", u"/__double/returns/listing"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"newReturns"_s, false}});
        store().stop();
        BalanceReturnSheetModel vm;
        quoteReturn(vm, u"1000"_s);
        vm.submit();
        finish();
        QVERIFY(vm.canCancel());
        const QString path = u"/v1/returns/"_s + vm.resultId();
        rig.service.holdNext(path, u"look"_s, u"GET"_s);
        rig.heldPaths.append(path);
        rig.drive(4000);
        QCOMPARE(rig.requestsTo(path).size(), 1);

        rig.service.loseNextAnswer(path + u"/cancel"_s, true);
        ServiceDouble::Answer down;
        down.path = path;
        down.method = u"GET"_s;
        down.status = 503;
        down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(down);
        vm.askCancellation();
        store().confirmNotice(store().confirmation()->id);
        finish();
        QCOMPARE(store().error(), BalanceReturnRules::cancellationUnknownText());
        QVERIFY(!vm.canCancel());
        rig.heldPaths.removeAll(path);
        rig.service.openGate(u"look"_s);
        rig.settle();
        QVERIFY(!vm.canCancel());

        // A look asked after it reads what the service did.
        rig.service.clearAnswers();
        store().setError(QString());
        vm.refreshStatus();
        finish();
        QVERIFY(!vm.canCancel());
        QCOMPARE(vm.statusText(), L("Возврат отменён. Средства восстановлены в Dodazu."));
    }

    // A read of the state asked before the cancellation went, answered
    // after it was made, still lists the return as waiting: the sheet goes
    // on showing it cancelled and never offers its cancellation again, and
    // the state's copy says so too, at once, so a state published again
    // from that copy (the notifications' counter) says so even when the
    // cancellation's own read of the state failed; a read asked after it
    // reads the same.
    void stateAskedBeforeTheCancellationBringsNothingBack_data()
    {
        QTest::addColumn<bool>("ownReadFails"); // the state read after the cancellation
        QTest::newRow("its own read answered") << false;
        QTest::newRow("its own read failed") << true;
    }
    void stateAskedBeforeTheCancellationBringsNothingBack()
    {
        QFETCH(bool, ownReadFails);
        startDemo();
        store().stop();
        BalanceReturnSheetModel vm;
        const BalanceReturn waiting = store().snapshot().balanceReturns->first();
        vm.open(waiting.id);
        rig.settle();
        QVERIFY(vm.canCancel());
        rig.service.holdNext(u"/v1/state"_s, u"late"_s, u"GET"_s);
        if (ownReadFails) {
            ServiceDouble::Answer down;
            down.path = u"/v1/state"_s;
            down.method = u"GET"_s;
            down.status = 503;
            down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
            down.times = 1;
            rig.service.program(down);
        }
        rig.heldPaths.append(u"/v1/state"_s);
        Pending<void> background(store().refresh());
        QTRY_COMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);

        vm.askCancellation();
        store().confirmNotice(store().confirmation()->id);
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/returns/"_s + waiting.id + u"/cancel"_s).size(), 1);
        QVERIFY(!vm.canCancel());
        const QString cancelled = vm.statusText();
        store().setError(QString());
        QVERIFY(runTask(Notifications::page(&store(), std::nullopt)).succeeded());
        QVERIFY(!vm.canCancel());
        QCOMPARE(vm.statusText(), cancelled);
        rig.service.openGate(u"late"_s);
        QVERIFY(background.wait());
        QVERIFY(background.succeeded());
        rig.settle();
        QVERIFY(!vm.canCancel());
        QCOMPARE(vm.statusText(), cancelled);
        const auto listed = [this, &waiting] {
            for (const BalanceReturn &item : *store().snapshot().balanceReturns) {
                if (item.id == waiting.id)
                    return item;
            }
            return BalanceReturn();
        };
        QVERIFY(BalanceReturnRules::cancelled(listed()));

        rig.heldPaths.clear();
        QVERIFY(runTask(store().refresh()).succeeded());
        QVERIFY(BalanceReturnRules::cancelled(listed()));
        QVERIFY(!vm.canCancel());
        QCOMPARE(vm.statusText(), cancelled);
    }

    void cancellationGoesThroughTheQuestion()
    {
        startDemo();
        BalanceReturnSheetModel vm;
        const BalanceReturn waiting = store().snapshot().balanceReturns->first();
        QVERIFY(waiting.cancellation && waiting.cancellation->canRequest);
        vm.open(waiting.id);
        rig.settle();
        QVERIFY(vm.canCancel());
        vm.askCancellation();
        QVERIFY(vm.confirmingCancellation());
        QVERIFY(store().hasConfirmation());
        // "Back" sends nothing.
        store().cancelConfirmation(store().confirmation()->id);
        QVERIFY(!vm.confirmingCancellation());
        finish();
        QVERIFY(rig.requestsTo(u"/v1/returns/"_s + waiting.id + u"/cancel"_s).isEmpty());

        vm.askCancellation();
        store().confirmNotice(store().confirmation()->id);
        finish();
        const auto cancels = rig.requestsTo(u"/v1/returns/"_s + waiting.id + u"/cancel"_s);
        QCOMPARE(cancels.size(), 1);
        QCOMPARE(cancels[0].body, QByteArray("{}"));
        QVERIFY(!vm.canCancel());
        QVERIFY(!vm.cancellationReason().isEmpty());
    }
};

WALLET_TEST_MAIN(MoneySheetsTest)
#include "tst_moneysheets.moc"
