// ctest: run-serial (window focus, timing)
#include "QmlTestSupport.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletNavigation.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"
#include "ui/tour/WalletTour.h"

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "buildsettings.h"

using namespace Qt::StringLiterals;

// The application's window over the real store and the service double: the
// launch screen, then the dashboard; every sidebar item opens its page; a
// guest session sends nothing to "/v1/". Screenshots in Russian and Arabic.
class RootViewGuiTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;
    std::unique_ptr<WalletStore> store;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const { return findItem(window->contentItem(), name); }

    static bool shown(QQuickItem *item) { return isShown(item); }

    void openWindow()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        prepareEngine(*engine);
        engine->load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void closeWindow()
    {
        engine.reset();
        window = nullptr;
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
    }

    void clickItem(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Waits out the launch and the dashboard's entrance.
    void waitForDashboard()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), 15000);
        QObject *model = find(u"rootView"_s)->property("model").value<QObject *>();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->property("dashboardInteractive").toBool(), 5000);
        // The launch screen has left and the blocks have played their entrance.
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), 5000);
        QTest::qWait(600);
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
    }
    void cleanupTestCase() { SecureStore::setBackend(nullptr); }

    void init()
    {
        service.reset();
        secrets.items.clear();
        UserDefaults &defaults = UserDefaults::standard();
        for (const QString &key : {u"cloudAccount"_s, u"serverURL"_s, u"wallet.language"_s})
            defaults.remove(key);
    }
    void cleanup() { closeWindow(); }

    void launchThenDashboard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void launchThenDashboard()
    {
        QFETCH(QString, language);
        WarningGuard guard;
        WalletLocalization::instance().select(language);
        // A signed-in customer with a PIN, this run confirmed, the tour done.
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

        store = std::make_unique<WalletStore>();
        openWindow();
        QVERIFY(window);
        QCOMPARE(WalletLocalization::instance().isRTL(), language == u"ar");

        // The launch screen is up from the first frame.
        QQuickItem *launch = find(u"launchScreen"_s);
        QVERIFY(launch && shown(launch));
        // The dashboard is made behind it after the first frame.
        QTRY_COMPARE(find(u"dashboardLayer"_s)->property("status").toInt(), 1); // Loader.Ready
        QVERIFY(!find(u"columns"_s)->isEnabled());
        // Its entrance has played before the store starts.
        QTest::qWait(1000);
        store->startInBackground();
        QTRY_COMPARE_WITH_TIMEOUT(store->launchPhase(), WalletLaunchPhase::Phase::Syncing, 5000);
        QTest::qWait(300);
        QVERIFY(store->isStarting());
        QVERIFY(!saveScreenshot(window, u"launch-"_s + language).isEmpty());

        waitForDashboard();
        QVERIFY(store->user());
        QVERIFY(!store->needsRunConfirmation());
        QVERIFY(find(u"columns"_s)->isEnabled());
        QQuickItem *overview = find(u"overviewPage"_s);
        QVERIFY(overview && shown(overview));
        QVERIFY(!shown(find(u"sessionConfirmation"_s)));
        QVERIFY(!saveScreenshot(window, u"dashboard-"_s + language).isEmpty());

        // The navigation list is laid out: each item below the one before.
        qreal lastY = -1;
        for (Section section : Sections::allCases()) {
            if (!Sections::inNavigationList(section))
                continue;
            const qreal y = find(u"nav-"_s + Sections::rawValue(section))->mapToScene(QPointF(0, 0)).y();
            QVERIFY2(y > lastY + 20, qPrintable(Sections::rawValue(section)));
            lastY = y;
        }
        // The sidebar names the version and the build.
        QCOMPARE(find(u"versionLine"_s)->property("text").toString(),
                 L("Версия {0}", WALLET_VERSION) + u" ("_s + QStringLiteral(WALLET_BUILD) + u")"_s);
        // Every sidebar item opens its page (the profile from its own item).
        for (Section section : Sections::allCases()) {
            const QString raw = Sections::rawValue(section);
            QQuickItem *item = find(u"nav-"_s + raw);
            QVERIFY2(item && shown(item), qPrintable(raw));
            clickItem(item);
            QCOMPARE(store->section(), section);
            const QString pageName = section == Section::home ? u"overviewPage"_s
                : section == Section::catalogue ? u"cataloguePage"_s
                : section == Section::playstation ? u"playstationPage"_s
                : section == Section::history ? u"historyPage"_s
                : section == Section::notifications ? u"notificationsPage"_s
                : section == Section::settings ? u"profilePage"_s
                : section == Section::steam ? u"steamTopUpPage"_s
                : section == Section::accounts ? u"accountsPage"_s
                : section == Section::plans ? u"plansPage"_s
                : u"placeholder-"_s + raw;
            QTRY_VERIFY2(find(pageName) && shown(find(pageName)), qPrintable(raw));
        }
        QTest::qWait(500);
        QVERIFY(!saveScreenshot(window, u"page-notifications-"_s + language).isEmpty());
        // The plans link opens the plans page.
        clickItem(find(u"plansLink"_s));
        QCOMPARE(store->section(), Section::plans);

        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
        WalletLocalization::instance().select(u"ru"_s);
    }

    void customerWithoutPinIsOfferedOne()
    {
        WarningGuard guard;
        seedSignedInCustomer(service, secrets, {u"u2"_s, u"Илья"_s, u"ilya@example.com"_s, u"token-2"_s});
        store = std::make_unique<WalletStore>();
        openWindow();
        store->startInBackground();
        waitForDashboard();
        // The PIN editor is offered before the tour; the tour follows it.
        QQuickItem *offer = find(u"sheet-pinOffer"_s);
        QTRY_VERIFY(offer && shown(offer));
        auto *tour = find(u"rootView"_s)->property("tour").value<WalletTour *>();
        QVERIFY(tour && !tour->running());
        QQuickItem *close = WalletSheets::instance().top()->findChild<QQuickItem *>(u"sheetCloseButton"_s);
        QVERIFY(close);
        clickItem(close);
        QTRY_VERIFY(!shown(offer));
        QTRY_VERIFY(tour->running());
        QTRY_VERIFY(find(u"tourOverlay"_s) && shown(find(u"tourOverlay"_s)));
        QVERIFY(!find(u"columns"_s)->isEnabled());
        // Esc skips it and the columns take clicks again.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!tour->running());
        QTRY_VERIFY(find(u"columns"_s)->isEnabled());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void guestSessionSendsNothingToTheAccount()
    {
        WarningGuard guard;
        store = std::make_unique<WalletStore>();
        openWindow();
        service.clearRequests();
        store->startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(store->browsingAsGuest(), 5000);
        // Without a known customer the launch screen stays its 3.5 s.
        QTest::qWait(2500);
        QVERIFY(store->isStarting());
        waitForDashboard();
        QVERIFY(!store->user());
        QVERIFY(shown(find(u"overviewPage"_s)));
        QVERIFY(!shown(find(u"sessionConfirmation"_s)));
        for (const auto &request : service.requests())
            QVERIFY2(!request.path.startsWith(u"/v1/"_s), qPrintable(request.target));
        QVERIFY(!saveScreenshot(window, u"dashboard-guest"_s).isEmpty());

        // A store flag opens its sheet; closing the sheet writes it back.
        store->setShowDeposit(true);
        QQuickItem *deposit = find(u"sheet-deposit"_s);
        QTRY_VERIFY(deposit && shown(deposit));
        QQuickItem *close = nullptr;
        QTRY_VERIFY(WalletSheets::instance().top()
                    && (close = WalletSheets::instance().top()->findChild<QQuickItem *>(u"sheetCloseButton"_s)));
        clickItem(close);
        QTRY_VERIFY(!store->showDeposit());
        QTRY_VERIFY(!shown(deposit));
        // Every sheet of the page table opens from the navigation alone, and
        // its own close takes it off the stack.
        WalletNavigation &navigation = *store->navigation();
        for (const WalletNavigation::SheetPage &row : WalletNavigation::sheetPages()) {
            if (row.layer != WalletNavigation::Layer::Modal)
                continue;
            navigation.open(row.sheet);
            QQuickItem *page = nullptr;
            QTRY_VERIFY2((page = find(u"sheet-"_s + row.name)) && shown(page), qPrintable(row.name));
            QQuickItem *closeButton = nullptr;
            QTRY_VERIFY2(WalletSheets::instance().top()
                         && (closeButton = WalletSheets::instance().top()->findChild<QQuickItem *>(u"sheetCloseButton"_s)),
                         qPrintable(row.name));
            clickItem(closeButton);
            QTRY_VERIFY2(!navigation.isOpen(row.sheet), qPrintable(row.name));
            QTRY_VERIFY(!shown(page));
        }
        // The release notes close with their own button.
        store->setWhatsNew(WalletStore::WhatsNewMode::Latest);
        QTRY_VERIFY(shown(find(u"releaseNotes"_s)));
        QVERIFY(!find(u"cornerNotices"_s)->isVisible());
        QQuickItem *carryOn = nullptr;
        QTRY_VERIFY((carryOn = find(u"whatsNewContinue"_s)) && shown(carryOn));
        QMetaObject::invokeMethod(carryOn, "clicked");
        QTRY_COMPARE(store->whatsNew(), WalletStore::WhatsNewMode::Closed);
        QCOMPARE(store->whatsNew(), WalletStore::WhatsNewMode::Closed);
        QVERIFY(find(u"cornerNotices"_s)->isVisible());
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

QTEST_MAIN(RootViewGuiTest)
#include "tst_rootview.moc"
