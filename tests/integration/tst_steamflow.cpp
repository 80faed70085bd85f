#include "FailingWrites.h"
#include "QrDecode.h"
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "SheetPress.h"
#include "TestMain.h"

#include "features/account/HistoryViewModel.h"
#include "features/home/OperationRowModel.h"
#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomesModel.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/steam/PaymentQrCode.h"
#include "features/steam/PaymentSheetModel.h"
#include "features/steam/SteamLoginsModel.h"
#include "features/steam/OrderCancellation.h"
#include "features/steam/SteamTopUpModel.h"
#include "localization/L.h"
#include "localization/WalletStrings.h"
#include "localization/WalletLocalization.h"
#include "model/WalletCredentials.h"
#include "platform/Clock.h"
#include "store/SecureStore.h"
#include "store/WalletNavigation.h"
#include "store/WalletStore.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString queuedOrder = u"3f6d2a9c-5b1e-4c7d-9a08-000000000002"_s;

// Stands in for the system browser.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};
} // namespace

// The Steam page, the payment sheet and the saved logins over the real store
// and the double: what is sent, what comes back and what the models show.
class SteamFlowTest : public QObject
{
    Q_OBJECT
    StoreRig rig;
    Browser browser;

    WalletStore &store() { return rig.store(); }

    void startDemo(bool queue = true)
    {
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        QJsonObject wallet{{u"preset"_s, u"demo"_s}};
        if (!queue)
            wallet.insert(u"deferredAvailable"_s, false);
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        QVERIFY(rig.startStore());
        QVERIFY(store().paymentsAvailable());
        store().setEmail(u"anna@example.com"_s);
        rig.service.clearRequests();
    }

    // Runs the model's action through the store to its end.
    void finish()
    {
        rig.settle();
        QTRY_VERIFY_WITH_TIMEOUT(!store().busy(), WalletTestMain::waitMs);
        rig.settle();
    }

    void confirm()
    {
        QVERIFY(store().confirmation());
        store().confirmNotice(store().confirmation()->id);
        finish();
    }

    // A quote for the form as it stands; the confirmation is up.
    void quote(SteamTopUpModel &model)
    {
        model.requestQuote();
        finish();
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
        QVERIFY(model.showingQuote());
    }

    // A top-up paid by link, ordered on model; sheet shows it, offering
    // its link. Returns its id (empty when it failed).
    QString orderByLink(SteamTopUpModel &model, PaymentSheetModel &sheet)
    {
        model.appear();
        quote(model);
        model.setConfirmed(true);
        model.order();
        finish();
        if (!store().payment())
            return {};
        sheet.setOperationID(store().payment()->id);
        return sheet.paymentForm() == u"link"_s ? store().payment()->id : QString();
    }

    // A quote paid from the balance, on a page just shown.
    void quoteFromBalance(SteamTopUpModel &model)
    {
        model.appear();
        model.setMethod(u"wallet"_s);
        quote(model);
    }

    // The customer orders the quote and its answer is lost: the order is
    // left in doubt, and the press says so.
    void orderLosingItsAnswer(SteamTopUpModel &model)
    {
        rig.service.loseNextAnswer(u"/v1/orders"_s, true);
        model.setConfirmed(true);
        model.order();
        finish();
        QVERIFY(store().error().startsWith(Checkout::inDoubtText()));
        store().setError(QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        WalletLocalization::instance().select(u"ru"_s);
        QVERIFY(rig.open());
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"https"_s); }
    void init()
    {
        rig.reset();
        browser.opened.clear();
    }

    void quoteIsAskedForExactlyTheForm()
    {
        startDemo();
        SteamTopUpModel model(&store());
        model.appear();
        QCOMPARE(model.login(), u"gabe_newell"_s);
        QCOMPARE(model.amount(), u"1000"_s);
        QCOMPARE(model.method(), u"sbp"_s);
        QCOMPARE(model.amountTitle(), L("Зачислить в Steam, {0}", u"RUB"_s));
        QVERIFY(model.chips().value(1).toMap().value(u"selected"_s).toBool());

        // Below the smallest top-up: the limit text, nothing sent.
        model.setAmount(u"99,99"_s);
        model.requestQuote();
        finish();
        QCOMPARE(store().error(), L("Проверьте сумму и допустимый лимит пополнения."));
        QVERIFY(rig.requestsTo(u"/v1/quote"_s).isEmpty());
        store().setError(QString());

        model.setAmount(u"1 000"_s);
        quote(model);
        const auto sent = rig.requestsTo(u"/v1/quote"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().toObject(),
                 (QJsonObject{{u"login"_s, u"gabe_newell"_s}, {u"amount"_s, 100000}, {u"method"_s, u"sbp"_s},
                              {u"useBonus"_s, false}, {u"deferred"_s, true}, {u"promoCode"_s, QString()}}));
        // The demo account offers the queue.
        QVERIFY(model.showDeferredNote());
        QVERIFY(model.quoteDeferred());
        QCOMPARE(model.quoteAmount(), 100000);
        QVERIFY(!model.confirmed());
        QVERIFY(!model.orderEnabled());
        QVERIFY(model.orderTitle().startsWith(L("Перейти к оплате") + u" · "_s));

        // A queued top-up is ordered with the queue consent.
        model.setConfirmed(true);
        model.order();
        finish();
        const auto orders = rig.requestsTo(u"/v1/orders"_s);
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].json().toObject().value(u"deferredConsent"_s).toString(), u"deferred-v1"_s);
    }

    void orderOpensThePaymentAndSettles()
    {
        startDemo(false);
        SteamTopUpModel model(&store());
        model.appear();
        quote(model);
        model.setConfirmed(true);
        // A double click makes one order.
        model.order();
        model.order();
        finish();
        const auto orders = rig.requestsTo(u"/v1/orders"_s);
        QCOMPARE(orders.size(), 1);
        const QJsonObject body = orders[0].json().toObject();
        QCOMPARE(body.keys(), (QStringList{u"email"_s, u"idempotency"_s, u"quoteId"_s}));
        QCOMPARE(body.value(u"email"_s).toString(), u"anna@example.com"_s);
        QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                    .match(body.value(u"idempotency"_s).toString()).hasMatch());
        QVERIFY(!model.showingQuote());

        // The payment sheet: its QR code reads back as the payment link,
        // and "Открыть оплату" hands exactly that link to the browser.
        QVERIFY(store().payment());
        const WalletOperation placed = *store().payment();
        PaymentSheetModel sheet(&store());
        sheet.setOperationID(placed.id);
        QVERIFY(sheet.available());
        QCOMPARE(sheet.paymentForm(), u"link"_s);
        QVERIFY(placed.paymentURL.startsWith(u"https://"_s));
        QCOMPARE(sheet.qrText(), placed.paymentURL);
        QCOMPARE(decodeQrModules(PaymentQrCode::image(sheet.qrText())), placed.paymentURL);
        sheet.open();
        QCOMPARE(browser.opened, (QList<QUrl>{QUrl(placed.paymentURL)}));
        QCOMPARE(sheet.stages().value(0).toMap().value(u"symbol"_s).toString(), u"circle.inset.filled"_s);

        // Paid at the double: the stages run to "Выполнено".
        rig.service.control("POST", u"/__double/orders/paid"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, placed.id}});
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(PaymentRules_stage(sheet), 1);
        rig.service.advanceClock(90);
        sheet.refresh();
        finish();
        QCOMPARE(sheet.operation()->status, u"COMPLETED"_s);
        for (const QVariant &stage : sheet.stages())
            QCOMPARE(stage.toMap().value(u"symbol"_s).toString(), u"checkmark.circle.fill"_s);
        QCOMPARE(sheet.stages().value(3).toMap().value(u"title"_s).toString(), L("Выполнено"));
        QVERIFY(!sheet.showCancel());
        QCOMPARE(sheet.paymentForm(), QString());
    }

    void linkOnAnotherHostShowsNoCode()
    {
        startDemo();
        WalletOperation foreign = store().snapshot().transactions.first();
        foreign.id = u"foreign-1"_s;
        foreign.status = u"PAYMENT_PENDING"_s;
        foreign.paymentURL = u"https://pay.evil.example/checkout/1"_s;
        store().setPayment(foreign);
        PaymentSheetModel sheet(&store());
        sheet.setOperationID(foreign.id);
        QCOMPARE(sheet.paymentForm(), u"link"_s);
        QCOMPARE(sheet.qrText(), QString());
        sheet.open();
        QVERIFY(browser.opened.isEmpty());
        QCOMPARE(store().error(), u"Безопасная ссылка оплаты пока не получена. Обновите статус."_s);
    }

    void delayNoticeTurnsWithinFifteenSeconds()
    {
        startDemo();
        WalletOperation paid = store().snapshot().transactions.first();
        paid.id = u"paid-1"_s;
        paid.kind = u"steam"_s;
        paid.status = u"TOPUP_PROCESSING"_s;
        paid.deferred = false;
        paid.supportAvailable = false;
        paid.paidAt = Clock::instance().wallSeconds() - 3590;
        store().setPayment(paid);
        PaymentSheetModel sheet(&store());
        sheet.setOperationID(paid.id);
        QCOMPARE(sheet.delayText(), L("Оплата получена, пополнение обрабатывается. Дождитесь подтверждения — не оплачивайте повторно."));
        QVERIFY(!sheet.delaySupport());
        // The hour passes while the sheet is open: no poll needed.
        rig.drive(16000);
        QCOMPARE(sheet.delayText(), L("Пополнение задерживается. Мы ожидаем его выполнения; точный срок пока неизвестен. Не оплачивайте повторно — свяжитесь с поддержкой."));
        QVERIFY(sheet.delaySupport());
    }

    void cancellingAnUnpaidOrderAsksFirst()
    {
        startDemo();
        SteamTopUpModel model(&store());
        model.appear();
        quote(model);
        model.setConfirmed(true);
        model.order();
        finish();
        PaymentSheetModel sheet(&store());
        sheet.setOperationID(store().payment()->id);
        sheet.cancel();
        QCOMPARE(store().confirmation()->message,
                 u"Не оплачивайте этот заказ. Сначала проверим платёж: если он уже прошёл, отмена не выполнится."_s);
        QVERIFY(rig.requestsTo(u"/v1/orders/"_s + sheet.operationID() + u"/cancel"_s).isEmpty());
        confirm();
        QCOMPARE(rig.requestsTo(u"/v1/orders/"_s + sheet.operationID() + u"/cancel"_s).size(), 1);
        QCOMPARE(sheet.statusText(), L("Отменено"));
        QVERIFY(!sheet.showCancel());
    }

    // «Отменить заказ» whose answer is lost: the service cancelled the
    // order, or never saw the cancellation. The order is read again before
    // anything is told or offered: cancelled, it shows so, nothing fails,
    // and «Открыть оплату» never opens its link, even while the state
    // still lists it unpaid; still unpaid, the failure is told and the link
    // and the cancellation are offered again. When that read fails too,
    // neither is offered, and the customer is told that whether it was
    // cancelled is not known, until «Обновить статус» reads it.
    void cancellationWhoseAnswerWasLostIsReadFirst_data()
    {
        QTest::addColumn<bool>("made");      // the service cancelled it
        QTest::addColumn<bool>("readFails"); // the read after it fails too
        QTest::newRow("cancelled, read at once") << true << false;
        QTest::newRow("cancelled, read later") << true << true;
        QTest::newRow("never seen, read at once") << false << false;
        QTest::newRow("never seen, read later") << false << true;
    }
    void cancellationWhoseAnswerWasLostIsReadFirst()
    {
        QFETCH(bool, made);
        QFETCH(bool, readFails);
        startDemo();
        store().stop();
        SteamTopUpModel model(&store());
        PaymentSheetModel sheet(&store());
        const QString id = orderByLink(model, sheet);
        QVERIFY(!id.isEmpty());
        const QString path = u"/v1/orders/"_s + id;
        rig.service.loseNextAnswer(path + u"/cancel"_s, made);
        // The state still lists it as it was.
        ServiceDouble::Answer stateDown;
        stateDown.path = u"/v1/state"_s;
        stateDown.method = u"GET"_s;
        stateDown.status = 503;
        stateDown.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(stateDown);
        if (readFails) {
            ServiceDouble::Answer down = stateDown;
            down.path = path;
            rig.service.program(down);
        }
        sheet.cancel();
        confirm();
        QCOMPARE(rig.requestsTo(path + u"/cancel"_s).size(), 1);
        if (readFails) {
            QCOMPARE(store().error(), OrderCancellation::unknownText());
            QCOMPARE(sheet.paymentForm(), QString());
            QVERIFY(!sheet.showCancel());
            browser.opened.clear();
            sheet.open();
            QVERIFY(browser.opened.isEmpty());
            store().setError(QString());
            rig.service.clearAnswers();
            rig.service.program(stateDown);
            sheet.refresh();
            finish();
            // The order was read; the state's refresh after it failed.
            QCOMPARE(store().error(), u"Сервис недоступен"_s);
            store().setError(QString());
        } else {
            QCOMPARE(rig.requestsTo(path).size(), 1);
        }
        // The state's copy is as it was before the cancellation.
        const auto listed = std::find_if(store().snapshot().transactions.cbegin(), store().snapshot().transactions.cend(),
                                         [&id](const WalletOperation &operation) { return operation.id == id; });
        QVERIFY(listed != store().snapshot().transactions.cend());
        QCOMPARE(listed->status == u"CANCELLED"_s, false);
        browser.opened.clear();
        sheet.open();
        if (made) {
            QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
            QCOMPARE(sheet.paymentForm(), QString());
            QVERIFY(!sheet.showCancel());
            QVERIFY(browser.opened.isEmpty());
        } else {
            QCOMPARE(store().error().isEmpty(), readFails);
            QCOMPARE(sheet.paymentForm(), u"link"_s);
            QVERIFY(sheet.showCancel());
            QCOMPARE(browser.opened.size(), 1);
        }
        rig.service.clearAnswers();
    }

    // A read of the state asked before the cancellation went, answered
    // after it was made, still lists the order as awaiting payment: the
    // sheet goes on showing it cancelled, offers neither its link nor its
    // cancellation and opens nothing, whether the cancellation's own read
    // of the state came back or failed; a read asked after it decides.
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
        SteamTopUpModel model(&store());
        PaymentSheetModel sheet(&store());
        const QString id = orderByLink(model, sheet);
        QVERIFY(!id.isEmpty());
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
        rig.service.clearRequests();
        Pending<void> background(store().refresh());
        QTRY_COMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);

        sheet.cancel();
        confirm();
        QCOMPARE(rig.requestsTo(u"/v1/orders/"_s + id + u"/cancel"_s).size(), 1);
        const auto shownCancelled = [this, &sheet, &id] {
            QCOMPARE(sheet.operation()->status, u"CANCELLED"_s);
            QCOMPARE(store().payment()->status, u"CANCELLED"_s);
            QCOMPARE(sheet.paymentForm(), QString());
            QVERIFY(!sheet.showCancel());
            browser.opened.clear();
            sheet.open();
            QVERIFY(browser.opened.isEmpty());
            for (const WalletOperation &operation : store().snapshot().transactions) {
                if (operation.id == id)
                    QCOMPARE(operation.status, u"CANCELLED"_s);
            }
        };
        shownCancelled();
        if (QTest::currentTestFailed())
            return;
        store().setError(QString());
        rig.service.openGate(u"late"_s);
        QVERIFY(background.wait());
        QVERIFY(background.succeeded());
        rig.settle();
        shownCancelled();
        if (QTest::currentTestFailed())
            return;

        rig.heldPaths.clear();
        QVERIFY(runTask(store().refresh()).succeeded());
        shownCancelled();
        if (QTest::currentTestFailed())
            return;

        // The account left, what its actions showed goes with it.
        QVERIFY(store().localActions().actedSince(id, 0));
        Pending<void> out(store().signOut());
        for (int i = 0; i < 20 && !out.done(); ++i)
            rig.drive(500);
        QVERIFY(out.succeeded());
        QVERIFY(!store().localActions().actedSince(id, 0));
    }

    // An order older than the state's recent list, cancelled on its sheet
    // opened from the history page: the page's rows, asked before the
    // cancellation, are read again after it, so its row opens it as
    // cancelled, never offering or opening its link again.
    void orderCancelledFromTheHistoryOpensCancelled()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        const double now = rig.clock.wallSeconds();
        QJsonObject old = StoreRig::operation(u"ord-old"_s, u"PAYMENT_PENDING"_s, now - 7200);
        old.insert(u"source"_s, u"card"_s);
        old.insert(u"canCancel"_s, true);
        old.insert(u"paymentURL"_s, u"https://securepay.tbank.ru/new/abcdefgh"_s);
        QJsonArray operations;
        for (int i = 0; i < 10; ++i)
            operations.append(StoreRig::operation(u"op-%1"_s.arg(i), u"COMPLETED"_s, now - 600 - i * 60.0));
        operations.append(old);
        const QJsonObject wallet{{u"preset"_s, u"demo"_s}, {u"operations"_s, operations}};
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        QVERIFY(rig.startStore());
        store().stop();
        for (const WalletOperation &operation : store().snapshot().transactions)
            QVERIFY(operation.id != u"ord-old"_s);
        HistoryViewModel history;
        history.appear();
        const auto row = [this, &history]() -> std::optional<WalletOperation> {
            if (!QTest::qWaitFor([&] { rig.settle(); return !history.loading(); }, WalletTestMain::waitMs))
                return std::nullopt;
            for (const WalletOperation &operation : history.rows()) {
                if (operation.id == u"ord-old"_s)
                    return operation;
            }
            return std::nullopt;
        };
        std::optional<WalletOperation> listed = row();
        QVERIFY(listed);
        OperationRowStyle::activate(store(), *listed);
        PaymentSheetModel sheet(&store());
        sheet.setOperationID(u"ord-old"_s);
        QCOMPARE(sheet.paymentForm(), u"link"_s);
        sheet.cancel();
        confirm();
        QCOMPARE(rig.requestsTo(u"/v1/orders/ord-old/cancel"_s).size(), 1);
        QCOMPARE(sheet.operation()->status, u"CANCELLED"_s);
        store().setPayment(std::nullopt);

        listed = row();
        QVERIFY(listed);
        OperationRowStyle::activate(store(), *listed);
        QCOMPARE(sheet.operation()->status, u"CANCELLED"_s);
        QCOMPARE(sheet.paymentForm(), QString());
        QVERIFY(!sheet.showCancel());
        browser.opened.clear();
        sheet.open();
        QVERIFY(browser.opened.isEmpty());
    }

    void queuedOrderCountsDownAndCancelsItsWait()
    {
        startDemo();
        PaymentSheetModel sheet(&store());
        sheet.setOperationID(queuedOrder);
        QVERIFY(sheet.showQueue());
        QVERIFY(!sheet.showProgress());
        QVERIFY(!sheet.showStages());
        QCOMPARE(sheet.delayText(), QString());
        QCOMPARE(sheet.queuePlace(), u"#2"_s);
        // Paid 880 s before the seed: the guide time is over.
        QCOMPARE(sheet.queueCountdown(), QString());
        QCOMPARE(sheet.queueText(), L("Нужно чуть больше времени. Заказ остаётся в очереди. Мы сообщим о результате, как только он будет готов."));
        QCOMPARE(sheet.cancellationNote(), L("Заказ ещё можно отменить."));
        sheet.cancel();
        QVERIFY(store().confirmation()->message.startsWith(u"После отмены ожидания"_s));
        confirm();
        QCOMPARE(rig.requestsTo(u"/v1/orders/"_s + queuedOrder + u"/cancel-queue"_s).size(), 1);
        QCOMPARE(sheet.operation()->status, u"REFUNDED"_s);
    }

    // The service makes the balance order and debits it, but its answer is
    // lost on the way, the resend's too. The page says the order is being
    // checked (not "try again"); a fresh quote paid again sends the first
    // order once more under its key and shows it: one debit.
    void lostBalanceOrderIsPaidOnce()
    {
        startDemo(false);
        const qint64 before = store().snapshot().balance;
        QStringList earlier;
        for (const WalletOperation &operation : store().snapshot().transactions)
            earlier.append(operation.id);
        SteamTopUpModel model(&store());
        model.appear();
        model.setMethod(u"wallet"_s);
        QVERIFY(!model.showEmail());
        quote(model);
        QVERIFY(model.orderTitle().startsWith(L("Списать с Dodazu")));
        const QString firstQuote = model.quote()->id;
        const qint64 total = model.quoteTotal();
        ServiceDouble::Answer lost;
        lost.path = u"/v1/orders"_s;
        lost.method = u"POST"_s;
        lost.hold = true;
        lost.drop = true;
        lost.times = 2;
        rig.service.program(lost);
        model.setConfirmed(true);
        model.order();
        finish();
        const QString shown = store().error();
        QVERIFY(!store().payment());
        QVERIFY(!model.showingQuote());
        rig.service.clearAnswers();
        store().setError(QString());

        // "Назад" was pressed long ago; a fresh quote for the same top-up.
        quote(model);
        QVERIFY(model.quote()->id != firstQuote);
        model.setConfirmed(true);
        model.order();
        finish();

        // One order: the balance paid for it once.
        const auto orders = rig.requestsTo(u"/v1/orders"_s);
        QVERIFY(orders.size() >= 2);
        for (const auto &order : orders)
            QCOMPARE(order.json(), orders[0].json());
        QCOMPARE(orders[0].json()[u"quoteId"_s].toString(), firstQuote);
        QCOMPARE(store().snapshot().balance, before - total);
        QStringList made;
        for (const WalletOperation &operation : store().snapshot().transactions) {
            if (!earlier.contains(operation.id))
                made.append(operation.id);
        }
        QCOMPARE(made.size(), 1);
        // The customer sees that first order, and is told it was placed.
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->id, made.first());
        QCOMPARE(store().toast(), Checkout::placedEarlierText());
        QVERIFY2(store().error().isEmpty(), qPrintable(store().error()));
        QVERIFY(!model.showingQuote());
        // What was shown after the lost answer invited no new payment.
        QVERIFY2(shown.startsWith(Checkout::inDoubtText()), qPrintable(shown));
    }

    // The earlier order of another top-up (another amount) was in doubt and
    // turns out placed at this press: nothing goes for this one, whose
    // quote shows again with its confirmation (asked again when it ran
    // out), so one more press buys it. One debit each.
    void anotherTopUpPlacedEarlierKeepsThisQuote_data()
    {
        QTest::addColumn<bool>("runOut");
        QTest::newRow("quote still good") << false;
        QTest::newRow("quote ran out") << true;
    }
    void anotherTopUpPlacedEarlierKeepsThisQuote()
    {
        QFETCH(bool, runOut);
        rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        startDemo(false);
        const qint64 before = store().snapshot().balance;
        SteamTopUpModel model(&store());
        quoteFromBalance(model);
        const qint64 first = model.quoteTotal();
        orderLosingItsAnswer(model);
        if (QTest::currentTestFailed())
            return;

        model.setAmount(u"500"_s);
        quote(model);
        const QString second = model.quote()->id;
        model.setConfirmed(true);
        if (runOut)
            rig.clock.setWall(model.quote()->expires + 1);
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 2);
        QVERIFY(!store().payment());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(model.showingQuote());
        QCOMPARE(model.quote()->id != second, runOut);
        QCOMPARE(model.confirmed(), !runOut);
        QCOMPARE(model.amount(), u"500"_s);
        rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));

        model.setConfirmed(true);
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 3);
        QVERIFY(store().payment());
        QCOMPARE(store().snapshot().balance, before - first - model.quoteTotal());
    }

    // The first top-up is still in doubt when another one (another amount)
    // is paid on the same page: nothing goes for it, the notice names the
    // first and says so, and this quote shows again with its confirmation.
    // The program's own round that then finds the first placed tells it in
    // the outcomes sheet, never in place over this quote; one more press
    // buys this one. One debit each.
    void anotherTopUpWhileOneIsInDoubtKeepsThisQuote()
    {
        rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        startDemo(false);
        new SubmissionsInDoubt(&store());
        const qint64 before = store().snapshot().balance;
        SteamTopUpModel model(&store());
        quoteFromBalance(model);
        const qint64 first = model.quoteTotal();
        const QJsonObject about = PurchaseAbout::steam(model.quote()->login, first);
        rig.service.loseNextAnswer(u"/v1/orders"_s, true);
        ServiceDouble::Answer busy;
        busy.path = u"/v1/orders"_s;
        busy.method = u"POST"_s;
        busy.status = 503;
        busy.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
        busy.times = 1;
        rig.service.program(busy);
        model.setConfirmed(true);
        model.order();
        finish();
        QVERIFY(store().error().startsWith(Checkout::inDoubtText()));
        QVERIFY(!model.showingQuote());
        store().setError(QString());

        model.setAmount(u"500"_s);
        quote(model);
        const QString second = model.quote()->id;
        model.setConfirmed(true);
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 2);
        const QString told = OrdersInDoubt::otherPurchaseText() + u"\n\n"_s + WalletStrings::madeInLanguage(PurchaseAbout::text(about)) + u"\n\n"_s;
        QVERIFY2(store().error().startsWith(told), qPrintable(store().error()));
        QVERIFY(model.showingQuote());
        QCOMPARE(model.quote()->id, second);
        QVERIFY(model.confirmed());
        store().setError(QString());

        // The round, a few seconds later: the first was placed.
        rig.drive(3000);
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 3);
        QVERIFY(!store().payment());
        QVERIFY(store().toast().isEmpty());
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(model.showingQuote());
        QCOMPARE(model.quote()->id, second);
        QVERIFY(model.confirmed());

        QVERIFY(SheetPress::understood([this](qint64 ms) { rig.drive(ms); }));
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 4);
        QVERIFY(store().payment());
        QCOMPARE(store().snapshot().balance, before - first - model.quoteTotal());
    }

    // The next press of the same top-up resends the earlier one, and the
    // service proves it made while the keychain refuses to keep what became
    // of it: the page says that it went through and does not show its quote
    // again, and the same top-up quoted by card is held too, sending
    // nothing. One debit; once the keychain keeps it, the program's own
    // check tells it.
    void topUpProvedMadeWhoseOutcomeCannotBeKeptIsNotOfferedAgain()
    {
        rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        startDemo(false);
        new SubmissionsInDoubt(&store());
        const qint64 before = store().snapshot().balance;
        SteamTopUpModel model(&store());
        quoteFromBalance(model);
        const qint64 total = model.quoteTotal();
        orderLosingItsAnswer(model);
        if (QTest::currentTestFailed())
            return;

        ItemWritesFail refused(rig.secrets, u"doubtOutcomes"_s);
        SecureStore::setBackend(&refused);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        quote(model);
        model.setConfirmed(true);
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 2);
        QCOMPARE(store().error(), Checkout::earlierPlacedText());
        QVERIFY(!model.showingQuote());
        store().setError(QString());

        model.setMethod(u"card"_s);
        quote(model);
        model.setConfirmed(true);
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 2);
        QCOMPARE(store().error(), Checkout::earlierPlacedText());
        QVERIFY(!model.showingQuote());
        QVERIFY(!store().payment());
        store().setError(QString());

        refused.failing = false;
        rig.drive(3000);
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 3);
        QTRY_VERIFY(store().payment() || store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(Pending<void>(store().refresh()).wait());
        QCOMPARE(store().snapshot().balance, before - total);
    }

    // The service accepts the order, the refresh after it fails: the order
    // is shown (its payment sheet, the confirmation closed), and the failed
    // refresh is said apart, never as a failed order.
    void placedOrderIsShownWhenTheRefreshFails()
    {
        startDemo(false);
        store().stop();
        SteamTopUpModel model(&store());
        quoteFromBalance(model);
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 503;
        down.body = R"({"error":"Сервис недоступен","code":"unavailable"})";
        rig.service.program(down);
        model.setConfirmed(true);
        model.order();
        finish();
        QCOMPARE(rig.requestsTo(u"/v1/orders"_s).size(), 1);
        QVERIFY(store().payment());
        QCOMPARE(store().payment()->status, u"PAID"_s);
        QVERIFY(!model.showingQuote());
        QCOMPARE(store().error(), Checkout::refreshFailedText());
        QVERIFY(!rig.requestsTo(u"/v1/state"_s).isEmpty());
    }

    void savedLogins()
    {
        startDemo();
        SteamLoginsModel logins(&store());
        QCOMPARE(logins.cards().size(), 2);
        QCOMPARE(logins.cards().value(1).toMap().value(u"statusText"_s).toString(),
                 L("Логин сохранён · проверка не выполнена"));
        logins.setLogin(u" \t"_s);
        QVERIFY(!logins.canSave());
        logins.setLogin(u" Бро "_s);
        QVERIFY(logins.canSave());
        store().setShowAccount(true);
        logins.save();
        finish();
        const auto added = rig.requestsTo(u"/v1/accounts"_s);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added[0].json().toObject(), (QJsonObject{{u"login"_s, u" Бро "_s}, {u"name"_s, QString()}}));
        QCOMPARE(store().toast(), L("Логин сохранён"));
        QVERIFY(!store().showAccount());
        QCOMPARE(logins.cards().size(), 3);

        logins.askDelete(u"little brother"_s);
        QCOMPARE(store().confirmation()->title, u"Удалить сохранённый логин?"_s);
        confirm();
        const auto removed = rig.requestsTo(u"/v1/accounts/little%20brother"_s);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0].method, u"DELETE"_s);
        QCOMPARE(logins.cards().size(), 2);

        // "Пополнить": the Steam page opens with this login.
        SteamTopUpModel page(&store());
        page.appear();
        logins.topUp(u" Бро "_s);
        QCOMPARE(store().section(), Section::steam);
        QCOMPARE(page.login(), u" Бро "_s);
        QCOMPARE(store().requestedSteamLogin(), QString());
    }

    // Another account, or none, finds the page as a fresh one: no amount,
    // promo code or quote of the last; the same account's new details keep
    // the form.
    void pageStartsOverForAnotherAccount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another account") << u"another"_s << false;
        QTest::newRow("signed out") << u"signOut"_s << false;
        QTest::newRow("same account, new name") << u"details"_s << true;
    }
    void pageStartsOverForAnotherAccount()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        startDemo();
        SteamTopUpModel model(&store());
        model.appear();
        model.setAmount(u"2500"_s);
        model.setPromoCode(u"DODAZU"_s);
        model.setMethod(u"wallet"_s);
        quote(model);
        QVERIFY(model.hasQuote());
        model.setConfirmed(true);

        changeAccount(change);
        QCOMPARE(model.hasQuote(), kept);
        QCOMPARE(model.showingQuote(), kept);
        QCOMPARE(model.confirmed(), kept);
        QCOMPARE(model.amount(), kept ? u"2500"_s : u"1000"_s);
        QCOMPARE(model.promoCode(), kept ? u"DODAZU"_s : QString());
        QCOMPARE(model.method(), kept ? u"wallet"_s : u"sbp"_s);
        QVERIFY(!model.orderEnabled() || kept);
    }

private:
    // "another": "u2" signs in; "signOut": the customer signs out;
    // "details": the same account comes back under another name.
    void changeAccount(const QString &change)
    {
        if (change == u"another"_s) {
            const WalletCredentials boris = rig.anotherAccount();
            Pending<void> accepted(store().acceptCredentials(boris));
            rig.drive(2000);
            QVERIFY(accepted.succeeded());
            QCOMPARE(store().user()->id, u"u2"_s);
        } else if (change == u"signOut"_s) {
            store().signOutAction();
            QVERIFY(rig.driveWhileBusy());
            QVERIFY(!store().user());
        } else {
            WalletUser renamed = *store().user();
            renamed.name = u"Анна Петрова"_s;
            StoreWriter(store()).setUser(renamed);
        }
    }

    static int PaymentRules_stage(PaymentSheetModel &sheet)
    {
        int done = 0;
        for (const QVariant &stage : sheet.stages())
            done += stage.toMap().value(u"symbol"_s).toString() == u"checkmark.circle.fill"_s;
        return done;
    }
};

WALLET_TEST_MAIN(SteamFlowTest)
#include "tst_steamflow.moc"
