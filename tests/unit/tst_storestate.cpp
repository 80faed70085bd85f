#include "StoreWriter.h"
#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/L.h"
#include "model/WalletFormat.h"
#include "platform/UserDefaults.h"
#include "store/WalletLaunchPhase.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
WalletOperation operationInMode(const QString &id, const QString &mode)
{
    WalletOperation o;
    o.id = id;
    o.mode = mode;
    o.status = u"COMPLETED"_s;
    return o;
}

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
    void initTestCase() { isolateUserDefaults(); }

    void init()
    {
        UserDefaults::standard().remove(u"receiptEmail"_s);
        UserDefaults::standard().remove(u"cloudAccount"_s);
    }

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
        QCOMPARE(store.customerMoney(12345), u"—"_s);
        QVERIFY(!store.needsRunConfirmation());
        QCOMPARE(store.section(), Section::home);
        QVERIFY(store.applicationActive());
        // Construction reads "receiptEmail" only and writes nothing.
        QVERIFY(store.email().isEmpty());
        QVERIFY(!UserDefaults::standard().contains(u"receiptEmail"_s));
    }

    void receiptEmailFollowsEveryAssignment()
    {
        UserDefaults::standard().setValue(u"receiptEmail"_s, u"a@b.c"_s);
        WalletStore store;
        QCOMPARE(store.email(), u"a@b.c"_s);
        QSignalSpy watched(&UserDefaults::standard(), &UserDefaults::changed);
        QSignalSpy changed(&store, &WalletStore::emailChanged);
        store.setEmail(u"a@b.c"_s);
        QCOMPARE(watched.count(), 1);
        QCOMPARE(changed.count(), 1);
        store.setEmail(QString());
        QVERIFY(UserDefaults::standard().string(u"receiptEmail"_s).isEmpty());
    }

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
        WalletSnapshot s = liveSnapshotWithPayments(payments < 0 ? std::nullopt : std::optional<bool>(payments == 1));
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
        QCOMPARE(ids, (QStringList{u"a"_s, u"c"_s}));
        QCOMPARE(store.customerMoney(150), WalletFormat::money(150));
        QCOMPARE(store.customerMoney(200), WalletFormat::money(200));
        QVERIFY(store.customerMoney(150) != store.customerMoney(200));
    }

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
        QTest::newRow("status not loaded") << true << false << true << false << false << false;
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
        QSignalSpy derived(&store, &WalletStore::sessionStateChanged);
        if (user) {
            WalletUser u;
            u.id = u"u1"_s;
            StoreWriter(store).setUser(u);
        }
        StoreWriter(store).setEndpoint(serviceBase ? WalletService::base() : u"http://127.0.0.1:1"_s);
        StoreWriter(store).setAppLocked(locked);
        if (status)
            StoreWriter(store).setVerification(ContactStatus{});
        StoreWriter(store).setRunConfirmed(confirmed);
        QCOMPARE(store.needsRunConfirmation(), needed);
        QVERIFY(derived.count() > 0);
    }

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
        WarningGuard guard;
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine);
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
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("balance").toLongLong(), 4200);
        QCOMPARE(object->property("phaseText").toString(), u"Готовим ваш Dodazu…"_s);
        QCOMPARE(object->property("closedMode").toInt(), int(WalletStore::WhatsNewMode::Closed));
        QCOMPARE(object->property("whatsNew").toInt(), int(WalletStore::WhatsNewMode::All));
        QVERIFY(!object->property("payment").isValid());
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

    void paymentForQml()
    {
        WalletStore store;
        QSignalSpy changed(&store, &WalletStore::paymentChanged);
        QVERIFY(!store.paymentValue().isValid());
        store.setPaymentValue(QVariant::fromValue(operationInMode(u"op"_s, u"live"_s)));
        QCOMPARE(store.payment()->id, u"op"_s);
        store.setPaymentValue(QVariant());
        QVERIFY(!store.payment());
        QCOMPARE(changed.count(), 2);
    }
};

WALLET_TEST_MAIN(StoreStateTest)
#include "tst_storestate.moc"
