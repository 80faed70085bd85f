/*
 * Drives the menu commands and two rules of WalletApp against real stores, a localization and an
 * updater, with no window. Most tests put a store into one state, through its setters or
 * StoreWriter, then run a command and read back what the store shows. Each WalletMenuCommands gets
 * just the objects its test needs and null for the rest. Busy states end only when the event loop
 * runs, so those tests check busy at once and then wait.
 */
#include "StoreWriter.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "app/WalletApp.h"
#include "app/WalletMenuCommands.h"
#include "model/WalletUser.h"
#include "localization/WalletLanguage.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "update/offer/WalletUpdater.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
WalletUser anna()
{
    WalletUser user;
    user.id = u"u1"_s;
    user.name = u"Анна"_s;
    user.email = u"anna@example.com"_s;
    return user;
}

// nullopt for payments means that the service has not said whether they are available, which
// differs from false. Everything not set here comes from the empty snapshot.
WalletSnapshot snapshot(std::optional<bool> payments, const QString &mode = u"live"_s)
{
    WalletSnapshot s = WalletSnapshot::empty();
    s.mode = mode;
    s.paymentsAvailable = payments;
    return s;
}

// An action that stays suspended long enough for a test to see the store busy. It resumes only
// once the event loop runs.
QCoro::Task<void> shortAction()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}
} // namespace

// The rules behind the window's menus and the updater's install rule.
class AppMenuTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all other slots, so that no test builds a store before the defaults are
    // isolated.
    void initTestCase() { isolateUserDefaults(); }

    // Without a signed-in user the command stays enabled and leads to sign-in, whatever the
    // connection. With one it needs a connection, payments known to be on and live mode. An
    // invalid QVariant in payments stands for unknown.
    void depositFollowsTheSignInGate_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QVariant>("payments");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("opensDeposit");
        QTest::addColumn<bool>("opensSignIn");
        const QVariant none;
        QTest::newRow("nobody signed in") << false << false << false << none << u"sandbox"_s << true << false << true;
        QTest::newRow("guest") << false << true << true << QVariant(true) << u"live"_s << true << false << true;
        QTest::newRow("signed in, payments on") << true << false << true << QVariant(true) << u"live"_s << true << true << false;
        QTest::newRow("signed in, payments off") << true << false << true << QVariant(false) << u"live"_s << false << false << false;
        // Unknown counts as off: the deposit opens only on a clear yes.
        QTest::newRow("signed in, payments unknown") << true << false << true << none << u"live"_s << false << false << false;
        QTest::newRow("signed in, not connected") << true << false << false << QVariant(true) << u"live"_s << false << false << false;
        QTest::newRow("signed in, sandbox") << true << false << true << QVariant(true) << u"sandbox"_s << false << false << false;
    }
    void depositFollowsTheSignInGate()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, guest);
        QFETCH(bool, connected);
        QFETCH(QVariant, payments);
        QFETCH(QString, mode);
        QFETCH(bool, enabled);
        QFETCH(bool, opensDeposit);
        QFETCH(bool, opensSignIn);

        WalletStore store;
        WalletMenuCommands commands(&store, nullptr, nullptr);
        // Attached before the store is written to, or the changes made below would be missed.
        QSignalSpy enabledChanged(&commands, &WalletMenuCommands::depositEnabledChanged);
        StoreWriter(store).setBrowsingAsGuest(guest);
        if (signedIn)
            StoreWriter(store).setUser(anna());
        StoreWriter(store).setConnected(connected);
        // An invalid QVariant has to become nullopt here; its toBool() is false, which would turn
        // the unknown row into the payments-off row.
        store.setSnapshot(snapshot(payments.isValid() ? std::optional<bool>(payments.toBool()) : std::nullopt, mode));
        QCOMPARE(commands.depositEnabled(), enabled);
        // Asks for at least one signal and not for a number, as several writes come before it.
        QVERIFY(!enabledChanged.isEmpty());

        // Called in the disabled rows too, where neither sheet may open: the command checks the
        // gate itself and does not rely on the menu item being greyed out.
        commands.openDeposit();
        QCOMPARE(store.showDeposit(), opensDeposit);
        QCOMPARE(store.showSignIn(), opensSignIn);
    }

    // Steam has no sign-in gate. Each round takes a new store, because the section left by the
    // first would make the second prove nothing.
    void steamOpensWhoeverIsSignedIn()
    {
        for (bool signedIn : {false, true}) {
            WalletStore store;
            if (signedIn)
                StoreWriter(store).setUser(anna());
            WalletMenuCommands commands(&store, nullptr, nullptr);
            QCOMPARE(store.section(), Section::home);
            commands.openSteam();
            QCOMPARE(store.section(), Section::steam);
            QVERIFY(!store.showSignIn());
        }
    }

    void refreshGoesThroughTheActionRunner()
    {
        // A signed-in session whose refresh cannot reach anybody: the
        // failure becomes the customer's error text.
        WalletStore store;
        // A loopback port where no service is expected to listen, so the refresh fails without
        // leaving the machine.
        StoreWriter(store).setEndpoint(u"http://127.0.0.1:9"_s);
        StoreWriter(store).setUser(anna());
        WalletMenuCommands commands(&store, nullptr, nullptr);
        QSignalSpy busy(&store, &WalletStore::busyChanged);
        commands.refresh();
        // Busy is set before refresh() returns; the request itself ends later, in the event loop
        // that the next line runs. The wait is longer than Qt's usual five seconds to give the
        // failure time to arrive.
        QVERIFY(store.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!store.busy(), 20000);
        QVERIFY(!store.error().isEmpty());
    }

    // The list needs no store, localization or updater. Its order is that of
    // WalletLanguages::all(), and a title is flag, space and name. The fixed 30 makes adding or
    // removing a language a change to this test too.
    void languageMenuListsEveryLanguage()
    {
        WalletMenuCommands commands(nullptr, nullptr, nullptr);
        const QVariantList items = commands.languageItems();
        QCOMPARE(items.size(), 30);
        const QList<WalletLanguage> &all = WalletLanguages::all();
        for (int i = 0; i < items.size(); ++i) {
            const QVariantMap item = items.at(i).toMap();
            QCOMPARE(item.value(u"code"_s).toString(), WalletLanguages::code(all.at(i)));
            QCOMPARE(item.value(u"title"_s).toString(), WalletLanguages::flag(all.at(i)) + u" "_s + WalletLanguages::name(all.at(i)));
        }
        QCOMPARE(items.first().toMap().value(u"title"_s).toString(), u"🇷🇺 Русский"_s);
    }

    void languageMenuSwitchesTheLanguage()
    {
        // Declared before the defaults so that it is destroyed after them: the folder is removed
        // only when nothing uses the file in it.
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"defaults.conf"_s));
        // A localization of its own, so the shared instance keeps its language. It starts from
        // ru-RU, which makes Arabic a real change.
        WalletLocalization localization(defaults, {u"ru-RU"_s});
        WalletMenuCommands commands(nullptr, &localization, nullptr);
        QSignalSpy changed(&localization, &WalletLocalization::languageChanged);

        // One selection does three things: it signals once, turns the layout right to left and
        // stores the code under wallet.language.
        commands.selectLanguage(u"ar"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(localization.language(), u"ar"_s);
        QVERIFY(localization.isRTL());
        QCOMPARE(defaults.string(u"wallet.language"_s), u"ar"_s);
        // The language in use changes nothing.
        commands.selectLanguage(u"ar"_s);
        QCOMPARE(changed.size(), 1);
        // The locale is not always the bare code: zh and uz also carry a script, as zh_Hans and
        // uz_Latn.
        commands.selectLanguage(u"zh"_s);
        QCOMPARE(localization.localeIdentifier(), u"zh_Hans"_s);
        commands.selectLanguage(u"uz"_s);
        QCOMPARE(localization.localeIdentifier(), u"uz_Latn"_s);
        // A code that is not in the list is ignored, and uz from the step before stays.
        commands.selectLanguage(u"xx"_s);
        QCOMPARE(localization.language(), u"uz"_s);
    }

    // The command both requests a check, with true as the signal's first argument, and presents
    // the updater's sheet at once, without waiting for a result.
    void checkForUpdatesShowsTheSheet()
    {
        WalletUpdater updater;
        WalletMenuCommands commands(nullptr, nullptr, &updater);
        QSignalSpy checks(&updater, &WalletUpdater::checkRequested);
        commands.checkForUpdates();
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().first().toBool(), true);
        QVERIFY(updater.presented());
    }

    // Each blocking row sets a single state, so each must be enough by itself to hold back an
    // install. Being on a page such as notifications is not.
    void installRuleBlocksWhileTheCustomerIsBusy_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("idle") << QString() << true;
        QTest::newRow("payment shown") << u"payment"_s << false;
        QTest::newRow("feedback") << u"feedback"_s << false;
        QTest::newRow("return") << u"return"_s << false;
        QTest::newRow("deposit") << u"deposit"_s << false;
        QTest::newRow("account") << u"account"_s << false;
        QTest::newRow("sign-in") << u"signin"_s << false;
        QTest::newRow("notifications page only") << u"section"_s << true;
    }
    void installRuleBlocksWhileTheCustomerIsBusy()
    {
        QFETCH(QString, state);
        QFETCH(bool, allowed);
        WalletStore store;
        // Made before the state is set: the rule has to read the store when it is called, not when
        // it is created.
        const auto rule = WalletApp::installRule(&store);
        if (state == u"payment"_s) {
            WalletOperation operation;
            operation.id = u"op1"_s;
            store.setPayment(operation);
        } else if (state == u"feedback"_s) {
            store.setShowFeedback(true);
        } else if (state == u"return"_s) {
            store.setShowReturn(true);
        } else if (state == u"deposit"_s) {
            store.setShowDeposit(true);
        } else if (state == u"account"_s) {
            store.setShowAccount(true);
        } else if (state == u"signin"_s) {
            store.setShowSignIn(true);
        } else if (state == u"section"_s) {
            store.setSection(Section::notifications);
        }
        QCOMPARE(rule(), allowed);
    }

    // The store is on the heap so that the test can destroy it while the rule lives on. The rule
    // must notice this and answer no, so it cannot simply keep a bare pointer.
    void installRuleWaitsForARunningActionAndAnswersNoWithoutAStore()
    {
        auto store = std::make_unique<WalletStore>();
        const auto rule = WalletApp::installRule(store.get());
        // Busy is set as soon as perform returns, while the action is still in its 50 ms sleep.
        store->perform(shortAction);
        QVERIFY(store->busy());
        QVERIFY(!rule());
        QTRY_VERIFY(!store->busy());
        QVERIFY(rule());
        store.reset();
        QVERIFY(!rule());
    }

    void developmentBaseOnlyForLoopbackBuilds_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("result");
        const QString local = u"http://127.0.0.1:8787"_s;
        QTest::newRow("nothing asked") << local << QString() << QString();
        QTest::newRow("double on another port") << local << u"http://127.0.0.1:40123"_s << u"http://127.0.0.1:40123"_s;
        // The same request that is accepted one row above; only the build's own base differs.
        QTest::newRow("release build") << u"https://api.velmorrant.example"_s << u"http://127.0.0.1:40123"_s << QString();
        QTest::newRow("not loopback") << local << u"http://10.0.0.2:8787"_s << QString();
        QTest::newRow("host name") << local << u"http://evil.example:8787"_s << QString();
        QTest::newRow("user info") << local << u"http://a@127.0.0.1:80"_s << QString();
        QTest::newRow("with a path") << local << u"http://127.0.0.1:8787/x"_s << QString();
        QTest::newRow("https") << local << u"https://127.0.0.1:8787"_s << QString();
        // Ports end at 65535, so 70000 is refused, as is 0 in the next row.
        QTest::newRow("port out of range") << local << u"http://127.0.0.1:70000"_s << QString();
        QTest::newRow("port zero") << local << u"http://127.0.0.1:0"_s << QString();
    }
    void developmentBaseOnlyForLoopbackBuilds()
    {
        QFETCH(QString, build);
        QFETCH(QString, requested);
        QFETCH(QString, result);
        // A refusal comes back as nullopt and is turned into an empty string, to compare with the
        // table's plain QString column.
        QCOMPARE(WalletApp::developmentServiceBase(build, requested).value_or(QString()), result);
    }
};

WALLET_TEST_MAIN(AppMenuTest)
#include "tst_appmenu.moc"
