#include "DoubleClient.h"
#include "FailingWrites.h"
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "features/account/NotificationsViewModel.h"
#include "features/account/ProfileViewModel.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/SubmissionsInDoubt.h"
#include "features/security/FullConfirmationModel.h"
#include "features/security/PinEditorModel.h"
#include "features/security/SecurityCenterModel.h"
#include "features/security/SessionConfirmationModel.h"
#include "features/security/SignInModel.h"
#include "features/security/VerificationModel.h"
#include "features/security/WalletAuthentication.h"
#include "localization/L.h"
#include "model/WalletCredentials.h"
#include "platform/AppEvents.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletConfirmation.h"
#include "store/WalletCornerNotice.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "ui/shell/RootViewModel.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// Sign-in (web and by code), the session confirmation, the security centre
// and the full confirmation against the service double.
namespace {
// An action the service answers with a demand to confirm the session again.
QCoro::Task<void> refusedForReconfirmation()
{
    throw WalletClientError::reauthRequired(u"Подтвердите вход ещё раз"_s);
    co_return;
}
} // namespace

class SecurityFlowsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;
    QList<QUrl> opened;
    bool openerWorks = true;
    WalletAuthentication *auth = nullptr;

    WalletStore &store() { return rig.store(); }
    // Why a launch does not know who signed in.
    enum class UnknownSignIn { keyringUnread, tokenRefused, itemAbsent };

    void installDriver()
    {
        auto driver = std::make_unique<WalletAuthentication>(&store(), [this](const QUrl &url) {
            opened.append(url);
            return openerWorks;
        });
        auth = driver.get();
        store().setAuthentication(std::move(driver));
    }
    // Runs the event loop (and the fake clock) until no action runs.
    // start() to its end and the first refresh with the contact status.
    bool started()
    {
        if (!rig.startStore())
            return false;
        rig.drive(600);
        return true;
    }
    bool idle() { return rig.driveWhileBusy(); }
    // Drives until no action runs, in front of the confirmation or behind
    // it (an action behind it leaves the store not busy).
    bool actionsEnded()
    {
        for (int i = 0; i < 200 && (store().busy() || store().actionBehind()); ++i)
            rig.drive(50);
        return !store().busy() && !store().actionBehind();
    }

    // The next read of the session list fails with a server error.
    void failNextSessionList()
    {
        ServiceDouble::Answer broken;
        broken.path = u"/auth/sessions"_s;
        broken.method = u"GET"_s;
        broken.status = 500;
        broken.body = R"({"error":"Сбой","code":"x"})";
        broken.times = 1;
        rig.service.program(broken);
    }
    QJsonArray codes() { return rig.service.control("GET", u"/__double/codes"_s).toArray(); }
    QString lastCode() { return codes().last().toObject().value(u"code"_s).toString(); }
    QString callbackFromStartPage(const QUrl &start)
    {
        DoubleClient client(rig.service);
        const DoubleClient::Answer answer = client.send("GET", start.path() + u'?' + start.query(QUrl::FullyEncoded));
        return answer.status == 302 ? QString::fromUtf8(answer.header("location")) : QString();
    }
    void pinAccount(bool confirmed, bool byPin = false)
    {
        rig.signedInAccount(QJsonObject{{u"pin"_s, u"1234"_s}});
        if (confirmed)
            rig.confirmRun(byPin);
    }
    // The service stops counting this launch's run as confirmed (it asks
    // for the run to be confirmed again).
    void serviceStopsConfirmingTheRun()
    {
        DoubleClient client(rig.service);
        const DoubleClient::Headers run = DoubleClient::signedIn("token-1", WalletRunContext::current()->id.toUtf8());
        QCOMPARE(client.send("POST", u"/auth/pin/lock"_s, run, "{}").status, 200);
    }
    // PIN 1234 set for "u1" from another device's confirmed run.
    void setPinElsewhere()
    {
        const QByteArray elsewhere = DoubleClient::runId('b');
        rig.service.control("POST", u"/__double/runs/confirm"_s,
                            QJsonObject{{u"account"_s, u"u1"_s}, {u"runId"_s, QString::fromLatin1(elsewhere)}, {u"byPin"_s, false}});
        DoubleClient client(rig.service);
        QCOMPARE(client.send("POST", u"/auth/pin/set"_s, DoubleClient::signedIn("token-1", elsewhere), R"({"pin":"1234"})").status, 200);
    }
    // The next times POST /auth/pin/lock fail with a server error (-1: all).
    void failLocks(int times)
    {
        ServiceDouble::Answer broken;
        broken.path = u"/auth/pin/lock"_s;
        broken.method = u"POST"_s;
        broken.status = 503;
        broken.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
        broken.times = times;
        rig.service.program(broken);
    }
    // Away for 31 s with the lock on every return: the window locks.
    void lockByAbsence()
    {
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        store().setApplicationActive(false);
        rig.drive(31000);
        store().setApplicationActive(true);
        rig.settle();
    }
    // An action that runs until *released is set, then fails with text.
    std::shared_ptr<bool> performFailingOnRelease(const QString &text)
    {
        auto released = std::make_shared<bool>(false);
        store().perform([released, text]() -> QCoro::Task<void> {
            return [](std::shared_ptr<bool> released, QString text) -> QCoro::Task<void> {
                while (!*released)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                throw WalletClientError::message(text);
            }(released, text);
        });
        return released;
    }
    qsizetype sentLocks() { return rig.requestsTo(u"/auth/pin/lock"_s).size(); }
    // The position of the first request to path in the double's log, or -1.
    qsizetype firstSent(const QString &path)
    {
        const QList<ServiceDouble::Request> sent = rig.service.requests();
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (sent[i].path == path)
                return i;
        }
        return -1;
    }
    qsizetype lastSent(const QString &path)
    {
        const QList<ServiceDouble::Request> sent = rig.service.requests();
        for (qsizetype i = sent.size() - 1; i >= 0; --i) {
            if (sent[i].path == path)
                return i;
        }
        return -1;
    }
    // The session confirmation's code form, from sending to confirming.
    void confirmByCode()
    {
        VerificationModel code(&store());
        code.setReauthenticating(true);
        code.send();
        QVERIFY(idle());
        QVERIFY(code.pending());
        code.setCode(lastCode());
        code.confirm();
        QVERIFY(idle());
        rig.settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(rig.open());
        WalletAuthentication::overrideWebSite(rig.service.baseUrl());
    }
    void init()
    {
        rig.reset();
        opened.clear();
        openerWorks = true;
        installDriver();
    }

    void webSignInThroughTheBrowser()
    {
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        QVERIFY(started());
        store().signInAction(u"google"_s);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(store().authenticating());

        const QUrl start = opened.first();
        QCOMPARE(start.path(), u"/api/auth/wallet/start.php"_s);
        const QList<QPair<QString, QString>> items = QUrlQuery(start).queryItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0], qMakePair(u"provider"_s, u"google"_s));
        QCOMPARE(items[1].first, u"challenge"_s);
        QCOMPARE(items[1].second.size(), 43);
        QCOMPARE(items[2].first, u"state"_s);
        QCOMPARE(items[2].second.size(), 43);

        const QString callback = callbackFromStartPage(start);
        QVERIFY2(callback.startsWith(u"velmorrantwallet://oauth?"_s), qPrintable(callback));
        const QString state = items[2].second;
        // Foreign answers change nothing: the sign-in keeps waiting.
        const QString code = QUrlQuery(QUrl(callback)).queryItemValue(u"code"_s);
        auth->receive(QUrl(u"velmorrantwallet://oauth?code=%1&state=wrong"_s.arg(code)));
        auth->receive(QUrl(u"velmorrantwallet://other?code=%1&state=%2"_s.arg(code, state)));
        auth->receive(QUrl(u"velmorrantwallet://oauth?code=%1&state=%2&state=%2"_s.arg(code, state)));
        rig.settle();
        QVERIFY(auth->waiting());
        QVERIFY(rig.requestsTo(u"/auth/exchange"_s).isEmpty());

        // A second start while one waits is refused; the first goes on.
        {
            Pending<WalletCredentials> second(auth->signIn(u"yandex"_s));
            QVERIFY(second.wait());
            QVERIFY(second.failedWith<WalletClientError>());
            QVERIFY(auth->waiting());
        }

        auth->receive(QUrl(callback));
        QVERIFY(idle());
        const auto exchanges = rig.requestsTo(u"/auth/exchange"_s);
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges[0].header(u"X-Dodazu-Run-ID"_s), WalletRunContext::current()->id);
        QVERIFY(!exchanges[0].hasHeader(u"Authorization"_s));
        const QString verifier = exchanges[0].json().toObject().value(u"verifier"_s).toString();
        QCOMPARE(verifier.size(), 86);
        QCOMPARE(WalletAuthentication::challengeFor(verifier), items[1].second);
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(!store().clientToken().isEmpty());
        QCOMPARE(rig.secrets.items.value(u"cloud"_s), store().clientToken().toUtf8());
        QCOMPARE(store().toast(), L("Вы вошли в свой Dodazu"));
        QVERIFY(!store().authenticating());
    }

    void webSignInFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("cancel") << u"cancel"_s << u"Вход не завершён. Окно браузера закрыто или вход отменён."_s;
        QTest::newRow("no browser") << u"opener"_s << u"Вход не завершён. Окно браузера закрыто или вход отменён."_s;
        QTest::newRow("refused") << u"refused"_s
                                 << u"Вход отменён или недоступен для этого провайдера/региона. Попробуйте другой способ."_s;
        QTest::newRow("bad provider") << u"provider"_s << u"Вход уже выполняется."_s;
    }
    void webSignInFailures()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        QVERIFY(started());
        openerWorks = how != u"opener"_s;
        if (how == u"refused"_s)
            rig.service.control("POST", u"/__double/web-sign-in"_s, QJsonObject{{u"error"_s, u"access_denied"_s}});
        store().signInAction(how == u"provider"_s ? u"Google"_s : u"google"_s);
        if (how == u"cancel"_s) {
            QTRY_VERIFY(auth->waiting());
            auth->cancel();
        } else if (how == u"refused"_s) {
            QTRY_VERIFY(auth->waiting());
            const QString callback = callbackFromStartPage(opened.first());
            QVERIFY(callback.contains(u"error=access_denied"_s));
            auth->receive(QUrl(callback));
        }
        QVERIFY(idle());
        QCOMPARE(store().error(), L(text.toUtf8().constData()));
        QVERIFY(!store().user());
        QVERIFY(!store().authenticating());
        QVERIFY(rig.requestsTo(u"/auth/exchange"_s).isEmpty());
    }

    void codeSignIn()
    {
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        QVERIFY(started());
        VerificationModel form(&store());
        form.setSigningIn(true);
        QVERIFY(!form.canSend());
        form.setTarget(u"Anna@Example.com"_s);
        form.send();
        QVERIFY(idle());
        QVERIFY(form.pending());
        const auto starts = rig.requestsTo(u"/auth/otp/start"_s);
        QCOMPARE(starts.size(), 1);
        QVERIFY(!starts[0].hasHeader(u"Authorization"_s));
        QCOMPARE(starts[0].json()[u"purpose"_s].toString(), u"contact"_s);
        const QString challenge = starts[0].json()[u"challenge"_s].toString();

        const QString code = lastCode();
        for (const QString &typed : {code.left(5), code + u'1'}) {
            form.setCode(typed);
            QVERIFY(!form.canConfirm());
        }
        form.setCode(code);
        QVERIFY(form.canConfirm());
        form.confirm();
        QVERIFY(idle());
        const auto confirms = rig.requestsTo(u"/auth/otp/confirm"_s);
        QCOMPARE(confirms.size(), 1);
        QCOMPARE(confirms[0].json()[u"id"_s].toString(), codes().last().toObject()[u"id"_s].toString());
        QCOMPARE(WalletAuthentication::challengeFor(confirms[0].json()[u"verifier"_s].toString()), challenge);
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(!form.pending());
        QCOMPARE(store().section(), Section::home);
    }

    // The sheets stay made for the life of the program. A sign-in by code
    // leaves the sign-in form empty (neither the address nor "Контакт
    // подтверждён" for whoever opens it next); a code asked for a
    // re-confirmation is gone when its sheet closes and when the account
    // signs out.
    void formsStartOverForTheNextAccount()
    {
        rig.service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        QVERIFY(started());
        store().setShowSignIn(true);
        VerificationModel signInForm(&store());
        signInForm.setSigningIn(true);
        signInForm.setTarget(u"anna@example.com"_s);
        signInForm.send();
        QVERIFY(idle());
        signInForm.setCode(lastCode());
        signInForm.confirm();
        QVERIFY(idle());
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(!store().showSignIn());
        QVERIFY(!signInForm.pending());
        QCOMPARE(signInForm.target(), QString());
        QCOMPARE(signInForm.message(), QString());

        // A re-confirmation code asked for, then its sheet closed.
        store().setReauthRequested(true);
        VerificationModel reauth(&store());
        reauth.setReauthenticating(true);
        QCOMPARE(reauth.target(), u"anna@example.com"_s);
        reauth.send();
        QVERIFY(idle());
        QVERIFY(reauth.pending());
        reauth.setCode(u"12"_s);
        store().setReauthRequested(false);
        QVERIFY(!reauth.pending());
        QCOMPARE(reauth.code(), QString());
        QCOMPARE(reauth.target(), u"anna@example.com"_s); // the confirmed contact, filled in again

        // Asked for again, then the account signs out: nothing of it stays.
        reauth.send();
        QVERIFY(idle());
        QVERIFY(reauth.pending());
        store().signOutAction();
        QVERIFY(idle());
        QVERIFY(!store().user());
        QVERIFY(!reauth.pending());
        QCOMPARE(reauth.target(), QString());
        QCOMPARE(reauth.message(), QString());
    }

    // The session confirmation may stay up while one account leaves and the
    // next loads: the last one's digits and answers go with it.
    void confirmationScreenForgetsTheLastAccount()
    {
        pinAccount(false);
        QVERIFY(started());
        SessionConfirmationModel gate(&store());
        gate.setPin(u"0000"_s);
        QVERIFY(idle());
        rig.drive(600);
        QCOMPARE(gate.attemptsText(), L("Неверный код. Осталось попыток: {0}", 4));
        gate.setPin(u"12"_s);
        gate.signOut();
        QVERIFY(idle());
        QVERIFY(!store().user());
        QVERIFY(!gate.outcome());
        QCOMPARE(gate.attemptsText(), QString());
        QCOMPARE(gate.pin(), QString());
        QCOMPARE(gate.visual(), u"idle"_s);
    }

    // A contact e-mail confirmed on the profile becomes the account's own
    // address (the profile shows it) as well as the receipt e-mail; the
    // service's success stays a success when the refresh after it fails.
    void confirmedContactEmailBecomesTheAccounts_data()
    {
        QTest::addColumn<bool>("refreshFails");
        QTest::newRow("refreshed") << false;
        QTest::newRow("refresh fails") << true;
    }
    void confirmedContactEmailBecomesTheAccounts()
    {
        QFETCH(bool, refreshFails);
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(started());
        ProfileViewModel profile;
        QCOMPARE(profile.emailLine(), u"anna@example.com"_s);
        VerificationModel contacts(&store());
        contacts.shown();
        if (contacts.showEmailNotice())
            contacts.editEmail();
        contacts.setTarget(u"Anna.New@Example.com"_s);
        contacts.send();
        QVERIFY(idle());
        QVERIFY(contacts.pending());
        contacts.setCode(lastCode());
        if (refreshFails) {
            ServiceDouble::Answer broken;
            broken.path = u"/v1/state"_s;
            broken.status = 500;
            broken.body = R"({"error":"Сбой","code":"x"})";
            rig.service.program(broken);
        }
        contacts.confirm();
        QVERIFY(idle());
        QCOMPARE(rig.requestsTo(u"/auth/otp/confirm"_s).size(), 1);
        QCOMPARE(store().email(), u"anna.new@example.com"_s);
        QCOMPARE(store().user()->email, u"anna.new@example.com"_s);
        QCOMPARE(store().user()->id, u"u1"_s);
        QCOMPARE(profile.emailLine(), u"anna.new@example.com"_s);
        QCOMPARE(store().toast(), L("Контакт подтверждён"));
        QCOMPARE(store().error().isEmpty(), !refreshFails);
        QVERIFY(!contacts.pending());
    }

    void pinGate()
    {
        pinAccount(false);
        QVERIFY(started());
        QVERIFY(store().needsRunConfirmation());
        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        gate.setPin(u"0000"_s); // the fourth digit submits
        QCOMPARE(gate.visual(), u"checking"_s);
        QCOMPARE(gate.heldDots(), 4);
        QVERIFY(gate.pin().isEmpty());
        QVERIFY(idle());
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
        QCOMPARE(gate.attemptsText(), L("Неверный код. Осталось попыток: {0}", 4));
        rig.drive(600);
        QCOMPARE(gate.visual(), u"idle"_s);

        for (int attempt = 0; attempt < 4; ++attempt) {
            gate.setPin(u"9999"_s);
            QVERIFY(idle());
            rig.drive(600);
        }
        QVERIFY(!gate.showGate());
        QVERIFY(gate.exhausted());
        QVERIFY(gate.showCode());
        VerificationModel code(&store());
        code.setReauthenticating(true);
        QCOMPARE(code.target(), u"anna@example.com"_s);
        QVERIFY(!code.targetEditable());
    }

    void pinGateUnlocks()
    {
        pinAccount(false);
        QVERIFY(started());
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.drive(400);
        QCOMPARE(gate.visual(), u"idle"_s); // success shown, then settled
        QTRY_VERIFY(!store().needsRunConfirmation());
        QVERIFY(!store().pinCelebrating());
    }

    // The lock's request fails, so the service still counts the run as
    // confirmed. Whatever then takes the PIN away ("Забыли код?", five wrong
    // PINs, a PIN forgotten on another device), the window waits for a
    // one-time code, as for a run the service asks to confirm; the lock goes
    // again before the confirmation asks the service anything.
    void aLockTheServiceMissedNeverOpensWithoutACode_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("neverHeard"); // every lock fails until the code is asked for
        QTest::newRow("forgotten PIN") << u"forget"_s << false;
        QTest::newRow("attempts used up") << u"attempts"_s << false;
        QTest::newRow("PIN forgotten elsewhere") << u"elsewhere"_s << false;
        // The service counts the run as confirmed all along: only the
        // window's own hold keeps it closed.
        QTest::newRow("PIN forgotten elsewhere, the lock never heard") << u"elsewhere"_s << true;
    }
    void aLockTheServiceMissedNeverOpensWithoutACode()
    {
        QFETCH(QString, way);
        QFETCH(bool, neverHeard);
        pinAccount(true);
        QVERIFY(started());
        QVERIFY(store().fullyConfirmed());
        failLocks(neverHeard ? -1 : 1);
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(store().lockUnheard());
        QCOMPARE(sentLocks(), 1);

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        QString pinPath = u"/auth/pin/forget"_s;
        if (way == u"forget"_s) {
            gate.forget();
            QVERIFY(idle());
        } else if (way == u"attempts"_s) {
            pinPath = u"/auth/pin/unlock"_s;
            for (int attempt = 0; attempt < 5; ++attempt) {
                gate.setPin(u"9999"_s);
                QVERIFY(idle());
                rig.drive(600);
            }
            QVERIFY(gate.exhausted());
        } else {
            DoubleClient client(rig.service);
            const DoubleClient::Headers other = DoubleClient::signedIn("token-1", DoubleClient::runId('b'));
            QCOMPARE(client.send("POST", u"/auth/pin/forget"_s, other, "{}").status, 200);
            for (int i = 0; i < 20 && store().appLocked(); ++i)
                rig.drive(500);
        }
        QCOMPARE(store().error(), QString());
        if (way != u"elsewhere"_s) {
            // Heard before the PIN was asked about.
            QCOMPARE(sentLocks(), 2);
            QVERIFY(lastSent(u"/auth/pin/lock"_s) < firstSent(pinPath));
        }
        QVERIFY(!store().pinEnabled());
        QVERIFY(!store().appLocked());
        QVERIFY(!store().runConfirmed());
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(gate.showCode());
        // Polls open nothing.
        rig.drive(12000);
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(!store().runConfirmed());
        QCOMPARE(store().lockUnheard(), neverHeard);
        if (neverHeard) {
            // Asking for a code waits for the lock too.
            VerificationModel code(&store());
            code.setReauthenticating(true);
            code.send();
            QVERIFY(idle());
            QCOMPARE(store().error(), u"Сервис перегружен"_s);
            QVERIFY(rig.requestsTo(u"/auth/otp/start"_s).isEmpty());
            QVERIFY(store().needsRunConfirmation());
            store().setError(QString());
            rig.service.clearAnswers();
        }

        confirmByCode();
        QCOMPARE(store().error(), QString());
        QVERIFY(!store().lockUnheard());
        QVERIFY(store().runConfirmed());
        QVERIFY(!store().needsRunConfirmation());
    }

    // A lock the service cannot hear of: "Забыли код?" and the PIN say so
    // and leave the window locked, with nothing sent in its name.
    void aLockThatCannotBeSentKeepsTheWindowLocked()
    {
        pinAccount(true);
        QVERIFY(started());
        failLocks(-1);
        lockByAbsence();
        QVERIFY(store().lockUnheard());
        SessionConfirmationModel gate(&store());
        gate.forget();
        QVERIFY(idle());
        QCOMPARE(store().error(), u"Сервис перегружен"_s);
        store().setError(QString());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        QCOMPARE(store().error(), u"Сервис перегружен"_s);
        QVERIFY(store().appLocked());
        QVERIFY(gate.showGate());
        QVERIFY(rig.requestsTo(u"/auth/pin/forget"_s).isEmpty());
        QVERIFY(rig.requestsTo(u"/auth/pin/unlock"_s).isEmpty());
        QCOMPARE(sentLocks(), 3);
    }

    // Until the service acknowledges the lock it goes again, after a growing
    // pause and at once when the service answers again; then no more.
    void theLockGoesAgainUntilItIsHeard()
    {
        pinAccount(true);
        QVERIFY(started());
        failLocks(3);
        lockByAbsence();
        QCOMPARE(sentLocks(), 1);
        rig.drive(2100);
        QCOMPARE(sentLocks(), 2);
        rig.drive(5100);
        QCOMPARE(sentLocks(), 3);
        QVERIFY(store().lockUnheard());
        // Offline, then a poll gets through: the lock goes before its 15 s
        // pause is over.
        StoreWriter(store()).setConnected(false);
        rig.drive(9000);
        QVERIFY(store().connected());
        QCOMPARE(sentLocks(), 4);
        QVERIFY(!store().lockUnheard());
        rig.drive(120000);
        QCOMPARE(sentLocks(), 4);
        // Heard: the service asks for the PIN again.
        QVERIFY(store().appLocked());
        QVERIFY(!store().runConfirmed());
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(sentLocks(), 4);
    }

    // A 2xx to the lock is heard whatever its body says: no record, or a
    // body that does not read. The lock goes once, and the PIN opens the
    // window.
    void aLockAnsweredWithoutARecordIsHeard_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("garbled"); // the double's own answer, cut in half
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("empty 200") << 200 << QByteArray() << false;
        QTest::newRow("null") << 200 << QByteArray("null") << false;
        QTest::newRow("garbled 2xx") << 200 << QByteArray() << true;
    }
    void aLockAnsweredWithoutARecordIsHeard()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, garbled);
        pinAccount(true);
        QVERIFY(started());
        ServiceDouble::Answer answer;
        answer.path = u"/auth/pin/lock"_s;
        answer.method = u"POST"_s;
        answer.status = status;
        answer.body = body;
        answer.handled = !garbled;
        answer.garble = garbled;
        rig.service.program(answer);
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(!store().lockUnheard());
        rig.drive(120000);
        QCOMPARE(sentLocks(), 1);
        // The service has heard it: the polls read the run as waiting.
        QVERIFY(!store().runConfirmed());
        QVERIFY(store().appLocked());

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QCOMPARE(store().error(), QString());
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(sentLocks(), 1);
    }

    // "Забыли код?" leaves the window waiting for a one-time code; a PIN
    // then set on another device brings the PIN pad back, and that PIN,
    // confirmed by the service, opens the window.
    void aPinSetElsewhereAfterForgettingOpensTheWindow()
    {
        pinAccount(true);
        QVERIFY(started());
        lockByAbsence();
        QVERIFY(!store().lockUnheard());
        SessionConfirmationModel gate(&store());
        gate.forget();
        QVERIFY(idle());
        QCOMPARE(store().error(), QString());
        QVERIFY(gate.showCode());
        QVERIFY(store().needsRunConfirmation());

        const QByteArray elsewhere = DoubleClient::runId('b');
        rig.service.control("POST", u"/__double/runs/confirm"_s,
                            QJsonObject{{u"account"_s, u"u1"_s}, {u"runId"_s, QString::fromLatin1(elsewhere)}, {u"byPin"_s, false}});
        DoubleClient client(rig.service);
        QCOMPARE(client.send("POST", u"/auth/pin/set"_s, DoubleClient::signedIn("token-1", elsewhere), R"({"pin":"5678"})").status, 200);
        for (int i = 0; i < 20 && !gate.showGate(); ++i)
            rig.drive(500);
        QVERIFY(gate.showGate());
        QVERIFY(store().needsRunConfirmation());

        gate.setPin(u"5678"_s);
        QVERIFY(idle());
        rig.settle();
        QCOMPARE(store().error(), QString());
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
        QVERIFY(store().runConfirmed());
        QVERIFY(!store().needsRunConfirmation());
        // And it stays open.
        rig.drive(12000);
        QVERIFY(!store().needsRunConfirmation());
    }

    // The lock of the last account is still on its way when another one
    // signs in and locks: the answer that then comes, for the account
    // before, is not taken for the new lock, which goes with the new
    // account's token. The clock moves only as far as each step needs (the
    // first lock's answer is held, not timed out).
    void anAnswerForTheSessionBeforeIsNotTakenForTheLock()
    {
        pinAccount(true);
        const WalletCredentials boris = rig.anotherAccount();
        rig.service.control("POST", u"/__double/seed"_s,
                            QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, u"u2"_s},
                                                                              {u"name"_s, boris.user.name},
                                                                              {u"email"_s, boris.user.email},
                                                                              {u"token"_s, boris.token},
                                                                              {u"data"_s, QJsonObject{{u"pin"_s, u"4321"_s}}}}}}});
        rig.service.control("POST", u"/__double/runs/confirm"_s,
                            QJsonObject{{u"account"_s, u"u2"_s}, {u"runId"_s, WalletRunContext::current()->id}, {u"byPin"_s, false}});
        QVERIFY(started());
        rig.service.holdNext(u"/auth/pin/lock"_s, u"first-lock"_s, u"POST"_s);
        rig.heldPaths = {u"/auth/pin/lock"_s};
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        lockByAbsence();
        QTRY_COMPARE(sentLocks(), 1);
        QVERIFY(store().lockUnheard());

        // The first lock's answer waits at the double: the sign-in, its
        // launch, an absence and the lock.
        Pending<void> accepted(store().acceptCredentials(boris));
        for (int step = 0; step < 20 && !accepted.done(); ++step)
            rig.drive(500);
        QVERIFY(accepted.succeeded());
        QCOMPARE(store().user()->id, u"u2"_s);
        QVERIFY(store().pinEnabled());
        QVERIFY(store().runConfirmed());
        store().setApplicationActive(false);
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        store().setApplicationActive(true);
        QVERIFY(store().appLocked());
        QVERIFY(store().lockUnheard());
        QCOMPARE(sentLocks(), 1); // the first one is still on its way

        rig.service.openGate(u"first-lock"_s);
        rig.heldPaths.clear();
        rig.settle();
        QTRY_VERIFY(!store().lockUnheard());
        const QList<ServiceDouble::Request> locks = rig.requestsTo(u"/auth/pin/lock"_s);
        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks[0].header(u"Authorization"_s), u"Bearer token-1"_s);
        QCOMPARE(locks[1].header(u"Authorization"_s), u"Bearer token-2"_s);
        QVERIFY(store().appLocked());
    }

    // The lock falls during an absence, and the customer opens it again
    // while the window stays inactive: a web sign-in on the lock screen
    // whose browser part takes its time, the desktop not raising the window
    // when the callback comes (or any unlock that comes while away). The
    // absence starts again from the unlock, and the lock falls again once it
    // reaches its time, the window still inactive.
    void anUnlockWhileAwayIsLockedAgain_data()
    {
        QTest::addColumn<bool>("bySignIn"); // else by the PIN
        QTest::newRow("a web sign-in") << true;
        QTest::newRow("the PIN") << false;
    }
    void anUnlockWhileAwayIsLockedAgain()
    {
        QFETCH(bool, bySignIn);
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        store().setApplicationActive(false);
        rig.drive(31000);
        QVERIFY(store().appLocked());

        qint64 unlockedAt = -1;
        const QMetaObject::Connection unlocked = connect(&store(), &WalletStore::runConfirmedAgain, this,
                                                         [this, &unlockedAt] { unlockedAt = rig.clock.monotonicMs(); });
        SessionConfirmationModel gate(&store());
        SignInModel signIn(&store());
        if (bySignIn) {
            gate.repeatSignIn();
            signIn.signIn(u"google"_s);
            QTRY_COMPARE(opened.size(), 1);
            rig.drive(40000); // a password, a second factor
            auth->receive(QUrl(callbackFromStartPage(opened.last())));
        } else {
            gate.setPin(u"1234"_s);
        }
        QVERIFY(idle());
        rig.settle();
        disconnect(unlocked);
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(!store().applicationActive());
        QVERIFY(unlockedAt >= 0);

        rig.drive(unlockedAt + 29500 - rig.clock.monotonicMs());
        QVERIFY(!store().appLocked());
        rig.drive(1000);
        QVERIFY(store().appLocked());
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(!store().applicationActive());
    }

    // A lock that becomes due after the absence has reached its time falls
    // then: while the window stays inactive (the lock switched on meanwhile,
    // here by hand), or on the return, which judges the absence by both
    // clocks (the wall clock was set back while away).
    void aLockThatBecomesDueWhileAwayFalls_data()
    {
        QTest::addColumn<bool>("returning");
        QTest::newRow("while away") << false;
        QTest::newRow("on the return, the wall clock set back") << true;
    }
    void aLockThatBecomesDueWhileAwayFalls()
    {
        QFETCH(bool, returning);
        pinAccount(true);
        QVERIFY(started());
        store().setApplicationActive(false);
        if (returning)
            rig.clock.setWall(rig.clock.wallSeconds() - 3600);
        rig.drive(31000);
        QVERIFY(!store().appLocked()); // not asked for
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        if (returning)
            store().setApplicationActive(true); // in the same turn
        else
            rig.settle();
        QVERIFY(store().appLocked());
        rig.settle();
        QCOMPARE(sentLocks(), 1);
    }

    // A sign-in whose answer is on its way when the lock falls (the browser's
    // part done and its code being exchanged, or a sign-in by code being
    // confirmed) opens nothing, though the service never heard of that lock:
    // the session it begins starts locked, the service hears of its lock, and
    // the customer confirms again.
    void aSignInBegunBeforeTheLockKeepsIt_data()
    {
        QTest::addColumn<bool>("byCode"); // else a web sign-in
        QTest::newRow("a web sign-in's exchange") << false;
        QTest::newRow("a sign-in by code") << true;
    }
    void aSignInBegunBeforeTheLockKeepsIt()
    {
        QFETCH(bool, byCode);
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        store().setShowSignIn(true);
        const QString confirming = byCode ? u"/auth/otp/confirm"_s : u"/auth/exchange"_s;
        rig.service.holdNext(confirming, u"confirming"_s, u"POST"_s);
        rig.heldPaths = {confirming};
        VerificationModel form(&store());
        SignInModel signIn(&store());
        if (byCode) {
            form.setSigningIn(true);
            form.setTarget(u"anna@example.com"_s);
            form.send();
            QVERIFY(idle());
            form.setCode(lastCode());
            form.confirm();
        } else {
            signIn.signIn(u"google"_s);
            QTRY_COMPARE(opened.size(), 1);
            auth->receive(QUrl(callbackFromStartPage(opened.last())));
        }
        QTRY_COMPARE(rig.requestsTo(confirming).size(), 1);

        failLocks(-1);
        store().setApplicationActive(false);
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        store().setApplicationActive(true);
        QVERIFY(store().appLocked());
        QVERIFY(store().lockUnheard());
        QVERIFY(store().actionBehind());

        rig.service.openGate(u"confirming"_s);
        rig.heldPaths.clear();
        for (int step = 0; step < 40 && store().actionBehind(); ++step)
            rig.drive(500);
        QVERIFY(!store().actionBehind());
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(store().clientToken() != u"token-1"_s);
        QVERIFY(store().appLocked());
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(store().lockUnheard());
        QCOMPARE(store().toast(), QString());
        QCOMPARE(store().error(), QString());

        // The service answers again: the lock it hears is the new session's.
        rig.service.clearAnswers();
        rig.drive(30000);
        QVERIFY(!store().lockUnheard());
        QCOMPARE(rig.requestsTo(u"/auth/pin/lock"_s).last().header(u"Authorization"_s),
                 u"Bearer "_s + store().clientToken());
        QVERIFY(store().needsRunConfirmation());
        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
    }

    // The repeat sign-in on the confirmation of a run that waits for it, the
    // customer in the browser past the lock's time: whether a lock was due
    // while away is for a status read after the return to say, and it says
    // so before the session the sign-in begins. None was (the PIN off; the
    // run still waiting when the window came back before the browser's
    // part was done): the new session opens with its notice. The run
    // confirmed at the service meanwhile (a PIN whose answer was lost): the
    // lock falls, and the new session starts locked.
    void aSignInAcrossAnAbsenceIsJudgedFirst_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("backFirst"); // back, and judged, before the browser's part is done
        QTest::addColumn<bool>("lockWasDue");
        QTest::newRow("no PIN, back with the callback") << false << false << false;
        QTest::newRow("back before the callback") << true << true << false;
        QTest::newRow("the run confirmed meanwhile") << true << false << true;
    }
    void aSignInAcrossAnAbsenceIsJudgedFirst()
    {
        QFETCH(bool, pin);
        QFETCH(bool, backFirst);
        QFETCH(bool, lockWasDue);
        if (pin)
            pinAccount(false);
        else
            rig.signedInAccount();
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        QVERIFY(store().needsRunConfirmation());
        SessionConfirmationModel gate(&store());
        gate.repeatSignIn();
        QVERIFY(store().showSignIn());
        SignInModel signIn(&store());
        signIn.signIn(u"google"_s);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(auth->waiting());

        store().setApplicationActive(false);
        rig.drive(31000);
        if (lockWasDue)
            rig.confirmRun(false);
        const QUrl callback(callbackFromStartPage(opened.last()));
        if (backFirst) {
            store().setApplicationActive(true);
            Pending<void> read(store().refresh());
            rig.settle();
            QVERIFY(read.done());
            QVERIFY(!store().appLocked());
            QVERIFY(auth->waiting());
            auth->receive(callback);
        } else {
            // The callback brings the window forward: the return comes as
            // the code is being exchanged.
            auth->receive(callback);
            store().setApplicationActive(true);
        }
        QVERIFY(actionsEnded());
        rig.settle();
        QCOMPARE(rig.requestsTo(u"/auth/exchange"_s).size(), 1);
        QVERIFY(store().clientToken() != u"token-1"_s);
        QCOMPARE(store().appLocked(), lockWasDue);
        QCOMPARE(store().needsRunConfirmation(), lockWasDue);
        QCOMPARE(store().toast(), lockWasDue ? QString() : L("Вы вошли в свой Dodazu"));
        QCOMPARE(store().error(), QString());
    }

    // A PIN typed on the lock screen whose answer is slow: the status the
    // next read brings opens the window meanwhile, the customer leaves and
    // the lock falls again, the service out of reach of it (so it still
    // counts the run as confirmed by that PIN). The PIN's answer, when it
    // comes, was for the lock before: the window stays locked, never open
    // for a moment.
    void aPinAnswerFromBeforeTheLockKeepsIt()
    {
        pinAccount(true);
        QVERIFY(started());
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(!store().lockUnheard());

        rig.service.holdNext(u"/auth/pin/unlock"_s, u"pin"_s, u"POST"_s);
        rig.heldPaths = {u"/auth/pin/unlock"_s};
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QTRY_COMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
        Pending<void> read(store().refresh());
        rig.settle();
        QVERIFY(read.done());
        QVERIFY(!store().needsRunConfirmation());

        failLocks(-1);
        store().setApplicationActive(false);
        rig.drive(30000);
        QVERIFY(store().appLocked());
        rig.settle();
        QVERIFY(store().lockUnheard());

        bool opened = false;
        const QMetaObject::Connection watch = connect(&store(), &WalletStore::sessionStateChanged, this, [this, &opened] {
            opened = opened || !store().needsRunConfirmation();
        });
        rig.service.openGate(u"pin"_s);
        rig.heldPaths.clear();
        rig.settle();
        QVERIFY(idle());
        rig.settle();
        disconnect(watch);
        QVERIFY(!opened);
        QVERIFY(store().appLocked());
        QVERIFY(store().needsRunConfirmation());
    }

    // A status read is on its way when the PIN changes here, and the
    // service is slow: its answer, made before the change, comes after it.
    // It is dropped, neither taken nor kept on this computer: after a PIN
    // set, the customer away past the lock's time comes back to the
    // confirmation, not the dashboard; after a PIN removed, no lock asks for
    // a PIN that is gone.
    void aStatusReadFromBeforeAPinChangeIsDropped_data()
    {
        QTest::addColumn<bool>("setting"); // else removing
        QTest::newRow("a PIN set") << true;
        QTest::newRow("the PIN removed") << false;
    }
    void aStatusReadFromBeforeAPinChangeIsDropped()
    {
        QFETCH(bool, setting);
        if (setting) {
            rig.signedInAccount();
            rig.confirmRun(false);
        } else {
            pinAccount(true);
        }
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        RootViewModel root;
        root.setStore(&store());
        root.appear();
        QCOMPARE(store().pinEnabled(), !setting);

        rig.service.holdNext(u"/v1/verification"_s, u"status"_s, u"GET"_s);
        rig.heldPaths = {u"/v1/verification"_s};
        const qsizetype reads = rig.requestsTo(u"/v1/verification"_s).size();
        for (int i = 0; i < 20 && rig.requestsTo(u"/v1/verification"_s).size() == reads; ++i)
            rig.drive(1000);
        QCOMPARE(rig.requestsTo(u"/v1/verification"_s).size(), reads + 1);
        Pending<void> change(setting ? store().setSessionPin(u"1234"_s, std::nullopt)
                                     : store().removeSessionPin(u"1234"_s));
        rig.settle();
        QVERIFY(change.succeeded());
        QCOMPARE(store().pinEnabled(), setting);
        rig.service.openGate(u"status"_s);
        rig.heldPaths.clear();
        rig.settle();
        QCOMPARE(store().pinEnabled(), setting);
        QCOMPARE(UserDefaults::standard().boolean(u"wallet.appLock.pinOn"_s), setting);

        store().setApplicationActive(false);
        rig.drive(31000);
        store().setApplicationActive(true);
        rig.settle();
        QCOMPARE(store().appLocked(), setting);
        QCOMPARE(root.showSessionConfirmation(), setting);
        QCOMPARE(root.showDashboard(), !setting);
        QCOMPARE(UserDefaults::standard().boolean(u"wallet.appLock.pinOn"_s), setting);
    }

    // An absence that reached the lock's time comes back to a held status
    // that alone says no lock applies, because it is stale: the PIN set on
    // another device meanwhile (no status is read while the window is
    // inactive), or a run the service has confirmed meanwhile (a PIN typed
    // before leaving, whose answer was lost). The first status read after
    // the return judges the absence: the lock falls, and only a
    // confirmation made after it opens the window, for good.
    void anAbsenceJudgedByAStaleStatusStillLocks_data()
    {
        QTest::addColumn<QString>("stale");
        QTest::newRow("PIN off") << u"pinOff"_s;
        QTest::newRow("not confirmed") << u"notConfirmed"_s;
    }
    void anAbsenceJudgedByAStaleStatusStillLocks()
    {
        QFETCH(QString, stale);
        const bool pinOff = stale == u"pinOff"_s;
        if (pinOff) {
            rig.signedInAccount();
            rig.confirmRun(false);
        } else {
            pinAccount(false);
        }
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        QCOMPARE(store().needsRunConfirmation(), !pinOff);
        QCOMPARE(store().pinEnabled(), !pinOff);

        store().setApplicationActive(false);
        rig.drive(1000);
        if (pinOff) {
            setPinElsewhere();
        } else {
            rig.confirmRun(true);
        }
        rig.drive(30000);
        QVERIFY(!store().appLocked()); // the held status says none is due
        // The account changed meanwhile: the refresh that judges the
        // absence publishes nothing of it before the lock has fallen.
        rig.answerState({{u"balance"_s, 777700}});
        bool publishedBeforeTheLock = false;
        const QMetaObject::Connection watch = connect(&store(), &WalletStore::snapshotChanged, this, [&] {
            publishedBeforeTheLock = publishedBeforeTheLock || !store().appLocked();
        });
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        store().setApplicationActive(true);
        rig.settle();
        for (int i = 0; i < 20 && !store().appLocked(); ++i)
            rig.drive(500);
        QVERIFY(store().appLocked());
        QVERIFY(store().needsRunConfirmation());
        QCOMPARE(store().toast(), QString());
        QVERIFY(!publishedBeforeTheLock);

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(store().snapshot().balance, 777700);
        rig.drive(12000);
        QVERIFY(!store().needsRunConfirmation());
    }

    // The run is held not confirmed (the launch's PIN pad, or the service
    // asking for the run again while an order runs, which then fails behind
    // the confirmation). The PIN is taken but its answer is lost, and the
    // customer steps away past the lock's time. The status read after the
    // return (or one that comes while the window is still away, a refresh
    // begun before) says the run is confirmed and the lock due: the lock
    // falls before any of that read is published. Nothing reads the run as
    // open on the way (the store, the navigation, the root view, the pages
    // told to reload), no held text shows over it, and the held text is
    // told once the PIN opens the window.
    void aJudgedLockFallsBeforeTheStatusShows_data()
    {
        QTest::addColumn<bool>("orderBehind");
        QTest::addColumn<bool>("readWhileAway");
        QTest::newRow("the launch's PIN pad") << false << false;
        QTest::newRow("an order behind a confirmation asked again") << true << false;
        QTest::newRow("a status read while still away") << true << true;
    }
    void aJudgedLockFallsBeforeTheStatusShows()
    {
        QFETCH(bool, orderBehind);
        QFETCH(bool, readWhileAway);
        const QString heldText = u"Заказ не оплачен"_s;
        pinAccount(orderBehind);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        RootViewModel root;
        root.setStore(&store());
        root.appear();
        if (orderBehind) {
            QVERIFY(!store().needsRunConfirmation());
            const auto released = performFailingOnRelease(heldText);
            rig.settle();
            serviceStopsConfirmingTheRun();
            for (int i = 0; i < 20 && !store().needsRunConfirmation(); ++i)
                rig.drive(1000);
            QVERIFY(store().actionBehind());
            *released = true;
            QVERIFY(actionsEnded());
            QCOMPARE(store().error(), QString()); // held back
        }
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(!store().appLocked());

        store().setApplicationActive(false);
        rig.drive(1000);
        rig.confirmRun(true); // the PIN was taken; its answer never came
        rig.drive(30000);
        QVERIFY(!store().appLocked());

        QStringList opened;
        int reloads = 0;
        const auto look = [&](const char *when) {
            if (!store().needsRunConfirmation())
                opened.append(u"store after "_s + QLatin1String(when));
            if (!store().navigation()->confirming())
                opened.append(u"navigation after "_s + QLatin1String(when));
            if (root.showDashboard() || !root.showSessionConfirmation())
                opened.append(u"root view after "_s + QLatin1String(when));
            if (!store().error().isEmpty() || !store().toast().isEmpty())
                opened.append(u"a card after "_s + QLatin1String(when));
        };
        QList<QMetaObject::Connection> watches{
            connect(&store(), &WalletStore::verificationChanged, this, [&] { look("the status"); }),
            connect(&store(), &WalletStore::runConfirmedChanged, this, [&] { look("the run's confirmation"); }),
            connect(&store(), &WalletStore::sessionStateChanged, this, [&] { look("the session state"); }),
            connect(&store(), &WalletStore::errorChanged, this, [&] { look("the error"); }),
            connect(&store(), &WalletStore::toastChanged, this, [&] { look("the toast"); }),
            connect(store().navigation(), &WalletNavigation::confirmingChanged, this, [&] { look("the navigation"); }),
            connect(&root, &RootViewModel::layersChanged, this, [&] { look("the layers"); }),
        };
        const QMetaObject::Connection counting = connect(&store(), &WalletStore::runConfirmedAgain, this, [&] { ++reloads; });
        const auto unwatch = qScopeGuard([&] {
            for (const QMetaObject::Connection &watch : std::as_const(watches))
                disconnect(watch);
            disconnect(counting);
        });
        if (readWhileAway) {
            Pending<void> read(store().refresh());
            rig.settle();
            QVERIFY(read.done());
            QVERIFY(store().appLocked());
            QVERIFY(!store().applicationActive());
        }
        store().setApplicationActive(true);
        rig.settle();
        for (int i = 0; i < 20 && !store().appLocked(); ++i)
            rig.drive(500);
        QVERIFY(store().appLocked());
        for (const QMetaObject::Connection &watch : std::as_const(watches))
            disconnect(watch);
        QCOMPARE(opened, QStringList());
        QCOMPARE(reloads, 0);

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(root.showDashboard());
        QCOMPARE(reloads, 1);
        QCOMPARE(store().error(), orderBehind ? heldText : QString());
    }

    // A refresh asked before the customer stepped away, under a held status
    // that says the PIN is off, answers once the absence has passed the
    // lock's time; meanwhile a PIN was set on another device. The status
    // read with it makes the lock due, and it falls before anything of the
    // new state (a new notification, its corner notice) is published. So it
    // does when the window comes back while that status read is on its way
    // (the return makes it stale): the status asked after the return judges.
    void aRefreshAnsweredPastAnAbsenceLocksBeforeItPublishes_data()
    {
        QTest::addColumn<bool>("backDuringTheRead");
        QTest::newRow("still away") << false;
        QTest::newRow("back during its status read") << true;
    }
    void aRefreshAnsweredPastAnAbsenceLocksBeforeItPublishes()
    {
        QFETCH(bool, backDuringTheRead);
        rig.signedInAccount();
        rig.confirmRun(false);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        QVERIFY(!store().pinEnabled());
        rig.service.control("POST", u"/__double/notifications"_s,
                            QJsonObject{{u"account"_s, u"u1"_s},
                                        {u"notification"_s, QJsonObject{{u"id"_s, u"n-new"_s}, {u"title"_s, u"Пополнение зачислено"_s}, {u"level"_s, u"success"_s}}}});
        rig.service.holdNext(u"/v1/state"_s, u"state"_s, u"GET"_s);
        rig.heldPaths = {u"/v1/state"_s};
        const qsizetype reads = rig.requestsTo(u"/v1/state"_s).size();
        Pending<void> refresh(store().refresh());
        QTRY_COMPARE(rig.requestsTo(u"/v1/state"_s).size(), reads + 1);

        store().setApplicationActive(false);
        rig.drive(1000);
        setPinElsewhere();
        rig.drive(30000);
        QVERIFY(!store().appLocked()); // the held status says none is due

        QStringList publishedBeforeTheLock;
        QList<QMetaObject::Connection> watches{
            connect(&store(), &WalletStore::snapshotChanged, this, [&] {
                if (!store().appLocked())
                    publishedBeforeTheLock.append(u"the state"_s);
            }),
            connect(&store(), &WalletStore::cornerNoticesChanged, this, [&] {
                if (!store().appLocked())
                    publishedBeforeTheLock.append(u"a corner notice"_s);
            }),
        };
        const auto unwatch = qScopeGuard([&] {
            for (const QMetaObject::Connection &watch : std::as_const(watches))
                disconnect(watch);
        });
        if (backDuringTheRead) {
            rig.service.holdNext(u"/v1/verification"_s, u"status"_s, u"GET"_s);
            rig.heldPaths.append(u"/v1/verification"_s);
        }
        const qsizetype statusReads = rig.requestsTo(u"/v1/verification"_s).size();
        rig.service.openGate(u"state"_s);
        if (backDuringTheRead) {
            QTRY_COMPARE(rig.requestsTo(u"/v1/verification"_s).size(), statusReads + 1);
            store().setApplicationActive(true);
            rig.service.openGate(u"status"_s);
        }
        rig.heldPaths.clear();
        QTRY_VERIFY(refresh.done());
        QVERIFY(refresh.succeeded());
        rig.settle();
        QVERIFY(store().appLocked());
        QCOMPARE(store().applicationActive(), backDuringTheRead);
        QVERIFY(store().needsRunConfirmation());
        QCOMPARE(publishedBeforeTheLock.join(u", "_s), QString());
    }

    // A one-time code (the full confirmation) typed before the lock whose
    // answer comes after it fell: it lifts nothing, though the service,
    // having taken the code after it heard of the lock, counts the run as
    // confirmed; and its notice does not show over the lock.
    void aCodeBegunBeforeTheLockKeepsIt()
    {
        pinAccount(true, true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        VerificationModel form(&store());
        form.setReauthenticating(true);
        form.send();
        QVERIFY(idle());
        QVERIFY(form.pending());
        form.setCode(lastCode());
        ServiceDouble::Answer late;
        late.path = u"/auth/otp/confirm"_s;
        late.method = u"POST"_s;
        late.body = R"({"ok":true})";
        late.gate = u"code"_s;
        late.times = 1;
        rig.service.program(late);
        rig.heldPaths = {u"/auth/otp/confirm"_s};
        form.confirm();
        QTRY_COMPARE(rig.requestsTo(u"/auth/otp/confirm"_s).size(), 1);

        store().setApplicationActive(false);
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        store().setApplicationActive(true);
        QVERIFY(store().appLocked());
        rig.settle();
        QVERIFY(!store().lockUnheard());
        // The service takes the code now, after the lock.
        rig.confirmRun(false);
        rig.service.openGate(u"code"_s);
        rig.heldPaths.clear();
        QVERIFY(actionsEnded());
        rig.settle();
        QCOMPARE(store().toast(), QString());
        rig.drive(12000);
        QVERIFY(store().appLocked());
        QVERIFY(store().needsRunConfirmation());
        QCOMPARE(store().toast(), QString());
    }

    // The lock screen offers a one-time code where the PIN is not known on
    // (the status does not say, nothing is kept here). The code opens the
    // window by the status read after it; its notice shows once the window
    // is open, never over the lock.
    void aCodeOnTheLockScreenIsToldOnceItOpens()
    {
        pinAccount(true);
        ServiceDouble::Answer status;
        status.path = u"/v1/verification"_s;
        status.method = u"GET"_s;
        status.body = R"({"contacts":[{"channel":"email","target":"anna@example.com","verified":1700000000}],)"
                      R"("emailAvailable":true,"phoneAvailable":false,"confirmedForRun":true,"pinRun":false})";
        rig.service.program(status);
        UserDefaults::standard().remove(u"wallet.appLock.pinOn"_s);
        rig.relaunch();
        QVERIFY(started());
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(store().pinOnAsKnown(), std::nullopt);
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(!store().lockUnheard());
        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showCode());

        VerificationModel form(&store());
        form.setReauthenticating(true);
        form.send();
        QVERIFY(idle());
        form.setCode(lastCode());
        bool overTheLock = false;
        const QMetaObject::Connection watch = connect(&store(), &WalletStore::toastChanged, this, [this, &overTheLock] {
            overTheLock = overTheLock || (!store().toast().isEmpty() && store().needsRunConfirmation());
        });
        form.confirm();
        QVERIFY(idle());
        rig.settle();
        disconnect(watch);
        QVERIFY(!store().appLocked());
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(!overTheLock);
        QCOMPARE(store().toast(), L("Вход подтверждён до закрытия приложения"));
    }

    // The service asks a PIN-only run for the full confirmation, and the
    // lock falls before the sheet's turn comes: the sheet stays shut over
    // the session confirmation.
    void aFullConfirmationAskedForAsTheLockFallsStaysShut()
    {
        pinAccount(true, true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        store().setApplicationActive(false);
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        store().perform(refusedForReconfirmation);
        QVERIFY(store().busy());
        // The customer is back (the lock falls) in the turn the action's
        // demand is taken.
        connect(&store(), &WalletStore::busyChanged, this, [this] { store().setApplicationActive(true); },
                Qt::SingleShotConnection);
        QTRY_VERIFY(store().appLocked());
        rig.settle();
        QVERIFY(!store().reauthRequested());
        QVERIFY(store().needsRunConfirmation());
        QCOMPARE(store().error(), QString());
    }

    // The lock falls while a sign-out waits for the service: the sign-out
    // goes on behind it, and the lock goes with the account. The window is
    // not locked afterwards and nothing more is sent in its name.
    void signingOutDropsADueLock()
    {
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        rig.service.holdNext(u"/auth/logout"_s, u"logout"_s, u"POST"_s);
        store().signOutAction();
        QTRY_COMPARE(rig.requestsTo(u"/auth/logout"_s).size(), qsizetype(1));
        store().setApplicationActive(false);
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        store().setApplicationActive(true); // due, while the sign-out runs
        QVERIFY(store().appLocked());
        QVERIFY(store().actionBehind());
        QVERIFY(!store().busy());
        rig.service.openGate(u"logout"_s);
        QTRY_VERIFY(!store().user());
        rig.settle();
        QVERIFY(!store().appLocked());
        const qsizetype locks = sentLocks();
        rig.drive(130000);
        QVERIFY(!store().appLocked());
        QCOMPARE(sentLocks(), locks);
    }

    // The customer leaves the computer while the browser waits to finish a
    // web sign-in (the full confirmation a PIN-only run needs to switch the
    // PIN off): the window locks when the absence reaches the lock's time,
    // as a wait for the customer holds no lock back. The sign-in ends
    // as "Отменить вход" ends it, with nothing to read about it, and the
    // browser's answer after that opens nothing. The PIN opens the window,
    // and so does a web sign-in begun on the lock screen.
    void aLockFallsWhileTheBrowserWaits_data()
    {
        QTest::addColumn<bool>("byPin"); // else by a web sign-in from the lock screen
        QTest::newRow("the PIN opens") << true;
        QTest::newRow("a sign-in on the lock screen opens") << false;
    }
    void aLockFallsWhileTheBrowserWaits()
    {
        QFETCH(bool, byPin);
        pinAccount(true, true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        SecurityCenterModel centre(&store());
        centre.removePin();
        QVERIFY(store().reauthRequested());
        FullConfirmationModel sheet(&store());
        sheet.repeatSignIn();
        QTRY_VERIFY(store().showSignIn());
        SignInModel signIn(&store());
        signIn.signIn(u"google"_s);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(auth->waiting());

        // The lock falls when the absence reaches its time, the window
        // still inactive.
        store().setApplicationActive(false);
        rig.drive(33000);
        QVERIFY(store().appLocked());
        store().setApplicationActive(true);
        QVERIFY(store().appLocked());
        QVERIFY(!store().showSignIn());
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!auth->waiting());
        QVERIFY(!store().authenticating());
        QCOMPARE(store().error(), QString());
        QCOMPARE(sentLocks(), 1);
        const QString late = callbackFromStartPage(opened.first());
        QVERIFY(late.startsWith(u"velmorrantwallet://oauth?"_s));
        auth->receive(QUrl(late));
        rig.drive(1000);
        QVERIFY(rig.requestsTo(u"/auth/exchange"_s).isEmpty());
        QVERIFY(store().appLocked());
        QVERIFY(store().needsRunConfirmation());

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        if (byPin) {
            gate.setPin(u"1234"_s);
            QVERIFY(idle());
            QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
        } else {
            gate.repeatSignIn();
            QVERIFY(store().showSignIn());
            signIn.signIn(u"google"_s);
            QTRY_COMPARE(opened.size(), 2);
            rig.drive(1000);
            QVERIFY(auth->waiting());
            auth->receive(QUrl(callbackFromStartPage(opened.last())));
            QVERIFY(idle());
            QCOMPARE(rig.requestsTo(u"/auth/exchange"_s).size(), 1);
        }
        rig.settle();
        QCOMPARE(store().error(), QString());
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(!store().appLocked());
        QVERIFY(!store().needsRunConfirmation());
    }

    // The lock falls while the PIN's removal waits for the service: the
    // removal goes on behind it and switches the PIN off. The lock does not
    // open by itself: the run waits for a one-time code.
    void aPinRemovedBehindTheLockLeavesACode()
    {
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        rig.service.holdNext(u"/auth/pin/remove"_s, u"removed"_s, u"POST"_s);
        PinEditorModel editor(&store());
        editor.setMode(u"remove"_s);
        editor.setCurrent(u"1234"_s);
        editor.submit();
        QTRY_COMPARE(rig.requestsTo(u"/auth/pin/remove"_s).size(), 1);
        store().setApplicationActive(false);
        rig.clock.setWall(rig.clock.wallSeconds() + 31);
        store().setApplicationActive(true); // due, while the removal waits for the service
        QVERIFY(store().appLocked());

        rig.service.openGate(u"removed"_s);
        QTRY_VERIFY(!store().actionBehind());
        rig.drive(12000);
        QCOMPARE(store().error(), QString());
        QVERIFY(!store().pinEnabled());
        QVERIFY(store().needsRunConfirmation());
        SessionConfirmationModel screen(&store());
        QVERIFY(!screen.showGate());
        QVERIFY(screen.showCode());
        confirmByCode();
        QVERIFY(!store().needsRunConfirmation());
    }

    void sessionsPageAndRevoke()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(started());
        SecurityCenterModel centre(&store());
        centre.load();
        QTRY_COMPARE(centre.sessions().size(), 1);
        QVERIFY(!centre.canRevokeOthers());
        QCOMPARE(centre.rows().first().toMap()[u"title"_s].toString(), L("Этот компьютер"));
        QVERIFY(!centre.showPager());

        rig.service.control("POST", u"/__double/sessions"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"count"_s, 10}});
        centre.reload();
        QVERIFY(idle());
        QCOMPARE(centre.sessions().size(), 11);
        QVERIFY(centre.showPager());
        QCOMPARE(centre.counter(), u"1 / 2"_s);
        QVERIFY(!centre.canGoBack());
        QVERIFY(centre.rows().first().toMap()[u"current"_s].toBool());
        centre.nextPage();
        QCOMPARE(centre.counter(), u"2 / 2"_s);
        QCOMPARE(centre.rows().size(), 1);
        QVERIFY(!centre.canGoForward());

        // Revoked, then the reload fails: the revocation is still told.
        const QString victim = centre.rows().first().toMap()[u"id"_s].toString();
        failNextSessionList();
        centre.revoke(victim);
        QVERIFY(idle());
        QCOMPARE(store().toast(), L("Сессии отозваны"));
        QVERIFY(!store().error().isEmpty());

        store().setError(QString());
        store().setToast(QString());
        centre.revoke(u"others"_s);
        QVERIFY(idle());
        QCOMPARE(store().toast(), L("Сессии отозваны"));
        QCOMPARE(centre.sessions().size(), 1);
        QCOMPARE(centre.counter(), u"1 / 1"_s);
    }

    // The first load of the sessions fails with an answer whose text is
    // empty: the error card still shows, with the general text.
    void aFailedFirstLoadWithoutTextStillShows()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(started());
        ServiceDouble::Answer broken;
        broken.path = u"/auth/sessions"_s;
        broken.method = u"GET"_s;
        broken.status = 500;
        broken.body = R"({"error":"","code":"x"})";
        broken.times = 1;
        rig.service.program(broken);
        store().setError(QString());
        SecurityCenterModel centre(&store());
        centre.load();
        QTRY_VERIFY(!rig.requestsTo(u"/auth/sessions"_s).isEmpty());
        rig.settle();
        // The store keeps the Russian text; the card translates it.
        QCOMPARE(store().error(), u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s);
    }

    void deletionRoad()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(started());
        SecurityCenterModel centre(&store());
        centre.askDeletion();
        QVERIFY(centre.showDeletion());
        // Opened again, the word typed before is gone.
        centre.setDeletionText(u"DELETE"_s);
        centre.closeDeletion();
        centre.askDeletion();
        QVERIFY(centre.deletionText().isEmpty());
        for (const QString &typed : {u"delete"_s, u" DELETE"_s, u"DELETE "_s}) {
            centre.setDeletionText(typed);
            QVERIFY(!centre.canDelete());
        }
        centre.setDeletionText(u"DELETE"_s);
        QVERIFY(centre.canDelete());
        centre.deleteAccount();
        QVERIFY(idle());
        QCOMPARE(rig.requestsTo(u"/auth/deletion"_s).size(), 1);
        QCOMPARE(rig.requestsTo(u"/auth/deletion/confirm"_s).size(), 1);
        QVERIFY(!rig.secrets.items.contains(u"cloud"_s));
        QVERIFY(!store().user());
        QCOMPARE(store().toast(), L("Аккаунт Dodazu удалён"));
        QVERIFY(!centre.showDeletion());
    }

    void pinOnlyConfirmationAsksForTheFullOne()
    {
        pinAccount(true, true);
        QVERIFY(started());
        SecurityCenterModel centre(&store());
        QVERIFY(centre.pinButtonsEnabled());
        centre.removePin(); // needs a full confirmation: the sheet instead
        QVERIFY(store().reauthRequested());
        QVERIFY(centre.pinEditor().isEmpty());
        store().setReauthRequested(false);

        // The service's own demand after a PIN-only confirmation.
        PinEditorModel editor(&store());
        editor.setMode(u"change"_s);
        editor.setCurrent(u"1234"_s);
        editor.setPin(u"4321"_s);
        editor.setRepeated(u"4321"_s);
        editor.submit();
        QVERIFY(idle());
        QVERIFY(store().reauthRequested());
        QVERIFY(editor.current().isEmpty());

        FullConfirmationModel sheet(&store());
        QVERIFY(sheet.showCode());
        sheet.repeatSignIn();
        QVERIFY(!store().reauthRequested());
        QTRY_VERIFY(store().showSignIn());
    }

    void unverifiedContactShowsNoCodeForm()
    {
        rig.signedInAccount(QJsonObject{
            {u"contacts"_s, QJsonArray{QJsonObject{{u"channel"_s, u"email"_s}, {u"target"_s, u"a@b.example"_s}, {u"verified"_s, 0}}}}});
        QVERIFY(started());
        QVERIFY(store().hasVerification());
        QVERIFY(!FullConfirmationModel(&store()).showCode());
        SessionConfirmationModel gate(&store());
        QVERIFY(!gate.showCode());
        QVERIFY(gate.showHint());
    }

    void reauthCodeResetsWhenTheRefreshFails()
    {
        pinAccount(true, true);
        QVERIFY(started());
        VerificationModel form(&store());
        form.setReauthenticating(true);
        QCOMPARE(form.target(), u"anna@example.com"_s);
        form.send();
        QVERIFY(idle());
        form.setCode(lastCode());
        ServiceDouble::Answer broken;
        broken.path = u"/v1/state"_s;
        broken.status = 500;
        broken.body = R"({"error":"Сбой","code":"x"})";
        rig.service.program(broken);
        form.confirm();
        QVERIFY(idle());
        QVERIFY(!store().error().isEmpty());
        QVERIFY(!form.pending());
        QVERIFY(form.code().isEmpty());
        QCOMPARE(form.message(), L("Контакт подтверждён"));
        QCOMPARE(store().toast(), L("Вход подтверждён до закрытия приложения"));
        QCOMPARE(rig.requestsTo(u"/auth/otp/confirm"_s).size(), 1);
    }

    void lockClosesSecuritySheets()
    {
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        SecurityCenterModel centre(&store());
        centre.changePin();
        QCOMPARE(centre.pinEditor(), u"change"_s);
        QSignalSpy posted(&AppEvents::instance(), &AppEvents::appLocked);
        store().setApplicationActive(false);
        rig.drive(31000);
        store().setApplicationActive(true);
        rig.settle();
        QVERIFY(store().appLocked());
        QCOMPARE(posted.size(), 1);
        QVERIFY(centre.pinEditor().isEmpty());
        QVERIFY(!centre.showDeletion());
    }

    // Whatever makes the session wait for confirmation, a question asked
    // before is gone and its action never runs, and the corner notices go
    // with it; while the session waits, nothing asks a new one.
    void questionGoesWhenConfirmationIsNeeded_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("app lock") << u"lock"_s;
        QTest::newRow("status check finds the run unconfirmed") << u"status"_s;
        QTest::newRow("re-confirmation demand") << u"reauth"_s;
    }
    void questionGoesWhenConfirmationIsNeeded()
    {
        QFETCH(QString, cause);
        pinAccount(true, cause == u"reauth"_s);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        QVERIFY(!store().needsRunConfirmation());
        auto answered = std::make_shared<int>(0);
        const WalletConfirmation question = WalletConfirmation::make(
            Lraw("Удалить сохранённый логин?"), u"gamer"_s, Lraw("Удалить"), true, [answered] { ++*answered; });
        store().setConfirmation(question);
        store().appendCornerNotice(WalletCornerNotice{u"n1"_s, u"Заказ"_s, u"Готов"_s, u"success"_s, {}});
        QVERIFY(store().hasConfirmation());
        QSignalSpy posted(&AppEvents::instance(), &AppEvents::appLocked);

        if (cause == u"lock"_s) {
            store().setApplicationActive(false);
            rig.drive(31000);
            store().setApplicationActive(true);
            rig.settle();
            QVERIFY(store().appLocked());
        } else if (cause == u"status"_s) {
            // The service stops counting this run as confirmed; the next
            // poll reads it.
            serviceStopsConfirmingTheRun();
            for (int i = 0; i < 70 && !store().needsRunConfirmation(); ++i)
                rig.drive(500);
            QVERIFY(!store().appLocked());
        } else {
            store().perform([] { return refusedForReconfirmation(); });
            QVERIFY(idle());
            rig.settle();
            QVERIFY(store().reauthRequested());
        }
        QCOMPARE(store().needsRunConfirmation(), cause != u"reauth"_s);
        QVERIFY(!store().hasConfirmation());
        QCOMPARE(store().cornerNoticeCount(), 0);
        store().confirmNotice(question.id);
        QCOMPARE(*answered, 0);
        if (cause == u"reauth"_s)
            return;
        // The pages' own sheets and editors heard it, once.
        QCOMPARE(posted.size(), 1);
        store().setConfirmation(question);
        QVERIFY(!store().hasConfirmation());
        store().confirmNotice(question.id);
        QCOMPARE(*answered, 0);
    }

    // The security card under another account: none of the last one's
    // sessions (and no editor it opened) stay, also when its own list
    // cannot be read; it reads the next account's.
    void securityCardForgetsTheLastAccount()
    {
        rig.signedInAccount();
        rig.confirmRun(false);
        QVERIFY(started());
        rig.service.control("POST", u"/__double/sessions"_s, QJsonObject{{u"account"_s, u"u1"_s}, {u"count"_s, 10}});
        SecurityCenterModel centre(&store());
        centre.load();
        QTRY_COMPARE(centre.sessions().size(), 11);
        centre.nextPage();
        centre.askDeletion();
        QVERIFY(centre.showDeletion());

        failNextSessionList();
        const WalletCredentials boris = rig.anotherAccount();
        Pending<void> accepted(store().acceptCredentials(boris));
        QVERIFY(centre.sessions().isEmpty());
        QVERIFY(!centre.showDeletion());
        QCOMPARE(centre.counter(), u"1 / 1"_s);
        rig.drive(2000);
        QVERIFY(accepted.succeeded());
        QVERIFY(centre.sessions().isEmpty()); // its own read failed
        store().setError(QString());
        centre.reload();
        QVERIFY(idle());
        QCOMPARE(centre.sessions().size(), 1);
    }

    // The action running behind a lock signs in to another account: the
    // lock was the last one's; none falls on the next.
    void newIdentityDropsAPendingLock()
    {
        pinAccount(true);
        rig.service.addAccount(u"u2"_s, u"Борис"_s, u"boris@example.com"_s, u"token-2"_s);
        // Signed in, the next account's run is confirmed, as after a sign-in.
        rig.service.control("POST", u"/__double/runs/confirm"_s,
                            QJsonObject{{u"account"_s, u"u2"_s}, {u"runId"_s, WalletRunContext::current()->id}});
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        auto released = std::make_shared<bool>(false);
        auto entered = std::make_shared<bool>(false);
        WalletCredentials other;
        other.token = u"token-2"_s;
        other.user.id = u"u2"_s;
        other.user.name = u"Борис"_s;
        other.user.email = u"boris@example.com"_s;
        QPointer<WalletStore> target(&store());
        store().perform([released, entered, other, target]() -> QCoro::Task<void> {
            return [](std::shared_ptr<bool> released, std::shared_ptr<bool> entered, WalletCredentials other,
                      QPointer<WalletStore> target) -> QCoro::Task<void> {
                while (!*released)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                *entered = true;
                if (target)
                    co_await target->acceptCredentials(other);
            }(released, entered, other, target);
        });
        store().setApplicationActive(false);
        rig.drive(31000);
        store().setApplicationActive(true);
        QVERIFY(store().appLocked()); // whatever runs
        const qsizetype locksBefore = sentLocks();
        *released = true;
        // The action runs behind the lock, so the store is not busy with it:
        // the test waits for the sign-in itself, not for a quiet moment.
        QTRY_VERIFY(*entered);
        QVERIFY(actionsEnded());
        rig.settle();
        QCOMPARE(store().user()->id, u"u2"_s);
        // The next account waits for its run's status (the views of the
        // last one heard so), but no lock falls on it.
        QVERIFY(!store().appLocked());
        QCOMPARE(sentLocks(), locksBefore);
    }

    // A relaunch whose state and status reads fail: the store knows who
    // signed in, but not whether this run is confirmed. Nothing of the
    // account shows (its pages and sheets, its kept outcomes, an error card,
    // also after a press of the retry); the window says the service cannot
    // be reached and tries again. Once the service answers, the PIN is asked
    // for, and it opens the window.
    void aLaunchWithoutTheRunsStatusShowsNothingOfTheAccount()
    {
        pinAccount(false);
        new SubmissionsInDoubt(&store());
        DoubtOutcomes::add(DoubtOutcome::make(u"key-1"_s, u"u1"_s, DoubtOutcome::order, DoubtOutcome::placed,
                                              QJsonObject{}, rig.clock.wallSeconds()));
        for (const QString &path : {u"/v1/state"_s, u"/v1/verification"_s}) {
            ServiceDouble::Answer overloaded;
            overloaded.path = path;
            overloaded.status = 503;
            overloaded.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
            rig.service.program(overloaded);
        }
        QVERIFY(started());
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(store().awaitingRunStatus());
        QVERIFY(store().needsRunConfirmation());
        QCOMPARE(store().error(), QString()); // the screen itself says it
        RootViewModel root;
        root.setStore(&store());
        root.appear();
        rig.drive(1000);
        QVERIFY(root.showSessionConfirmation());
        QVERIFY(!root.columnsEnabled());
        QVERIFY(!root.showCornerNotices());
        SessionConfirmationModel screen(&store());
        QVERIFY(screen.awaiting());
        QVERIFY(!screen.showGate());
        QVERIFY(!screen.showCode());
        store().setShowDeposit(true);
        QVERIFY(!store().showDeposit());
        screen.retry();
        QVERIFY(idle());
        QCOMPARE(store().error(), QString());
        QVERIFY(screen.awaiting());

        // It keeps trying; the kept outcomes wait.
        const qsizetype reads = rig.requestsTo(u"/v1/state"_s).size();
        rig.drive(30000);
        QVERIFY(rig.requestsTo(u"/v1/state"_s).size() > reads);
        QVERIFY(store().awaitingRunStatus());
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(root.openSheets().isEmpty());

        rig.service.clearAnswers();
        for (int i = 0; i < 20 && store().awaitingRunStatus(); ++i)
            rig.drive(500);
        QVERIFY(!store().awaitingRunStatus());
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(screen.showGate());
        QVERIFY(!store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
        QVERIFY(UserDefaults::standard().boolean(u"wallet.appLock.pinOn"_s));

        screen.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.drive(600);
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(!root.showSessionConfirmation());
        // What was kept is told now.
        for (int i = 0; i < 20 && !store().navigation()->isOpen(WalletNavigation::Sheet::outcomes); ++i)
            rig.drive(500);
        QVERIFY(store().navigation()->isOpen(WalletNavigation::Sheet::outcomes));
    }

    // An account whose identity cannot be read at the launch (who signed in
    // is not known yet) stays closed too, with its PIN kept here or not. A
    // token the service refuses (revoked, or its account deleted elsewhere)
    // is nothing to wait for: the window is a signed-out account's, with the
    // failure shown. Once the service answers, the PIN is asked for.
    void anAccountWhoseIdentityDoesNotReadStaysClosed_data()
    {
        QTest::addColumn<bool>("pinKept");
        QTest::addColumn<int>("status");
        QTest::newRow("PIN on when last seen") << true << 503;
        QTest::newRow("no PIN kept") << false << 503;
        QTest::newRow("token refused") << true << 401;
    }
    void anAccountWhoseIdentityDoesNotReadStaysClosed()
    {
        QFETCH(bool, pinKept);
        QFETCH(int, status);
        const bool refused = status == 401;
        pinAccount(false);
        UserDefaults::standard().setValue(u"wallet.appLock.pinOn"_s, pinKept);
        rig.relaunch();
        installDriver();
        ServiceDouble::Answer failing;
        failing.path = u"/auth/me"_s;
        failing.status = status;
        failing.body = refused ? R"({"error":"Войдите снова","code":"unauthorized"})"
                               : R"({"error":"Сервис перегружен","code":"unavailable"})";
        rig.service.program(failing);
        QVERIFY(started());
        QVERIFY(!store().user());
        QCOMPARE(store().needsRunConfirmation(), !refused);
        QCOMPARE(store().error().isEmpty(), !refused);
        SessionConfirmationModel screen(&store());
        QCOMPARE(screen.awaiting(), !refused);
        QCOMPARE(screen.pinExpected(), pinKept && !refused);
        rig.drive(15000); // asked again, answered the same
        QCOMPARE(screen.awaiting(), !refused);

        rig.service.clearAnswers();
        for (int i = 0; i < 20 && !store().hasVerification(); ++i)
            rig.drive(500);
        QCOMPARE(store().user()->id, u"u1"_s);
        QVERIFY(screen.showGate());
    }

    // The state stays out of reach while the service still confirms runs
    // (its ledger down, its sign-in up): the run's status is read all the
    // same, the PIN is asked for (no card above it), and the PIN, or a
    // one-time code after "Забыли код?", opens the window, which shows the
    // account without its state.
    void aStateOutOfReachLeavesThePinToOpen_data()
    {
        QTest::addColumn<bool>("byCode");
        QTest::newRow("PIN") << false;
        QTest::newRow("one-time code") << true;
    }
    void aStateOutOfReachLeavesThePinToOpen()
    {
        QFETCH(bool, byCode);
        pinAccount(false);
        ServiceDouble::Answer overloaded;
        overloaded.path = u"/v1/state"_s;
        overloaded.status = 503;
        overloaded.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
        rig.service.program(overloaded);
        QVERIFY(started());
        rig.drive(15000);
        QVERIFY(store().needsRunConfirmation());
        SessionConfirmationModel screen(&store());
        QVERIFY(!screen.awaiting());
        QVERIFY(screen.showGate());
        QCOMPARE(store().error(), QString());
        RootViewModel root;
        root.setStore(&store());
        root.appear();

        QStringList shown; // the gate's looks, one after another
        connect(&screen, &SessionConfirmationModel::changed, this, [&] {
            if (shown.isEmpty() || shown.last() != screen.visual())
                shown.append(screen.visual());
        });
        if (byCode) {
            screen.forget();
            QVERIFY(idle());
            QVERIFY(screen.showCode());
            QVERIFY(store().needsRunConfirmation());
            confirmByCode();
        } else {
            screen.setPin(u"1234"_s);
            QVERIFY(idle());
        }
        rig.drive(600);
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(!root.showSessionConfirmation());
        QVERIFY(!store().pinCelebrating());
        // The success shows, then the failure of the state read after it.
        QCOMPARE(shown.contains(u"success"_s), !byCode);
        QVERIFY(!store().error().isEmpty());
        QVERIFY(!store().connected());
        QCOMPARE(store().customerMoney(100), u"—"_s);
        QVERIFY(store().customerTransactions().isEmpty());
        rig.drive(15000); // the polls still fail: the run stays open
        QVERIFY(!store().needsRunConfirmation());
    }

    // An error card may name a purchase ("Пополнение Steam для «login» ·
    // amount"): the lock takes it away with every notice of the account,
    // one on show as it falls or one an action running behind it ends
    // with (thrown, or said by the action itself, as a checkout does when
    // the order was created but its answer did not read); that one is told
    // once the PIN opened the run again.
    void theLockTakesTheErrorCardAway_data()
    {
        QTest::addColumn<bool>("fromAction");
        QTest::addColumn<bool>("said");
        QTest::newRow("on show") << false << false;
        QTest::newRow("from an action behind the lock") << true << false;
        QTest::newRow("said by an action behind the lock") << true << true;
    }
    void theLockTakesTheErrorCardAway()
    {
        QFETCH(bool, fromAction);
        QFETCH(bool, said);
        pinAccount(true);
        QVERIFY(started());
        const QString named = u"Пополнение Steam для «gamer» · 1 000 ₽: ответ сервиса не получен"_s;
        auto released = std::make_shared<bool>(false);
        if (fromAction) {
            WalletStore *target = &store();
            store().perform([released, named, said, target]() -> QCoro::Task<void> {
                return [](std::shared_ptr<bool> released, QString named, bool said, WalletStore *target) -> QCoro::Task<void> {
                    while (!*released)
                        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                    if (said)
                        target->setError(named);
                    else
                        throw WalletClientError::message(named);
                }(released, named, said, target);
            });
        } else {
            store().setError(named);
            store().setToast(u"Заказ для «gamer» оформлен"_s);
        }
        lockByAbsence();
        QVERIFY(store().appLocked()); // whatever runs
        if (fromAction) {
            QVERIFY(store().actionBehind());
            *released = true;
            QTRY_VERIFY(!store().actionBehind());
            rig.settle();
        }
        QVERIFY(store().appLocked());
        QCOMPARE(store().error(), QString());
        QCOMPARE(store().toast(), QString());
        QVERIFY(!store().noticeBlocking());

        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(store().error(), fromAction ? named : QString());
    }

    // While the session confirmation shows, what the account's pages and
    // actions say raises no card and no notice: an action begun before it
    // that ends over it, a page load that fails, a toast. What the
    // confirmation's own action says (a PIN the service could not take)
    // still shows; once the run is confirmed, cards show again.
    void noCardOverTheConfirmation()
    {
        pinAccount(true);
        QVERIFY(started());
        const auto released = performFailingOnRelease(u"Не удалось загрузить историю"_s);
        rig.settle();
        // The service stops counting the run as confirmed, and a status
        // check finds it so.
        serviceStopsConfirmingTheRun();
        StoreWriter(store()).setRunConfirmed(false);
        QVERIFY(store().needsRunConfirmation());
        *released = true;
        QVERIFY(actionsEnded()); // it ended, behind the confirmation
        QCOMPARE(store().error(), QString());
        store().setError(u"Не удалось загрузить историю"_s);
        store().setToast(u"Логин сохранён"_s);
        QCOMPARE(store().error(), QString());
        QCOMPARE(store().toast(), QString());

        ServiceDouble::Answer broken;
        broken.path = u"/auth/pin/unlock"_s;
        broken.status = 500;
        broken.body = R"({"error":"Сбой сервиса","code":"x"})";
        broken.times = 1;
        rig.service.program(broken);
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        QVERIFY(!store().error().isEmpty());
        store().setError(QString());

        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.drive(1000);
        QVERIFY(!store().needsRunConfirmation());
        store().setToast(u"Логин сохранён"_s);
        QCOMPARE(store().toast(), u"Логин сохранён"_s);
    }

    // A page that fails to load while the confirmation's own action runs
    // (the PIN's answer on its way), or while the launch still waits to
    // know whether the run is confirmed: no card over either; the
    // confirmation's own action still says how it ended.
    void noPageCardWhileTheConfirmationWaits()
    {
        pinAccount(true);
        QVERIFY(started());
        ServiceDouble::Answer broken;
        broken.path = u"/v1/notifications"_s;
        broken.status = 500;
        broken.body = R"({"error":"Сбой сервиса","code":"x"})";
        broken.times = -1;
        rig.service.program(broken);
        lockByAbsence();
        QVERIFY(store().needsRunConfirmation());
        const auto released = performFailingOnRelease(u"Неверный код"_s);
        rig.settle();
        QVERIFY(store().busy());
        NotificationsViewModel page;
        page.appear();
        rig.settle();
        QVERIFY(!rig.requestsTo(u"/v1/notifications"_s).isEmpty());
        QCOMPARE(store().error(), QString());
        *released = true;
        QVERIFY(idle());
        QCOMPARE(store().error(), u"Неверный код"_s);
        store().setError(QString());

        // The PIN opens the run: the page on show loads again by itself
        // (the service answers now).
        rig.service.clearAnswers();
        const qsizetype loads = rig.requestsTo(u"/v1/notifications"_s).size();
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
        QVERIFY(rig.requestsTo(u"/v1/notifications"_s).size() > loads);
        page.disappear();

        // The next launch, its run not confirmed: the launch screen shows
        // until its minimum time is over, the confirmation after it.
        serviceStopsConfirmingTheRun();
        rig.relaunch();
        store().startInBackground();
        for (int step = 0; step < 100 && !(store().user() && store().hasVerification()); ++step)
            rig.drive(10);
        QVERIFY(store().isStarting());
        QVERIFY(store().needsRunConfirmation());
        NotificationsViewModel next;
        next.appear();
        rig.settle();
        QCOMPARE(store().error(), QString());
        for (int step = 0; step < 100 && store().isStarting(); ++step)
            rig.drive(100);
        QVERIFY(!store().isStarting());
        QVERIFY(store().needsRunConfirmation());
        QCOMPARE(store().error(), QString());
    }

    // A launch that does not know who signed in: the keyring cannot be
    // read, the service refuses the token, or no sign-in is kept any more.
    // Nothing kept of the account shows (the receipt e-mail); it stays
    // saved for a launch that reads the sign-in.
    void unreadKeyringShowsNothingOfTheAccount_data()
    {
        QTest::addColumn<UnknownSignIn>("why");
        QTest::newRow("the keyring does not read") << UnknownSignIn::keyringUnread;
        QTest::newRow("the token is refused") << UnknownSignIn::tokenRefused;
        QTest::newRow("no sign-in is kept") << UnknownSignIn::itemAbsent;
    }
    void unreadKeyringShowsNothingOfTheAccount()
    {
        QFETCH(UnknownSignIn, why);
        rig.signedInAccount();
        UserDefaults::standard().setValue(u"receiptEmail"_s, u"anna@example.com"_s);
        rig.relaunch();
        QCOMPARE(store().email(), u"anna@example.com"_s);
        ItemReadsFail locked(rig.secrets, u"cloud"_s);
        if (why == UnknownSignIn::keyringUnread)
            SecureStore::setBackend(&locked);
        if (why == UnknownSignIn::itemAbsent)
            rig.secrets.items.remove(u"cloud"_s);
        if (why == UnknownSignIn::tokenRefused) {
            ServiceDouble::Answer refused;
            refused.path = u"/auth/me"_s;
            refused.status = 401;
            refused.body = R"({"error":"Войдите снова","code":"unauthorized"})";
            rig.service.program(refused);
        }
        const bool ended = rig.startStore();
        SecureStore::setBackend(&rig.secrets);
        QVERIFY(ended);
        if (why == UnknownSignIn::keyringUnread)
            QVERIFY(!store().error().isEmpty());
        QVERIFY(!store().user());
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(store().email(), QString());
        QCOMPARE(UserDefaults::standard().string(u"receiptEmail"_s), u"anna@example.com"_s);
    }

    // The customer presses «Обновить» and walks away while the service is
    // slow. The lock falls when the absence reaches its time (the window
    // still inactive), whatever runs: nothing of the account opens, and the
    // refresh goes on behind the confirmation, whose PIN the customer can
    // enter meanwhile. How it ended is kept and told once the PIN opened
    // the run, whether it ended before the PIN or after.
    void aSlowRefreshLetsTheLockFallOnTime_data()
    {
        QTest::addColumn<bool>("endsBeforeThePin");
        QTest::addColumn<int>("status");
        QTest::newRow("ends under the lock") << true << 409;
        QTest::newRow("ends after the PIN") << false << 409;
        // The service out of reach (as when the request's time-out ends
        // it): the customer asked for the refresh, so it is told too.
        QTest::newRow("out of reach under the lock") << true << 503;
        // No answer at all: the request's idle time-out ends it 35 s in.
        QTest::newRow("timed out under the lock") << true << 0;
    }
    void aSlowRefreshLetsTheLockFallOnTime()
    {
        QFETCH(bool, endsBeforeThePin);
        QFETCH(int, status);
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        RootViewModel root;
        root.setStore(&store());
        root.appear();
        const QString refused = u"Состояние счёта сейчас не выдаётся"_s;
        ServiceDouble::Answer slow;
        slow.path = u"/v1/state"_s;
        slow.method = u"GET"_s;
        slow.status = status ? status : 409;
        slow.body = status == 409 ? R"({"error":"Состояние счёта сейчас не выдаётся","code":"conflict"})"
                                  : R"({"error":"Сервис перегружен","code":"unavailable"})";
        slow.gate = u"state"_s;
        slow.times = 1;
        rig.service.program(slow);
        const qsizetype reads = rig.requestsTo(u"/v1/state"_s).size();
        store().refreshAction();
        QTRY_COMPARE(rig.requestsTo(u"/v1/state"_s).size(), reads + 1);
        QVERIFY(store().busy());

        // Away: the fake clock alone moves (the state's answer waits at its
        // gate, so the rig's settling is not used).
        store().setApplicationActive(false);
        rig.clock.advance(29000);
        QVERIFY(!store().appLocked());
        rig.clock.advance(1000);
        QVERIFY(store().appLocked());
        QVERIFY(!store().applicationActive());
        QVERIFY(store().needsRunConfirmation());
        QVERIFY(root.showSessionConfirmation());
        QVERIFY(!root.showDashboard());
        QVERIFY(!store().busy());
        QTRY_COMPARE(sentLocks(), qsizetype(1));
        if (endsBeforeThePin) {
            // It ends under the lock (before the request's own time-out,
            // or by it), and the customer comes back 45 s after leaving.
            if (status)
                rig.service.openGate(u"state"_s);
            else
                rig.clock.advance(6000);
            QTRY_VERIFY(!store().actionBehind());
            rig.settle();
            QVERIFY(store().appLocked());
            QCOMPARE(store().error(), QString());
            QVERIFY(!store().noticeBlocking());
            rig.clock.advance(status ? 15000 : 9000);
        } else {
            rig.clock.advance(1000);
        }
        store().setApplicationActive(true);
        QVERIFY(store().appLocked());
        store().setShowDeposit(true);
        store().setShowAccount(true);
        store().navigation()->open(WalletNavigation::Sheet::outcomes);
        QVERIFY(root.openSheets().isEmpty());
        QVERIFY(!store().showDeposit());

        SessionConfirmationModel gate(&store());
        QVERIFY(gate.showGate());
        // The PIN goes in front of the refresh still on its way.
        gate.setPin(u"1234"_s);
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), qsizetype(0));
        QTRY_VERIFY(!store().needsRunConfirmation());
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), qsizetype(1));
        if (!endsBeforeThePin) {
            // Back in front once the run is confirmed: the dashboard waits for it.
            QTRY_VERIFY(store().busy());
            rig.service.openGate(u"state"_s);
        }
        QVERIFY(idle());
        rig.settle();
        QVERIFY(root.showDashboard());
        if (status == 409)
            QCOMPARE(store().error(), refused);
        else
            QVERIFY(!store().error().isEmpty());
        QVERIFY(!store().appLocked());
    }

    // The computer sleeps 10 s into an absence, the window left in view:
    // the clock's calls do not run meanwhile, and the wall clock alone tells
    // the absence. On waking, the lock falls within a moment, before the
    // window is activated (a screen left in view shows it).
    void theLockFallsOnWakingFromSleep()
    {
        pinAccount(true);
        UserDefaults::standard().setValue(u"wallet.appLock.everyOpen"_s, true);
        QVERIFY(started());
        store().setApplicationActive(false);
        rig.clock.advance(10000);
        QVERIFY(!store().appLocked());
        rig.clock.setWall(rig.clock.wallSeconds() + 3600); // asleep
        rig.clock.advance(1000);
        QVERIFY(store().appLocked());
        QVERIFY(!store().applicationActive());
        QVERIFY(store().needsRunConfirmation());
    }

    // A launch whose window was never activated (opened behind another
    // window, or on a screen nobody looks at) keeps asking for the run's
    // status, as its screen says it does; the PIN is asked for once the
    // service answers.
    void aWindowNeverActivatedRetriesItsLaunch()
    {
        pinAccount(false);
        rig.windowInFront = false;
        rig.relaunch();
        installDriver();
        for (const QString &path : {u"/v1/state"_s, u"/v1/verification"_s}) {
            ServiceDouble::Answer overloaded;
            overloaded.path = path;
            overloaded.status = 503;
            overloaded.body = R"({"error":"Сервис перегружен","code":"unavailable"})";
            rig.service.program(overloaded);
        }
        QVERIFY(started());
        QVERIFY(store().awaitingRunStatus());
        QVERIFY(!store().applicationActive());
        rig.service.clearAnswers();
        for (int i = 0; i < 40 && store().awaitingRunStatus(); ++i)
            rig.drive(500);
        QVERIFY(!store().awaitingRunStatus());
        QVERIFY(!store().applicationActive());
        SessionConfirmationModel screen(&store());
        QVERIFY(screen.showGate());
    }

    // Leaving from a lock the service never heard of (guest mode, a sign-out
    // whose lock could not be sent): the account goes before its lock does,
    // so at no step in between is it an open, confirmed run.
    void leavingAnUnheardLockNeverOpensTheRun_data()
    {
        QTest::addColumn<bool>("asGuest");
        QTest::newRow("guest mode") << true;
        QTest::newRow("sign-out") << false;
    }
    void leavingAnUnheardLockNeverOpensTheRun()
    {
        QFETCH(bool, asGuest);
        pinAccount(true);
        QVERIFY(started());
        failLocks(-1);
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(store().lockUnheard());
        QStringList opened; // accounts seen as open runs
        QObject watch;
        const auto look = [this, &opened] {
            if (store().user() && !store().needsRunConfirmation())
                opened.append(store().user()->id);
        };
        connect(&store(), &WalletStore::sessionStateChanged, &watch, look);
        connect(store().navigation(), &WalletNavigation::confirmingChanged, &watch, look);
        QSignalSpy again(&store(), &WalletStore::runConfirmedAgain);
        SessionConfirmationModel screen(&store());
        if (asGuest) {
            screen.continueAsGuest();
        } else {
            screen.signOut();
            QVERIFY(idle());
        }
        rig.settle();
        QVERIFY(!store().user());
        QVERIFY(!store().appLocked());
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(u", "_s)));
        QCOMPARE(again.count(), 0);
    }

    // "Забыли код?" on the lock screen, then the service takes the one-time
    // code but its 2xx does not read: the run is confirmed all the same, and
    // the window opens (no status read may open a run held for a code).
    void anAcceptedCodeWhoseAnswerDoesNotReadOpens()
    {
        pinAccount(true);
        QVERIFY(started());
        lockByAbsence();
        QVERIFY(store().appLocked());
        SessionConfirmationModel gate(&store());
        gate.forget();
        QVERIFY(idle());
        QVERIFY(!store().appLocked());
        QVERIFY(store().needsRunConfirmation());
        VerificationModel code(&store());
        code.setReauthenticating(true);
        code.send();
        QVERIFY(idle());
        QVERIFY(code.pending());
        rig.service.garbleNextAnswers(u"/auth/otp/confirm"_s);
        code.setCode(lastCode());
        code.confirm();
        QVERIFY(idle());
        rig.settle();
        QCOMPARE(store().error(), QString());
        QVERIFY(!store().needsRunConfirmation());
    }

    // The service took the PIN, but its answer was a 2xx that does not read,
    // or never came: a status read that says this run is confirmed opens the
    // window, as the PIN would (the service had heard of the lock).
    void aConfirmedRunOpensTheLock_data()
    {
        QTest::addColumn<bool>("garbled"); // else the answer is lost
        QTest::newRow("unlock answered with a 2xx that does not read") << true;
        QTest::newRow("unlock answer lost, the next poll reads the status") << false;
    }
    void aConfirmedRunOpensTheLock()
    {
        QFETCH(bool, garbled);
        pinAccount(true);
        QVERIFY(started());
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(!store().lockUnheard());
        rig.drive(1000);
        if (garbled)
            rig.service.garbleNextAnswers(u"/auth/pin/unlock"_s);
        else
            rig.service.loseNextAnswer(u"/auth/pin/unlock"_s, true);
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        if (garbled) {
            QCOMPARE(store().error(), QString());
        } else {
            QVERIFY(store().appLocked());
            for (int i = 0; i < 80 && store().appLocked(); ++i)
                rig.drive(500);
        }
        QVERIFY(!store().appLocked());
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(rig.requestsTo(u"/auth/pin/unlock"_s).size(), 1);
    }

    // The PIN is taken but its answer lost, and the customer steps away. A
    // status read that says so only once the absence has passed the lock's
    // time (a refresh begun before) opens nothing: the lock is due again and
    // falls anew, and only a PIN typed after it opens the window.
    void aPinFromBeforeAnAbsenceOpensNothingPastItsTime()
    {
        pinAccount(true);
        QVERIFY(started());
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(!store().lockUnheard());
        rig.service.loseNextAnswer(u"/auth/pin/unlock"_s, true);
        SessionConfirmationModel gate(&store());
        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        QVERIFY(store().appLocked());
        const quint64 locks = store().locksFallen();

        int opened = 0;
        const QMetaObject::Connection watch = connect(&store(), &WalletStore::runConfirmedAgain, this, [&] { ++opened; });
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        store().setApplicationActive(false);
        rig.drive(31000);
        Pending<void> read(store().refresh());
        rig.settle();
        QVERIFY(read.done());
        QVERIFY(store().appLocked());
        QCOMPARE(opened, 0);
        QVERIFY(store().locksFallen() > locks);
        store().setApplicationActive(true);
        rig.settle();
        rig.drive(12000);
        QVERIFY(store().appLocked());
        QCOMPARE(opened, 0);

        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
        QCOMPARE(opened, 1);
    }

    // A PIN, a one-time code or a sign-in by code typed on the lock screen
    // whose answer is slow, and the customer steps away: the answer comes
    // once the absence has passed the lock's time. It opens nothing (the
    // lock is due again and falls anew; the session a sign-in begins starts
    // locked), and only a confirmation typed after it opens the window.
    void aConfirmationAnsweredPastAnAbsenceOpensNothing_data()
    {
        QTest::addColumn<bool>("byCode"); // else by the PIN
        QTest::addColumn<bool>("signingIn");
        QTest::newRow("the PIN") << false << false;
        QTest::newRow("a one-time code") << true << false;
        QTest::newRow("a sign-in by code") << true << true;
    }
    void aConfirmationAnsweredPastAnAbsenceOpensNothing()
    {
        QFETCH(bool, byCode);
        QFETCH(bool, signingIn);
        pinAccount(true);
        QVERIFY(started());
        lockByAbsence();
        QVERIFY(store().appLocked());
        QVERIFY(!store().lockUnheard());
        const QString path = byCode ? u"/auth/otp/confirm"_s : u"/auth/pin/unlock"_s;
        SessionConfirmationModel gate(&store());
        VerificationModel form(&store());
        if (byCode) {
            if (signingIn) {
                gate.repeatSignIn();
                form.setSigningIn(true);
                form.setTarget(u"anna@example.com"_s);
            } else {
                form.setReauthenticating(true);
            }
            form.send();
            QVERIFY(idle());
            QVERIFY(form.pending());
            form.setCode(lastCode());
        }
        rig.service.holdNext(path, u"answer"_s, u"POST"_s);
        rig.heldPaths = {path};
        if (byCode)
            form.confirm();
        else
            gate.setPin(u"1234"_s);
        QTRY_COMPARE(rig.requestsTo(path).size(), 1);
        store().setApplicationActive(false);
        rig.drive(31000);
        QVERIFY(store().appLocked());
        const quint64 locks = store().locksFallen();

        int opened = 0;
        const QMetaObject::Connection watch = connect(&store(), &WalletStore::sessionStateChanged, this, [&] {
            opened += store().needsRunConfirmation() ? 0 : 1;
        });
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        rig.service.openGate(u"answer"_s);
        rig.heldPaths.clear();
        QVERIFY(actionsEnded());
        rig.settle();
        QCOMPARE(opened, 0);
        QVERIFY(store().appLocked());
        QVERIFY(signingIn || store().locksFallen() > locks);
        store().setApplicationActive(true);
        rig.settle();
        QVERIFY(store().appLocked());
        QCOMPARE(opened, 0);

        gate.setPin(u"1234"_s);
        QVERIFY(idle());
        rig.settle();
        QVERIFY(!store().needsRunConfirmation());
    }
};

WALLET_TEST_MAIN(SecurityFlowsTest)
#include "tst_securityflows.moc"
