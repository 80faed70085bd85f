/*
 * Puts a WalletStore into chosen states and checks what it publishes: derived values, change
 * signals, sheet routing and the view from QML. State with a public setter goes in through the
 * store itself, while session state such as the user, lock, endpoint and connection goes in
 * through StoreWriter. Tests that need a store build a new one on the stack, so what can leak from
 * one to the next is the process-wide UserDefaults. Because the store reads its saved values while
 * it is constructed, those keys have to be set or removed before the store is built.
 */
#include "StoreWriter.h"
#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/L.h"
#include "model/WalletFormat.h"
#include "platform/UserDefaults.h"
#include "store/WalletConfirmation.h"
#include "store/WalletLaunchPhase.h"
#include "store/WalletNavigation.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The status is fixed, so operations built here differ only in id and mode and a filter on mode is
// what tells them apart.
WalletOperation operationInMode(const QString &id, const QString &mode)
{
    WalletOperation o;
    o.id = id;
    o.mode = mode;
    o.status = u"COMPLETED"_s;
    return o;
}

// Operations "a" and "c" are live and "b" is sandbox, so a correct filter on live mode returns two
// of the three. The optional is passed on as it is: nullopt means the flag is absent, which is a
// different input from false.
WalletSnapshot liveSnapshotWithPayments(std::optional<bool> payments)
{
    WalletSnapshot s = WalletSnapshot::empty();
    s.mode = u"live"_s;
    s.plan = u"ultra"_s;
    s.paymentsAvailable = payments;
    s.transactions = {operationInMode(u"a"_s, u"live"_s), operationInMode(u"b"_s, u"sandbox"_s), operationInMode(u"c"_s, u"live"_s)};
    return s;
}
} // namespace

// The store's published values before any network: initial values, the
// derived values and the receipt e-mail.
class StoreStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Has to run before the first test, since the tests below write and remove keys in
    // UserDefaults::standard().
    void initTestCase() { isolateUserDefaults(); }

    // Qt Test calls this before each test function and again before each data row. Clearing the
    // keys here means a store built in the test starts without an e-mail saved by an earlier one.
    void init()
    {
        UserDefaults::standard().remove(u"receiptEmail"_s);
        UserDefaults::standard().remove(u"cloudAccount"_s);
    }

    // Nothing is assigned to the store, so every value checked here comes from construction alone.
    void freshStore()
    {
        WalletStore store;
        QVERIFY(store.isStarting());
        QCOMPARE(store.launchPhase(), WalletLaunchPhase::Phase::Preparing);
        QVERIFY(!store.connected());
        QVERIFY(store.endpoint().isEmpty());
        QVERIFY(!store.paymentsAvailable());
        QCOMPARE(store.customerPlan(), u"standard"_s);
        QVERIFY(store.customerTransactions().isEmpty());
        // Without a live snapshot an amount is shown as a dash and not as a formatted number;
        // liveValues makes the same call with a snapshot set and gets formatted money.
        QCOMPARE(store.customerMoney(12345), u"—"_s);
        QVERIFY(!store.needsRunConfirmation());
        QCOMPARE(store.section(), Section::home);
        // Inactive until its window is first activated.
        QVERIFY(!store.applicationActive());
        // Construction reads "receiptEmail" only and writes nothing.
        QVERIFY(store.email().isEmpty());
        // contains() tells an absent key from one stored as an empty string, which the empty
        // e-mail above cannot do.
        QVERIFY(!UserDefaults::standard().contains(u"receiptEmail"_s));
    }

    // The key is seeded before the store exists because the e-mail is read during construction; a
    // value stored later would not prove that path.
    void receiptEmailFollowsEveryAssignment()
    {
        UserDefaults::standard().setValue(u"receiptEmail"_s, u"a@b.c"_s);
        WalletStore store;
        QCOMPARE(store.email(), u"a@b.c"_s);
        // Both spies are attached after construction, so the counts cover the assignment below and
        // nothing the constructor did.
        QSignalSpy watched(&UserDefaults::standard(), &UserDefaults::changed);
        QSignalSpy changed(&store, &WalletStore::emailChanged);
        // The same address is assigned again on purpose. The setter does not skip equal values: it
        // still gives one change in the defaults and one emailChanged.
        store.setEmail(u"a@b.c"_s);
        QCOMPARE(watched.count(), 1);
        QCOMPARE(changed.count(), 1);
        // A null string clears the address. The check reads it back as empty, so it accepts both a
        // removed key and a stored empty string.
        store.setEmail(QString());
        QVERIFY(UserDefaults::standard().string(u"receiptEmail"_s).isEmpty());
    }

    // The first row meets all three conditions: connected, live mode and the flag set. Each other
    // row breaks exactly one of them, so a failing row names the condition that is no longer
    // respected.
    void paymentsAvailable_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("payments"); // -1 absent
        QTest::addColumn<bool>("available");
        QTest::newRow("live, allowed, connected") << true << u"live"_s << 1 << true;
        QTest::newRow("flag absent") << true << u"live"_s << -1 << false;
        QTest::newRow("not connected") << false << u"live"_s << 1 << false;
        QTest::newRow("sandbox") << true << u"sandbox"_s << 1 << false;
    }
    void paymentsAvailable()
    {
        QFETCH(bool, connected);
        QFETCH(QString, mode);
        QFETCH(int, payments);
        QFETCH(bool, available);
        WalletStore store;
        // The int column carries three states in one value: -1 becomes nullopt, 1 becomes true and
        // 0 would become false.
        WalletSnapshot s = liveSnapshotWithPayments(payments < 0 ? std::nullopt : std::optional<bool>(payments == 1));
        // The helper always says "live", so the mode of the row has to replace it before the
        // snapshot is handed to the store.
        s.mode = mode;
        store.setSnapshot(s);
        StoreWriter(store).setConnected(connected);
        QCOMPARE(store.paymentsAvailable(), available);
    }

    void liveValues()
    {
        WalletStore store;
        store.setSnapshot(liveSnapshotWithPayments(true));
        QCOMPARE(store.customerPlan(), u"ultra"_s);
        QStringList ids;
        for (const auto &o : store.customerTransactions())
            ids.append(o.id);
        // The sandbox operation "b" is dropped and the remaining two keep their order from the
        // snapshot.
        QCOMPARE(ids, (QStringList{u"a"_s, u"c"_s}));
        QCOMPARE(store.customerMoney(150), WalletFormat::money(150));
        QCOMPARE(store.customerMoney(200), WalletFormat::money(200));
        // Rules out a placeholder: if both amounts were shown as the same dash, the two texts
        // would be equal and this check would fail.
        QVERIFY(store.customerMoney(150) != store.customerMoney(200));
    }

    // Read the rows as a chain of decisions. Without a user the answer is no, even when locked.
    // With a user, a lock gives yes although the run is confirmed. Unlocked, an unconfirmed run
    // gives yes on the service's own endpoint and no on another one.
    void needsRunConfirmation_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("serviceBase");
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("needed");
        QTest::newRow("locked without a user") << false << true << true << true << true << false;
        QTest::newRow("locked") << true << true << true << true << true << true;
        QTest::newRow("unconfirmed run") << true << false << true << true << false << true;
        QTest::newRow("confirmed run") << true << false << true << true << true << false;
        // Fails closed: nothing says this run is confirmed yet.
        QTest::newRow("status not loaded") << true << false << true << false << false << true;
        QTest::newRow("another endpoint") << true << false << false << true << false << false;
    }
    void needsRunConfirmation()
    {
        QFETCH(bool, user);
        QFETCH(bool, locked);
        QFETCH(bool, serviceBase);
        QFETCH(bool, status);
        QFETCH(bool, confirmed);
        QFETCH(bool, needed);
        WalletStore store;
        // Attached before the writes below, because those writes are what must announce the
        // derived value.
        QSignalSpy derived(&store, &WalletStore::sessionStateChanged);
        if (user) {
            WalletUser u;
            u.id = u"u1"_s;
            StoreWriter(store).setUser(u);
        }
        // The loopback address serves as an endpoint that differs from WalletService::base().
        StoreWriter(store).setEndpoint(serviceBase ? WalletService::base() : u"http://127.0.0.1:1"_s);
        StoreWriter(store).setAppLocked(locked);
        // Leaving the verification unset means the status has not arrived. That is not the same as
        // a default ContactStatus, which counts as loaded.
        if (status)
            StoreWriter(store).setVerification(ContactStatus{});
        StoreWriter(store).setRunConfirmed(confirmed);
        QCOMPARE(store.needsRunConfirmation(), needed);
        // A lower bound and not an exact count, because the rows make different numbers of writes.
        QVERIFY(derived.count() > 0);
    }

    // Before the identity reads, a token held for an account keeps the
    // window closed, its PIN on when last seen here or not; a guest never
    // waits.
    void awaitingRunStatusWithoutAUser_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("pinKept");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("awaiting");
        QTest::newRow("token, PIN kept on") << true << true << false << true;
        QTest::newRow("token, no PIN kept") << true << false << false << true;
        QTest::newRow("no token") << false << true << false << false;
        QTest::newRow("guest") << true << true << true << false;
    }
    void awaitingRunStatusWithoutAUser()
    {
        QFETCH(bool, token);
        QFETCH(bool, pinKept);
        QFETCH(bool, guest);
        // The kept PIN flag is set before construction and removed straight after it, so the store
        // can only have picked it up while being built. The removal also keeps the flag out of
        // later rows, since init() does not clear this key.
        UserDefaults::standard().setValue(u"wallet.appLock.pinOn"_s, pinKept);
        WalletStore store;
        UserDefaults::standard().remove(u"wallet.appLock.pinOn"_s);
        QSignalSpy derived(&store, &WalletStore::sessionStateChanged);
        StoreWriter(store).setEndpoint(WalletService::base());
        StoreWriter(store).setBrowsingAsGuest(guest);
        if (token)
            StoreWriter(store).setClientToken(u"token-1"_s);
        // QTEST compares with the named column of the current row, which is why "awaiting" has no
        // QFETCH. Both getters are held to the same column: while the run status is awaited,
        // confirmation counts as needed.
        QTEST(store.awaitingRunStatus(), "awaiting");
        QTEST(store.needsRunConfirmation(), "awaiting");
        QVERIFY(derived.count() > 0);
    }

    // After sign-out or a change of account nothing of the last one stays:
    // the return the next return sheet would open on, the login the Steam
    // page was asked for, the sheets that show the account, a question whose
    // action would run against the next account, the corner cards. New
    // details of the same account keep them all.
    void accountChangeLeavesNothingOfTheLast_data()
    {
        QTest::addColumn<QString>("next"); // the next user's id; empty: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another account") << u"u2"_s << u"Борис"_s << false;
        QTest::newRow("signed out") << QString() << QString() << false;
        // Same id but a different name: the id alone decides whether the account has changed.
        QTest::newRow("same account, new name") << u"u1"_s << u"Анна Петрова"_s << true;
    }
    void accountChangeLeavesNothingOfTheLast()
    {
        QFETCH(QString, next);
        QFETCH(QString, name);
        QFETCH(bool, kept);
        using S = WalletNavigation::Sheet;
        WalletStore store;
        WalletUser anna;
        anna.id = u"u1"_s;
        anna.name = u"Анна"_s;
        // The first user is set before everything else, so the values below belong to this account
        // and are not touched by this step.
        StoreWriter(store).setUser(anna);
        store.setReturnToOpenID(u"ret-1"_s);
        store.setShowReturn(true);
        store.navigation()->open(S::catalogueProduct);
        store.setRequestedSteamLogin(u"gamer"_s);
        store.appendCornerNotice(WalletCornerNotice{u"n1"_s, u"t"_s, u"x"_s, u"info"_s, {}});
        // Counts how often the question's action runs. The lambda holds it by reference, so the
        // count can be read here after the store has acted.
        int answered = 0;
        const WalletConfirmation question = WalletConfirmation::make(
            Lraw("Отменить заказ?"), u"x"_s, Lraw("Отменить заказ"), true, [&answered] { ++answered; });
        store.setConfirmation(question);
        // Created after the first sign-in, so it counts only the switch made further down.
        QSignalSpy changed(&store, &WalletStore::accountChanged);

        // Stays nullopt when the row has no next id, which is how a sign-out is expressed to
        // setUser.
        std::optional<WalletUser> user;
        if (!next.isEmpty()) {
            user = WalletUser();
            user->id = next;
            user->name = name;
        }
        StoreWriter(store).setUser(user);
        QCOMPARE(changed.count(), kept ? 0 : 1);
        QCOMPARE(store.returnToOpenID(), kept ? u"ret-1"_s : QString());
        QCOMPARE(store.showReturn(), kept);
        QCOMPARE(store.navigation()->isOpen(S::catalogueProduct), kept);
        QCOMPARE(store.requestedSteamLogin(), kept ? u"gamer"_s : QString());
        QCOMPARE(store.cornerNoticeCount(), kept ? 1 : 0);
        QCOMPARE(store.hasConfirmation(), kept);
        // The local copy still knows the id, so the question can be answered even after the store
        // has dropped it. For a dropped question the call must do nothing and the count stays 0;
        // for a kept one the action runs once.
        store.confirmNotice(question.id);
        QCOMPARE(answered, kept ? 1 : 0);
    }

    // The return sheet forgets the return it was opened on whoever closes
    // it, so the next opening (the balance card's "return") starts a new
    // request; a refused opening leaves no return behind either.
    void returnSheetForgetsItsReturn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the customer closes it") << u"customer"_s;
        QTest::newRow("the session waits for confirmation") << u"confirming"_s;
        QTest::newRow("refused while the session waits") << u"refused"_s;
    }
    void returnSheetForgetsItsReturn()
    {
        QFETCH(QString, how);
        WalletStore store;
        WalletUser anna;
        anna.id = u"u1"_s;
        // A user is needed for the lock to matter: as the rows of needsRunConfirmation show, a
        // lock without a user asks for no confirmation and would refuse nothing.
        StoreWriter(store).setUser(anna);
        if (how == u"refused"_s)
            StoreWriter(store).setAppLocked(true);
        // The return is named before the sheet is shown, in the order a caller would use. In the
        // "refused" row the id is therefore already stored when the opening fails, and the failure
        // has to clear it.
        store.setReturnToOpenID(u"ret-1"_s);
        store.setShowReturn(true);
        QCOMPARE(store.showReturn(), how != u"refused"_s);
        // Both ways of closing avoid setShowReturn(false): one goes through the navigation, the
        // other lets the lock close the sheet. For "refused" neither branch runs, because the
        // sheet never opened.
        if (how == u"customer"_s)
            store.navigation()->close(WalletNavigation::Sheet::balanceReturn);
        else if (how == u"confirming"_s)
            StoreWriter(store).setAppLocked(true);
        QVERIFY(!store.showReturn());
        QCOMPARE(store.returnToOpenID(), QString());
    }

    // The target of the notice decides where it leads: Notifications switches the section, while
    // Release opens the "what's new" view at its latest entry.
    void openedCornerCardShowsItsTarget()
    {
        WalletStore store;
        store.openCornerNotice(WalletCornerNotice{u"n1"_s, u"t"_s, u"x"_s, u"info"_s, WalletCornerNotice::Target::Notifications});
        QCOMPARE(store.section(), Section::notifications);
        store.openCornerNotice(WalletCornerNotice{u"release-2.0"_s, u"t"_s, u"x"_s, u"info"_s, WalletCornerNotice::Target::Release});
        QCOMPARE(store.whatsNew(), WalletStore::WhatsNewMode::Latest);
    }

    // QML reads every published value of the store and writes the routing
    // flags, without a warning.
    void qmlSeesTheStore()
    {
        WalletStore store;
        WalletSnapshot s = liveSnapshotWithPayments(true);
        s.balance = 4200;
        store.setSnapshot(s);
        // Declared before the engine so that it covers the engine's setup, the creation of the
        // component and the writes from QML.
        WarningGuard guard;
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine);
        // The properties are bindings that read the store, and the onCompleted handler then writes
        // to it. Together they cover both directions, and the bindings on section and whatsNew
        // also need the store's change signals to follow those writes.
        component.setData(R"(
            import QtQuick
            import Wallet
            QtObject {
                property var balance: WalletStore.snapshot.balance
                property int section: WalletStore.section
                property bool starting: WalletStore.isStarting
                property int phase: WalletStore.launchPhase
                property string phaseText: WalletStore.launchPhaseText
                property int whatsNew: WalletStore.whatsNew
                property int closedMode: WalletStore.Closed
                property var payment: WalletStore.payment
                property int live: WalletStore.customerTransactions.length
                property string money: WalletStore.customerMoney(150)
                property bool flags: WalletStore.busy || WalletStore.appLocked || WalletStore.needsRunConfirmation
                                     || WalletStore.paymentsAvailable || WalletStore.pinEnabled || WalletStore.runConfirmed
                Component.onCompleted: {
                    WalletStore.section = Sections.history
                    WalletStore.showDeposit = true
                    WalletStore.whatsNew = WalletStore.All
                    WalletStore.requestedSteamLogin = "gabe"
                }
            }
        )", QUrl(u"qrc:/storestate.qml"_s));
        // create() runs Component.onCompleted before it returns, so the writes are already done
        // when the checks start. The object is declared after the engine and is therefore
        // destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("balance").toLongLong(), 4200);
        QCOMPARE(object->property("phaseText").toString(), u"Готовим ваш Dodazu…"_s);
        QCOMPARE(object->property("closedMode").toInt(), int(WalletStore::WhatsNewMode::Closed));
        // The binding was first evaluated before onCompleted assigned All, so seeing All here
        // proves that it was evaluated again.
        QCOMPARE(object->property("whatsNew").toInt(), int(WalletStore::WhatsNewMode::All));
        // Having no payment reaches QML as undefined, which comes back as an invalid QVariant.
        QVERIFY(!object->property("payment").isValid());
        // Two of the snapshot's three operations are live.
        QCOMPARE(object->property("live").toInt(), 2);
        QCOMPARE(store.section(), Section::history);
        QVERIFY(store.showDeposit());
        QCOMPARE(store.whatsNew(), WalletStore::WhatsNewMode::All);
        QCOMPARE(store.requestedSteamLogin(), u"gabe"_s);
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }

    void launchPhases()
    {
        QCOMPARE(WalletLaunchPhase::allCases().size(), 3);
        QCOMPARE(WalletLaunchPhase::rawValue(WalletLaunchPhase::Phase::Connecting), u"connecting"_s);
        QCOMPARE(WalletLaunchPhase::text(WalletLaunchPhase::Phase::Preparing), u"Готовим ваш Dodazu…"_s);
        QCOMPARE(WalletLaunchPhase::text(WalletLaunchPhase::Phase::Syncing), u"Обновляем данные…"_s);
    }

    // QML cannot hold a std::optional, so the payment crosses as a QVariant and an invalid variant
    // stands for none, in both directions.
    void paymentForQml()
    {
        WalletStore store;
        QSignalSpy changed(&store, &WalletStore::paymentChanged);
        QVERIFY(!store.paymentValue().isValid());
        store.setPaymentValue(QVariant::fromValue(operationInMode(u"op"_s, u"live"_s)));
        QCOMPARE(store.payment()->id, u"op"_s);
        store.setPaymentValue(QVariant());
        QVERIFY(!store.payment());
        // One signal for setting the payment and one for clearing it; the reads in between add
        // none.
        QCOMPARE(changed.count(), 2);
    }
};

// The Q_OBJECT class is defined in this source file, so the generated moc file has to be included
// after it for its meta-object to exist.
WALLET_TEST_MAIN(StoreStateTest)
#include "tst_storestate.moc"
