/*
 * Sends real HTTP requests to one ServiceDouble and checks its answers, its request log and the
 * orders it keeps. The double is started once for the run; before each test it is reset and given
 * one account with three quotes, so the tests share an object but no state. A test usually
 * programs an answer or moves the double's clock, sends through the waiting client, then compares
 * status, body and headers. The order tests also count the account's Steam orders before and
 * after, because a right answer alone would not show that a second order was made.
 */
#include "DoubleClient.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The double itself: what it records, how programmed answers replace its
// own, and the checks it makes like the real service.
class ServiceDoubleTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Built from m_service, so it must stay declared below it: members are initialised in order of
    // declaration.
    DoubleClient m_client{m_service};
    // For requests that overlap: the client waits for each answer.
    QNetworkAccessManager m_manager;

    using Answer = DoubleClient::Answer;
    static QByteArray runId() { return DoubleClient::runId(); }
    static DoubleClient::Headers signedIn(const QByteArray &token = "token-1") { return DoubleClient::signedIn(token); }

    static QByteArray orderBody(const QString &key, const QString &quote = u"q-1"_s, const QString &email = u"anna@example.com"_s)
    {
        return QJsonDocument(QJsonObject{{u"quoteId"_s, quote}, {u"email"_s, email}, {u"idempotency"_s, key}}).toJson(QJsonDocument::Compact);
    }

    Answer order(const QByteArray &body, const QByteArray &token = "token-1") { return m_client.postRaw(u"/v1/orders"_s, body, token); }

    // An answer without an id gives an empty string, so check the status before comparing ids.
    static QString idOf(const Answer &answer) { return answer.object().value(u"id"_s).toString(); }
    static QString codeOf(const Answer &answer) { return answer.code(); }

    // How many Steam orders the account has.
    int steamOrders(const QByteArray &token = "token-1")
    {
        // Reads the total of the listing instead of counting its entries, so the first page is
        // enough. A failed listing gives -1, which can't be mistaken for an account without
        // orders.
        const Answer listing = m_client.get(u"/v1/history?page=1&kind=steam"_s, token);
        return QJsonDocument::fromJson(listing.body).object().value(u"total"_s).toInt(-1);
    }

private Q_SLOTS:
    // If this fails, QtTest runs none of the test functions.
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        // Must come first, before the account is added. The tests don't put back what they change,
        // such as the clock or the run id rule, and leave that to this call.
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        // Quotes that outlive the day the key tests wait.
        m_service.addSteamQuotes(u"u1"_s, {u"q-0"_s, u"q-1"_s, u"q-2"_s}, 3 * 86400);
    }

    void recordsWhatItReceives()
    {
        m_client.send("POST", u"/auth/me?x=%D0%96&y=1"_s, {{"X-Probe", "one"}, {"Content-Type", "application/json"}}, R"({"a":1})");
        const auto sent = m_service.requests();
        // Stops the test if nothing was recorded, before sent[0] is read.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, u"POST"_s);
        // The target is kept as it was sent, with its query and still percent-encoded; the path
        // below is the same without the query.
        QCOMPARE(sent[0].target, u"/auth/me?x=%D0%96&y=1"_s);
        QCOMPARE(sent[0].path, u"/auth/me"_s);
        // Sent as X-Probe and asked for in lower case: the case of a header name must not matter.
        QCOMPARE(sent[0].header(u"x-probe"_s), u"one"_s);
        QCOMPARE(sent[0].json().toObject().value(u"a"_s).toInt(), 1);
        m_service.clearRequests();
        QVERIFY(m_service.requests().isEmpty());
    }

    void checksTokenAndRunId_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("run");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Each refused row spoils one header and keeps the other good, so the expected code can
        // come only from that one.
        QTest::newRow("signed in") << QByteArray("Bearer token-1") << runId() << 200 << QString();
        QTest::newRow("unknown token") << QByteArray("Bearer token-2") << runId() << 401 << u"unauthorized"_s;
        QTest::newRow("empty token") << QByteArray("Bearer ") << runId() << 401 << u"unauthorized"_s;
        QTest::newRow("no bearer word") << QByteArray("token-1") << runId() << 401 << u"unauthorized"_s;
        QTest::newRow("no run id") << QByteArray("Bearer token-1") << QByteArray() << 400 << u"run_id_required"_s;
        // The right length but the wrong case; the next row has the right case but is one
        // character short of 64.
        QTest::newRow("upper-case run id") << QByteArray("Bearer token-1") << QByteArray(64, 'A') << 400 << u"bad_run_id"_s;
        QTest::newRow("short run id") << QByteArray("Bearer token-1") << QByteArray(63, 'a') << 400 << u"bad_run_id"_s;
    }

    void checksTokenAndRunId()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, run);
        QFETCH(int, status);
        QFETCH(QString, code);
        QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", authorization}};
        // An empty run id leaves the header out, so that row tests a missing header and not an
        // empty one.
        if (!run.isEmpty())
            headers.append({"X-Dodazu-Run-ID", run});
        const Answer answer = m_client.send("GET", u"/auth/me"_s, headers);
        QCOMPARE(answer.status, status);
        const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
        if (status == 200) {
            QCOMPARE(body.value(u"user"_s).toObject().value(u"name"_s).toString(), u"Анна"_s);
        } else {
            QCOMPARE(body.value(u"code"_s).toString(), code);
            QVERIFY(body.value(u"error"_s).isString());
        }
    }

    void localBaseWithoutRunId()
    {
        // The same request as the "no run id" row above, which gets 400 while the rule is on.
        m_service.setRequireRunId(false);
        QCOMPARE(m_client.send("GET", u"/auth/me"_s, {{"Authorization", "Bearer token-1"}}).status, 200);
    }

    void unknownPathIsAnErrorObject()
    {
        // Sent without a token and still answered 404, not 401: an unknown path is reported before
        // sign-in is checked.
        const Answer answer = m_client.send("GET", u"/v1/nothing-here"_s, {{"X-Dodazu-Run-ID", runId()}});
        QCOMPARE(answer.status, 404);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(u"code"_s).toString(), u"not_found"_s);
    }

    void programmedAnswers()
    {
        // The class name is needed here, since plain Answer in this test means the client's
        // answer, not a programmed one.
        ServiceDouble::Answer redirect;
        redirect.path = u"/auth/me"_s;
        redirect.status = 302;
        redirect.body = "moved";
        redirect.headers = {{u"Location"_s, u"/elsewhere"_s}, {u"Set-Cookie"_s, u"sid=1; Path=/"_s}};
        redirect.times = 1;
        m_service.program(redirect);

        Answer first = m_client.send("GET", u"/auth/me"_s);
        // The client has to hand over the redirect itself. If it followed Location, this would be
        // the status of /elsewhere.
        QCOMPARE(first.status, 302);
        QCOMPARE(first.body, QByteArray("moved"));
        QCOMPARE(first.header("Location"), QByteArray("/elsewhere"));
        QCOMPARE(first.header("Set-Cookie"), QByteArray("sid=1; Path=/"));
        // Used up: the double answers by itself again.
        QCOMPARE(m_client.send("GET", u"/auth/me"_s).status, 401);

        ServiceDouble::Answer withQuery;
        // A path programmed with a query matches that query only: activities=2 below falls through
        // to the double's own answer.
        withQuery.path = u"/v1/state?activities=1"_s;
        withQuery.status = 299;
        withQuery.body = "{}";
        m_service.program(withQuery);
        QCOMPARE(m_client.send("GET", u"/v1/state?activities=1"_s).status, 299);
        QCOMPARE(m_client.send("GET", u"/v1/state?activities=2"_s).status, 401); // the double's own answer: not signed in
        // Two requests to /auth/me and two to /v1/state.
        QCOMPARE(m_service.requests().size(), 4); // answered or not, all recorded
    }

    void dropAndDelay()
    {
        ServiceDouble::Answer drop;
        drop.path = u"/auth/me"_s;
        drop.drop = true;
        m_service.program(drop);
        QCOMPARE(m_client.send("POST", u"/auth/me"_s).error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(m_service.requests().size(), 1); // the head went out: nothing is sent again
        m_service.clearAnswers();

        ServiceDouble::Answer slow;
        slow.path = u"/slow"_s;
        // No status is set for this answer, so the 200 expected below is also the default of a
        // programmed answer.
        slow.delayMs = 300;
        slow.body = "{}";
        m_service.program(slow);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_client.send("GET", u"/slow"_s).status, 200);
        // Leaves 10 ms of slack for timers that fire a little early.
        QVERIFY(timer.elapsed() >= 290);
    }

    void idempotencyKeys_data()
    {
        QTest::addColumn<QByteArray>("again");  // the second body under the same key
        QTest::addColumn<double>("later");      // seconds of the double's clock in between
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("replayed");     // the first answer, byte for byte
        const QByteArray same = orderBody(u"K-1"_s);
        // The same members as orderBody("K-1") in other bytes. It must count as a repeat, so
        // bodies have to be compared by their JSON content and not as text.
        const QByteArray reordered = R"({ "idempotency": "K-1", "email": "anna@example.com", "quoteId": "q-1" })";
        QTest::newRow("same body") << same << 0.0 << 200 << QString() << true;
        QTest::newRow("same members, other order and spacing") << reordered << 0.0 << 200 << QString() << true;
        QTest::newRow("other quote") << orderBody(u"K-1"_s, u"q-2"_s) << 0.0 << 422 << u"idempotency_key_reused"_s << false;
        QTest::newRow("other e-mail") << orderBody(u"K-1"_s, u"q-1"_s, u"boris@example.com"_s) << 0.0 << 422
                                      << u"idempotency_key_reused"_s << false;
        QTest::newRow("a member more") << QByteArray(R"({"deferredConsent":true,"email":"anna@example.com","idempotency":"K-1","quoteId":"q-1"})")
                                       << 0.0 << 422 << u"idempotency_key_reused"_s << false;
        // 23.9 hours are 86040 seconds, 360 short of a day, so the key is still remembered.
        QTest::newRow("same body within a day") << same << 23.9 * 3600 << 200 << QString() << true;
        QTest::newRow("other body within a day") << orderBody(u"K-1"_s, u"q-2"_s) << 23.9 * 3600 << 422 << u"idempotency_key_reused"_s << false;
        // The key is forgotten, so the order is tried anew: its quote was used.
        QTest::newRow("same body after a day: the quote is spent") << same << 24.0 * 3600 << 409 << u"quote_expired_before_init"_s << false;
        // The quotes last three days and q-2 was not used, so after one day this makes a second
        // order. It is the one row with status 200 that is not a replay.
        QTest::newRow("other body after a day: ordered anew") << orderBody(u"K-1"_s, u"q-2"_s) << 24.0 * 3600 << 200 << QString() << false;
    }

    void idempotencyKeys()
    {
        QFETCH(QByteArray, again);
        QFETCH(double, later);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, replayed);
        const int before = steamOrders();
        const Answer first = order(orderBody(u"K-1"_s));
        QCOMPARE(first.status, 200);
        QVERIFY(first.header("Idempotent-Replayed").isEmpty());
        if (later > 0)
            m_service.advanceClock(later);

        const Answer second = order(again);
        QCOMPARE(second.status, status);
        if (!code.isEmpty()) {
            QCOMPARE(codeOf(second), code);
            QVERIFY(!QJsonDocument::fromJson(second.body).object().value(u"error"_s).toString().isEmpty());
        }
        // Compared as booleans to check both directions: a replay must equal the first body, and
        // any other answer must differ from it. The header check below works the same way.
        QCOMPARE(second.body == first.body, replayed);
        QCOMPARE(second.header("Idempotent-Replayed") == "true", replayed);
        const bool orderedAgain = status == 200 && !replayed;
        if (orderedAgain)
            QVERIFY(idOf(second) != idOf(first));
        // "Other quote" is refused with 422 and leaves one new order; "other body after a day" is
        // accepted anew and leaves two.
        QCOMPARE(steamOrders(), before + (orderedAgain ? 2 : 1));
    }

    // A repeat gets the answer as it was first given, not the order as it is now.
    void repeatGetsTheFirstAnswer()
    {
        const Answer first = order(orderBody(u"K-1"_s));
        const QString id = idOf(first);
        // Changes the order between the two identical requests, so a replay built from its current
        // state would say CANCELLED and fail below.
        QCOMPARE(m_client.send("POST", u"/v1/orders/%1/cancel"_s.arg(id), signedIn(), "{}").status, 200);
        const Answer now = m_client.send("GET", u"/v1/orders/"_s + id, signedIn());
        QCOMPARE(QJsonDocument::fromJson(now.body).object().value(u"status"_s).toString(), u"CANCELLED"_s);

        const Answer again = order(orderBody(u"K-1"_s));
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, first.body);
        QCOMPARE(QJsonDocument::fromJson(again.body).object().value(u"status"_s).toString(), u"PAYMENT_PENDING"_s);
    }

    void keysBelongToOneAccount()
    {
        m_service.addAccount(u"u2"_s, u"Борис"_s, u"boris@example.com"_s, u"token-2"_s);
        // The second account gets a quote with the same id, so both bodies are identical and only
        // the token differs. If keys were shared, Борис would get the first account's answer as a
        // replay.
        m_service.addSteamQuotes(u"u2"_s, {u"q-1"_s});
        const Answer anna = order(orderBody(u"K-1"_s));
        const Answer boris = order(orderBody(u"K-1"_s), "token-2");
        QCOMPARE(boris.status, 200);
        QVERIFY(boris.header("Idempotent-Replayed").isEmpty());
        QVERIFY(idOf(boris) != idOf(anna));
    }

    // A request refused as it stood did nothing: its key is still free.
    void refusalsLeaveTheKeyFree()
    {
        const int before = steamOrders();
        // The first three refusals carry K-1; the last two have an empty key or none.
        QCOMPARE(order(orderBody(u"K-1"_s), "token-9").status, 401);
        QCOMPARE(order(R"({"email":"anna@example.com","idempotency":"K-1"})").status, 400);
        QCOMPARE(order(R"({"email":"anna@example.com","idempotency":"K-1","quoteId":""})").status, 400);
        QCOMPARE(order(R"({"email":"anna@example.com","idempotency":"","quoteId":"q-1"})").status, 400);
        QCOMPARE(order(R"({"email":"anna@example.com","quoteId":"q-1"})").status, 400);
        QCOMPARE(steamOrders(), before);

        QCOMPARE(order(orderBody(u"K-1"_s)).status, 200);
        // The refusal shows that the key was taken by the accepted order just above, and not by an
        // earlier attempt.
        QCOMPARE(order(orderBody(u"K-1"_s, u"q-2"_s)).status, 422);
        QCOMPARE(steamOrders(), before + 1);
    }

    // Nineteen more requests under one key with other bodies, and one with
    // the same body, while the first one's answer is still on its way: while
    // the service still works on the first (busy), all are refused as in
    // progress; once its work is done (held answer), the same body gets the
    // first answer and the others are reuses. Either way one order is made.
    void duplicatesWhileTheFirstIsAnswered_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("sameBody");
        QTest::addColumn<int>("otherBody");
        QTest::newRow("still worked on") << true << 409 << 409;
        QTest::newRow("done, answer on its way") << false << 200 << 422;
    }

    void duplicatesWhileTheFirstIsAnswered()
    {
        QFETCH(bool, busy);
        QFETCH(int, sameBody);
        QFETCH(int, otherBody);
        const int before = steamOrders();
        ServiceDouble::Answer slow;
        slow.path = u"/v1/orders"_s;
        slow.method = u"POST"_s;
        slow.busy = busy;
        // Exactly one of busy and hold is set in each row. Both keep the first answer back until
        // the gate is opened.
        slow.hold = !busy;
        slow.gate = u"first-order"_s;
        // Only the first order may take this answer. The duplicates must get the double's own, or
        // they would wait at the gate too.
        slow.times = 1;
        m_service.program(slow);

        // Returns at once with the reply still running, which m_client can't do.
        const auto post = [this](const QByteArray &body) {
            QNetworkRequest request(QUrl(m_service.baseUrl() + u"/v1/orders"_s));
            for (const auto &[name, value] : signedIn())
                request.setRawHeader(name, value);
            return m_manager.post(request, body);
        };
        const auto finish = [](QNetworkReply *reply) {
            // A reply that has already finished won't emit the signal again, so waiting for it
            // would cost the full ten seconds.
            if (!reply->isFinished())
                QSignalSpy(reply, &QNetworkReply::finished).wait(10000);
            // Only schedules the deletion for the event loop, so the reply can still be read on
            // the next line.
            reply->deleteLater();
            return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll(), {}};
        };
        QNetworkReply *first = post(orderBody(u"K-1"_s, u"q-0"_s));
        // Runs the event loop until the order exists. No duplicate may be posted earlier, or it
        // could take the programmed answer in place of the first request.
        QTRY_COMPARE(steamOrders(), before + 1); // made, not yet answered
        QList<QNetworkReply *> others;
        // Gives q-1 to q-19, though only q-1 and q-2 exist. All get the same refusal, so the key
        // is checked before the quote.
        for (int i = 1; i < 20; ++i)
            others.append(post(orderBody(u"K-1"_s, u"q-%1"_s.arg(i))));
        QNetworkReply *same = post(orderBody(u"K-1"_s, u"q-0"_s));
        for (QNetworkReply *reply : others) {
            const Answer answer = finish(reply);
            QCOMPARE(answer.status, otherBody);
            QCOMPARE(codeOf(answer), otherBody == 409 ? u"idempotency_in_progress"_s : u"idempotency_key_reused"_s);
        }
        const Answer repeat = finish(same);
        QCOMPARE(repeat.status, sameBody);
        QVERIFY2(first->isRunning(), "the duplicates came after the first answer: the test proves nothing");
        // Must come after all duplicates are answered; opened sooner, the first request could
        // finish before them.
        m_service.openGate(u"first-order"_s);
        const Answer firstAnswer = finish(first);
        QCOMPARE(firstAnswer.status, 200);
        if (sameBody == 200)
            QCOMPARE(repeat.body, firstAnswer.body);

        // Answered: the first body gets the first answer, another is a reuse.
        const Answer again = order(orderBody(u"K-1"_s, u"q-0"_s));
        // In the busy row this body got 409 a moment ago; now that the first request is answered,
        // it gets the replay.
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, firstAnswer.body);
        QCOMPARE(order(orderBody(u"K-1"_s, u"q-1"_s)).status, 422);
        QCOMPARE(steamOrders(), before + 1);
    }

    void clockMoves()
    {
        const double before = m_service.control("GET", u"/__double/clock"_s).toObject().value(u"now"_s).toDouble();
        m_service.advanceClock(3600);
        const double after = m_service.control("GET", u"/__double/clock"_s).toObject().value(u"now"_s).toDouble();
        // At least 3600 and not exactly, as time may also pass between the two readings.
        QVERIFY(after - before >= 3600);
    }
};

WALLET_TEST_GUILESS_MAIN(ServiceDoubleTest)
#include "tst_servicedouble.moc"
