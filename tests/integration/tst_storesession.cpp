#include "FailingWrites.h"
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "features/account/HistoryViewModel.h"
#include "features/account/NotificationsViewModel.h"
#include "features/home/BalanceCardModel.h"
#include "features/home/OverviewModel.h"
#include "features/money/Checkout.h"
#include "model/WalletCredentials.h"
#include "localization/L.h"
#include "model/Json.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The rig's secrets, with chosen calls failing.
class FlakySecrets final : public SecretBackend
{
public:
    explicit FlakySecrets(MemorySecretBackend &inner)
        : m_inner(inner)
    {
    }
    Status read(const QString &account, bool interactive, QByteArray *out) override
    {
        if (account == u"revocations"_s && interactive && ++interactiveRevocationReads > failRevocationReadsAfter)
            return Status::Failed;
        return m_inner.read(account, interactive, out);
    }
    Status write(const QString &account, const QByteArray &data, bool interactive) override
    {
        writes.append({account, data});
        return m_inner.write(account, data, interactive);
    }
    Status remove(const QString &account) override
    {
        if (account == failRemoving)
            return Status::Failed;
        return m_inner.remove(account);
    }

    // Every item written, in order.
    QList<QPair<QString, QByteArray>> writes;
    int interactiveRevocationReads = 0;
    int failRevocationReadsAfter = 1000;
    QString failRemoving;

private:
    MemorySecretBackend &m_inner;
};
} // namespace

// Sign-in, guest mode, sign-out with revocation at the service, deletion.
class StoreSessionTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    WalletStore &store() { return rig.store(); }

    QStringList queued()
    {
        const QJsonArray tokens = QJsonDocument::fromJson(rig.secrets.items.value(u"revocations"_s, "[]")).array();
        QStringList out;
        for (const auto &token : tokens)
            out.append(token.toString());
        return out;
    }
    void queue(const QStringList &tokens)
    {
        rig.secrets.items.insert(u"revocations"_s, QJsonDocument(QJsonArray::fromStringList(tokens)).toJson(QJsonDocument::Compact));
    }
    void answerLogout(int status, bool drop = false)
    {
        ServiceDouble::Answer answer;
        answer.path = u"/auth/logout"_s;
        answer.status = status;
        answer.drop = drop;
        answer.body = status == 200 ? QByteArray(R"({"ok":true})") : QByteArray(R"({"error":"Ошибка","code":"x"})");
        rig.service.program(answer);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    void init() { rig.reset(); }

    void acceptedCredentialsRestartTheStore()
    {
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@social.velmorrant.example"_s, u"token-9"_s);
        QVERIFY(rig.startStore()); // guest
        WalletCredentials credentials;
        credentials.token = u"token-9"_s;
        credentials.user.id = u"u1"_s;
        credentials.user.name = u"Анна"_s;
        credentials.user.email = u"anna@social.velmorrant.example"_s;
        store().setShowSignIn(true);
        Pending<void> accepted(store().acceptCredentials(credentials));
        rig.drive(2000);
        QVERIFY(accepted.succeeded());
        QCOMPARE(rig.secrets.items.value(u"cloud"_s), QByteArray("token-9"));
        QVERIFY(UserDefaults::standard().boolean(u"cloudAccount"_s));
        QVERIFY(!store().browsingAsGuest());
        QVERIFY(!store().showSignIn());
        QVERIFY(store().connected());
        QCOMPARE(store().clientToken(), u"token-9"_s);
        // A social sign-in's placeholder address is no receipt address.
        QVERIFY(store().email().isEmpty());
        QCOMPARE(store().toast(), L("Вы вошли в свой Dodazu"));
    }

    // The next account's first requests go with its own token: a page that
    // loads as the sign-in is accepted (the notifications page on show, the
    // full confirmation's new sign-in) never shows the last account's list
    // as the new one's.
    void theNextAccountsRequestsCarryItsOwnToken()
    {
        rig.signedInAccount(QJsonObject{{u"notifications"_s, QJsonArray{QJsonObject{
            {u"id"_s, u"anna-1"_s}, {u"subject"_s, u"op-1"_s}, {u"kind"_s, u"order_completed"_s},
            {u"level"_s, u"success"_s}, {u"title"_s, u"Заказ Анны выполнен"_s}, {u"message"_s, u"Готово"_s},
            {u"amount"_s, 100}, {u"created"_s, 1.7e9}, {u"read"_s, false}, {u"emailState"_s, u"SENT"_s}}}}});
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        const WalletCredentials boris = rig.anotherAccount();
        NotificationsViewModel page;
        rig.service.clearRequests();

        Pending<void> accepted(store().acceptCredentials(boris));
        page.appear(); // the page loads in the same turn as the sign-in
        rig.drive(2000);
        QVERIFY(accepted.succeeded());
        QTRY_VERIFY(page.hasPage());
        rig.settle();

        QCOMPARE(store().user()->id, u"u2"_s);
        for (const WalletNotification &item : page.page()->items)
            QVERIFY2(item.id != u"anna-1"_s, "the last account's notification is shown as the next one's");
        const QList<ServiceDouble::Request> sent = rig.service.requests();
        QVERIFY(!sent.isEmpty());
        for (const ServiceDouble::Request &request : sent) {
            if (request.path == u"/auth/logout"_s)
                continue;
            QVERIFY2(request.header(u"Authorization"_s) == u"Bearer token-2"_s,
                     qPrintable(request.method + u' ' + request.target + u" went with "_s + request.header(u"Authorization"_s)));
        }
    }

    // The keychain does not give the token back after the sign-in saved it
    // (a fault, a dismissed prompt): the next account goes on with its own
    // token, reads its state and status, and nothing goes with the last one's.
    void aSignInWhoseTokenDoesNotReadBackGoesOnWithIt()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        const WalletCredentials boris = rig.anotherAccount();
        ItemReadsFail refused(rig.secrets, u"cloud"_s);
        SecureStore::setBackend(&refused);
        const auto restore = qScopeGuard([this] { SecureStore::setBackend(&rig.secrets); });
        rig.service.clearRequests();
        Pending<void> accepted(store().acceptCredentials(boris));
        rig.drive(2000);
        QVERIFY(accepted.succeeded());
        QCOMPARE(store().clientToken(), u"token-2"_s);
        QCOMPARE(store().error(), QString());
        QVERIFY(store().connected());
        QVERIFY(store().hasVerification());
        QVERIFY(!rig.requestsTo(u"/v1/state"_s).isEmpty());
        for (const ServiceDouble::Request &request : rig.service.requests())
            QCOMPARE(request.header(u"Authorization"_s), u"Bearer token-2"_s);
    }

    void guestModeLeavesTheTokenAndWaitsForActions()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        store().setSection(Section::history);
        store().setShowDeposit(true);

        store().perform([] { return []() -> QCoro::Task<void> { co_return; }(); });
        store().enterGuest();
        QVERIFY(!store().browsingAsGuest()); // busy: nothing happens
        QTRY_VERIFY(!store().busy());

        store().enterGuest();
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!store().user());
        QVERIFY(!store().connected());
        QVERIFY(!store().showDeposit());
        QCOMPARE(store().section(), Section::home);
        QCOMPARE(rig.secrets.items.value(u"cloud"_s), QByteArray("token-1"));
        QVERIFY(UserDefaults::standard().boolean(u"cloudAccount"_s));
        // Account paths are refused from now on.
        QVERIFY(!store().requireAccount());
    }

    // "Продолжить без входа" leaves nothing of the account for the guest:
    // not its receipt address (the Steam form's e-mail, an order's receipt),
    // kept or saved, nor a login it asked a page to show; and an order the
    // guest places carries none of it: its body, kept in the keychain before
    // it is sent, holds no e-mail, and the sign-in refuses it before it
    // leaves.
    void theGuestKeepsNothingOfTheAccount()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        QCOMPARE(store().email(), u"anna@example.com"_s);
        store().setRequestedSteamLogin(u"gamer"_s);
        QSignalSpy accountChanges(&store(), &WalletStore::accountChanged);

        store().enterGuest();
        QVERIFY(store().email().isEmpty());
        QCOMPARE(UserDefaults::standard().string(u"receiptEmail"_s), QString());
        QVERIFY(store().requestedSteamLogin().isEmpty());
        QCOMPARE(accountChanges.size(), 1);

        // The guest's order, as if payments were offered: its body is built
        // and kept before the sign-in refuses it.
        rig.service.clearRequests();
        StoreWriter(store()).setConnected(true);
        store().setSnapshot(WalletSnapshot::fromJson(Json::parse(StoreRig::stateBody({}))));
        QVERIFY(store().paymentsAvailable());
        FlakySecrets recording(rig.secrets);
        SecureStore::setBackend(&recording);
        Pending<Checkout::Result> order(Checkout::run(&store(), u"/v1/orders"_s, QJsonObject{{u"quoteId"_s, u"q-guest"_s}}));
        QVERIFY(order.wait());
        SecureStore::setBackend(&rig.secrets);
        QVERIFY(order.failedWith<WalletClientError>());
        QCOMPARE(order.failure<WalletClientError>()->text(), u"Войдите в свой Dodazu"_s);
        QVERIFY(store().showSignIn());
        QStringList bodies;
        for (const auto &[item, data] : recording.writes) {
            if (item != u"paymentIntents"_s)
                continue;
            for (const QJsonValue intent : QJsonDocument::fromJson(data).object())
                bodies.append(intent.toObject().value(u"payload"_s).toString());
        }
        QCOMPARE(bodies.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(bodies.first().toUtf8()).object();
        QCOMPARE(body.value(u"quoteId"_s).toString(), u"q-guest"_s);
        QCOMPARE(body.value(u"email"_s), QJsonValue(QString()));
        QVERIFY(rig.service.requests().isEmpty());
    }

    void signOutRevokesTheToken()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        Pending<void> out(store().signOut());
        rig.drive(4000);
        QVERIFY(out.succeeded());
        QCOMPARE(store().toast(), L("Вы вышли из аккаунта. Dodazu доступен без входа."));
        QVERIFY(queued().isEmpty());
        QVERIFY(!rig.secrets.items.contains(u"cloud"_s));
        QVERIFY(!UserDefaults::standard().contains(u"cloudAccount"_s));
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!store().user());
        QVERIFY(store().email().isEmpty());

        const auto logout = rig.requestsTo(u"/auth/logout"_s);
        QCOMPARE(logout.size(), 1);
        QCOMPARE(logout[0].header(u"Authorization"_s), u"Bearer token-1"_s);
        QVERIFY(!logout[0].hasHeader(u"X-Dodazu-Run-ID"_s));
        QVERIFY(logout[0].body.isEmpty());
        // The double no longer knows the token.
        QCOMPARE(rig.answerStatus("GET", u"/auth/me"_s, u"token-1"_s), 401);
    }

    void tokenStaysQueuedUntil200Or401_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("200") << 200 << false << true;
        QTest::newRow("401") << 401 << false << true;
        QTest::newRow("500") << 500 << false << false;
        QTest::newRow("redirect") << 302 << false << false;
        QTest::newRow("connection lost") << 200 << true << false;
    }
    void tokenStaysQueuedUntil200Or401()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, revoked);
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        answerLogout(status, drop);
        Pending<void> out(store().signOut());
        rig.drive(4000);
        QVERIFY(out.succeeded());
        QCOMPARE(queued(), revoked ? QStringList() : QStringList{u"token-1"_s});
        QCOMPARE(store().toast(), revoked ? L("Вы вышли из аккаунта. Dodazu доступен без входа.")
                                          : L("Вы вышли на этом компьютере. Отзыв сессии на сервере ожидает подключения."));
        QVERIFY(!rig.secrets.items.contains(u"cloud"_s));

        // Once the service answers, a pass after a poll revokes it.
        rig.service.clearAnswers();
        rig.drive(95000);
        QVERIFY(queued().isEmpty());
    }

    void queuedTokensSurviveARestart()
    {
        queue({u"old-1"_s, u"old-2"_s});
        rig.service.addAccount(u"u9"_s, u"Старый"_s, QString(), u"old-2"_s);
        QVERIFY(rig.startStore());
        rig.settle();
        QVERIFY(queued().isEmpty());
        const auto logout = rig.requestsTo(u"/auth/logout"_s);
        QCOMPARE(logout.size(), 2);
        QCOMPARE(logout[0].header(u"Authorization"_s), u"Bearer old-1"_s); // unknown: 401
        QCOMPARE(logout[1].header(u"Authorization"_s), u"Bearer old-2"_s);
    }

    void signedOutTokenSurvivesARelaunch()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        answerLogout(200, true); // out of reach
        Pending<void> out(store().signOut());
        rig.drive(4000);
        QVERIFY(out.succeeded());
        QCOMPARE(queued(), QStringList{u"token-1"_s});
        QCOMPARE(rig.answerStatus("GET", u"/auth/me"_s, u"token-1"_s), 200);

        // Quit while the service is out of reach; the next launch revokes it.
        store().stop();
        rig.relaunch();
        rig.service.clearAnswers();
        rig.service.clearRequests();
        QVERIFY(rig.startStore());
        rig.settle();
        QVERIFY(queued().isEmpty());
        QCOMPARE(rig.requestsTo(u"/auth/logout"_s).size(), 1);
        QCOMPARE(rig.answerStatus("GET", u"/auth/me"_s, u"token-1"_s), 401);
    }

    // The rest go after a poll a minute later, on the monotonic clock: a
    // system clock set back meanwhile holds nothing.
    void atMostTenGoOutInOnePass_data()
    {
        QTest::addColumn<double>("setBack");
        QTest::newRow("as it is") << 0.0;
        QTest::newRow("the clock set back an hour") << 3600.0;
        QTest::newRow("the clock set back a year") << 365 * 86400.0;
    }
    void atMostTenGoOutInOnePass()
    {
        QFETCH(double, setBack);
        QStringList tokens;
        for (int i = 1; i <= 12; ++i)
            tokens.append(u"old-%1"_s.arg(i));
        queue(tokens);
        QVERIFY(rig.startStore());
        rig.settle();
        QCOMPARE(rig.requestsTo(u"/auth/logout"_s).size(), 10);
        QCOMPARE(queued(), (QStringList{u"old-11"_s, u"old-12"_s}));
        rig.clock.setWall(rig.clock.wallSeconds() - setBack);
        rig.drive(95000);
        QCOMPARE(rig.requestsTo(u"/auth/logout"_s).size(), 12);
        QVERIFY(queued().isEmpty());
    }

    void lostConnectionEndsThePass()
    {
        queue({u"old-1"_s, u"old-2"_s, u"old-3"_s});
        ServiceDouble::Answer error;
        error.path = u"/auth/logout"_s;
        error.status = 500;
        error.times = 1;
        rig.service.program(error);
        QVERIFY(rig.startStore());
        rig.settle();
        // A 500 keeps its token and the pass goes on.
        QCOMPARE(rig.requestsTo(u"/auth/logout"_s).size(), 3);
        QCOMPARE(queued(), QStringList{u"old-1"_s});

        queue({u"old-1"_s, u"old-2"_s});
        rig.service.stop();
        rig.drive(95000);
        QVERIFY(rig.service.start());
        rig.service.useAsServiceBase();
        QCOMPARE(queued(), (QStringList{u"old-1"_s, u"old-2"_s}));
    }

    void finishedSignOutWhoseLastReadFailsSaysBoth()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        FlakySecrets flaky(rig.secrets);
        flaky.failRevocationReadsAfter = 1; // the read after signing out fails
        SecureStore::setBackend(&flaky);
        store().perform([this] { return store().signOut(); });
        rig.drive(4000);
        SecureStore::setBackend(&rig.secrets);
        QVERIFY(!store().busy());
        // Signed out, and said so; then the local failure.
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!store().user());
        QVERIFY(!rig.secrets.items.contains(u"cloud"_s));
        QCOMPARE(store().toast(), L("Вы вышли на этом компьютере. Отзыв сессии на сервере ожидает подключения."));
        QCOMPARE(store().error(), u"Не удалось прочитать сохранённый вход. Данные не удалены. Проверьте доступ Dodazu к хранилищу паролей."_s);
    }

    // A poll whose answer is still on its way when the account is left:
    // what it brings is the account's and is never published, whether the
    // account was signed out, deleted or set aside for guest mode (which
    // keeps the token and the polling). The late answer is the state's, or
    // the identity read that follows it for an account without a name.
    void lateStateAnswerAfterLeavingTheAccount_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("held");
        QTest::newRow("sign-out") << u"sign-out"_s << u"/v1/state"_s;
        QTest::newRow("account deletion") << u"deletion"_s << u"/v1/state"_s;
        QTest::newRow("guest mode") << u"guest"_s << u"/v1/state"_s;
        QTest::newRow("guest mode, the identity read held") << u"guest"_s << u"/auth/me"_s;
    }
    void lateStateAnswerAfterLeavingTheAccount()
    {
        QFETCH(QString, way);
        QFETCH(QString, held);
        rig.signedInAccount();
        const bool nameless = held == u"/auth/me"_s;
        if (nameless) {
            rig.service.control("POST", u"/__double/seed"_s,
                                QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, u"u1"_s},
                                                                                  {u"name"_s, QString()},
                                                                                  {u"email"_s, QString()},
                                                                                  {u"token"_s, u"token-1"_s}}}}});
        }
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        QVERIFY(store().snapshot().isLive());
        QCOMPARE(store().user()->identityHidden(), nameless);
        ServiceDouble::Answer late;
        late.path = held;
        late.method = u"GET"_s;
        late.body = nameless ? QByteArray(R"({"user":{"id":"u1","name":"","email":""}})")
                             : StoreRig::stateBody({{u"balance"_s, 777700}});
        late.gate = u"late"_s;
        late.times = 1;
        rig.service.program(late);
        rig.service.clearRequests();
        // Tick until the polling job asks for it.
        for (int tick = 0; tick < 8 && rig.requestsTo(held).isEmpty(); ++tick) {
            rig.clock.advance(5000);
            (void)QTest::qWaitFor([&] { return !rig.requestsTo(held).isEmpty(); }, 1000);
        }
        QTRY_COMPARE(rig.requestsTo(held).size(), 1);

        if (way == u"guest"_s) {
            store().enterGuest();
            QVERIFY(!store().snapshot().isLive());
        } else {
            Pending<void> left(way == u"deletion"_s ? store().deleteOwnAccount() : store().signOut());
            rig.drive(4000);
            QVERIFY2(left.succeeded(), left.outcome().constData());
        }
        rig.service.openGate(u"late"_s); // the late answer arrives
        rig.settle();
        rig.drive(100);
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!store().user());
        QVERIFY(!store().snapshot().isLive());
        QCOMPARE(store().snapshot().balance, 0);
        QVERIFY(store().snapshot().transactions.isEmpty());
        QVERIFY(!store().verification());
        if (way == u"guest"_s)
            QVERIFY(!store().connected());
    }

    // A state asked for outside the polling job (as the window coming to
    // the front asks), which the leaving does not stop, and held by the
    // service until the account has been left: it is still the account's.
    // Nothing of it shows afterwards, not in the snapshot, the balance card,
    // the recent operations or the history.
    void stateHeldPastTheLeavingShowsNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("sign-out") << u"sign-out"_s;
        QTest::newRow("account deletion") << u"deletion"_s;
    }
    void stateHeldPastTheLeavingShowsNothing()
    {
        QFETCH(QString, way);
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        BalanceCardModel card(&store(), nullptr, nullptr);
        OverviewModel overview(&store(), nullptr);
        HistoryViewModel history;
        history.setStore(&store());
        history.appear();
        rig.settle();
        ServiceDouble::Answer held;
        held.path = u"/v1/state"_s;
        held.method = u"GET"_s;
        held.body = StoreRig::stateBody(
            {{u"balance"_s, 777700},
             {u"transactions"_s, QJsonArray{StoreRig::operation(u"late-op"_s, u"COMPLETED"_s, rig.clock.wallSeconds())}}});
        held.gate = u"state"_s;
        held.times = 1;
        rig.service.program(held);
        rig.service.clearRequests();
        Pending<void> refreshed(store().refresh());
        QTRY_COMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);

        Pending<void> left(way == u"deletion"_s ? store().deleteOwnAccount() : store().signOut());
        // The account is gone; the start that follows waits for the clock.
        QTRY_VERIFY(!store().user());
        rig.service.openGate(u"state"_s);
        QVERIFY(refreshed.wait());
        rig.drive(4000);
        QVERIFY2(left.succeeded(), left.outcome().constData());
        rig.drive(12000);
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!store().snapshot().isLive());
        QCOMPARE(store().snapshot().balance, 0);
        QVERIFY(store().snapshot().transactions.isEmpty());
        QCOMPARE(card.balance(), 0);
        QVERIFY(overview.recentOperations().isEmpty());
        QVERIFY(history.rows().isEmpty());
        QCOMPARE(history.total(), 0);
    }

    // An item that does not read as a list of tokens is set aside; the
    // sign-out goes on with the tokens that still read.
    void unreadableRevocationQueueNeverKeepsTheCustomerSignedIn_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("salvaged");
        QTest::newRow("not JSON") << QByteArray("[\"old-1\",") << QStringList();
        QTest::newRow("an object") << QByteArray(R"({"old-1":true})") << QStringList();
        QTest::newRow("a list with a number") << QByteArray(R"(["old-1",7])") << QStringList{u"old-1"_s};
    }
    void unreadableRevocationQueueNeverKeepsTheCustomerSignedIn()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, salvaged);
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        rig.secrets.items.insert(u"revocations"_s, stored);
        rig.service.clearRequests();
        // The log names the items, never what they hold.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(uR"(^the keychain item revocations could not be read; set aside as revocations\.unreadable-[0-9]{8}T[0-9]{6}Z$)"_s));
        store().perform([this] { return store().signOut(); });
        rig.drive(4000);
        QVERIFY(!store().busy());
        QVERIFY(store().error().isEmpty());
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!rig.secrets.items.contains(u"cloud"_s));
        QCOMPARE(store().toast(), L("Вы вышли из аккаунта. Dodazu доступен без входа."));
        // Every token that still read went to the service, the signed-out one last.
        const auto logout = rig.requestsTo(u"/auth/logout"_s);
        QCOMPARE(logout.size(), salvaged.size() + 1);
        QCOMPARE(logout.last().header(u"Authorization"_s), u"Bearer token-1"_s);
        QVERIFY(queued().isEmpty());
        // What could not be read is kept under another name.
        QStringList setAside;
        for (auto it = rig.secrets.items.cbegin(); it != rig.secrets.items.cend(); ++it) {
            if (it.key().startsWith(u"revocations.unreadable-"_s))
                setAside.append(it.key());
        }
        QCOMPARE(setAside.size(), 1);
        QCOMPARE(rig.secrets.items.value(setAside.first()), stored);
    }

    void deletingTheAccount()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        Pending<void> deleted(store().deleteOwnAccount());
        rig.drive(4000);
        QVERIFY(deleted.succeeded());
        QCOMPARE(store().toast(), L("Аккаунт Dodazu удалён"));
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!rig.secrets.items.contains(u"cloud"_s));
        QVERIFY(queued().isEmpty());
        QVERIFY(rig.requestsTo(u"/auth/logout"_s).isEmpty());
        const auto confirm = rig.requestsTo(u"/auth/deletion/confirm"_s);
        QCOMPARE(confirm.size(), 1);
        QVERIFY(!confirm[0].json()[u"confirmation"_s].toString().isEmpty());
    }

    void deletedAccountLeavesEvenWhenTheTokenCannotBeRemoved()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        FlakySecrets flaky(rig.secrets);
        flaky.failRemoving = u"cloud"_s;
        SecureStore::setBackend(&flaky);
        store().perform([this] { return store().deleteOwnAccount(); });
        rig.drive(4000);
        SecureStore::setBackend(&rig.secrets);
        QVERIFY(!store().busy());
        QVERIFY(store().browsingAsGuest());
        QVERIFY(!store().user());
        QCOMPARE(store().toast(), L("Аккаунт Dodazu удалён"));
        QCOMPARE(store().error(), u"Не удалось удалить сохранённую сессию Dodazu."_s);
        QVERIFY(!UserDefaults::standard().contains(u"cloudAccount"_s));
    }

    void deletionNeedsAFullConfirmation()
    {
        rig.signedInAccount({{u"pin"_s, u"1234"_s}});
        rig.confirmRun(true);
        QVERIFY(rig.startStore());
        store().perform([this] { return store().deleteOwnAccount(); });
        rig.drive(100);
        QVERIFY(store().reauthRequested());
        QVERIFY(store().user());
        QCOMPARE(rig.secrets.items.value(u"cloud"_s), QByteArray("token-1"));
    }
};

WALLET_TEST_MAIN(StoreSessionTest)
#include "tst_storesession.moc"
