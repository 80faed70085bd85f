// ctest: run-serial (window focus, timing)
#include "FakeUpdateEngine.h"
#include "QmlTestSupport.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletRunContext.h"
#include "store/WalletNavigation.h"
#include "store/WalletStore.h"
#include "ui/tour/WalletTour.h"
#include "update/offer/WalletUpdater.h"

#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The signed-in window in the scripts whose texts run longest or draw least
// like Latin (German, Japanese, Hindi, Thai) and in two right-to-left ones
// (Hebrew, Persian): every section page and every sheet of the navigation's
// page table opens without a warning (the root view's own two as it shows
// them: the PIN offer, and the update sheet on a release found), the window
// mirrors where it should; the product sheet shows a product chosen from the
// catalogue page, the full confirmation a run confirmed by the PIN alone (as
// the service asks for it). With WALLET_SCREENSHOTS set each one is saved as
// <WALLET_ARTIFACTS_DIR>/scripts-<language>-<page>.png for review. Also the
// catalogue card's tooltip when the section changes under a resting pointer.
class ScriptScreensTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;
    std::unique_ptr<WalletStore> store;
    FakeUpdateEngine::Control updates;
    std::unique_ptr<WalletUpdater> updater;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    bool shots = false;

    QQuickItem *find(const QString &name) const { return findItem(window->contentItem(), name); }
    bool shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && isShown(item);
    }

    // The loaded page of the section on show.
    QQuickItem *sectionPage() const
    {
        QQuickItem *assembly = find(u"pageAssembly"_s);
        if (!assembly)
            return nullptr;
        for (QQuickItem *child : assembly->childItems()) {
            if (child->inherits("QQuickLoader"))
                return child->property("item").value<QQuickItem *>();
        }
        return nullptr;
    }

    // The page's blocks have faded in (the entrance of a page that waits for
    // its data runs late on a busy machine); after 3 s the picture is taken
    // as it is.
    void waitForEntrance() const
    {
        QQuickItem *page = sectionPage();
        if (!page)
            return;
        const auto entered = [page] {
            const auto children = page->childItems();
            return std::all_of(children.cbegin(), children.cend(),
                               [](QQuickItem *child) { return !child->isVisible() || child->opacity() == 1.0; });
        };
        for (int waited = 0; waited < 3000 && !entered(); waited += 50)
            QTest::qWait(50);
    }

    void shoot(const QString &language, const QString &name)
    {
        if (!shots)
            return;
        if (name.startsWith(u"page-"_s))
            waitForEntrance();
        // Covers, rates and lists the page asked for arrive; then the picture.
        QTest::qWait(700);
        QVERIFY(!saveScreenshot(window, u"scripts-"_s + language + u'-' + name).isEmpty());
    }

    // A payment the customer still has to make, from the account's records.
    std::optional<WalletOperation> openPayment() const
    {
        for (const WalletOperation &op : store->snapshot().transactions) {
            if (op.status == u"PAYMENT_PENDING"_s && !op.paymentURL.isEmpty())
                return op;
        }
        return std::nullopt;
    }

    // The product sheet as a customer opens it: the first card of the
    // catalogue page, clicked.
    void chooseProduct()
    {
        store->navigation()->setSection(Section::catalogue);
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = find(u"catalogueCard"_s)) && isShown(card), WalletTestMain::waitMs);
        QTest::mouseClick(window, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
    }

    // This run confirmed on the double by the PIN alone (byPin) or fully, and
    // the store's contact status brought up to date.
    void confirmRun(bool byPin)
    {
        service.control("POST", u"/__double/runs/confirm"_s,
                        QJsonObject{{u"account"_s, u"u1"_s}, {u"runId"_s, WalletRunContext::current()->id}, {u"byPin"_s, byPin}});
        QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), WalletTestMain::waitMs);
        store->refreshAction();
        QTRY_VERIFY_WITH_TIMEOUT(store->fullyConfirmed() == !byPin, WalletTestMain::waitMs);
    }

    // The full confirmation as the service asks for it after a PIN-only one:
    // with the run confirmed by the PIN, the store keeps the sheet open (a
    // fully confirmed run closes it at the next contact status).
    void askForFullConfirmation()
    {
        confirmRun(true);
        store->navigation()->open(WalletNavigation::Sheet::reauth);
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        shots = qEnvironmentVariableIsSet("WALLET_SCREENSHOTS");
        // Entrances and fades end at once: the pictures show the settled page.
        Motion::instance().setReduceMotion(true);
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);
        WalletLocalization::instance().select(u"de"_s);

        WarningGuard guard;
        store = std::make_unique<WalletStore>();
        // The root view's update sheet follows the updater made before it.
        updater = std::make_unique<WalletUpdater>(fakeUpdaterSetup(updates));
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadMainWindow(*engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        store->startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), WalletTestMain::waitMs);
        QVERIFY(store->user());
        QVERIFY(openPayment());
        updater->start();
        QVERIFY(updates.driver);
        updates.driver->noUpdateFound({}, updates.recordAcknowledgement());
        updates.driver->cycleFinished(false, std::nullopt);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void cleanupTestCase()
    {
        engine.reset();
        window = nullptr;
        updater.reset();
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
        SecureStore::setBackend(nullptr);
        WalletLocalization::instance().select(u"ru"_s);
        Motion::instance().setReduceMotion(false);
    }

    // A catalogue card's tooltip opens once the pointer has rested on the
    // card for half a second; a page change around that moment (the section
    // changes under the resting pointer) leaves no warning.
    void cardTooltipUnderAPageChange_data()
    {
        QTest::addColumn<int>("restMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("rested: shown") << 700 << true;
        for (int rest : {430, 450, 470, 490})
            QTest::newRow(qPrintable(u"page changes at %1 ms"_s.arg(rest))) << rest << false;
    }
    void cardTooltipUnderAPageChange()
    {
        QFETCH(int, restMs);
        QFETCH(bool, shown);
        WarningGuard guard;
        WalletNavigation &navigation = *store->navigation();
        navigation.setSection(Section::catalogue);
        QTRY_VERIFY_WITH_TIMEOUT(find(u"catalogueCard"_s) && isShown(find(u"catalogueCard"_s)), WalletTestMain::waitMs);
        QQuickItem *card = find(u"catalogueCard"_s);
        QTest::mouseMove(window, QPoint(2, 2));
        QTest::mouseMove(window, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        QTRY_VERIFY(card->property("hovered").toBool());
        QTest::qWait(restMs);
        if (shown) {
            const auto tips = card->findChildren<QObject *>();
            QVERIFY(std::any_of(tips.cbegin(), tips.cend(), [](QObject *o) {
                return o->inherits("QQuickToolTip") && o->property("visible").toBool();
            }));
        }
        navigation.setSection(Section::playstation);
        QTest::qWait(600);
        QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
        navigation.setSection(Section::home);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void everyPageAndSheet_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *code : {"de", "ja", "hi", "th", "he", "fa"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void everyPageAndSheet()
    {
        QFETCH(QString, language);
        WarningGuard guard;
        WalletLocalization::instance().select(language);
        // The pointer rests in a corner, off the cards the pages make and take away.
        QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
        const bool rtl = language == u"he"_s || language == u"fa"_s;
        QCOMPARE(WalletLocalization::instance().isRTL(), rtl);

        WalletNavigation &navigation = *store->navigation();
        for (const WalletNavigation::SectionPage &row : WalletNavigation::sectionPages()) {
            const QString raw = Sections::rawValue(row.section);
            navigation.setSection(row.section);
            QTRY_VERIFY2(sectionPage() && sectionPage()->property("width").toReal() > 0
                             && isShown(sectionPage()),
                         qPrintable(raw));
            QVERIFY2(sectionPage()->height() > 0, qPrintable(raw));
            shoot(language, u"page-"_s + QString::number(int(row.section)) + u'-'
                      + QUrl(row.page).fileName().section(u'.', 0, 0));
        }

        // The sidebar sits on the reading side: left, or right when mirrored.
        QQuickItem *nav = find(u"nav-"_s + Sections::rawValue(Section::home));
        QVERIFY(nav);
        const qreal navX = nav->mapToScene(QPointF(nav->width() / 2, 0)).x();
        QCOMPARE(navX > window->width() / 2, rtl);

        navigation.setSection(Section::home);
        for (const WalletNavigation::SheetPage &row : WalletNavigation::sheetPages()) {
            if (row.sheet == WalletNavigation::Sheet::payment)
                store->setPayment(openPayment());
            else if (row.sheet == WalletNavigation::Sheet::catalogueProduct)
                chooseProduct();
            else if (row.sheet == WalletNavigation::Sheet::reauth)
                askForFullConfirmation();
            else
                navigation.open(row.sheet);
            QQuickItem *page = nullptr;
            // The root view's own sheets show only when its rules want them
            // (the PIN offer to a customer without a PIN).
            if (row.layer == WalletNavigation::Layer::View) {
                QTest::qWait(300);
                if (!((page = find(u"sheet-"_s + row.name)) && isShown(page))) {
                    navigation.close(row.sheet);
                    continue;
                }
            }
            QTRY_VERIFY2((page = find(u"sheet-"_s + row.name)) && isShown(page) && page->width() > 0,
                         qPrintable(row.name));
            // The product sheet shows the product, not the notice of a
            // catalogue out of reach.
            if (row.sheet == WalletNavigation::Sheet::catalogueProduct) {
                QTRY_VERIFY_WITH_TIMEOUT(shown(u"catalogueDetails"_s) && !shown(u"catalogueRegionLoading"_s), WalletTestMain::waitMs);
                QVERIFY(!shown(u"productUnavailable"_s));
            }
            shoot(language, u"sheet-"_s + row.name);
            // The payment sheet's last control is reachable: taking the
            // keyboard focus scrolls it into the card.
            if (row.sheet == WalletNavigation::Sheet::payment) {
                QQuickItem *support = find(u"paymentSupport"_s);
                QVERIFY(support);
                QQuickItem *card = support->parentItem();
                while (card && card->objectName() != u"sheetCard"_s)
                    card = card->parentItem();
                QVERIFY(card);
                support->forceActiveFocus(Qt::TabFocusReason);
                QTRY_VERIFY2(support->mapToItem(card, QPointF(0, support->height())).y() <= card->height(),
                             qPrintable(language));
                shoot(language, u"sheet-payment-end"_s);
            }
            // Titles made in C++ follow the language the sheet is shown in,
            // not the one it was first made in.
            if (row.sheet == WalletNavigation::Sheet::deposit) {
                QQuickItem *crypto = find(u"paymentChoice_crypto"_s);
                QVERIFY(crypto);
                QCOMPARE(crypto->property("contentItem").value<QQuickItem *>()->property("text").toString(),
                         L("Криптовалюта"));
            }
            if (row.sheet == WalletNavigation::Sheet::payment)
                store->setPayment(std::nullopt);
            navigation.close(row.sheet);
            QTRY_VERIFY2(!isShown(page), qPrintable(row.name));
            if (row.sheet == WalletNavigation::Sheet::catalogueProduct)
                navigation.setSection(Section::home);
            if (row.sheet == WalletNavigation::Sheet::reauth)
                confirmRun(false);
        }

        // The PIN offer, made as the root view makes it for a customer
        // without a PIN (whom it offers one once per window).
        QQmlComponent offerPage(engine.get());
        offerPage.setData("import Wallet\nPinOfferSheet { presented: true }", QUrl(u"qrc:/scriptscreens/offer.qml"_s));
        std::unique_ptr<QObject> offer(offerPage.create(qmlContext(window->contentItem())));
        QVERIFY2(offer, qPrintable(offerPage.errorString()));
        qobject_cast<QQuickItem *>(offer.get())->setParentItem(window->contentItem());
        QQuickItem *offerContent = nullptr;
        QTRY_VERIFY((offerContent = find(u"sheet-pinOffer"_s)) && isShown(offerContent) && offerContent->width() > 0);
        shoot(language, u"sheet-pinOffer"_s);
        offer->setProperty("presented", false);
        QTRY_VERIFY(!isShown(offerContent));
        offer.reset();

        // The update sheet on a release found by a check the customer asked for.
        updater->check(true);
        updates.driver->userInitiatedCheckShown(updates.recordCancellation());
        updates.driver->updateFound(fakeRelease(u"1.2.3"_s), updates.recordReply());
        QQuickItem *later = nullptr;
        QTRY_VERIFY((later = find(u"updateLater"_s)) && isShown(later) && find(u"updateSheet"_s));
        QQuickItem *version = find(u"updateVersion"_s);
        QVERIFY(version && isShown(version));
        QCOMPARE(version->property("text").toString(), L("Новая версия: {0}", "1.2.3"));
        shoot(language, u"sheet-update"_s);
        QTest::mouseClick(window, Qt::LeftButton, {}, later->mapToScene(QPointF(later->width() / 2, later->height() / 2)).toPoint());
        QTRY_VERIFY(!isShown(later));
        updates.driver->cycleFinished(true, std::nullopt);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

WALLET_TEST_MAIN(ScriptScreensTest)
#include "tst_scriptscreens.moc"
