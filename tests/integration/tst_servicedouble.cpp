#include "ServiceDouble.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// The double itself: what it records, how programmed answers replace its
// own, and the checks it makes like the real service.
class ServiceDoubleTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    QNetworkAccessManager m_manager;

    struct Answer {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QHash<QByteArray, QByteArray> headers;
    };

    Answer send(const QByteArray &method, const QString &target, const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(m_service.baseUrl() + target, QUrl::StrictMode));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        answer.body = reply->readAll();
        for (const auto &pair : reply->rawHeaderPairs())
            answer.headers.insert(pair.first.toLower(), pair.second);
        reply->deleteLater();
        return answer;
    }

    static QByteArray runId() { return QByteArray(64, 'a'); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    void recordsWhatItReceives()
    {
        send("POST", u"/auth/me?x=%D0%96&y=1"_s, {{"X-Probe", "one"}, {"Content-Type", "application/json"}}, R"({"a":1})");
        const auto sent = m_service.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, u"POST"_s);
        QCOMPARE(sent[0].target, u"/auth/me?x=%D0%96&y=1"_s);
        QCOMPARE(sent[0].path, u"/auth/me"_s);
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
        QTest::newRow("signed in") << QByteArray("Bearer token-1") << runId() << 200 << QString();
        QTest::newRow("unknown token") << QByteArray("Bearer token-2") << runId() << 401 << u"unauthorized"_s;
        QTest::newRow("empty token") << QByteArray("Bearer ") << runId() << 401 << u"unauthorized"_s;
        QTest::newRow("no bearer word") << QByteArray("token-1") << runId() << 401 << u"unauthorized"_s;
        QTest::newRow("no run id") << QByteArray("Bearer token-1") << QByteArray() << 400 << u"run_id_required"_s;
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
        if (!run.isEmpty())
            headers.append({"X-Dodazu-Run-ID", run});
        const Answer answer = send("GET", u"/auth/me"_s, headers);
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
        m_service.setRequireRunId(false);
        QCOMPARE(send("GET", u"/auth/me"_s, {{"Authorization", "Bearer token-1"}}).status, 200);
    }

    void unknownPathIsAnErrorObject()
    {
        const Answer answer = send("GET", u"/v1/nothing-here"_s, {{"X-Dodazu-Run-ID", runId()}});
        QCOMPARE(answer.status, 404);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(u"code"_s).toString(), u"not_found"_s);
    }

    void programmedAnswers()
    {
        ServiceDouble::Answer redirect;
        redirect.path = u"/auth/me"_s;
        redirect.status = 302;
        redirect.body = "moved";
        redirect.headers = {{u"Location"_s, u"/elsewhere"_s}, {u"Set-Cookie"_s, u"sid=1; Path=/"_s}};
        redirect.times = 1;
        m_service.program(redirect);

        Answer first = send("GET", u"/auth/me"_s);
        QCOMPARE(first.status, 302);
        QCOMPARE(first.body, QByteArray("moved"));
        QCOMPARE(first.header("Location"), QByteArray("/elsewhere"));
        QCOMPARE(first.header("Set-Cookie"), QByteArray("sid=1; Path=/"));
        // Used up: the double answers by itself again.
        QCOMPARE(send("GET", u"/auth/me"_s).status, 401);

        ServiceDouble::Answer withQuery;
        withQuery.path = u"/v1/state?activities=1"_s;
        withQuery.status = 299;
        withQuery.body = "{}";
        m_service.program(withQuery);
        QCOMPARE(send("GET", u"/v1/state?activities=1"_s).status, 299);
        QCOMPARE(send("GET", u"/v1/state?activities=2"_s).status, 401); // the double's own answer: not signed in
        QCOMPARE(m_service.requests().size(), 4); // answered or not, all recorded
    }

    void dropAndDelay()
    {
        ServiceDouble::Answer drop;
        drop.path = u"/auth/me"_s;
        drop.drop = true;
        m_service.program(drop);
        QCOMPARE(send("POST", u"/auth/me"_s).error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(m_service.requests().size(), 1); // the head went out: nothing is sent again
        m_service.clearAnswers();

        ServiceDouble::Answer slow;
        slow.path = u"/slow"_s;
        slow.delayMs = 300;
        slow.body = "{}";
        m_service.program(slow);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(send("GET", u"/slow"_s).status, 200);
        QVERIFY(timer.elapsed() >= 290);
    }

    void clockMoves()
    {
        const double before = m_service.control("GET", u"/__double/clock"_s).toObject().value(u"now"_s).toDouble();
        m_service.advanceClock(3600);
        const double after = m_service.control("GET", u"/__double/clock"_s).toObject().value(u"now"_s).toDouble();
        QVERIFY(after - before >= 3600);
    }
};

QTEST_GUILESS_MAIN(ServiceDoubleTest)
#include "tst_servicedouble.moc"
