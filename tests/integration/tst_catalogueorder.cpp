// Opening a catalogue product, choosing an offer, the quote, the order and
// the delivered codes, with the real store against the service double: what
// is sent, what is shown, and which late answers are dropped.
#include "FailingWrites.h"
#include "StoreRig.h"
#include "TaskRunner.h"
#include "SheetPress.h"
#include "TestMain.h"
#include "features/catalogue/CatalogueDeliveryViewModel.h"
#include "features/catalogue/CatalogueDetailsViewModel.h"
#include "features/catalogue/CatalogueViewModel.h"
#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomes.h"
#include "features/steam/PaymentSheetModel.h"
#include "features/money/DoubtOutcomesModel.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/money/PurchaseAbout.h"
#include "features/plans/PlansViewModel.h"
#include "localization/L.h"
#include "localization/WalletStrings.h"
#include "store/SecureStore.h"
#include "store/WalletFailure.h"
#include "store/WalletNavigation.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

QJsonObject requestJson(const ServiceDouble::Request &request)
{
    return request.json().toObject();
}

constexpr auto productSheet = WalletNavigation::Sheet::catalogueProduct;

QString unavailable()
{
    return L("Каталог временно недоступен. Деньги не списаны.");
}

} // namespace

class CatalogueOrderTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;
    std::unique_ptr<CatalogueViewModel> m_page;

    // A signed-in store, polling stopped, on the double's time; wallet: the
    // members of a new account's wallet to seed (none: the double's own).
    void signIn(const QJsonObject &wallet = {})
    {
        m_rig.signedInAccount();
        m_rig.confirmRun(false); // the account's sheets open only in a confirmed run
        if (!wallet.isEmpty()) {
            QJsonObject seeded = wallet;
            seeded.insert(u"preset"_s, u"new"_s);
            m_rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, seeded}}}});
        }
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        m_rig.clock.setWall(QDateTime::currentMSecsSinceEpoch() / 1000.0);
        m_rig.service.clearRequests();
    }

    CatalogueViewModel &page() { return *m_page; }

    // The page of a family, its whole list loaded.
    void showFamily(const QString &family = u"cards"_s)
    {
        m_page = std::make_unique<CatalogueViewModel>();
        m_page->selectFamily(family);
        m_page->appear();
        QVERIFY(QTest::qWaitFor([this] { return !m_page->loading() && !m_page->visibleItems().isEmpty(); }, WalletTestMain::waitMs));
        m_rig.service.clearRequests();
    }

    int row(const QString &name)
    {
        const QList<CatalogueProductGroup> groups = m_page->visibleItems();
        for (int i = 0; i < groups.size(); ++i) {
            if (groups[i].name == name)
                return i;
        }
        return -1;
    }

    // Opens a product of the grid and waits for the store to be done.
    CatalogueDetailsViewModel *open(const QString &name)
    {
        const int at = row(name);
        if (at < 0)
            return nullptr;
        m_page->open(at);
        waitIdle();
        if (CatalogueDetailsViewModel *details = m_page->details()) {
            details->appear();
            m_rig.settle();
            return details;
        }
        return nullptr;
    }

    void waitIdle()
    {
        QVERIFY(QTest::qWaitFor([this] { return !m_rig.store().busy(); }, WalletTestMain::waitMs));
        m_rig.settle();
    }

    QList<ServiceDouble::Request> sent(const QString &path) { return m_rig.requestsTo(path); }

    // Chooses the variant of a region and waits for the switch to end.
    void chooseRegion(CatalogueDetailsViewModel &details, const QString &category)
    {
        details.chooseVariant(category);
        QVERIFY(QTest::qWaitFor([&] { return !details.state().regionLoading; }, WalletTestMain::waitMs));
    }

    // Asks for a quote and waits for the answer.
    void calculate(CatalogueDetailsViewModel &details)
    {
        details.calculate();
        waitIdle();
    }

    // Opens the US gift card with a quote for `quantity` as typed (the
    // sheet's own default when none); null when it never opened.
    CatalogueDetailsViewModel *quoteCard(const std::optional<QString> &quantity = std::nullopt)
    {
        showFamily();
        CatalogueDetailsViewModel *details = open(u"Steam Gift Card"_s);
        if (!details)
            return nullptr;
        chooseRegion(*details, u"steam-card-us"_s);
        if (quantity)
            details->setQuantity(*quantity);
        calculate(*details);
        return details;
    }

    // The same, signed in first.
    CatalogueDetailsViewModel *quotedCard(const std::optional<QString> &quantity = std::nullopt)
    {
        signIn();
        return quoteCard(quantity);
    }

    void answer(const QString &path, int status, const QByteArray &body, int delayMs = 0, int times = 1)
    {
        ServiceDouble::Answer a;
        a.path = path;
        a.status = status;
        a.body = body;
        a.delayMs = delayMs;
        a.times = times;
        m_rig.service.program(a);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_rig.open()); }
    void init()
    {
        m_page.reset();
        m_rig.reset();
    }
    void cleanup() { m_page.reset(); }

    void openingAsksOnlyForOffers()
    {
        signIn();
        showFamily();
        CatalogueDetailsViewModel *details = open(u"Steam Gift Card"_s);
        QVERIFY(details);
        QCOMPARE(sent(u"/v1/catalogue/items"_s).size(), 0);
        const auto offers = sent(u"/v1/catalogue/offers"_s);
        QCOMPARE(offers.size(), 1);
        const QString category = requestJson(offers[0]).value(u"category"_s).toString();
        QCOMPARE(requestJson(offers[0]), (QJsonObject{{u"family"_s, u"cards"_s}, {u"category"_s, category}}));
        QCOMPARE(details->state().variants.size(), 8);
        QCOMPARE(details->state().details.category, category);
        QVERIFY(details->showVariantPicker());
        QVERIFY(m_rig.store().error().isEmpty());
        // The sheet starts with a chosen offer and one input per field.
        QVERIFY(details->showOffer());
        QCOMPARE(details->foundText(), L("Найдено: {0} из {1}", details->state().details.offers.size(),
                                         details->state().details.offers.size()));

        // The product is a sheet of the navigation, given its model; the
        // sheet's own close (the navigation's) closes the product.
        WalletNavigation &navigation = *m_rig.store().navigation();
        QCOMPARE(navigation.openSheets(), QList{productSheet});
        QCOMPARE(navigation.argument(productSheet).value<QObject *>(), static_cast<QObject *>(details));
        navigation.close(productSheet);
        QVERIFY(!page().details());

        // An answer for another product opens nothing.
        answer(u"/v1/catalogue/offers"_s, 200,
               QJsonDocument(QJsonObject{{u"family"_s, u"cards"_s}, {u"category"_s, u"other"_s}, {u"name"_s, u"X"_s},
                                         {u"note"_s, QString()}, {u"fields"_s, QJsonArray()}, {u"offers"_s, QJsonArray()},
                                         {u"requiresSecureInput"_s, false}, {u"chat"_s, false}, {u"mode"_s, u"code"_s}})
                   .toJson(QJsonDocument::Compact));
        QVERIFY(!open(u"Netflix"_s));
        QCOMPARE(m_rig.store().error(), unavailable());
        QVERIFY(!navigation.isOpen(productSheet));

        // The page going closes its product's sheet.
        QVERIFY(open(u"Steam Gift Card"_s));
        QVERIFY(navigation.isOpen(productSheet));
        m_page.reset();
        QVERIFY(!navigation.isOpen(productSheet));
    }

    void searchResultsOpenEveryRegion()
    {
        signIn();
        showFamily();
        // The whole family is cached for this account: no look-up of items.
        page().setSearch(u"steam gift"_s);
        page().find();
        QVERIFY(QTest::qWaitFor([this] { return !page().loading(); }, WalletTestMain::waitMs));
        m_rig.service.clearRequests();
        CatalogueDetailsViewModel *details = open(u"Steam Gift Card"_s);
        QVERIFY(details);
        QCOMPARE(details->state().variants.size(), 8);
        QCOMPARE(sent(u"/v1/catalogue/items"_s).size(), 0);

        // A page that has only search results asks for the family once,
        // then keeps it for this account.
        m_page = std::make_unique<CatalogueViewModel>();
        m_page->setSearch(u"TR"_s);
        QVERIFY(runTask(m_page->load(false)).succeeded());
        QVERIFY(!m_page->completeIndex());
        m_rig.service.clearRequests();
        details = open(u"Steam Gift Card"_s);
        QVERIFY(details);
        QCOMPARE(details->state().variants.size(), 8);
        const auto items = sent(u"/v1/catalogue/items"_s);
        QCOMPARE(items.size(), 1);
        QCOMPARE(requestJson(items[0]), (QJsonObject{{u"family"_s, u"cards"_s}, {u"search"_s, QString()}, {u"playstation"_s, false}}));
        QCOMPARE(page().completeFamily(), u"cards"_s);
        QCOMPARE(page().completeOwner(), u"u1"_s);
    }

    void regionSwitches()
    {
        signIn();
        showFamily();
        CatalogueDetailsViewModel *details = open(u"Steam Gift Card"_s);
        QVERIFY(details);
        const QList<CatalogueItem> variants = details->state().variants;
        auto id = [&](const QString &region) {
            for (const CatalogueItem &item : variants)
                if (item.region == region)
                    return item.id;
            return QString();
        };
        // A → B (slow) → C: only C's offers, whatever arrives last.
        details->setOfferSearch(u"5"_s);
        const qsizetype offersAsked = sent(u"/v1/catalogue/offers"_s).size();
        m_rig.service.holdNext(u"/v1/catalogue/offers"_s, u"region-b"_s);
        details->chooseVariant(id(u"TR"_s));
        QVERIFY(details->regionPending());
        QCOMPARE(details->state().offerIndex, -1);
        QVERIFY(details->offerSearch().isEmpty());
        QTRY_COMPARE(sent(u"/v1/catalogue/offers"_s).size(), offersAsked + 1);
        chooseRegion(*details, id(u"KZ"_s));
        QCOMPARE(details->state().details.category, id(u"KZ"_s));
        m_rig.service.openGate(u"region-b"_s); // B's answer comes last
        m_rig.settle();
        QCOMPARE(details->state().details.category, id(u"KZ"_s));
        QVERIFY(!details->regionPending());
        QVERIFY(details->state().details.offers.first().name.endsWith(u"KZT"_s));
        QVERIFY(details->showOffer());

        // A failed switch shows the failure and "Обновить" retries it.
        answer(u"/v1/catalogue/offers"_s, 500, R"({"error":"Сервис занят","code":"busy"})");
        chooseRegion(*details, id(u"BR"_s));
        QCOMPARE(details->regionFailure(), L("Сервис занят"));
        QVERIFY(details->regionPending());
        QVERIFY(!details->quoteEnabled());
        details->retryRegion();
        QVERIFY(QTest::qWaitFor([&] { return !details->regionPending() && details->regionFailure().isEmpty(); }, WalletTestMain::waitMs));
        QCOMPARE(details->state().details.category, id(u"BR"_s));

        // An answer for another variant is a failure; the shown one stays.
        answer(u"/v1/catalogue/offers"_s, 200,
               QJsonDocument(QJsonObject{{u"family"_s, u"cards"_s}, {u"category"_s, u"elsewhere"_s}, {u"name"_s, u"X"_s},
                                         {u"note"_s, QString()}, {u"fields"_s, QJsonArray()}, {u"offers"_s, QJsonArray()},
                                         {u"requiresSecureInput"_s, false}, {u"chat"_s, false}, {u"mode"_s, u"code"_s}})
                   .toJson(QJsonDocument::Compact));
        chooseRegion(*details, id(u"US"_s));
        QCOMPARE(details->regionFailure(), unavailable());
        QCOMPARE(details->state().details.category, id(u"BR"_s));

        // A retry whose answer comes after the sheet closed writes nothing.
        m_rig.service.holdNext(u"/v1/catalogue/offers"_s, u"retry"_s);
        details->retryRegion();
        QTest::qWait(50);
        page().closeSelection();
        m_rig.service.openGate(u"retry"_s);
        m_rig.settle();
        QVERIFY(!page().details());
    }

    void quantityRules_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<qint64>("sent"); // 0: refused, nothing sent
        QTest::newRow("0") << u"0"_s << qint64(0);
        QTest::newRow("11") << u"11"_s << qint64(0);
        QTest::newRow("7.0") << u"7.0"_s << qint64(0);
        QTest::newRow(" 7") << u" 7"_s << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("+7") << u"+7"_s << qint64(7);
        QTest::newRow("010") << u"010"_s << qint64(10);
    }
    void quantityRules()
    {
        QFETCH(QString, quantity);
        QFETCH(qint64, sent);
        CatalogueDetailsViewModel *details = quotedCard(quantity);
        QVERIFY(details);
        const auto quotes = this->sent(u"/v1/catalogue/quote"_s);
        if (sent == 0) {
            QVERIFY(quotes.isEmpty());
            QCOMPARE(m_rig.store().error(), L("Выберите количество от {0} до {1} шт. Номинал указан отдельно.", 1, 10));
            QVERIFY(!details->hasQuote());
            return;
        }
        QCOMPARE(quotes.size(), 1);
        const QJsonObject body = requestJson(quotes[0]);
        QCOMPARE(body.size(), 7);
        QCOMPARE(body.value(u"quantity"_s), QJsonValue(sent));
        QVERIFY(details->hasQuote());
        QVERIFY(!details->consent());
        QCOMPARE(details->title(), details->state().quote->name);
    }

    void countryIsSentUpperCased()
    {
        signIn();
        showFamily();
        CatalogueDetailsViewModel *details = open(u"Steam Gift Card"_s);
        QVERIFY(details);
        chooseRegion(*details, u"steam-card-global"_s);
        QVERIFY(details->showCountry());
        QCOMPARE(details->countryChoices().size(), 4);
        details->setCountry(u"kz"_s);
        calculate(*details);
        const auto quotes = sent(u"/v1/catalogue/quote"_s);
        QCOMPARE(quotes.size(), 1);
        QCOMPARE(requestJson(quotes[0]).value(u"activationCountry"_s).toString(), u"KZ"_s);
        QCOMPARE(requestJson(quotes[0]).value(u"fields"_s), QJsonValue(QJsonObject()));
        QVERIFY2(details->hasQuote(), qPrintable(m_rig.store().error()));
    }

    void blockedProduct()
    {
        signIn();
        showFamily(u"premium"_s);
        CatalogueDetailsViewModel *details = open(u"Telegram Premium"_s);
        QVERIFY(details);
        QVERIFY(details->blocked());
        QVERIFY(!details->showOffer());
        QVERIFY(!details->quoteEnabled());
        details->calculate();
        waitIdle();
        QVERIFY(sent(u"/v1/catalogue/quote"_s).isEmpty());
        for (int i = 0; i < details->offers()->rowCount(); ++i)
            QVERIFY(!details->offers()->index(i).data(CatalogueOfferListModel::ChoosableRole).toBool());
    }

    void orderIsPaidOnce()
    {
        CatalogueDetailsViewModel *details = quotedCard(u"2"_s);
        QVERIFY(details);
        const qint64 balance = m_rig.store().snapshot().balanceAvailable.value_or(-1);
        QVERIFY(details->hasQuote());
        const qint64 total = details->totalMinor();
        QVERIFY(!details->deferred());

        // "Назад" keeps the inputs and unticks the box.
        details->setConsent(true);
        details->back();
        QVERIFY(!details->hasQuote());
        QVERIFY(!details->consent());
        QCOMPARE(details->quantity(), u"2"_s);
        calculate(*details);

        QVERIFY(!details->payEnabled());
        details->pay();
        waitIdle();
        QVERIFY(sent(u"/v1/catalogue/orders"_s).isEmpty());
        details->setConsent(true);
        QVERIFY(details->payEnabled());
        const QString quoteId = details->state().quote->id;
        details->pay();
        details->pay(); // a double click
        waitIdle();
        const auto orders = sent(u"/v1/catalogue/orders"_s);
        QCOMPARE(orders.size(), 1);
        const QJsonObject body = requestJson(orders[0]);
        QCOMPARE(body.value(u"quoteId"_s).toString(), quoteId);
        QCOMPARE(body.value(u"catalogueConsent"_s).toString(), u"catalogue-v1"_s);
        QVERIFY(!body.contains(u"deferredConsent"_s));
        QVERIFY(!body.value(u"idempotency"_s).toString().isEmpty());

        // The sheet closed, the payment sheet's operation is the order and
        // the balance is lower by the total.
        QVERIFY(!page().details());
        QCOMPARE(m_rig.store().navigation()->openSheets(), QList{WalletNavigation::Sheet::payment});
        QVERIFY(m_rig.store().payment());
        QCOMPARE(m_rig.store().payment()->kind, u"catalog"_s);
        QCOMPARE(m_rig.store().snapshot().balanceAvailable.value_or(-1), balance - total);
        QVERIFY(m_rig.store().error().isEmpty());
    }

    // The service accepts the order, the refresh after it fails: the sheet
    // closes over the order's payment sheet, and the failed refresh is said
    // apart, never as a failed order.
    void placedOrderClosesTheSheetWhenTheRefreshFails()
    {
        CatalogueDetailsViewModel *details = quotedCard();
        QVERIFY(details);
        QVERIFY(details->hasQuote());
        answer(u"/v1/state"_s, 503, R"({"error":"Сервис недоступен","code":"unavailable"})", 0, -1);
        details->setConsent(true);
        details->pay();
        waitIdle();
        QCOMPARE(sent(u"/v1/catalogue/orders"_s).size(), 1);
        QVERIFY(!sent(u"/v1/state"_s).isEmpty());
        QVERIFY(!page().details());
        QCOMPARE(m_rig.store().navigation()->openSheets(), QList{WalletNavigation::Sheet::payment});
        QVERIFY(m_rig.store().payment());
        QCOMPARE(m_rig.store().payment()->kind, u"catalog"_s);
        QCOMPARE(m_rig.store().error(), Checkout::refreshFailedText());
    }

    // The order is made (or not) and paid from the balance, its answer lost;
    // back, a fresh quote for the same goods, pay again: the first order is
    // sent again under its key and body, and only what its answer proves
    // decides. Placed: shown, one debit. Never made: the new order goes.
    // Anything else: still in doubt, nothing new goes. Placed while the
    // keychain refuses to keep what became of it: still in doubt, the
    // customer is told that it went through, and the sheet closes, its Pay
    // no longer offered.
    void lostOrderIsSettledByWhatTheResendProves_data()
    {
        QTest::addColumn<bool>("firstArrived");
        QTest::addColumn<int>("status"); // programmed answer to the resend; 0: the double's own
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("replayed") << true << 0 << QByteArray() << u"placed"_s;
        QTest::newRow("replayed, not kept") << true << 0 << QByteArray() << u"unkept"_s;
        QTest::newRow("quote rejected") << false << 409
            << QByteArray(R"({"error":"Расчёт устарел.","code":"catalogue_quote_rejected_before_init"})") << u"freed"_s;
        QTest::newRow("403 gateway") << true << 403 << QByteArray("<html>Forbidden</html>") << u"doubt"_s;
        QTest::newRow("422 key used") << true << 422 << QByteArray(R"({"error":"Ключ уже использован","code":"idempotency_key_reused"})") << u"doubt"_s;
        QTest::newRow("429") << true << 429 << QByteArray() << u"doubt"_s;
        QTest::newRow("500") << true << 500 << QByteArray(R"({"error":"Ошибка","code":"internal"})") << u"doubt"_s;
    }
    void lostOrderIsSettledByWhatTheResendProves()
    {
        QFETCH(bool, firstArrived);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        CatalogueDetailsViewModel *details = quotedCard();
        QVERIFY(details);
        QVERIFY(details->hasQuote());
        const QString firstQuote = details->state().quote->id;
        const qint64 total = details->totalMinor();
        const qint64 balance = m_rig.store().snapshot().balanceAvailable.value_or(-1);
        ServiceDouble::Answer lost;
        lost.path = u"/v1/catalogue/orders"_s;
        lost.hold = firstArrived;
        lost.drop = true;
        lost.times = 1;
        m_rig.service.program(lost);
        details->setConsent(true);
        details->pay();
        waitIdle();
        const QString shown = m_rig.store().error();
        QVERIFY2(shown.startsWith(Checkout::inDoubtText()), qPrintable(shown));
        QVERIFY(!m_rig.store().payment());
        m_rig.store().setError(QString());
        if (status != 0)
            answer(u"/v1/catalogue/orders"_s, status, body);

        details->back();
        calculate(*details);
        QVERIFY(details->hasQuote());
        QVERIFY(details->state().quote->id != firstQuote);
        ItemWritesFail refused(m_rig.secrets, u"doubtOutcomes"_s);
        refused.failing = outcome == u"unkept"_s;
        SecureStore::setBackend(&refused);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&m_rig.secrets); });
        details->setConsent(true);
        details->pay();
        waitIdle();
        m_rig.settle();

        const auto orders = sent(u"/v1/catalogue/orders"_s);
        QVERIFY(orders.size() >= 2);
        QCOMPARE(orders[1].json(), orders[0].json());
        QCOMPARE(requestJson(orders[0]).value(u"quoteId"_s).toString(), firstQuote);
        if (outcome == u"unkept"_s) {
            QCOMPARE(orders.size(), 2);
            QCOMPARE(m_rig.store().error(), Checkout::earlierPlacedText());
            QVERIFY(!m_rig.store().payment());
            QVERIFY(!page().details());
            runTask(m_rig.store().refresh());
            QCOMPARE(m_rig.store().snapshot().balanceAvailable.value_or(-1), balance - total);
            return;
        }
        if (outcome == u"doubt"_s) {
            QCOMPARE(orders.size(), 2);
            QVERIFY2(m_rig.store().error().startsWith(Checkout::inDoubtText()), qPrintable(m_rig.store().error()));
            QVERIFY(!m_rig.store().payment());
            QVERIFY(page().details());
            return;
        }
        QCOMPARE(orders.size(), outcome == u"placed"_s ? 2 : 3);
        QCOMPARE(m_rig.store().snapshot().balanceAvailable.value_or(-1), balance - total);
        QVERIFY(m_rig.store().payment());
        QCOMPARE(m_rig.store().toast(), outcome == u"placed"_s ? Checkout::placedEarlierText() : QString());
        QVERIFY(!page().details());
        QVERIFY2(m_rig.store().error().isEmpty(), qPrintable(m_rig.store().error()));
    }

    void deferredAndExpiredQuotes()
    {
        signIn();
        showFamily(u"topups"_s);
        CatalogueDetailsViewModel *details = open(u"PUBG Mobile UC"_s);
        QVERIFY(details);
        chooseRegion(*details, u"pubgm-global"_s);
        QCOMPARE(details->fields().size(), 1);
        details->setInput(u"player"_s, u"5123456789"_s);
        calculate(*details);
        QVERIFY2(details->hasQuote(), qPrintable(m_rig.store().error()));
        QVERIFY(details->deferred());
        QCOMPARE(details->consentLabel(), L("Товар, получатель, количество и регион верны. Принимаю условия заказа и ожидание в очереди."));

        // At its expiry the quote is stale: nothing is sent.
        const double now = m_rig.clock.wallSeconds();
        m_rig.clock.setWall(details->state().quote->expires);
        details->setConsent(true);
        details->pay();
        waitIdle();
        QCOMPARE(m_rig.store().error(), L("Расчёт устарел. Рассчитайте сумму ещё раз."));
        QVERIFY(sent(u"/v1/catalogue/orders"_s).isEmpty());
        QVERIFY(details->hasQuote());
        QVERIFY(details->payEnabled());

        m_rig.store().setError(QString());
        m_rig.clock.setWall(now);
        details->pay();
        waitIdle();
        const auto orders = sent(u"/v1/catalogue/orders"_s);
        QCOMPARE(orders.size(), 1);
        QCOMPARE(requestJson(orders[0]).value(u"deferredConsent"_s).toString(), u"deferred-v1"_s);
        QVERIFY(m_rig.store().payment() && m_rig.store().payment()->deferred.value_or(false));
    }

    void quoteAfterCloseIsDropped()
    {
        signIn();
        showFamily();
        CatalogueDetailsViewModel *details = open(u"Steam Gift Card"_s);
        QVERIFY(details);
        m_rig.service.holdNext(u"/v1/catalogue/quote"_s, u"quote"_s);
        details->calculate();
        QTest::qWait(100);
        page().closeSelection();
        m_rig.service.openGate(u"quote"_s);
        waitIdle();
        QVERIFY(!page().details());
        QVERIFY(m_rig.store().error().isEmpty());
        QCOMPARE(sent(u"/v1/catalogue/quote"_s).size(), 1);
    }

    // An earlier balance order of another purchase in doubt turns out placed
    // when this one is paid: nothing goes for this one, the outcomes sheet
    // names the earlier one, and this purchase stays as it was (the gift
    // card's sheet with its quote and consent, the plan chosen), so one
    // more press buys it. One debit each.
    void anotherPurchasePlacedEarlierLeavesThisOneOpen_data()
    {
        QTest::addColumn<QString>("earlier"); // steam or card
        QTest::addColumn<QString>("now");     // card or plan
        QTest::newRow("Steam, then a gift card") << u"steam"_s << u"card"_s;
        QTest::newRow("a gift card, then a plan") << u"card"_s << u"plan"_s;
    }
    void anotherPurchasePlacedEarlierLeavesThisOneOpen()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, now);
        const QJsonArray logins{QJsonObject{{u"login"_s, u"gabe"_s}, {u"name"_s, u"Основной"_s}, {u"verified"_s, 1}, {u"created"_s, 0}}};
        signIn({{u"balance"_s, 400000}, {u"balanceAvailable"_s, 400000}, {u"walletSubscriptionAvailable"_s, true},
                {u"firstEligible"_s, false}, {u"accounts"_s, logins}});
        CatalogueDetailsViewModel *details = quoteCard();
        QVERIFY(details);
        QVERIFY(details->hasQuote());
        const qint64 card = details->totalMinor();
        const auto balance = [this] {
            runTask(m_rig.store().refresh());
            return m_rig.store().snapshot().balance;
        };

        // The earlier order: its answer lost after the service made it.
        ServiceDouble::Answer lost;
        lost.hold = true;
        lost.drop = true;
        lost.times = 1;
        qint64 first = 0;
        QJsonObject about; // of the earlier order
        if (earlier == u"steam"_s) {
            m_rig.service.control("POST", u"/__double/quotes"_s,
                                  QJsonObject{{u"account"_s, u"u1"_s},
                                              {u"quotes"_s, QJsonArray{QJsonObject{{u"id"_s, u"w-1"_s}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 100000},
                                                                                   {u"fee"_s, 0}, {u"method"_s, u"wallet"_s}, {u"lifetime"_s, 3600}}}}});
            lost.path = u"/v1/orders"_s;
            m_rig.service.program(lost);
            const QJsonObject purchase{{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
            about = PurchaseAbout::steam(u"gabe"_s, 100000);
            m_rig.store().perform([this, purchase, about] {
                return withoutValue(Checkout::run(&m_rig.store(), u"/v1/orders"_s, QJsonObject{{u"quoteId"_s, u"w-1"_s}}, purchase, about));
            });
            waitIdle();
            first = 100000;
        } else {
            lost.path = u"/v1/catalogue/orders"_s;
            m_rig.service.program(lost);
            about = PurchaseAbout::catalogue(details->state().quote->name, card);
            details->setConsent(true);
            details->pay();
            waitIdle();
            QVERIFY(page().details());
            first = card;
        }
        QVERIFY(m_rig.store().error().startsWith(Checkout::inDoubtText()));
        m_rig.store().setError(QString());
        QCOMPARE(balance(), 400000 - first);

        std::unique_ptr<PlansViewModel> plans;
        const auto pressNow = [&] {
            if (now == u"card"_s) {
                details->setConsent(true);
                details->pay();
            } else {
                plans->subscribe();
            }
            waitIdle();
        };
        const QString route = now == u"card"_s ? u"/v1/catalogue/orders"_s : u"/v1/subscriptions"_s;
        const qsizetype sentBefore = sent(route).size();
        if (now == u"plan"_s) {
            m_rig.store().navigation()->close(productSheet);
            plans = std::make_unique<PlansViewModel>();
            plans->choose(u"lite"_s);
            plans->setPayFromWallet(true);
        }
        pressNow();
        // The earlier order was sent again and found placed; nothing went
        // for this purchase, which stays as it was.
        QCOMPARE(sent(route).size(), sentBefore);
        QCOMPARE(balance(), 400000 - first);
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QCOMPARE(SubmissionsInDoubt::lineOf(m_rig.store().navigation()->argument(WalletNavigation::Sheet::outcomes)), SubmissionsInDoubt::PressLine::NothingSent);
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::placed));
        QCOMPARE(told[0].about, about);
        QVERIFY(told[0].operation);
        QVERIFY(m_rig.store().error().isEmpty());
        QVERIFY(!m_rig.store().payment());
        if (now == u"card"_s) {
            QVERIFY(page().details());
            QVERIFY(details->hasQuote());
            QVERIFY(details->state().consent);
        } else {
            QVERIFY(plans->checkoutOpen());
        }
        m_rig.store().navigation()->close(WalletNavigation::Sheet::outcomes);

        // One more press buys it, once.
        pressNow();
        QCOMPARE(sent(route).size(), sentBefore + 1);
        const qint64 second = now == u"card"_s ? card : 9900;
        QCOMPARE(balance(), 400000 - first - second);
        QVERIFY(m_rig.store().payment());
        if (now == u"card"_s)
            QVERIFY(!page().details());
        else
            QVERIFY(!plans->checkoutOpen());
    }

    // A Steam top-up paid from the balance is in doubt when the customer
    // pays for a gift card: nothing goes for the gift card, the notice
    // names the top-up being checked and says that nothing was sent or
    // taken for this purchase, and the gift card's sheet keeps its quote and
    // consent. The program's own round then settles the top-up (placed, or
    // never made): told in the outcomes sheet above the gift card, which
    // stays as it was, and one more press buys it. One debit each. Back on
    // the screen the top-up went into doubt on (the gift card closed), or
    // still on the gift card whose own order was in doubt, the round shows
    // the order there.
    void roundSettlesAnOrderWhileTheCustomerIsOnAnotherPurchase_data()
    {
        QTest::addColumn<QString>("earlier"); // steam, then the gift card pressed for; or the gift card itself
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("back"); // the gift card closed before the round
        QTest::newRow("Steam placed meanwhile") << u"steam"_s << true << false;
        QTest::newRow("Steam never made") << u"steam"_s << false << false;
        QTest::newRow("Steam placed, back on its screen") << u"steam"_s << true << true;
        QTest::newRow("the gift card placed, still on it") << u"card"_s << true << false;
    }
    void roundSettlesAnOrderWhileTheCustomerIsOnAnotherPurchase()
    {
        QFETCH(QString, earlier);
        QFETCH(bool, made);
        QFETCH(bool, back);
        const QJsonArray logins{QJsonObject{{u"login"_s, u"gabe"_s}, {u"name"_s, u"Основной"_s}, {u"verified"_s, 1}, {u"created"_s, 0}}};
        signIn({{u"balance"_s, 400000}, {u"balanceAvailable"_s, 400000}, {u"firstEligible"_s, false}, {u"accounts"_s, logins}});
        new SubmissionsInDoubt(&m_rig.store());
        const auto balance = [this] {
            runTask(m_rig.store().refresh());
            return m_rig.store().snapshot().balance;
        };
        const QJsonObject steam = PurchaseAbout::steam(u"gabe"_s, 100000);
        if (earlier == u"steam"_s) {
            // Its answer lost, after the service made it or before it saw it;
            // the gift card's press sends it again and learns nothing.
            m_rig.service.control("POST", u"/__double/quotes"_s,
                                  QJsonObject{{u"account"_s, u"u1"_s},
                                              {u"quotes"_s, QJsonArray{QJsonObject{{u"id"_s, u"w-1"_s}, {u"login"_s, u"gabe"_s}, {u"amount"_s, 100000},
                                                                                   {u"fee"_s, 0}, {u"method"_s, u"wallet"_s}, {u"lifetime"_s, 3600}}}}});
            m_rig.service.loseNextAnswer(u"/v1/orders"_s, made);
            answer(u"/v1/orders"_s, 503, R"({"error":"Сервис перегружен","code":"unavailable"})");
            if (!made)
                answer(u"/v1/orders"_s, 409, R"({"error":"Расчёт устарел.","code":"quote_expired_before_init"})");
            const QJsonObject purchase{{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
            m_rig.store().perform([this, purchase, steam] {
                return withoutValue(Checkout::run(&m_rig.store(), u"/v1/orders"_s, QJsonObject{{u"quoteId"_s, u"w-1"_s}}, purchase, steam));
            });
            waitIdle();
            QVERIFY2(m_rig.store().error().startsWith(Checkout::inDoubtText()), qPrintable(m_rig.store().error()));
            m_rig.store().setError(QString());
        }
        CatalogueDetailsViewModel *details = quoteCard();
        QVERIFY(details);
        QVERIFY(details->hasQuote());
        const QString quote = details->state().quote->id;
        const qint64 card = details->totalMinor();
        if (earlier == u"card"_s)
            m_rig.service.loseNextAnswer(u"/v1/catalogue/orders"_s, true);
        m_rig.service.clearRequests();
        details->setConsent(true);
        details->pay();
        waitIdle();
        QVERIFY(!m_rig.store().payment());
        if (earlier == u"steam"_s) {
            QVERIFY(sent(u"/v1/catalogue/orders"_s).isEmpty());
            QCOMPARE(sent(u"/v1/orders"_s).size(), 1);
            const QString told = OrdersInDoubt::otherPurchaseText() + u"\n\n"_s + WalletStrings::madeInLanguage(PurchaseAbout::text(steam)) + u"\n\n"_s;
            QVERIFY2(m_rig.store().error().startsWith(told), qPrintable(m_rig.store().error()));
        } else {
            QVERIFY(m_rig.store().error().startsWith(Checkout::inDoubtText()));
        }
        QVERIFY(page().details() == details);
        QCOMPARE(details->state().quote->id, quote);
        QVERIFY(details->state().consent);

        if (back)
            m_rig.store().navigation()->close(productSheet);

        // The round, by itself, a few seconds later.
        m_rig.drive(3000);
        m_rig.settle();
        QCOMPARE(sent(u"/v1/orders"_s).size(), earlier == u"steam"_s ? 2 : 0);
        QVERIFY2(m_rig.store().error().isEmpty(), qPrintable(m_rig.store().error()));
        if (earlier == u"card"_s || back) {
            // On its own purchase's screen: shown there, as after a checkout.
            QCOMPARE(sent(u"/v1/catalogue/orders"_s).size(), back ? 0 : 2);
            QVERIFY(!page().details());
            QVERIFY(m_rig.store().payment());
            QCOMPARE(m_rig.store().payment()->kind, back ? u"steam"_s : u"catalog"_s);
            QCOMPARE(m_rig.store().toast(), Checkout::placedEarlierText());
            // Told there only, and kept until the customer acknowledges it
            // ("Готово").
            QVERIFY(!m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
            QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
            QVERIFY(SheetPress::done([this](qint64 ms) { m_rig.drive(ms); }));
            QVERIFY(DoubtOutcomes::of(u"u1"_s).isEmpty());
            QCOMPARE(balance(), 400000 - (back ? 100000 : card));
            return;
        }
        // Told above the gift card, which stays as it was.
        QVERIFY(!m_rig.store().payment());
        QVERIFY(m_rig.store().toast().isEmpty());
        QVERIFY(m_rig.store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(m_rig.store().navigation()->isOpen(productSheet));
        QVERIFY(page().details() == details);
        QCOMPARE(details->state().quote->id, quote);
        QVERIFY(details->state().consent);
        const QList<DoubtOutcome> told = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].result, QString::fromLatin1(made ? DoubtOutcome::placed : DoubtOutcome::notMade));
        QCOMPARE(told[0].about, steam);
        QCOMPARE(balance(), 400000 - (made ? 100000 : 0));

        // Read; one more press buys the gift card, once.
        QVERIFY(SheetPress::understood([this](qint64 ms) { m_rig.drive(ms); }));
        details->pay();
        waitIdle();
        QCOMPARE(sent(u"/v1/catalogue/orders"_s).size(), 1);
        QVERIFY(m_rig.store().payment());
        QVERIFY(!page().details());
        QCOMPARE(balance(), 400000 - (made ? 100000 : 0) - card);
    }

    void lockAndSignOut()
    {
        signIn();
        showFamily();
        QVERIFY(open(u"Steam Gift Card"_s));
        Q_EMIT m_rig.store().sessionLocked();
        QVERIFY(!page().details());
        QVERIFY(!m_rig.store().navigation()->isOpen(productSheet));

        // Signing out while a product opens: no sheet and no message.
        m_rig.service.holdNext(u"/v1/catalogue/offers"_s, u"offers"_s);
        page().open(row(u"Netflix"_s));
        QTest::qWait(100);
        Pending<void> out(m_rig.store().signOut());
        for (int i = 0; i < 20 && !out.done(); ++i)
            m_rig.drive(500);
        QVERIFY(out.succeeded());
        m_rig.service.openGate(u"offers"_s);
        waitIdle();
        m_rig.settle();
        QVERIFY(!page().details());
        QVERIFY(!m_rig.store().navigation()->isOpen(productSheet));
        QVERIFY(m_rig.store().error().isEmpty());
    }

    void deliveredCodes()
    {
        CatalogueDetailsViewModel *details = quotedCard(u"2"_s);
        QVERIFY(details);
        details->setConsent(true);
        details->pay();
        waitIdle();
        QVERIFY(m_rig.store().payment());
        const QString id = m_rig.store().payment()->id;

        CatalogueDeliveryOffer offer;
        offer.setOperationID(id);
        QVERIFY(!offer.available()); // still PAID
        m_rig.service.advanceClock(21);
        QVERIFY(runTask(m_rig.store().refresh()).succeeded());
        QVERIFY(offer.available());

        auto load = [&](CatalogueDeliveryViewModel &view) {
            view.setOperationID(id);
            QVERIFY(view.loading());
            QCOMPARE(view.title(), L("Получить заказ"));
            view.load();
            QVERIFY(QTest::qWaitFor([&] { return !view.loading(); }, WalletTestMain::waitMs));
        };
        {
            CatalogueDeliveryViewModel view;
            load(view);
            QVERIFY(view.loaded());
            QCOMPARE(view.codes().size(), 2);
            QVERIFY(view.title().startsWith(u"Steam Gift Card"_s));
            QVERIFY(view.message().isEmpty());
            QCOMPARE(view.emailNote(), L("Коды также будут отправлены на вашу подтверждённую почту."));
            QCOMPARE(sent(u"/v1/orders/"_s + id + u"/delivery"_s).size(), 1);
        }
        const QString path = u"/v1/orders/"_s + id + u"/delivery"_s;
        {
            answer(path, 200, R"({"name":"Telegram Stars","codes":[],"message":"Звёзды зачислены.","emailStatus":"SENT"})");
            CatalogueDeliveryViewModel view;
            load(view);
            QVERIFY(view.codes().isEmpty());
            QCOMPARE(view.message(), L("Звёзды зачислены."));
            QVERIFY(view.emailNote().isEmpty());
        }
        {
            answer(path, 500, R"({"error":"Сервис занят","code":"busy"})");
            CatalogueDeliveryViewModel view;
            load(view);
            QVERIFY(!view.loaded());
            QCOMPARE(view.failure(), L("Сервис занят"));
        }
        {
            // An empty text of the service still shows as a failure.
            answer(path, 500, R"({"error":"","code":"busy"})");
            CatalogueDeliveryViewModel view;
            load(view);
            QVERIFY(!view.loaded());
            QCOMPARE(view.failure(),
                     L("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."));
        }
        {
            // A null answer says so instead of loading for ever.
            answer(path, 200, "null");
            CatalogueDeliveryViewModel view;
            load(view);
            QVERIFY(!view.loaded());
            QCOMPARE(view.failure(),
                     L("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."));
        }
        {
            // A view gone before its answer takes nothing.
            answer(path, 500, R"({"error":"Сервис занят","code":"busy"})", 400);
            auto view = std::make_unique<CatalogueDeliveryViewModel>();
            view->setOperationID(id);
            view->load();
            QTest::qWait(50);
            view.reset();
            QTest::qWait(600);
            m_rig.settle();
        }
    }
};

WALLET_TEST_MAIN(CatalogueOrderTest)
#include "tst_catalogueorder.moc"
