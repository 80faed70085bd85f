#include "FakeUpdateEngine.h"
#include "StoreRig.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "app/WalletApp.h"
#include "app/WalletAppDelegate.h"
#include "platform/WalletAppLock.h"
#include "model/WalletCredentials.h"
#include "store/WalletSignInDriver.h"
#include "store/WalletStore.h"
#include "update/offer/WalletUpdater.h"

#include "platform/UserDefaults.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A sign-in driver that only records what it was handed; *takes: a sign-in
// waits, and takes it.
class RecordingDriver final : public WalletSignInDriver
{
public:
    RecordingDriver(QList<QUrl> *received, const bool *takes) : m_received(received), m_takes(takes) {}
    QCoro::Task<WalletCredentials> signIn(QString) override
    {
        throw std::runtime_error("not here");
        co_return WalletCredentials{};
    }
    bool receive(const QUrl &url) override
    {
        m_received->append(url);
        return *m_takes;
    }

private:
    QList<QUrl> *m_received;
    const bool *m_takes;
};
} // namespace

// The application's jobs against a store on the service double: the launch
// job, the scene-phase job and the delegate's part in the lifecycle.
class AppJobsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    void init() { rig.reset(); }

    void launchStartsTheUpdaterOnlyAfterTheStore()
    {
        rig.signedInAccount();
        rig.answerState({});
        WalletUpdater updater;
        WalletAppDelegate delegate(lockFolder.path() + u"/launch"_s);
        Pending<void> launch(WalletApp::launchJob(&rig.store(), &updater, &delegate));
        // Handed over and the rule in place at once; the updater waits.
        QCOMPARE(delegate.store(), &rig.store());
        rig.store().setShowDeposit(true);
        QVERIFY(!updater.installationAllowed());
        rig.store().setShowDeposit(false);
        QVERIFY(updater.installationAllowed());
        rig.drive(1000);
        QVERIFY(rig.store().isStarting());
        QVERIFY(!updater.started());
        for (int i = 0; i < 10 && !launch.done(); ++i)
            rig.drive(500);
        QVERIFY(launch.succeeded());
        QVERIFY(!rig.store().isStarting());
        QVERIFY(updater.started());
        QCOMPARE(rig.requestsTo(u"/auth/me"_s).size(), 1);
    }

    void becomingActiveChecksWhenDueAndRefreshes()
    {
        rig.signedInAccount();
        rig.answerState({});
        QVERIFY(rig.startStore());
        // An updater with an engine whose first check is long past.
        FakeUpdateEngine::Control engine;
        WalletUpdater updater(fakeUpdaterSetup(engine));
        updater.start();
        engine.driver->noUpdateFound({}, {});
        rig.clock.setWall(rig.clock.wallSeconds() + 900);
        QSignalSpy checks(&updater, &WalletUpdater::checkRequested);
        auto states = [&] { return rig.requestsTo(u"/v1/state"_s).size(); };

        // Active: the first check is due at once, and the store refreshes.
        qsizetype before = states();
        QVERIFY(runTask(WalletApp::scenePhaseJob(&rig.store(), &updater, true)).succeeded());
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.last().first().toBool(), false);
        QCOMPARE(states(), before + 1);
        QVERIFY(rig.store().applicationActive());

        // Away and back: the store hears both; no check before 900 s.
        rig.clock.setWall(rig.clock.wallSeconds() + 899);
        before = states();
        QVERIFY(runTask(WalletApp::scenePhaseJob(&rig.store(), &updater, false)).succeeded());
        QVERIFY(!rig.store().applicationActive());
        QCOMPARE(states(), before);
        QVERIFY(runTask(WalletApp::scenePhaseJob(&rig.store(), &updater, true)).succeeded());
        QVERIFY(rig.store().applicationActive());
        QCOMPARE(checks.size(), 1);
        QCOMPARE(states(), before + 1);

        // At 900 s it checks.
        rig.clock.setWall(rig.clock.wallSeconds() + 1);
        QVERIFY(runTask(WalletApp::scenePhaseJob(&rig.store(), &updater, true)).succeeded());
        QCOMPARE(checks.size(), 2);
        QCOMPARE(states(), before + 2);
    }

    void aFailedRefreshOnReturnStaysQuiet()
    {
        rig.signedInAccount();
        rig.answerState({});
        QVERIFY(rig.startStore());
        ServiceDouble::Answer down;
        down.path = u"/v1/state"_s;
        down.status = 500;
        down.body = R"({"error":"Сбой","code":"internal"})";
        rig.service.program(down);
        QSignalSpy busy(&rig.store(), &WalletStore::busyChanged);
        QVERIFY(runTask(WalletApp::scenePhaseJob(&rig.store(), nullptr, true)).succeeded());
        QVERIFY(rig.store().error().isEmpty());
        QCOMPARE(busy.size(), 0);
    }

    void quittingStopsTheStoreOnce()
    {
        rig.signedInAccount();
        rig.answerState({});
        WalletAppDelegate delegate(lockFolder.path() + u"/launch"_s);
        // Quitting before the store was handed over stops nothing.
        delegate.willTerminate();
        QVERIFY(rig.startStore());
        delegate.setStore(&rig.store());
        rig.drive(5000);
        const qsizetype polled = rig.requestsTo(u"/v1/state"_s).size();
        delegate.willTerminate();
        delegate.willTerminate();
        // Stopped: the polling job is gone, nothing more goes out.
        rig.drive(60000);
        QCOMPARE(rig.requestsTo(u"/v1/state"_s).size(), polled);
        QVERIFY(rig.requestsTo(u"/auth/logout"_s).isEmpty());
        // And once only: a new start is not stopped by a later quit signal.
        QVERIFY(rig.startStore());
        delegate.willTerminate();
        const qsizetype restarted = rig.requestsTo(u"/v1/state"_s).size();
        rig.drive(31000);
        QVERIFY(rig.requestsTo(u"/v1/state"_s).size() > restarted);
    }

    // Later launches hand over, one after another: a plain one brings the
    // window forward, and so does one whose sign-in link a waiting sign-in
    // takes. A link nobody waits for (a page may open such links at will) is
    // dropped without taking the front; one that comes before the store is
    // there is kept for the driver, and takes nothing either.
    void aHandOverComesForwardOnlyForWhatItTakes()
    {
        QList<QUrl> received;
        bool signInWaits = false;
        rig.store().setAuthentication(std::make_unique<RecordingDriver>(&received, &signInWaits));
        const QString folder = lockFolder.path() + u"/callback"_s;
        WalletAppDelegate delegate(folder);
        QVERIFY(delegate.willFinishLaunching({u"velmorrant-wallet"_s}));
        QSignalSpy raised(&delegate, &WalletAppDelegate::activationRequested);
        const QUrl link(u"velmorrantwallet://oauth?code=1&state=s"_s);
        // Hands over, then lets the delegate settle it (on the turn after).
        const auto handOver = [&](const QString &token, bool withLink) {
            WalletInstanceChannel::Message message;
            if (withLink)
                message.callback = link;
            message.activationToken = token;
            bool answered = false;
            auto sender = QThread::create(
                [&] { answered = WalletInstanceChannel::send(folder, message) == WalletInstanceChannel::Delivery::delivered; });
            sender->start();
            const bool ended = QTest::qWaitFor([&] { return sender->isFinished(); }, WalletTestMain::waitMs);
            sender->wait();
            delete sender;
            QCoreApplication::sendPostedEvents(&delegate);
            return ended && answered;
        };

        QVERIFY(handOver(u"before-the-store"_s, true));
        QVERIFY(received.isEmpty());
        delegate.setStore(&rig.store());
        QCOMPARE(received, QList<QUrl>{link});
        QVERIFY(handOver(u"nobody-waits"_s, true));
        QCOMPARE(received.size(), 2);
        signInWaits = true;
        QVERIFY(handOver(u"taken"_s, true));
        QCOMPARE(received.size(), 3);
        QVERIFY(handOver(u"plain"_s, false));
        QCOMPARE(received.size(), 3);
        QStringList tokens;
        for (const QList<QVariant> &call : std::as_const(raised))
            tokens.append(call.first().toString());
        QCOMPARE(tokens, (QStringList{u"taken"_s, u"plain"_s}));
    }

    // A later launch comes forward only as a plain launch, or with a link a
    // waiting sign-in takes. One with a link that does not read (as browsers
    // pass them: a bar in the query, a stray percent), of another scheme,
    // or no address at all reaches no sign-in and raises nothing, even
    // while a sign-in waits.
    void aLaunchWithALinkNoSignInTakesRaisesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<int>("delivered");
        QTest::newRow("a plain launch") << QStringList() << true << 0;
        QTest::newRow("an empty argument") << QStringList{QString()} << true << 0;
        QTest::newRow("the sign-in's link") << QStringList{u"velmorrantwallet://oauth?code=1&state=s"_s} << true << 1;
        QTest::newRow("a bar in the query") << QStringList{u"velmorrantwallet://oauth?code=1|2&state=s"_s} << false << 0;
        QTest::newRow("a stray percent") << QStringList{u"velmorrantwallet://oauth?code=%zz&state=s"_s} << false << 0;
        QTest::newRow("another scheme") << QStringList{u"https://velmorrant.example/oauth?state=s"_s} << false << 0;
        QTest::newRow("no address") << QStringList{u"::velmorrantwallet oauth"_s} << false << 0;
    }
    void aLaunchWithALinkNoSignInTakesRaisesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, raises);
        QFETCH(int, delivered);
        QList<QUrl> received;
        const bool signInWaits = true;
        rig.store().setAuthentication(std::make_unique<RecordingDriver>(&received, &signInWaits));
        const QString folder = lockFolder.path() + u"/links"_s;
        WalletAppDelegate first(folder);
        QVERIFY(first.willFinishLaunching({u"velmorrant-wallet"_s}));
        first.setStore(&rig.store());
        QSignalSpy raised(&first, &WalletAppDelegate::activationRequested);
        bool goesOn = true;
        auto second = QThread::create([&] {
            WalletAppDelegate other(folder);
            goesOn = other.willFinishLaunching(QStringList{u"velmorrant-wallet"_s} + arguments);
        });
        second->start();
        const bool ended = QTest::qWaitFor([&] { return second->isFinished(); }, WalletTestMain::waitMs);
        second->wait();
        delete second;
        QVERIFY(ended);
        QVERIFY(!goesOn);
        // Settled on the turn after the hand-over.
        QCoreApplication::sendPostedEvents(&first);
        QCOMPARE(received.size(), delivered);
        QCOMPARE(raised.size(), raises ? 1 : 0);
    }

    void secondDelegateStepsAside()
    {
        const QString folder = lockFolder.path() + u"/second"_s;
        WalletAppDelegate first(folder);
        QVERIFY(first.willFinishLaunching({u"velmorrant-wallet"_s}));
        QSignalSpy raised(&first, &WalletAppDelegate::activationRequested);
        bool goesOn = true;
        int exitCode = -1;
        auto second = QThread::create([&] {
            WalletAppDelegate other(folder);
            goesOn = other.willFinishLaunching({u"velmorrant-wallet"_s});
            exitCode = other.exitCode();
        });
        second->start();
        QTRY_COMPARE(raised.size(), 1);
        QVERIFY(second->wait(5000));
        delete second;
        QVERIFY(!goesOn);
        QCOMPARE(exitCode, 0);
    }

    void aLockThatCannotBeSetUpLetsTheLaunchGoOn()
    {
        // A file where the lock folder goes, then a link in place of the
        // lock file: the launch goes on both times, twice over (no guarantee
        // of one copy, but no refusal either).
        const QString blocked = lockFolder.path() + u"/blocked"_s;
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        WalletAppDelegate first(blocked);
        QVERIFY(first.willFinishLaunching({u"velmorrant-wallet"_s}));
        WalletAppDelegate second(blocked);
        QVERIFY(second.willFinishLaunching({u"velmorrant-wallet"_s}));

        const QString linked = lockFolder.path() + u"/linked"_s;
        QVERIFY(QDir().mkpath(linked));
        QVERIFY(QFile::link(lockFolder.path() + u"/nowhere"_s, linked + u"/instance.lock"_s));
        WalletAppDelegate third(linked);
        QVERIFY(third.willFinishLaunching({u"velmorrant-wallet"_s}));
        QCOMPARE(third.instance().descriptor(), -1);
        QVERIFY(!QFile::exists(lockFolder.path() + u"/nowhere"_s));
    }

    void biometricsAreUnavailable()
    {
        QVERIFY(!WalletAppLock::biometricAvailable());
        QVERIFY(!WalletAppLock::biometryName().has_value());
        QVERIFY(!runTask(WalletAppLock::authenticate(u"unlock"_s)).value());
        // Views read the same through QML.
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Wallet\nQtObject { property bool offered: WalletAppLock.biometricAvailable;"
                          " property string name: WalletAppLock.biometryName }", QUrl());
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QCOMPARE(probe->property("offered").toBool(), false);
        QCOMPARE(probe->property("name").toString(), QString());
        // Setting the PIN with the biometric switch on keeps nothing.
        UserDefaults::standard().setValue(u"wallet.appLock.biometric"_s, true);
        WalletAppLock::remember(u"1234"_s, u"u1"_s);
        QCOMPARE(rig.secrets.items.size(), 0);
    }

private:
    StoreRig rig;
    QTemporaryDir lockFolder;
};

WALLET_TEST_MAIN(AppJobsTest)
#include "tst_appjobs.moc"
