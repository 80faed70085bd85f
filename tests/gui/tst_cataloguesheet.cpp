// ctest: run-serial (window focus, timing)
#include "QmlTestSupport.h"
#include "StoreRig.h"
#include "TaskRunner.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "features/catalogue/CatalogueDetailsViewModel.h"
#include "features/catalogue/CatalogueImagePipeline.h"
#include "features/catalogue/CatalogueViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"

#include <QAccessible>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The catalogue's product sheet in a window over the real store and the
// service double, in Russian and Arabic: a card opens it; the offers, a
// region with an activation country, a failed region switch and its retry,
// a product that cannot be ordered online, a top-up with a recipient field,
// the confirmation, the order, and the delivered codes opened with "Получить
// заказ" from the payment sheet (codes, a message, a failure). Screenshots go
// to WALLET_ARTIFACTS_DIR.
namespace {

// Stands in for the root view. The product sheet shows while "product" is among the open sheets,
// and dismissing it goes back through the page's model, so the model decides what is selected. It
// cannot be closed while the store is busy. The payment sheet follows paymentShown, which the test
// sets from C++, and its accessory gets an empty operation id while there is no payment.
const QByteArray kCatalogueSheetHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    id: root
    width: 1100
    height: 860
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    // The payment sheet as the root view shows it for now.
    property bool paymentShown: false

    CatalogueView {
        id: catalogue
        objectName: "page"
        x: 28
        y: 44
        width: parent.width - 56
        height: parent.height - 72
    }
    // The product sheet as the root view makes it from the page table.
    CatalogueDetailsSheet {
        presented: WalletNavigation.openSheets.indexOf("product") >= 0
        closable: !WalletStore.busy
        onDismissed: catalogue.model.closeSelection()
    }
    PlaceholderSheet {
        name: "payment"; symbol: "creditcard"
        presented: root.paymentShown; onDismissed: root.paymentShown = false
        accessory: CatalogueDeliveryEntry { operationID: WalletStore.payment ? WalletStore.payment.id : "" }
    }
    SheetHost {}
}
)";

// Every element of the accessibility tree under iface: "role|name".
void collectNames(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    // A child interface may be null, and the depth limit ends the walk in a tree that nests
    // without end.
    if (!iface || depth > 60)
        return;
    // An invisible element is left out, but the walk still goes on to its children.
    if (!iface->state().invisible)
        out.append(QString::number(int(iface->role())) + u'|' + iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), out, depth + 1);
}

// Breadth first, starting with the item itself, so shallower matches come first. Hidden items are
// included; find() filters them out.
QList<QQuickItem *> findAll(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> out;
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name)
            out.append(item);
        queue.append(item->childItems());
    }
    return out;
}

// The nearest item up from item (itself included) that has a name.
QString namedAncestor(QQuickItem *item)
{
    // The focus often lies on an inner item, such as the input inside the quantity field, whose
    // name is on a parent. A null item gives an empty string.
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return QString();
}

} // namespace

// Each test signs in on the shared rig, opens a fresh window and drives it through the helpers
// below, partly with clicks and keys and partly through the page's models. A QVERIFY that fails in
// a helper returns from that helper alone: the failure is recorded, but the test runs on.
class CatalogueSheetTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it is only good while m_engine lives; cleanup() clears both.
    QQuickWindow *m_window = nullptr;
    // Used only in the screenshot names.
    QString m_language;

    QQuickItem *page() const { return findItem(m_window->contentItem(), u"page"_s); }
    CatalogueViewModel *model() const { return page()->property("model").value<CatalogueViewModel *>(); }
    // Null while no product is selected, and a new selection may bring another object, so it is
    // read afresh on each use.
    CatalogueDetailsViewModel *details() const { return model()->details(); }

    // The item of that name on show, or nullptr.
    QQuickItem *find(const QString &name) const
    {
        // Cards, offer rows and codes share their names, so this gives the first one on show.
        for (QQuickItem *item : findAll(m_window->contentItem(), name)) {
            if (isShown(item))
                return item;
        }
        return nullptr;
    }
    bool on(const QString &name) const { return find(name) != nullptr; }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : u"<none>"_s;
    }

    // Call it after useLanguage() and signIn(), so that the page is made with the language and the
    // account in place.
    void open()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareEngine(*m_engine);
        m_engine->loadData(kCatalogueSheetHarness);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
        // If the harness does not load there is no root object, value(0) gives null and the helper
        // stops here.
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Key clicks and focus need an active window, and it can become active only once it is
        // exposed.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void signIn()
    {
        m_rig.signedInAccount();
        m_rig.confirmRun(false); // the account's sheets open only in a confirmed run
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        // Sets the rig's clock to the present; the division turns milliseconds into the seconds it
        // takes.
        m_rig.clock.setWall(QDateTime::currentMSecsSinceEpoch() / 1000.0);
        // Drops the requests made by the sign-in, so that later counts start from nothing.
        m_rig.service.clearRequests();
    }

    void showFamily(const QString &family)
    {
        model()->selectFamily(family);
        // Both conditions are needed: the list may be idle and still empty. The listing's own
        // requests are then cleared, so they do not count in the test.
        QVERIFY(QTest::qWaitFor([this] { return !model()->loading() && !model()->visibleItems().isEmpty(); }, WalletTestMain::waitMs));
        m_rig.service.clearRequests();
    }

    void waitIdle()
    {
        // The flag is tested at once, so the action before this call has to make the store busy
        // straight away; otherwise the wait ends before the work begins.
        QVERIFY(QTest::qWaitFor([this] { return !m_rig.store().busy(); }, WalletTestMain::waitMs));
        m_rig.settle();
    }

    void click(const QString &name)
    {
        // Looks only among the items on show, so a hidden control fails here by name.
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        click(item);
    }
    void click(QQuickItem *item)
    {
        // The centre in scene coordinates is also the point in the window: an item of 100×40 at
        // (200, 300) is clicked at (250, 320). The click goes to whatever lies on top there.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Opens a product of the page as its card's "Выбрать" would and waits
    // for the sheet.
    void openProduct(const QString &name)
    {
        // open() takes a row of this same list, so the product is looked up by name and the first
        // match wins. A product of another family is not found; call showFamily() first.
        const QList<CatalogueProductGroup> groups = model()->visibleItems();
        int row = -1;
        for (int i = 0; i < groups.size() && row < 0; ++i) {
            if (groups[i].name == name)
                row = i;
        }
        QVERIFY2(row >= 0, qPrintable(name));
        model()->open(row);
        waitIdle();
        // The store being idle does not mean that the sheet is up yet, so that is waited for as
        // well.
        QVERIFY(QTest::qWaitFor([this] { return on(u"catalogueDetails"_s); }, WalletTestMain::waitMs));
        m_rig.settle();
    }

    void chooseRegion(const QString &category)
    {
        details()->chooseVariant(category);
        // Loading ends after a failure too, so the same helper serves the switch that is meant to
        // fail.
        QVERIFY(QTest::qWaitFor([this] { return !details()->state().regionLoading; }, WalletTestMain::waitMs));
        m_rig.settle();
    }

    void shot(const QString &name)
    {
        // Gives the window time to draw the latest state before it is saved, for example as
        // "catalogue-sheet-offers-ru".
        QTest::qWait(150);
        QVERIFY(!saveScreenshot(m_window, u"catalogue-sheet-"_s + name + u'-' + m_language).isEmpty());
    }

    void exposes(const QStringList &names)
    {
        QStringList tree;
        collectNames(QAccessible::queryAccessibleInterface(m_window), tree);
        for (const QString &name : names) {
            // Entries read "role|name", so matching the end together with its bar compares the
            // whole name and ignores the role. On a failure the entire tree is printed.
            const bool found = std::any_of(tree.cbegin(), tree.cend(),
                                           [&](const QString &entry) { return entry.endsWith(u'|' + name); });
            QVERIFY2(found, qPrintable(name + u" not in\n"_s + tree.join(u'\n')));
        }
    }

    void pressAccessibly(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        // The press goes through the accessibility action and not the mouse, so a control without
        // one fails here.
        QVERIFY(iface && iface->actionInterface());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    // The named controls met while tabbing through the top sheet.
    QStringList tabStops(int presses)
    {
        // One entry for each press: a control reached twice is listed twice, and a stop without a
        // named parent is an empty string.
        QStringList out;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *focused = m_window->activeFocusItem();
            out.append(namedAncestor(focused));
        }
        return out;
    }

    // Called before open() in both tests, so the window is made in that language and the L() texts
    // the tests expect are in it too.
    static void useLanguage(const QString &code)
    {
        setInterfaceLanguage(code);
        WalletLocalization::instance().select(code);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_rig.open());
        // Without motion the sheets are not caught halfway by a check, a click or a screenshot.
        Motion::instance().setReduceMotion(true);
        // The tests read the accessibility tree with no screen reader running, so accessibility is
        // switched on by hand.
        QAccessible::setActive(true);
    }

    void init()
    {
        m_rig.reset();
        // The shared pipeline is dropped before its folder on disk is removed, so no image from an
        // earlier row is left in either place.
        CatalogueImagePipeline::resetShared();
        QDir(CatalogueImagePipeline::defaultCacheFolder()).removeRecursively();
    }

    void cleanup()
    {
        // Destroying the engine destroys the window, so the bare pointer is cleared right after.
        // The short wait lets deferred deletions run, and the language changes only when no window
        // is left to follow it.
        m_engine.reset();
        m_window = nullptr;
        QTest::qWait(20);
        useLanguage(u"ru"_s);
    }

    void purchase_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    // A card, the offers, a region with a country, a failed switch, the
    // confirmation, the order, the payment sheet and the delivered codes.
    void purchase()
    {
        QFETCH(QString, language);
        m_language = language;
        // Made before the window, so warnings from loading it count as well; they are checked at
        // the very end.
        WarningGuard guard;
        useLanguage(language);
        signIn();
        open();
        QVERIFY(QTest::qWaitFor([this] { return !model()->loading() && on(u"catalogueCard"_s); }, WalletTestMain::waitMs));
        // From here on the request counts belong to the sheet and not to the page's first load.
        m_rig.service.clearRequests();

        // A card's click opens its sheet with one offers request.
        QQuickItem *card = find(u"catalogueCard"_s);
        const QString cardName = card->property("name").toString();
        click(card);
        QVERIFY(QTest::qWaitFor([this] { return on(u"catalogueDetails"_s); }, WalletTestMain::waitMs));
        // One request for the offers and none for the items: opening a sheet does not load the
        // listing again.
        QCOMPARE(m_rig.requestsTo(u"/v1/catalogue/offers"_s).size(), 1);
        QCOMPARE(m_rig.requestsTo(u"/v1/catalogue/items"_s).size(), 0);
        QQuickItem *sheet = find(u"catalogueDetails"_s);
        QCOMPARE(sheet->width(), 760.0);
        QCOMPARE(sheet->height(), 620.0);
        // Only the first three characters are compared, so the sheet may word the rest of the
        // title differently from the card.
        QVERIFY(text(u"catalogueDetailsTitle"_s).startsWith(cardName.left(3)));
        model()->closeSelection();
        QVERIFY(QTest::qWaitFor([this] { return !on(u"catalogueDetails"_s); }, WalletTestMain::waitMs));

        openProduct(u"Steam Gift Card"_s);
        chooseRegion(u"steam-card-us"_s);
        QVERIFY(on(u"catalogueVariant"_s));
        QVERIFY(on(u"catalogueOfferRow"_s));
        QCOMPARE(text(u"catalogueFound"_s), details()->foundText());
        QVERIFY(on(u"catalogueQuantity"_s));
        // This region needs no activation country; the global one further down does.
        QVERIFY(!on(u"catalogueCountry"_s));
        QVERIFY(!on(u"catalogueBlocked"_s));
        exposes({details()->title(), L("Рассчитать сумму"), details()->offerName(), L("Регион")});
        shot(u"offers"_s);

        // The keyboard reaches the offers, the quantity and the action.
        find(u"catalogueDetails"_s)->forceActiveFocus();
        // Forty presses are enough to pass the three controls looked for. Only their presence is
        // checked, not their order.
        const QStringList stops = tabStops(40);
        for (const QString &name : {u"catalogueOfferRow"_s, u"catalogueQuantity"_s, u"catalogue-quote-action"_s})
            QVERIFY2(stops.contains(name), qPrintable(name + u": "_s + stops.join(u", "_s)));

        // A region with an activation country.
        chooseRegion(u"steam-card-global"_s);
        QVERIFY(on(u"catalogueCountry"_s));
        shot(u"country"_s);

        // A failed switch shows its text and "Обновить", which retries.
        ServiceDouble::Answer busy;
        busy.path = u"/v1/catalogue/offers"_s;
        busy.status = 500;
        busy.body = R"({"error":"Сервис занят","code":"busy"})";
        // The answer serves one request, so the switch fails and the retry gets the normal offers.
        busy.times = 1;
        m_rig.service.program(busy);
        chooseRegion(u"steam-card-tr"_s);
        // The service's Russian text goes through L(), so the Arabic row expects its translation.
        QCOMPARE(text(u"catalogueRegionFailure"_s), L("Сервис занят"));
        QVERIFY(on(u"catalogueRegionRetry"_s));
        // The failure takes the place of the purchase form, which returns when the retry succeeds.
        QVERIFY(!on(u"cataloguePurchase"_s));
        shot(u"region-failure"_s);
        click(u"catalogueRegionRetry"_s);
        QVERIFY(QTest::qWaitFor([this] { return on(u"cataloguePurchase"_s); }, WalletTestMain::waitMs));
        // The retry asks for the region that failed and does not fall back to the one before it.
        QCOMPARE(details()->selectedCategory(), u"steam-card-tr"_s);

        // The quantity typed, "Рассчитать сумму": the confirmation.
        chooseRegion(u"steam-card-us"_s);
        // The named item is a wrapper; the keys have to go to the input inside it.
        QQuickItem *quantity = find(u"catalogueQuantity"_s)->property("input").value<QQuickItem *>();
        quantity->forceActiveFocus();
        // Selects the old quantity so that the digit replaces it; otherwise a 1 would become 12 or
        // 21.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, '2');
        QCOMPARE(details()->quantity(), u"2"_s);
        click(u"catalogue-quote-action"_s);
        waitIdle();
        // If no quote comes, the store's error is printed as the reason.
        QVERIFY2(on(u"catalogueQuoteTotal"_s), qPrintable(m_rig.store().error()));
        QVERIFY(!on(u"cataloguePurchase"_s));
        QVERIFY(!on(u"catalogueQueueNote"_s));
        // Paying stays disabled until the consent box is ticked.
        QVERIFY(!find(u"cataloguePay"_s)->isEnabled());
        exposes({L("К оплате"), L("Списать с Dodazu"), details()->consentLabel()});
        shot(u"confirmation"_s);

        // "Назад" keeps the quantity; the box starts unticked again.
        pressAccessibly(u"catalogueConsent"_s);
        QVERIFY(details()->consent());
        click(u"catalogueBack"_s);
        QVERIFY(on(u"cataloguePurchase"_s));
        QCOMPARE(details()->quantity(), u"2"_s);
        click(u"catalogue-quote-action"_s);
        waitIdle();
        // Consent belongs to one quote: asking for the sum again clears it, though the quantity is
        // kept.
        QVERIFY(!find(u"catalogueConsent"_s)->property("checked").toBool());

        // Ticked, "Списать с Dodazu" orders once and the sheet closes.
        const qint64 balance = m_rig.store().snapshot().balanceAvailable.value_or(-1);
        // Read before the order, because the sheet closes afterwards and details() goes with it.
        // The balance has to fall by exactly this sum: 100000 less 2500 leaves 97500. A missing
        // balance is -1 both times and fails the comparison for any total but zero.
        const qint64 total = details()->totalMinor();
        click(u"catalogueConsent"_s);
        QVERIFY(find(u"cataloguePay"_s)->isEnabled());
        click(u"cataloguePay"_s);
        waitIdle();
        // Counted since the requests were last cleared, so the two quotes and the step back placed
        // no order.
        QCOMPARE(m_rig.requestsTo(u"/v1/catalogue/orders"_s).size(), 1);
        QVERIFY(QTest::qWaitFor([this] { return !on(u"catalogueDetails"_s); }, WalletTestMain::waitMs));
        QVERIFY(m_rig.store().payment());
        QCOMPARE(m_rig.store().snapshot().balanceAvailable.value_or(-1), balance - total);

        // The payment sheet: "Получить заказ" once the order is completed.
        m_window->setProperty("paymentShown", true);
        QVERIFY(QTest::qWaitFor([this] { return on(u"sheet-payment"_s); }, WalletTestMain::waitMs));
        // The order is placed but not completed, so there is nothing to collect yet.
        QVERIFY(!on(u"catalogueCollect"_s));
        m_rig.service.advanceClock(21);
        // Moving the service's clock completes the order on its side only; the refresh brings the
        // new state to the store, and the button follows.
        QVERIFY(runTask(m_rig.store().refresh()).succeeded());
        m_rig.store().stop();
        QVERIFY(QTest::qWaitFor([this] { return on(u"catalogueCollect"_s); }, WalletTestMain::waitMs));
        shot(u"payment"_s);
        click(u"catalogueCollect"_s);
        QVERIFY(QTest::qWaitFor([this] { return on(u"catalogueCode"_s); }, WalletTestMain::waitMs));
        const QList<QQuickItem *> codes = findAll(m_window->contentItem(), u"catalogueCode"_s);
        // One code for each of the two cards ordered. findAll() counts hidden items too, so there
        // is no third one anywhere.
        QCOMPARE(codes.size(), 2);
        QVERIFY(codes[0]->property("readOnly").toBool());
        // Read-only fields can still allow selection, and the customer needs it to copy the code.
        QVERIFY(codes[0]->property("selectByMouse").toBool());
        QVERIFY(!codes[0]->property("text").toString().isEmpty());
        QVERIFY(on(u"catalogueDeliveryTitle"_s));
        exposes({codes[0]->property("text").toString(), L("Закрыть")});
        shot(u"codes"_s);
        // The codes can be selected and copied from the keyboard.
        codes[0]->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        // The whole code is selected, not a part of it.
        QCOMPARE(codes[0]->property("selectedText").toString(), codes[0]->property("text").toString());
        click(u"catalogueDeliveryClose"_s);
        QVERIFY(QTest::qWaitFor([this] { return !on(u"catalogueDelivery"_s); }, WalletTestMain::waitMs));

        // A delivery without codes shows the service's message; a 500 the
        // failure text.
        const QString path = u"/v1/orders/"_s + m_rig.store().payment()->id + u"/delivery"_s;
        // Replaces the delivery answer of this one order, once. The codes are fetched again each
        // time the sheet is opened, so the next click meets it.
        ServiceDouble::Answer message;
        message.path = path;
        message.status = 200;
        message.body = R"({"name":"Telegram Stars","codes":[],"message":"Звёзды зачислены.","emailStatus":"REVIEW"})";
        message.times = 1;
        m_rig.service.program(message);
        click(u"catalogueCollect"_s);
        QVERIFY(QTest::qWaitFor([this] { return on(u"catalogueDeliveryMessage"_s); }, WalletTestMain::waitMs));
        QCOMPARE(text(u"catalogueDeliveryMessage"_s), u"Звёзды зачислены."_s);
        QVERIFY(!on(u"catalogueCode"_s));
        shot(u"message"_s);
        click(u"catalogueDeliveryClose"_s);
        QVERIFY(QTest::qWaitFor([this] { return !on(u"catalogueDelivery"_s); }, WalletTestMain::waitMs));

        // A copy, so the path and the single use carry over and only the status and the body
        // change.
        ServiceDouble::Answer failed = message;
        failed.status = 500;
        failed.body = R"({"error":"Сервис занят","code":"busy"})";
        m_rig.service.program(failed);
        click(u"catalogueCollect"_s);
        QVERIFY(QTest::qWaitFor([this] { return on(u"catalogueDeliveryFailure"_s); }, WalletTestMain::waitMs));
        QCOMPARE(text(u"catalogueDeliveryFailure"_s), L("Сервис занят"));
        // A failure has to end the loading state as well as show its text.
        QVERIFY(!on(u"catalogueDeliveryLoading"_s));
        shot(u"delivery-failure"_s);

        // Covers the whole purchase, from the first load to the last sheet.
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    // The same two language rows as for purchase().
    void otherProducts_data() { purchase_data(); }
    // A product that cannot be ordered online, and a queued top-up with a
    // recipient field.
    void otherProducts()
    {
        QFETCH(QString, language);
        m_language = language;
        WarningGuard guard;
        useLanguage(language);
        signIn();
        open();

        // The product is looked up among the visible items, so its family has to be chosen first.
        showFamily(u"premium"_s);
        openProduct(u"Telegram Premium"_s);
        // The offers can still be read, but none can be chosen, no quantity is asked for and no
        // sum can be calculated.
        QVERIFY(on(u"catalogueBlocked"_s));
        QVERIFY(!on(u"catalogueQuantity"_s));
        QVERIFY(!find(u"catalogue-quote-action"_s)->isEnabled());
        const QList<QQuickItem *> rows = findAll(m_window->contentItem(), u"catalogueOfferRow"_s);
        // With no rows the loop below would pass without checking anything.
        QVERIFY(!rows.isEmpty());
        for (QQuickItem *row : rows)
            QVERIFY(!row->isEnabled());
        exposes({L("Эта услуга требует защищённого сопровождения. Онлайн-заказ пока недоступен; деньги не списаны.")});
        shot(u"blocked"_s);
        model()->closeSelection();
        QVERIFY(QTest::qWaitFor([this] { return !on(u"catalogueDetails"_s); }, WalletTestMain::waitMs));

        showFamily(u"topups"_s);
        openProduct(u"PUBG Mobile UC"_s);
        chooseRegion(u"pubgm-global"_s);
        // The part after the dash is the key of the recipient field, here "player".
        QQuickItem *player = find(u"catalogueField-player"_s);
        QVERIFY(player);
        player->property("input").value<QQuickItem *>()->forceActiveFocus();
        // Typed digit by digit through the window, as a customer would, so the field's own input
        // handling runs.
        for (const char digit : QByteArray("5123456789"))
            QTest::keyClick(m_window, digit);
        shot(u"recipient"_s);
        // The recipient column keeps its width; the display currency's rate
        // note (long in Arabic) wraps inside the offers instead of widening them.
        QVERIFY2(player->width() >= 270, qPrintable(QString::number(player->width())));
        QQuickItem *note = find(u"displayCurrencyRateNote"_s);
        // The note has to be on show in Arabic, the long case this check is about; in Russian it
        // may be missing.
        QVERIFY(note || language != u"ar"_s);
        if (note) {
            // Both rectangles are taken to the scene so that they can be compared. One pixel is
            // allowed on each side for rounding: a column from 100 to 700 accepts a note from 99
            // to 701.
            const QRectF box = note->mapRectToScene(QRectF(0, 0, note->width(), note->height()));
            QQuickItem *offers = find(u"catalogueOffers"_s);
            const QRectF column = offers->mapRectToScene(QRectF(0, 0, offers->width(), offers->height()));
            QVERIFY2(box.left() >= column.left() - 1 && box.right() <= column.right() + 1,
                     qPrintable(u"%1–%2 outside %3–%4"_s.arg(box.left()).arg(box.right()).arg(column.left()).arg(column.right())));
        }
        click(u"catalogue-quote-action"_s);
        waitIdle();
        QVERIFY2(on(u"catalogueQueueNote"_s), qPrintable(m_rig.store().error()));
        // A queued order asks for consent to the waiting too, so its label differs from the one
        // for an order delivered at once.
        QCOMPARE(text(u"catalogueConsent"_s),
                 L("Товар, получатель, количество и регион верны. Принимаю условия заказа и ожидание в очереди."));
        shot(u"queued"_s);

        // Locking the app closes the sheet.
        Q_EMIT m_rig.store().sessionLocked();
        QVERIFY(QTest::qWaitFor([this] { return !on(u"catalogueDetails"_s); }, WalletTestMain::waitMs));
        // The selection itself is gone, not just hidden, so unlocking has no product left to show.
        QVERIFY(!details());

        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

WALLET_TEST_MAIN(CatalogueSheetTest)
#include "tst_cataloguesheet.moc"
