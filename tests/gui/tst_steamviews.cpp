// ctest: run-serial (window focus, timing)
#include "QrDecode.h"
#include "ServiceDouble.h"
#include "SignedInCustomer.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "features/money/Checkout.h"
#include "features/money/OrdersInDoubt.h"
#include "features/money/PurchaseAbout.h"
#include "features/steam/PaymentSheetModel.h"
#include "features/steam/SteamTopUpModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"
#include "ui/tour/WalletTour.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};
} // namespace

// The Steam page, its confirmation, the payment sheet in its stages, the
// saved logins page and its sheets in the application's window, over the
// real store and the double, in Russian and Arabic, with no QML warning.
class SteamViewsTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;
    std::unique_ptr<WalletStore> store;
    WindowFixture ui;
    Browser browser;
    QString language;

    QQuickItem *find(const QString &name) const { return ui.find(name); }
    bool on(const QString &name) const { return ui.shown(name); }
    void click(const QString &name) { ui.click(name); }
    void shot(const QString &name)
    {
        QTest::qWait(450);
        ui.shot(name + u"-"_s + language);
    }

    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!store->busy(), WalletTestMain::waitMs);
        QTest::qWait(300);
    }

    void openWindow()
    {
        // A PIN, so no PIN offer comes up over the pages.
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        // No queue, so a paid top-up runs through its stages.
        service.control("POST", u"/__double/seed"_s,
                        QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"preset"_s, u"demo"_s},
                                                                                   {u"deferredAvailable"_s, false}}}}}});
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);
        store = std::make_unique<WalletStore>();
        QVERIFY(ui.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s)));
        ui.window()->resize(1280, 900);
        store->startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(store->paymentsAvailable(), WalletTestMain::waitMs);
        store->setEmail(u"anna@example.com"_s);
        QTest::qWait(600);
    }

    void closeWindow()
    {
        ui.close();
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(u"https"_s);
        SecureStore::setBackend(nullptr);
    }
    void init()
    {
        service.reset();
        secrets.items.clear();
        browser.opened.clear();
    }
    void cleanup()
    {
        closeWindow();
        WalletLocalization::instance().select(u"ru"_s);
    }

    void steamRoad_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void steamRoad()
    {
        QFETCH(QString, lang);
        language = lang;
        WalletLocalization::instance().select(language);
        openWindow();

        // The Steam page opens with the first login, 1 000 ₽, SBP, the chips
        // and the plan's fee; the tour's anchor sits on the form card.
        store->setSection(Section::steam);
        QTRY_VERIFY(on(u"steamTopUpPage"_s));
        SteamTopUpModel *page = find(u"steamTopUpPage"_s)->property("model").value<SteamTopUpModel *>();
        QVERIFY(page);
        QCOMPARE(page->login(), u"gabe_newell"_s);
        QCOMPARE(find(u"steamPickerSubtitle"_s)->property("text").toString(), u"gabe_newell"_s);
        // 1 000 ₽, or the same chip of the language's display currency.
        const QString chip = page->chips().value(1).toMap().value(u"digits"_s).toString();
        QCOMPARE(page->amount(), chip);
        QTRY_VERIFY(on(u"steamChip_"_s + chip));
        QTRY_VERIFY(on(u"steamFeeRate"_s));
        shot(u"steam-page"_s);

        // The picker's list.
        click(u"steamAccountPicker"_s);
        QTRY_VERIFY(on(u"sheet-steamAccounts"_s));
        shot(u"steam-accounts-sheet"_s);
        click(u"steamAccountRow_little brother"_s);
        QTRY_VERIFY(!on(u"sheet-steamAccounts"_s));
        QCOMPARE(page->login(), u"little brother"_s);

        // The quote and its confirmation.
        click(u"steamQuoteButton"_s);
        settle();
        QTRY_VERIFY(on(u"steamQuoteSheet"_s));
        QVERIFY(!find(u"steamOrderButton"_s)->isEnabled());
        click(u"steamQuoteConsent"_s);
        QVERIFY(page->confirmed());
        // The sheet scrolls past its fixed height: its end into view.
        QQuickItem *quoteSheet = find(u"steamQuoteSheet"_s);
        quoteSheet->setProperty("contentY", qMax(0.0, quoteSheet->property("contentHeight").toReal() - quoteSheet->height()));
        QVERIFY(find(u"steamOrderButton"_s)->isEnabled());
        shot(u"steam-confirmation"_s);
        click(u"steamOrderButton"_s);
        settle();

        // The payment sheet: awaiting payment with its QR code.
        QTRY_VERIFY(on(u"sheet-payment"_s));
        QTRY_VERIFY(on(u"paymentQr"_s));
        const WalletOperation placed = *store->payment();
        QQuickItem *qr = find(u"paymentQr"_s);
        const QImage grab = ui.window()->grabWindow();
        const qreal ratio = ui.window()->devicePixelRatio();
        const QRectF box = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height())).adjusted(-12, -12, 12, 12);
        const QImage code = grab.copy(QRectF(box.topLeft() * ratio, box.size() * ratio).toRect());
        QCOMPARE(decodeQrPicture(code), placed.paymentURL);
        shot(u"payment-awaiting"_s);
        click(u"paymentOpen"_s);
        QCOMPARE(browser.opened, (QList<QUrl>{QUrl(placed.paymentURL)}));

        // An unpaid order can be cancelled: the sheet asks first.
        click(u"paymentCancel"_s);
        QTRY_VERIFY(store->hasConfirmation());
        shot(u"payment-cancel-question"_s);
        store->cancelConfirmation(store->confirmation()->id);

        // Paid, then completed on the double's clock.
        service.control("POST", u"/__double/orders/paid"_s, {{u"account"_s, u"u1"_s}, {u"id"_s, placed.id}});
        click(u"paymentRefresh"_s);
        settle();
        QTRY_COMPARE(find(u"paymentStatus"_s)->property("text").toString(), store->payment()->statusText());
        QVERIFY(on(u"paymentDelay"_s));
        shot(u"payment-paid"_s);
        service.advanceClock(90);
        click(u"paymentRefresh"_s);
        settle();
        QTRY_VERIFY(on(u"transactionProgress"_s));
        QVERIFY(!on(u"paymentCancel"_s));
        shot(u"payment-completed"_s);
        click(u"paymentDone"_s);
        QTRY_VERIFY(!store->payment());

        // The queued order of the seed.
        for (const WalletOperation &op : store->snapshot().transactions) {
            if (op.isQueued()) {
                store->setPayment(op);
                break;
            }
        }
        QTRY_VERIFY(on(u"paymentQueue"_s));
        QCOMPARE(find(u"queuePlace"_s)->property("text").toString(), u"#2"_s);
        QVERIFY(!on(u"queueCountdown"_s));
        shot(u"payment-queued"_s);
        store->setPayment(std::nullopt);
        QTest::qWait(300);

    }

    // "Продолжить без входа": the guest's form shows nothing of the
    // account, its receipt e-mail least of all.
    void theGuestsFormHasNoAddress()
    {
        language = u"ru"_s;
        openWindow();
        store->setSection(Section::steam);
        QTRY_VERIFY(on(u"steamEmailField"_s));
        QCOMPARE(find(u"steamEmailField"_s)->property("value").toString(), u"anna@example.com"_s);
        store->enterGuest();
        store->setSection(Section::steam);
        QTRY_VERIFY(on(u"steamTopUpPage"_s));
        QVERIFY(find(u"steamEmailField"_s));
        QTRY_COMPARE(find(u"steamEmailField"_s)->property("value").toString(), QString());
    }

    // An order in doubt: the notice says so, then the service's own text,
    // then what happens next, each paragraph in the interface language; a
    // paragraph with no translation is left out.
    void orderInDoubtNotice_data() { steamRoad_data(); }
    void orderInDoubtNotice()
    {
        QFETCH(QString, lang);
        language = lang;
        WalletLocalization::instance().select(lang);
        openWindow();
        const QString inDoubt = Checkout::inDoubtText();
        const QString next = u"Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся."_s;
        const QString service = u"Шлюз не пропустил запрос."_s;
        store->setError(inDoubt + u"\n\n"_s + service + u"\n\n"_s + next);
        QTRY_VERIFY(on(u"noticeMessage"_s));
        const QString shown = find(u"noticeMessage"_s)->property("text").toString();
        QStringList expected{L(inDoubt)};
        if (lang == u"ru"_s)
            expected.append(service);
        expected.append(L(next));
        QCOMPARE(shown, expected.join(u"\n\n"_s));
        shot(u"steam-order-in-doubt"_s);
    }

    // Another purchase's order in doubt when this one is paid: the notice
    // says that nothing went for this one, names the order being checked
    // (in the interface language) and says what happens next.
    void otherPurchaseInDoubtNotice_data() { steamRoad_data(); }
    void otherPurchaseInDoubtNotice()
    {
        QFETCH(QString, lang);
        language = lang;
        WalletLocalization::instance().select(lang);
        // Made (and logged) before the window watches for warnings.
        const QJsonObject about = PurchaseAbout::steam(u"gabe"_s, 100000);
        PaymentIntent earlier(u"KEY-1"_s, std::nullopt, u"{}"_s, u"mark-1"_s);
        earlier.about = about;
        OrdersInDoubt::Settled settled;
        settled.owner = u"u1"_s;
        settled.found = true;
        const auto busy = std::make_exception_ptr(WalletClientError(WalletClientError::Kind::Message, u"Сервис занят."_s, 503, u"busy"_s));
        settled.left.append(OrdersInDoubt::Unsettled{earlier, u"/v1/orders"_s, busy});
        const std::exception_ptr failure = OrdersInDoubt::inDoubtFailure(settled, u"mark-2"_s);
        QVERIFY(OrdersInDoubt::sentNothing(failure));
        openWindow();
        store->setError(WalletFailure::of(failure).shownText());
        QTRY_VERIFY(on(u"noticeMessage"_s));
        const QString shown = find(u"noticeMessage"_s)->property("text").toString();
        const QString next = u"Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся."_s;
        QCOMPARE(shown, QStringList({L(OrdersInDoubt::otherPurchaseText()), PurchaseAbout::text(about), L(next)}).join(u"\n\n"_s));
        shot(u"steam-other-order-in-doubt"_s);
    }

    void accountsPage_data() { steamRoad_data(); }
    void accountsPage()
    {
        QFETCH(QString, lang);
        language = lang;
        WalletLocalization::instance().select(language);
        openWindow();
        store->setSection(Section::accounts);
        QTRY_VERIFY(on(u"accountsPage"_s));
        QTRY_VERIFY(on(u"accountCard_gabe_newell"_s));
        shot(u"accounts-page"_s);

        click(u"accountsAdd"_s);
        QTRY_VERIFY(on(u"sheet-account"_s));
        QVERIFY(!find(u"addAccountSave"_s)->isEnabled());
        click(u"addAccountLogin"_s);
        ui.type(u"Бро"_s);
        QTRY_VERIFY(find(u"addAccountSave"_s)->isEnabled());
        shot(u"accounts-add-sheet"_s);
        click(u"addAccountSave"_s);
        settle();
        QTRY_VERIFY(!store->showAccount());
        QTRY_VERIFY(on(u"accountCard_Бро"_s));

        click(u"accountDelete_little brother"_s);
        QTRY_VERIFY(store->hasConfirmation());
        shot(u"accounts-delete-question"_s);
        store->confirmNotice(store->confirmation()->id);
        settle();
        QTRY_VERIFY(!find(u"accountCard_little brother"_s));

        click(u"accountTopUp_Бро"_s);
        QTRY_VERIFY(on(u"steamTopUpPage"_s));
        SteamTopUpModel *page = find(u"steamTopUpPage"_s)->property("model").value<SteamTopUpModel *>();
        QCOMPARE(page->login(), u"Бро"_s);

    }
};

WALLET_TEST_MAIN(SteamViewsTest)
#include "tst_steamviews.moc"
