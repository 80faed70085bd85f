// ctest: run-serial (window focus, timing)
// ctest: timeout 900
#include "DoubleClient.h"
#include "FakeClock.h"
#include "FakeUpdateEngine.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletConfirmation.h"
#include "store/WalletNavigation.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "ui/kit/WalletSheets.h"
#include "ui/tour/WalletTour.h"
#include "update/offer/WalletUpdater.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>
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
    WindowFixture ui;
    std::unique_ptr<FakeClock> clock;
    // An updater whose releases the test finds by hand, where one is made.
    FakeUpdateEngine::Control engine;
    std::unique_ptr<WalletUpdater> updater;

    // The sheet open when the lock falls.
    enum class OpenSheet { deposit, pagesOwn, fullConfirmation };

    QQuickItem *find(const QString &name) const { return ui.find(name); }
    static bool shown(QQuickItem *item) { return item && isShown(item); }
    static bool inside(QObject *object, QQuickItem *ancestor)
    {
        for (auto *item = qobject_cast<QQuickItem *>(object); item && ancestor; item = item->parentItem()) {
            if (item == ancestor)
                return true;
        }
        return false;
    }
    // Every node under `node`, depth first, as a screen reader walks the tree.
    static void collectAccessible(QAccessibleInterface *node, QList<QAccessibleInterface *> &out)
    {
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface *child = node->child(i)) {
                out.append(child);
                collectAccessible(child, out);
            }
        }
    }

    void openWindow() { QVERIFY(ui.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s))); }

    // What a screen reader reads: the name, description and value of every
    // node of the window's tree that is not invisible.
    QStringList showingTexts() const
    {
        QList<QAccessibleInterface *> nodes;
        collectAccessible(QAccessible::queryAccessibleInterface(ui.window()), nodes);
        QStringList out;
        for (QAccessibleInterface *node : nodes) {
            if (node->state().invisible)
                continue;
            for (QAccessible::Text role : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
                const QString text = node->text(role);
                if (!text.isEmpty())
                    out.append(text);
            }
        }
        return out;
    }
    // The first of texts that holds one of needles, or none.
    static QString firstHolding(const QStringList &texts, const QStringList &needles)
    {
        for (const QString &text : texts) {
            for (const QString &needle : needles) {
                if (text.contains(needle))
                    return text;
            }
        }
        return QString();
    }

    // The lock has fallen in the window still inactive: the confirmation
    // covers the dashboard, and the tree reads nothing of the account.
    void lockedWhileInactive(const QString &balance, const QString &shot)
    {
        QVERIFY(store->appLocked());
        QVERIFY(!store->applicationActive());
        QTRY_VERIFY(find(u"rootView"_s)->property("confirmationCovers").toBool());
        QVERIFY(!shown(find(u"columns"_s)));
        QVERIFY(ui.waitForFrame());
        const QString leak = firstHolding(showingTexts(), {SeededCustomer().name, balance});
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" under the lock"_s.arg(leak)));
        QVERIFY(ui.shot(shot));
    }

    // Away for more than 30 s and back.
    void stepAway()
    {
        store->setApplicationActive(false);
        clock->setWall(clock->wallSeconds() + 31);
        store->setApplicationActive(true);
    }

    // The top sheet's own close button.
    QQuickItem *sheetCloseButton() const
    {
        QQuickItem *top = WalletSheets::instance().top();
        return top ? top->findChild<QQuickItem *>(u"sheetCloseButton"_s) : nullptr;
    }

    // Moves the fake clock 20 ms at a time, letting the double's answers in
    // between, until the condition holds (at most 20 s of real time).
    bool driveUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 20000)
                return false;
            clock->advance(20);
            QTest::qWait(5);
        }
        return true;
    }

    // A new store, its window open and in front, started; true once its
    // launch has ended.
    bool startInFront()
    {
        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        if (QTest::currentTestFailed() || !ui.activate())
            return false;
        store->startInBackground();
        return driveUntil([this] { return !store->isStarting() && !find(u"launchScreen"_s); });
    }

    // Waits out the launch and the dashboard's entrance.
    void waitForDashboard()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), WalletTestMain::waitMs);
        QObject *model = find(u"rootView"_s)->property("model").value<QObject *>();
        QVERIFY(model);
        // On the fake clock the dashboard's own delays are moved through.
        if (clock)
            clock->advance(1000);
        QTRY_VERIFY_WITH_TIMEOUT(model->property("dashboardInteractive").toBool(), WalletTestMain::waitMs);
        // The launch screen has left, the overview is on show and its blocks
        // have played their entrance.
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), WalletTestMain::waitMs);
        QTRY_VERIFY(ui.shown(u"overviewPage"_s));
        QVERIFY(ui.waitForStill());
    }

    // A signed-in customer with a PIN and the tour done, in the window on
    // the fake clock without motion, the store started; lockEveryOpen: the
    // app lock asks for the PIN at every opening.
    // Types the PIN customer's PIN into gate and waits for the confirmation
    // to go.
    bool unlockWithPin(QQuickItem *gate)
    {
        QQuickItem *input = ui.find(u"pinInput"_s, gate);
        if (!input)
            return false;
        input->forceActiveFocus();
        ui.type(u"2580"_s);
        if (!driveUntil([this] { return !store->needsRunConfirmation() && !store->pinCelebrating() && !store->busy(); }))
            return false;
        return QTest::qWaitFor([this] { return !shown(find(u"sessionConfirmation"_s)); });
    }

    // A signed-in customer with a PIN and the tour done, whose run the
    // double confirms or not, for a window on the fake clock without motion.
    SeededCustomer seedPinCustomerOnTheFakeClock(bool confirmRun)
    {
        clock = std::make_unique<FakeClock>();
        Motion::instance().setReduceMotion(true);
        ui.watch();
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        anna.confirmRun = confirmRun;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);
        return anna;
    }

    void startPinCustomerOnTheFakeClock(bool lockEveryOpen)
    {
        seedPinCustomerOnTheFakeClock(true);
        if (lockEveryOpen)
            UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        QVERIFY(ui.activate());
        store->startInBackground();
        QVERIFY(driveUntil([this] { return !store->isStarting(); }));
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
        for (const QString &key : {u"cloudAccount"_s, u"serverURL"_s, u"wallet.language"_s, u"wallet.appLock.pinOn"_s})
            defaults.remove(key);
    }
    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        Motion::instance().setReduceMotion(false);
        ui.close();
        if (store)
            store->stop();
        QTest::qWait(50);
        updater.reset();
        store.reset();
        clock.reset();
    }

    void launchThenDashboard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void launchThenDashboard()
    {
        QFETCH(QString, language);
        ui.watch();
        WalletLocalization::instance().select(language);
        // A signed-in customer with a PIN, this run confirmed, the tour done.
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        QCOMPARE(WalletLocalization::instance().isRTL(), language == u"ar");

        // The launch screen is up from the first frame.
        QQuickItem *launch = find(u"launchScreen"_s);
        QVERIFY(launch && shown(launch));
        // The dashboard is made behind it after the first frame.
        QTRY_COMPARE(find(u"dashboardLayer"_s)->property("status").toInt(), 1); // Loader.Ready
        QVERIFY(!find(u"columns"_s)->isEnabled());
        // Its entrance has played before the store starts: the column has
        // grown into place and the wordmark has risen.
        QQuickItem *wordmark = find(u"VELMORRANT Dodazu"_s);
        QVERIFY(wordmark && wordmark->parentItem());
        QTRY_VERIFY(wordmark->parentItem()->opacity() == 1 && wordmark->parentItem()->scale() == 1);
        QVERIFY(ui.waitForStill());
        store->startInBackground();
        QTRY_COMPARE_WITH_TIMEOUT(store->launchPhase(), WalletLaunchPhase::Phase::Syncing, WalletTestMain::waitMs);
        // The phase line has cross-faded to the new phase.
        QTRY_COMPARE(find(u"launchPhaseLine"_s)->opacity(), 1.0);
        QVERIFY(store->isStarting());
        QVERIFY(ui.shot(u"launch-"_s + language));

        waitForDashboard();
        QVERIFY(store->user());
        QVERIFY(!store->needsRunConfirmation());
        QVERIFY(find(u"columns"_s)->isEnabled());
        QQuickItem *overview = find(u"overviewPage"_s);
        QVERIFY(overview && shown(overview));
        QVERIFY(!shown(find(u"sessionConfirmation"_s)));
        QVERIFY(ui.shot(u"dashboard-"_s + language));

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
            QVERIFY(ui.click(item));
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
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.shot(u"page-notifications-"_s + language));
        // The plans link opens the plans page.
        QVERIFY(ui.click(u"plansLink"_s));
        QCOMPARE(store->section(), Section::plans);

        ui.checkWarnings();
        WalletLocalization::instance().select(u"ru"_s);
    }

    void customerWithoutPinIsOfferedOne()
    {
        ui.watch();
        seedSignedInCustomer(service, secrets, {u"u2"_s, u"Илья"_s, u"ilya@example.com"_s, u"token-2"_s});
        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        store->startInBackground();
        waitForDashboard();
        // The PIN editor is offered before the tour; the tour follows it.
        QQuickItem *offer = find(u"sheet-pinOffer"_s);
        QTRY_VERIFY(offer && shown(offer));
        auto *tour = find(u"rootView"_s)->property("tour").value<WalletTour *>();
        QVERIFY(tour && !tour->running());
        QQuickItem *close = sheetCloseButton();
        QVERIFY(close);
        QVERIFY(ui.click(close));
        QTRY_VERIFY(!shown(offer));
        QTRY_VERIFY(tour->running());
        QTRY_VERIFY(find(u"tourOverlay"_s) && shown(find(u"tourOverlay"_s)));
        QVERIFY(!find(u"columns"_s)->isEnabled());
        // Esc skips it and the columns take clicks again.
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!tour->running());
        QTRY_VERIFY(find(u"columns"_s)->isEnabled());
        ui.checkWarnings();
    }

    // The app lock cannot be walked around: while the session waits for
    // its PIN, "Пополнить Dodazu" (Ctrl+Shift+B) and the store's own paths
    // open nothing, and nothing is drawn over the session confirmation;
    // once unlocked, the shortcut opens the deposit sheet.
    void lockHoldsEverySheetBack()
    {
        startPinCustomerOnTheFakeClock(true);
        waitForDashboard();
        QVERIFY(driveUntil([this] { return store->paymentsAvailable(); }));
        QVERIFY(!store->needsRunConfirmation());

        // Away for more than 30 s: the session locks.
        store->setApplicationActive(false);
        clock->setWall(clock->wallSeconds() + 31);
        store->setApplicationActive(true);
        QVERIFY(store->appLocked());
        QVERIFY(store->needsRunConfirmation());
        QTRY_VERIFY(shown(find(u"sessionConfirmation"_s)));
        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));

        // The shortcut opens nothing; nor does the store when a page or a
        // notice asks it.
        QTest::keyClick(ui.window(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        store->setShowFeedback(true);
        store->setShowAccount(true);
        QVERIFY(ui.waitForFrame());
        QVERIFY(!store->showDeposit());
        QVERIFY(!store->showFeedback());
        QVERIFY(!store->showAccount());
        QVERIFY(!shown(find(u"sheet-deposit"_s)));
        QCOMPARE(WalletSheets::instance().top(), nullptr);
        QVERIFY(shown(gate));
        QVERIFY(ui.shot(u"locked-after-deposit-shortcut"_s));

        // The PIN unlocks; now the shortcut opens the deposit sheet.
        QVERIFY(unlockWithPin(gate));
        QTest::keyClick(ui.window(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(store->showDeposit());
        QQuickItem *deposit = nullptr;
        QTRY_VERIFY((deposit = find(u"sheet-deposit"_s)) && shown(deposit));
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.shot(u"unlocked-deposit-shortcut"_s));
        ui.checkWarnings();
    }

    // A question open when the service stops counting the run as confirmed
    // (found by the status check, no app lock): it leaves the screen, and
    // the keyboard and a screen reader reach nothing but the session
    // confirmation; its PIN brings the dashboard back without the question.
    // A launch that ends on an unconfirmed run never draws the account's
    // dashboard (its name in the header, the sidebar, the page), not even
    // while the launch screen fades out and the confirmation fades in.
    void unconfirmedLaunchNeverDrawsTheDashboard()
    {
        seedPinCustomerOnTheFakeClock(false);
        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        QVERIFY(ui.activate());
        // The dashboard is made under the launch screen before the launch ends.
        QTRY_VERIFY_WITH_TIMEOUT(find(u"columns"_s) && find(u"sessionConfirmation"_s), WalletTestMain::waitMs);
        QQuickItem *columns = find(u"columns"_s);
        QQuickItem *confirmation = find(u"sessionConfirmation"_s);
        // Every step of the confirmation's fade is looked at as it happens
        // (the frames come too slowly here to catch it between them).
        QList<qreal> leaks;
        const auto look = [&] {
            if (!store->isStarting() && confirmation->opacity() < 1.0 && shown(columns))
                leaks.append(confirmation->opacity());
        };
        connect(confirmation, &QQuickItem::opacityChanged, this, look);
        connect(store.get(), &WalletStore::isStartingChanged, this, look);
        store->startInBackground();
        QVERIFY(driveUntil([&] { return !store->isStarting() && confirmation->opacity() >= 1.0 && !find(u"launchScreen"_s); }));
        QVERIFY2(leaks.isEmpty(), qPrintable(u"the dashboard showed under the confirmation at opacity %1"_s.arg(leaks.value(0))));
        QVERIFY(store->needsRunConfirmation());
        QVERIFY(!shown(columns));
        disconnect(confirmation, nullptr, this, nullptr);
        disconnect(store.get(), nullptr, this, nullptr);
        ui.checkWarnings();
    }

    // A relaunch whose run status comes late: until it comes, the launch
    // screen alone is in the window, and no showing node of the
    // accessibility tree names the account, its e-mail or its balance
    // (the identity and the state are read long before). Once the status
    // confirms the run, the same walk of the tree finds them.
    void slowRunStatusKeepsTheAccountOutOfTheTree()
    {
        const SeededCustomer anna = seedPinCustomerOnTheFakeClock(true);
        service.control("POST", u"/__double/seed"_s,
                        {{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"balance"_s, 4321000}, {u"balanceAvailable"_s, 4321000}}}}}});
        service.holdNext(u"/v1/verification"_s, u"status"_s, u"GET"_s);
        store = std::make_unique<WalletStore>();
        openWindow();
        QVERIFY(ui.activate());
        // The dashboard is made before the launch goes on.
        QTRY_VERIFY_WITH_TIMEOUT(find(u"columns"_s), WalletTestMain::waitMs);
        store->startInBackground();
        const auto statusAsked = [this] {
            const QList<ServiceDouble::Request> requests = service.requests();
            return std::any_of(requests.begin(), requests.end(),
                               [](const ServiceDouble::Request &r) { return r.path == u"/v1/verification"_s; });
        };
        QVERIFY(driveUntil([&] { return store->user() && store->snapshot().balance == 4321000 && statusAsked(); }));
        // Well past the launch screen's minimum time, the status still waits.
        for (int step = 0; step < 40; ++step) {
            clock->advance(100);
            QTest::qWait(5);
        }
        QVERIFY(store->isStarting());
        QQuickItem *figure = find(u"balanceFigure"_s);
        QVERIFY(figure);
        const QString balance = figure->property("text").toString();
        QVERIFY2(balance.contains(u"43"_s), qPrintable(balance));
        const QStringList needles{anna.name, anna.email, balance};
        QVERIFY(ui.waitForFrame());
        const QString leak = firstHolding(showingTexts(), needles);
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" before the run is known"_s.arg(leak)));
        QVERIFY(!shown(find(u"columns"_s)));
        QVERIFY(ui.shot(u"launch-waiting-for-status"_s));

        service.openGate(u"status"_s);
        QVERIFY(driveUntil([this] { return !store->isStarting(); }));
        waitForDashboard();
        QVERIFY(!store->needsRunConfirmation());
        QVERIFY(!firstHolding(showingTexts(), {balance}).isEmpty());
        ui.checkWarnings();
    }

    // The lock falls with a sheet open, motion on: the navigation's deposit
    // sheet, a sheet the overview opened itself (the display currency), or
    // the full confirmation (which shows the account's confirmed contact,
    // and which the lock closes although it may show over a confirmation).
    // Looked at before every frame from the lock on, none is drawn over
    // the confirmation, not even while it fades in.
    void lockTakesTheSheetsAwayAtOnce_data()
    {
        QTest::addColumn<OpenSheet>("open");
        QTest::newRow("deposit") << OpenSheet::deposit;
        QTest::newRow("page's own") << OpenSheet::pagesOwn;
        QTest::newRow("full confirmation") << OpenSheet::fullConfirmation;
    }
    void lockTakesTheSheetsAwayAtOnce()
    {
        QFETCH(OpenSheet, open);
        startPinCustomerOnTheFakeClock(true);
        waitForDashboard();
        QVERIFY(driveUntil([this] { return store->paymentsAvailable(); }));
        Motion::instance().setReduceMotion(false);

        QQuickItem *card = nullptr;
        switch (open) {
        case OpenSheet::deposit:
            store->setShowDeposit(true);
            QTRY_VERIFY(find(u"sheet-deposit"_s) && shown(find(u"sheet-deposit"_s)));
            card = WalletSheets::instance().top();
            break;
        case OpenSheet::pagesOwn: {
            QVERIFY(ui.click(L("Валюта отображения")));
            QQuickItem *sheet = find(u"displayCurrencySheet"_s);
            QVERIFY(sheet);
            card = sheet->property("card").value<QQuickItem *>();
            QTRY_VERIFY(shown(card));
            break;
        }
        case OpenSheet::fullConfirmation:
            store->setReauthRequested(true);
            QTRY_VERIFY(find(u"sheet-reauth"_s) && shown(find(u"sheet-reauth"_s)));
            card = WalletSheets::instance().top();
            break;
        }
        QVERIFY(card && WalletSheets::instance().top() == card);
        QVERIFY(ui.waitForStill());

        QQuickItem *confirmation = find(u"sessionConfirmation"_s);
        int frames = 0;
        QList<int> drawn;
        // The watch ends with the test, however it ends.
        QObject watch;
        connect(ui.window(), &QQuickWindow::afterAnimating, &watch, [&] {
            ++frames;
            if (shown(card))
                drawn.append(frames);
        });
        stepAway();
        QVERIFY(store->appLocked());
        const bool goneAtOnce = !shown(card);
        // Through the confirmation's fade-in, and a frame after it.
        QTRY_VERIFY(confirmation->opacity() >= 1.0);
        QVERIFY(ui.waitForFrame());
        QVERIFY2(frames > 2, qPrintable(QString::number(frames)));
        QVERIFY2(drawn.isEmpty(), qPrintable(u"the sheet was drawn in frame %1 of %2 after the lock"_s.arg(drawn.value(0)).arg(frames)));
        QVERIFY(goneAtOnce);
        QCOMPARE(WalletSheets::instance().top(), nullptr);
        QVERIFY(!store->showDeposit());
        ui.checkWarnings();
    }

    // Everything of an account goes with it: a sheet a page opened outside
    // the navigation over the account (an order's delivered codes over its
    // payment sheet, the list of saved Steam logins) closes when the
    // account signs out, as on the lock. Nothing of it stays on the sheet
    // layer, or in what a screen reader reads, for whoever comes next.
    void aPagesOwnSheetGoesWithTheAccount_data()
    {
        QTest::addColumn<bool>("codes"); // else the Steam logins
        QTest::newRow("an order's codes") << true;
        QTest::newRow("the saved Steam logins") << false;
    }
    void aPagesOwnSheetGoesWithTheAccount()
    {
        QFETCH(bool, codes);
        startPinCustomerOnTheFakeClock(false);
        waitForDashboard();
        QString shownText;
        if (codes) {
            std::optional<WalletOperation> order;
            for (const WalletOperation &operation : store->snapshot().transactions) {
                if (operation.kind == u"catalog"_s && operation.status == u"COMPLETED"_s)
                    order = operation;
            }
            QVERIFY(order);
            store->setPayment(*order);
            QVERIFY(driveUntil([this] { return shown(find(u"catalogueCollect"_s)); }));
            QVERIFY(ui.waitForStill());
            QVERIFY(ui.click(u"catalogueCollect"_s));
            QVERIFY(driveUntil([this] { return shown(find(u"catalogueCode"_s)); }));
            shownText = find(u"catalogueCode"_s)->property("text").toString();
        } else {
            QVERIFY(!store->snapshot().accounts.isEmpty());
            shownText = store->snapshot().accounts.constFirst().login;
            store->setSection(Section::steam);
            QVERIFY(driveUntil([this] { return shown(find(u"steamAccountPicker"_s)); }));
            QVERIFY(ui.waitForStill());
            QVERIFY(ui.click(u"steamAccountPicker"_s));
            QVERIFY(driveUntil([this] { return shown(find(u"sheet-steamAccounts"_s)); }));
        }
        QVERIFY(!shownText.isEmpty());
        QVERIFY(ui.waitForStill());
        QVERIFY(!firstHolding(showingTexts(), {shownText}).isEmpty());
        QVERIFY(ui.shot(codes ? u"codes-before-sign-out"_s : u"steam-logins-before-sign-out"_s));

        store->signOutAction();
        QVERIFY(driveUntil([this] { return !store->user() && !store->busy() && !store->isStarting(); }));
        QVERIFY(ui.waitForStill());
        QVERIFY(!shown(find(u"catalogueDelivery"_s)));
        QVERIFY(!shown(find(u"sheet-steamAccounts"_s)));
        QCOMPARE(WalletSheets::instance().top(), nullptr);
        const QString leak = firstHolding(showingTexts(), {shownText});
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" after the sign-out"_s.arg(leak)));
        QVERIFY(ui.shot(codes ? u"signed-out-over-codes"_s : u"signed-out-over-steam-logins"_s));
        ui.checkWarnings();
    }

    // A status that does not say whether the PIN is on: the state last
    // known on this computer ("on") decides, and where nothing is known
    // (a fresh sign-in, an older install) the lock fails closed; either
    // way the window locks after an absence and the PIN opens it.
    void absentPinFlagLocksByTheKeptState_data()
    {
        QTest::addColumn<bool>("keptOn");
        QTest::newRow("kept on") << true;
        QTest::newRow("nothing kept") << false;
    }
    void absentPinFlagLocksByTheKeptState()
    {
        QFETCH(bool, keptOn);
        if (keptOn)
            UserDefaults::standard().setValue(u"wallet.appLock.pinOn"_s, true);
        ServiceDouble::Answer status;
        status.path = u"/v1/verification"_s;
        status.method = u"GET"_s;
        status.body = R"({"contacts":[{"channel":"email","target":"anna@example.com","verified":1700000000}],)"
                      R"("emailAvailable":true,"phoneAvailable":false,"confirmedForRun":true,"pinRun":false})";
        status.times = 1;
        service.program(status);
        startPinCustomerOnTheFakeClock(true);
        waitForDashboard();
        QVERIFY(store->verification() && !store->verification()->pinEnabled);
        QCOMPARE(store->pinOnAsKnown(), keptOn ? std::optional(true) : std::nullopt);

        stepAway();
        QVERIFY(store->appLocked());
        QVERIFY(store->needsRunConfirmation());
        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));
        QVERIFY(unlockWithPin(gate));
        QVERIFY(!store->appLocked());
        ui.checkWarnings();
    }

    // The state stays out of reach while the service still confirms runs:
    // the PIN is asked for and opens the window, whose dashboard shows the
    // account without its state.
    void aPinOpensTheDashboardWithoutItsState()
    {
        // The store logs the failing state reads; any other warning fails.
        QLoggingCategory::setFilterRules(u"wallet.store.warning=false"_s);
        seedPinCustomerOnTheFakeClock(false);
        ServiceDouble::Answer overloaded;
        overloaded.path = u"/v1/state"_s;
        overloaded.status = 503;
        overloaded.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
        service.program(overloaded);
        QVERIFY(startInFront());
        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));
        QVERIFY(unlockWithPin(gate));
        clock->advance(1000);
        QTRY_VERIFY(shown(find(u"columns"_s)));
        QTRY_VERIFY(ui.shown(u"overviewPage"_s));
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.shot(u"dashboard-without-state"_s));
        ui.checkWarnings();
    }

    void confirmationAloneTakesInput()
    {
        startPinCustomerOnTheFakeClock(false);
        waitForDashboard();
        QVERIFY(driveUntil([this] { return store->paymentsAvailable(); }));

        int answered = 0;
        store->setConfirmation(WalletConfirmation::make(Lraw("Удалить сохранённый логин?"), u"gamer"_s,
                                                        Lraw("Удалить"), true, [&answered] { ++answered; }));
        QQuickItem *action = nullptr;
        QTRY_VERIFY((action = find(u"noticeAction"_s)) && shown(action));
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.shot(u"question-before-unconfirmed-run"_s));

        DoubleClient client(service);
        const DoubleClient::Headers run = DoubleClient::signedIn("token-1", WalletRunContext::current()->id.toUtf8());
        QCOMPARE(client.send("POST", u"/auth/pin/lock"_s, run, "{}").status, 200);
        QVERIFY(driveUntil([this] { return store->needsRunConfirmation(); }));
        QVERIFY(!store->appLocked());
        QQuickItem *confirmation = find(u"sessionConfirmation"_s);
        QTRY_VERIFY(shown(confirmation));
        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));
        QTRY_VERIFY(!shown(find(u"noticeCard"_s)));
        QVERIFY(!shown(find(u"noticeAction"_s)));
        // Once the confirmation has faded in, the dashboard under it is gone.
        QTRY_VERIFY(find(u"rootView"_s)->property("confirmationCovers").toBool());
        QVERIFY(!shown(find(u"columns"_s)));
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.shot(u"unconfirmed-run-after-question"_s));

        // The keyboard: the PIN field has it; the keys that would answer a
        // question answer nothing, and Tab goes round the confirmation alone.
        const auto focused = [this] { return ui.window()->activeFocusItem(); };
        const auto focusName = [&focused] {
            QQuickItem *item = focused();
            return item ? QByteArray(item->metaObject()->className()) + ' ' + item->objectName().toUtf8() : QByteArray("none");
        };
        QTRY_VERIFY2(inside(focused(), gate), focusName().constData());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape})
            QTest::keyClick(ui.window(), key);
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(ui.window(), Qt::Key_Tab);
            QVERIFY2(inside(focused(), confirmation), focusName().constData());
        }
        QCOMPARE(answered, 0);

        // A screen reader: every control it could press lies inside the
        // confirmation (or is the menu bar, which holds the account back
        // on its own).
        QList<QAccessibleInterface *> nodes;
        collectAccessible(QAccessible::queryAccessibleInterface(ui.window()), nodes);
        QQuickItem *menus = find(u"menuBarLoader"_s);
        int pressable = 0;
        for (QAccessibleInterface *node : nodes) {
            QAccessibleActionInterface *actions = node->actionInterface();
            if (node->state().invisible || !actions
                || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
                continue;
            if (inside(node->object(), menus))
                continue;
            QVERIFY2(inside(node->object(), confirmation), qPrintable(node->text(QAccessible::Name)));
            ++pressable;
        }
        QVERIFY(pressable > 0);

        // The PIN unlocks; the question does not come back.
        QVERIFY(unlockWithPin(gate));
        QVERIFY(!store->hasConfirmation());
        QVERIFY(!shown(find(u"noticeCard"_s)));
        QCOMPARE(answered, 0);
        ui.checkWarnings();
    }

    // The customer moves to another window and walks away, the wallet left
    // in view (a second screen): when the absence reaches the lock's time
    // the still inactive window shows the confirmation, and nothing of the
    // account stays on the screen or in the accessibility tree. The
    // refresh shortcut does nothing under it.
    void anInactiveWindowLocksBeforeItIsActivatedAgain()
    {
        startPinCustomerOnTheFakeClock(true);
        waitForDashboard();
        QQuickItem *figure = find(u"balanceFigure"_s);
        QVERIFY(figure);
        const QString balance = figure->property("text").toString();
        QVERIFY(!balance.isEmpty());
        QVERIFY(!firstHolding(showingTexts(), {balance}).isEmpty());

        store->setApplicationActive(false);
        clock->advance(29000);
        QVERIFY(!store->appLocked());
        clock->advance(2000);
        lockedWhileInactive(balance, u"locked-while-inactive"_s);
        if (QTest::currentTestFailed())
            return;

        store->setApplicationActive(true);
        QVERIFY(store->appLocked());
        QTest::keyClick(ui.window(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!store->busy());
        QVERIFY(store->error().isEmpty());
        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));
        QVERIFY(unlockWithPin(gate));
        ui.checkWarnings();
    }

    // A run confirmed by a one-time code, with or without a release found
    // in the background meanwhile (its plate in the dashboard hidden under
    // the confirmation): the keys reach only the confirmation. Digits typed
    // never become a PIN attempt (the PIN pad is made, hidden), nothing
    // hidden holds the focus, and Enter in the code field sends the code;
    // no download starts.
    void codeConfirmationKeepsItsKeys_data()
    {
        QTest::addColumn<bool>("releaseFound");
        QTest::newRow("no release") << false;
        QTest::newRow("a release found") << true;
    }
    void codeConfirmationKeepsItsKeys()
    {
        QFETCH(bool, releaseFound);
        clock = std::make_unique<FakeClock>();
        Motion::instance().setReduceMotion(true);
        ui.watch();
        SeededCustomer ilya{u"u2"_s, u"Илья"_s, u"ilya@example.com"_s, u"token-2"_s};
        ilya.confirmRun = false;
        seedSignedInCustomer(service, secrets, ilya);
        UserDefaults::standard().setValue(WalletTour::key(ilya.id), true);
        engine = FakeUpdateEngine::Control();
        updater = std::make_unique<WalletUpdater>(fakeUpdaterSetup(engine));
        updater->start();
        QVERIFY(engine.driver);
        QVERIFY(startInFront());
        QVERIFY(store->needsRunConfirmation());
        QQuickItem *send = nullptr;
        QTRY_VERIFY((send = find(u"verificationSend"_s)) && shown(send));
        QVERIFY(!shown(find(u"pinGate"_s)));
        if (releaseFound) {
            engine.driver->updateFound(fakeRelease(u"1.2.3"_s), engine.recordReply());
            QQuickItem *plate = find(u"updatePlate"_s);
            QTRY_VERIFY(plate && plate->property("shown").toBool());
            QVERIFY(!shown(plate));
        }
        QVERIFY(ui.waitForStill());

        const auto focused = [this] { return ui.window()->activeFocusItem(); };
        const auto pinAttempts = [this] {
            const QList<ServiceDouble::Request> requests = service.requests();
            return std::count_if(requests.begin(), requests.end(),
                                 [](const ServiceDouble::Request &r) { return r.path == u"/auth/pin/unlock"_s; });
        };
        QQuickItem *confirmation = find(u"sessionConfirmation"_s);
        QTRY_VERIFY(focused() && inside(focused(), confirmation) && shown(focused()));
        ui.type(u"2580"_s);
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QVERIFY(ui.waitForFrame());
        // Asking for the code comes after whatever the keys started.
        QVERIFY(ui.click(send));
        QQuickItem *codeField = nullptr;
        QTRY_VERIFY((codeField = find(u"verificationCode"_s)) && shown(codeField));
        QCOMPARE(pinAttempts(), 0);
        QVERIFY(engine.replies.isEmpty());

        const QJsonArray codes = service.control("GET", u"/__double/codes"_s).toArray();
        QVERIFY(!codes.isEmpty());
        QQuickItem *input = codeField->property("input").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus();
        ui.type(codes.last().toObject().value(u"code"_s).toString());
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QVERIFY(driveUntil([this] { return !store->needsRunConfirmation(); }));
        QVERIFY(engine.replies.isEmpty());
        QCOMPARE(pinAttempts(), 0);
        QVERIFY(updater->phase() != WalletUpdatePhase::downloading);
        ui.checkWarnings();
    }

    // The lock falls in an inactive window, and the run is opened again
    // while it stays inactive (as a sign-in finished in the browser does,
    // the desktop leaving the window where it was): the account shows, and
    // once the absence counted from the unlock reaches the lock's time the
    // confirmation covers it again, before the window is activated.
    void anUnlockWhileTheWindowIsInactiveIsLockedAgain()
    {
        startPinCustomerOnTheFakeClock(true);
        waitForDashboard();
        const QString balance = find(u"balanceFigure"_s)->property("text").toString();
        QVERIFY(!balance.isEmpty());
        store->setApplicationActive(false);
        clock->advance(31000);
        QVERIFY(store->appLocked());
        QTRY_VERIFY(find(u"rootView"_s)->property("confirmationCovers").toBool());

        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));
        QQuickItem *input = ui.find(u"pinInput"_s, gate);
        QVERIFY(input);
        input->forceActiveFocus();
        ui.type(u"2580"_s);
        // Without motion the unlock's waits are of no time: the clock stays
        // where the absence starts again.
        const qint64 unlockedAt = clock->monotonicMs();
        QVERIFY(QTest::qWaitFor([this] {
            clock->advance(0);
            return !store->needsRunConfirmation() && !store->pinCelebrating() && !store->busy();
        }, WalletTestMain::waitMs));
        QCOMPARE(clock->monotonicMs(), unlockedAt);
        clock->advance(1000); // the dashboard's entrance
        QTRY_VERIFY(!shown(find(u"sessionConfirmation"_s)));
        QTRY_VERIFY(!firstHolding(showingTexts(), {balance}).isEmpty());
        QVERIFY(!store->applicationActive());

        clock->advance(unlockedAt + 29500 - clock->monotonicMs());
        QVERIFY(!store->appLocked());
        clock->advance(1000);
        lockedWhileInactive(balance, u"locked-again-while-inactive"_s);
        ui.checkWarnings();
    }

    // The launch's PIN pad; the PIN taken at the service but its answer
    // lost; away past the lock's time and back. The status read after the
    // return confirms the run and finds the lock due: the dashboard is never
    // visible on the way (looked at on every change of it), the tree reads
    // nothing of the account, and the PIN typed under the lock opens it.
    void aJudgedLockNeverShowsTheDashboard()
    {
        const SeededCustomer anna = seedPinCustomerOnTheFakeClock(false);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        QVERIFY(ui.activate());
        QTRY_VERIFY_WITH_TIMEOUT(find(u"columns"_s), WalletTestMain::waitMs);
        QQuickItem *columns = find(u"columns"_s);
        store->startInBackground();
        QVERIFY(driveUntil([this] { return !store->isStarting() && !find(u"launchScreen"_s); }));
        QVERIFY(store->needsRunConfirmation());
        QVERIFY(!shown(columns));

        service.control("POST", u"/__double/runs/confirm"_s,
                        QJsonObject{{u"account"_s, u"u1"_s}, {u"runId"_s, WalletRunContext::current()->id}, {u"byPin"_s, true}});
        QStringList opened;
        const auto look = [&] {
            if (columns->isVisible())
                opened.append(u"the dashboard"_s);
            if (!store->needsRunConfirmation())
                opened.append(u"the store"_s);
        };
        connect(columns, &QQuickItem::visibleChanged, this, look);
        connect(store.get(), &WalletStore::runConfirmedChanged, this, look);
        stepAway();
        QVERIFY(!store->appLocked()); // judged by the next status read
        QVERIFY(driveUntil([this] { return store->appLocked() && !store->lockUnheard(); }));
        disconnect(columns, nullptr, this, nullptr);
        disconnect(store.get(), nullptr, this, nullptr);
        QCOMPARE(opened, QStringList());
        QVERIFY(ui.waitForFrame());
        const QString leak = firstHolding(showingTexts(), {anna.name, anna.email});
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" under the lock"_s.arg(leak)));

        QQuickItem *gate = nullptr;
        QTRY_VERIFY((gate = find(u"pinGateField"_s)) && shown(gate));
        QVERIFY(unlockWithPin(gate));
        waitForDashboard();
        QVERIFY(!store->needsRunConfirmation());
        ui.checkWarnings();
    }

    // A run the service asks to confirm, for an account without a PIN: the
    // code confirmation shows where the code goes, masked (on the screen
    // and to a screen reader), and sends the whole contact. An address the
    // customer types into the sign-in shows as typed.
    void theCodeConfirmationMasksTheContacts()
    {
        clock = std::make_unique<FakeClock>();
        Motion::instance().setReduceMotion(true);
        ui.watch();
        SeededCustomer ilya{u"u2"_s, u"Илья"_s, u"ilya@example.com"_s, u"token-2"_s};
        ilya.confirmRun = false;
        seedSignedInCustomer(service, secrets, ilya);
        const QJsonArray contacts{
            QJsonObject{{u"channel"_s, u"email"_s}, {u"target"_s, ilya.email}, {u"verified"_s, 1700000000.0}},
            QJsonObject{{u"channel"_s, u"phone"_s}, {u"target"_s, u"+79001234567"_s}, {u"verified"_s, 1700000000.0}}};
        service.control("POST", u"/__double/seed"_s,
                        QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{
                                         {u"id"_s, ilya.id}, {u"name"_s, ilya.name}, {u"email"_s, ilya.email},
                                         {u"token"_s, ilya.token},
                                         {u"data"_s, QJsonObject{{u"contacts"_s, contacts}, {u"phoneAvailable"_s, true}}}}}}});
        UserDefaults::standard().setValue(WalletTour::key(ilya.id), true);
        QVERIFY(startInFront());
        QVERIFY(store->needsRunConfirmation());
        QQuickItem *confirmation = nullptr;
        QTRY_VERIFY((confirmation = find(u"sessionConfirmation"_s)) && shown(confirmation));
        QQuickItem *send = nullptr;
        QTRY_VERIFY((send = ui.find(u"verificationSend"_s, confirmation)) && shown(send));
        QVERIFY(ui.waitForStill());

        const auto fieldText = [this, confirmation] {
            QQuickItem *field = ui.find(u"verificationTarget"_s, confirmation);
            return field->property("input").value<QQuickItem *>()->property("text").toString();
        };
        const QStringList whole{ilya.email, u"ilya@"_s, u"9001234567"_s, u"123-45-67"_s};
        QCOMPARE(fieldText(), u"i***@example.com"_s);
        QVERIFY(showingTexts().contains(u"i***@example.com"_s));
        QString leak = firstHolding(showingTexts(), whole);
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" before the run is confirmed"_s.arg(leak)));
        QVERIFY(ui.shot(u"code-confirmation-masked"_s));

        QVERIFY(ui.click(ui.find(u"channelPhone"_s, confirmation)));
        QTRY_COMPARE(fieldText(), u"+7 *** ***-45-67"_s);
        QVERIFY(showingTexts().contains(u"+7 *** ***-45-67"_s));
        leak = firstHolding(showingTexts(), whole);
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" before the run is confirmed"_s.arg(leak)));
        QVERIFY(ui.click(send));
        QTRY_VERIFY(shown(ui.find(u"verificationCode"_s, confirmation)));
        const QList<ServiceDouble::Request> sent = service.requests();
        const auto start = std::find_if(sent.begin(), sent.end(),
                                        [](const ServiceDouble::Request &r) { return r.path == u"/auth/otp/start"_s; });
        QVERIFY(start != sent.end());
        QCOMPARE(QJsonDocument::fromJson(start->body).object().value(u"target"_s).toString(), u"+79001234567"_s);
        leak = firstHolding(showingTexts(), whole);
        QVERIFY2(leak.isEmpty(), qPrintable(u"the tree reads \"%1\" before the run is confirmed"_s.arg(leak)));

        // The sign-in over the confirmation: what the customer types is the
        // customer's own, shown as typed.
        QVERIFY(ui.click(ui.find(u"confirmationRepeatSignIn"_s, confirmation)));
        QQuickItem *signIn = nullptr;
        QTRY_VERIFY((signIn = find(u"sheet-signIn"_s)) && shown(signIn));
        QVERIFY(ui.waitForStill());
        QQuickItem *typed = ui.find(u"verificationTarget"_s, signIn)->property("input").value<QQuickItem *>();
        typed->forceActiveFocus();
        ui.type(ilya.email);
        QTRY_COMPARE(typed->property("text").toString(), ilya.email);
        ui.checkWarnings();
    }

    void guestSessionSendsNothingToTheAccount()
    {
        // The launch's waits run on the fake clock, so its length is checked
        // to the millisecond however loaded the machine is.
        clock = std::make_unique<FakeClock>();
        ui.watch();
        store = std::make_unique<WalletStore>();
        store->setApplicationActive(true); // its window in front
        openWindow();
        service.clearRequests();
        const qint64 began = clock->monotonicMs();
        store->startInBackground();
        // The short settle wait, then a guest session (no token to read).
        for (int step = 0; step < 100 && !store->browsingAsGuest(); ++step)
            clock->advance(10);
        QVERIFY(store->browsingAsGuest());
        // Without a known customer the launch screen stays its 3.5 s.
        clock->advance(began + 3499 - clock->monotonicMs());
        QVERIFY(store->isStarting());
        clock->advance(1);
        QVERIFY(!store->isStarting());
        waitForDashboard();
        QVERIFY(!store->user());
        QVERIFY(shown(find(u"overviewPage"_s)));
        QVERIFY(!shown(find(u"sessionConfirmation"_s)));
        for (const auto &request : service.requests())
            QVERIFY2(!request.path.startsWith(u"/v1/"_s), qPrintable(request.target));
        QVERIFY(ui.shot(u"dashboard-guest"_s));

        // A store flag opens its sheet; closing the sheet writes it back.
        store->setShowDeposit(true);
        QQuickItem *deposit = find(u"sheet-deposit"_s);
        QTRY_VERIFY(deposit && shown(deposit));
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = sheetCloseButton()));
        QVERIFY(ui.click(close));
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
            // The outcomes sheet closes only by its acknowledgement.
            if (row.sheet == WalletNavigation::Sheet::outcomes) {
                QQuickItem *noClose = sheetCloseButton();
                QVERIFY(!noClose || !noClose->isVisible());
                QVERIFY(ui.click(u"outcomesDone"_s));
                QTRY_VERIFY(!navigation.isOpen(row.sheet));
                QTRY_VERIFY(!shown(page));
                continue;
            }
            QQuickItem *closeButton = nullptr;
            QTRY_VERIFY2((closeButton = sheetCloseButton()), qPrintable(row.name));
            QVERIFY2(ui.click(closeButton), qPrintable(row.name));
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
        ui.checkWarnings();
    }
};

WALLET_TEST_MAIN(RootViewGuiTest)
#include "tst_rootview.moc"
