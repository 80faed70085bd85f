/*
 * Runs a store against a service double while the test alone moves time. The setup calls fill the
 * double, the keychain and the defaults, which the store then reads when it starts. Real network
 * replies and worker threads still run in real time, so drive() alternates between advancing the
 * fake clock and settle(), which lets that work finish. A test opens the rig once and resets it
 * before using a store, because none exists until then.
 */
#include "StoreRig.h"

#include "TaskRunner.h"
#include "TestEnvironment.h"
#include "features/money/ReplayWindow.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Before anything reads a setting: a defaults file of this process alone.
double isolatedNow()
{
    // This runs while the clock member is initialised, ahead of the secrets, the constructor's
    // body and the first store.
    isolateUserDefaults();
    return double(QDateTime::currentSecsSinceEpoch());
}
} // namespace

StoreRig::StoreRig()
    : clock(isolatedNow())
{
    SecureStore::setBackend(&secrets);
}

StoreRig::~StoreRig()
{
    // The store goes while the backend is still set. Left to member destruction, it would outlive
    // the call below.
    m_store.reset();
    SecureStore::setBackend(nullptr);
}

bool StoreRig::open()
{
    if (!service.start())
        return false;
    service.useAsServiceBase();
    return true;
}

void StoreRig::reset()
{
    // The old store goes first and its workers are waited for, so that late work of its own does
    // not land in the state cleared below.
    m_store.reset();
    settle();
    service.reset();
    secrets.items.clear();
    secrets.locked = false;
    secrets.failNext = false;
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : {u"cloudAccount"_s, u"serverURL"_s, u"receiptEmail"_s, u"wallet.appLock.everyOpen"_s,
                               u"wallet.appLock.biometric"_s, u"wallet.language"_s})
        defaults.remove(key);
    // Set before makeStore(), which reads it to decide whether the new store starts active.
    windowInFront = true;
    heldPaths.clear();
    makeStore();
}

void StoreRig::relaunch()
{
    // Unlike reset(), this keeps windowInFront and heldPaths as the test left them.
    m_store.reset();
    settle();
    makeStore();
}

void StoreRig::makeStore()
{
    // A new store is a new run of the program: what the last one saw of the
    // clocks is not this one's.
    ReplayWindow::newRun();
    m_store = std::make_unique<WalletStore>();
    if (windowInFront)
        m_store->setApplicationActive(true);
}

void StoreRig::signedInAccount(const QJsonObject &data)
{
    service.control("POST", u"/__double/seed"_s,
                    QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, u"u1"_s},
                                                                      {u"name"_s, u"Анна"_s},
                                                                      {u"email"_s, u"anna@example.com"_s},
                                                                      {u"token"_s, u"token-1"_s},
                                                                      {u"data"_s, data}}}}});
    // Must equal the token seeded above, or the double would not know the restored session.
    secrets.items.insert(u"cloud"_s, "token-1");
    UserDefaults::standard().setValue(u"cloudAccount"_s, true);
}

WalletCredentials StoreRig::anotherAccount()
{
    service.addAccount(u"u2"_s, u"Борис"_s, u"boris@example.com"_s, u"token-2"_s);
    WalletCredentials boris;
    boris.token = u"token-2"_s;
    boris.user.id = u"u2"_s;
    boris.user.name = u"Борис"_s;
    boris.user.email = u"boris@example.com"_s;
    return boris;
}

void StoreRig::confirmRun(bool byPin)
{
    service.control("POST", u"/__double/runs/confirm"_s,
                    QJsonObject{{u"account"_s, u"u1"_s}, {u"runId"_s, WalletRunContext::current()->id}, {u"byPin"_s, byPin}});
}

QJsonObject StoreRig::operation(const QString &id, const QString &status, double created)
{
    // The sums agree: amount 50000 plus fee 1000 gives total 51000.
    return QJsonObject{{u"id"_s, id},          {u"kind"_s, u"steam"_s},     {u"amount"_s, 50000}, {u"total"_s, 51000},
                       {u"fee"_s, 1000},       {u"login"_s, u"gamer"_s},   {u"plan"_s, u"standard"_s},
                       {u"status"_s, status},  {u"created"_s, created},    {u"paymentURL"_s, QString()},
                       {u"note"_s, QString()}, {u"source"_s, u"wallet"_s}, {u"mode"_s, u"live"_s}};
}

QByteArray StoreRig::stateBody(const QJsonObject &members)
{
    QJsonObject state{{u"mode"_s, u"live"_s},       {u"paymentsAvailable"_s, true}, {u"balance"_s, 150000},
                      {u"bonus"_s, 0},              {u"plan"_s, u"standard"_s},     {u"expires"_s, 0},
                      {u"periodUsed"_s, 0},         {u"dayUsed"_s, 0},              {u"firstEligible"_s, false},
                      {u"accounts"_s, QJsonArray{}}, {u"transactions"_s, QJsonArray{}}};
    // Replaces whole top-level members: {"balance": 0} turns 150000 into 0 and leaves the rest,
    // while a given "transactions" array takes the place of the empty one.
    for (auto it = members.begin(); it != members.end(); ++it)
        state.insert(it.key(), it.value());
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void StoreRig::answerState(const QJsonObject &members)
{
    // Earlier programmed answers are dropped here, so a test that needs others as well programs
    // them after this call.
    service.clearAnswers();
    ServiceDouble::Answer answer;
    answer.path = u"/v1/state"_s;
    answer.method = u"GET"_s;
    answer.body = stateBody(members);
    service.program(answer);
}

void StoreRig::settle()
{
    // Two quiet looks in a row are needed, because a reply that has just finished may start
    // another request or worker. Looks of quiet, busy, quiet, quiet count 1, 0, 1, 2. After 15
    // seconds of real time it returns without reporting a failure.
    int quiet = 0;
    QElapsedTimer timer;
    timer.start();
    while (quiet < 2 && timer.elapsed() < 15000) {
        QTest::qWait(2);
        bool busy = QThreadPool::globalInstance()->activeThreadCount() > 0;
        if (m_store) {
            for (QNetworkReply *reply : m_store->session()->findChildren<QNetworkReply *>())
                busy = busy || (!reply->isFinished() && !heldPaths.contains(reply->url().path()));
        }
        quiet = busy ? 0 : quiet + 1;
    }
}

bool StoreRig::driveWhileBusy()
{
    for (int i = 0; i < 200 && store().busy(); ++i)
        drive(50);
    return !store().busy();
}

void StoreRig::drive(qint64 ms)
{
    // Work already begun may schedule calls on the clock, so it settles before the first due time
    // is read.
    settle();
    while (ms > 0) {
        const qint64 due = clock.nextDueIn();
        // A negative due time means nothing is scheduled, and the rest passes in one step. For
        // drive(5000) with a call due in 2000 that schedules another 4000 later, the steps are
        // 2000 and then 3000, leaving the second call 1000 away.
        const qint64 step = due < 0 ? ms : qMin(ms, due);
        clock.advance(step);
        ms -= step;
        settle();
    }
    // Calls that fell due at the end.
    while (clock.nextDueIn() == 0) {
        clock.advance(0);
        settle();
    }
}

bool StoreRig::startStore()
{
    Pending<void> started(m_store->start());
    // Allows 20 steps of 500, which is 10000 ms of the fake clock. A start that throws also ends
    // the loop, but gives false.
    for (int i = 0; i < 20 && !started.done(); ++i)
        drive(500);
    return started.succeeded();
}

QList<ServiceDouble::Request> StoreRig::requestsTo(const QString &path)
{
    QList<ServiceDouble::Request> out;
    for (const auto &request : service.requests()) {
        if (request.path == path)
            out.append(request);
    }
    return out;
}

int StoreRig::answerStatus(const QByteArray &method, const QString &path, const QString &token)
{
    // A manager of its own keeps this request out of the store's session, where settle() looks for
    // replies.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(service.baseUrl() + path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-Dodazu-Run-ID", QByteArray(64, 'a'));
    QNetworkReply *reply = manager.sendCustomRequest(request, method);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    // With no HTTP response the attribute is empty and the status comes out as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}
