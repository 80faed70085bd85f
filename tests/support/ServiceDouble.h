#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

// The service double (tools/service-double) for integration tests: started on
// a free loopback port, seeded, programmed and read back over its control API.
//     ServiceDouble service;
//     QVERIFY(service.start());
//     service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
//     ... point the store at service.baseUrl() ...
//     const auto sent = service.requests();
// Control calls are blocking and need no event loop.
class ServiceDouble
{
public:
    // One request as the double received it.
    struct Request {
        QString method;
        QString target; // path with query, exactly as sent
        QString path;   // target before "?"
        // As the double's HTTP parser reads them: values trimmed, percent-
        // decoded (but "Location") and empty ones dropped. For exact bytes
        // use RawHttpCapture.
        QList<QPair<QString, QString>> headers;
        QByteArray body;
        double at = 0; // the double's clock, seconds since 1970

        bool hasHeader(const QString &name) const; // names are case-insensitive
        QString header(const QString &name) const;
        QJsonValue json() const; // the body parsed (undefined when not JSON)
    };

    // An answer for a path, in place of the double's own.
    struct Answer {
        QString path;   // with "?": the whole target must match, else the path alone
        QString method; // empty: any method
        int status = 200;
        QByteArray body;
        QList<QPair<QString, QString>> headers; // e.g. {"Location", "..."}, {"Set-Cookie", "..."}
        int delayMs = 0;
        bool drop = false; // send the head, then cut the connection mid-body
        // The double handles the request itself (status and body unused) and
        // sends its own answer delayMs later. A repeat under the same
        // idempotency key meanwhile gets that answer at once. With drop,
        // that answer breaks off mid-body: done, but never heard of.
        bool hold = false;
        // Like hold, but the request stays in progress until its answer
        // leaves: a repeat under its idempotency key meanwhile is a 409.
        bool busy = false;
        // The double handles the request itself and answers with its own
        // status and half of its own body: a 2xx that does not read.
        bool garble = false;
        // The double handles the request itself, then answers status and
        // body in place of its own: a 204 or an empty 200 for work done.
        bool handled = false;
        // The answer leaves once the test opens this gate (openGate), or
        // delayMs after the request (by default a minute), whichever comes
        // first: an answer that must come after a step of the test, however
        // long that step takes on a busy machine.
        QString gate;
        int times = -1;    // how many requests it answers; -1: all
    };

    ServiceDouble();
    ~ServiceDouble();
    ServiceDouble(const ServiceDouble &) = delete;
    ServiceDouble &operator=(const ServiceDouble &) = delete;

    // Starts the double on a free port; false when it did not say "listening".
    bool start();
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", no trailing "/".
    QString baseUrl() const;

    // Makes the store treat baseUrl() as the service base (so requests carry
    // the run id), for the rest of the test process or until reset.
    void useAsServiceBase() const;

    // Seeds an account that the bearer token signs in.
    void addAccount(const QString &id, const QString &name, const QString &email, const QString &token);
    // Steam quotes of the account, as POST /v1/quote would have made them
    // (its first saved login, 1 000 ₽ by SBP), valid for lifetime seconds of
    // the double's clock: POST /v1/orders orders nothing else.
    void addSteamQuotes(const QString &account, const QStringList &ids, double lifetime = 3600);
    // Requests to a local base carry no run id: let them through.
    void setRequireRunId(bool required);
    void program(const Answer &answer);
    // Lets the answers waiting at gate leave (and later ones pass at once,
    // until a reset).
    void openGate(const QString &gate);
    // The next request to path (by method, when given) is handled by the
    // double itself, whose answer waits at gate.
    void holdNext(const QString &path, const QString &gate, const QString &method = {});
    void clearAnswers();
    // The answer to the next POST to path is cut off mid-body: after the
    // double did what it asked for (made), or before it saw it.
    void loseNextAnswer(const QString &path, bool made);
    // The next times POSTs to path are done by the double, and their 2xx
    // answers cut in half: a success whose body does not read.
    void garbleNextAnswers(const QString &path, int times = 1);
    QList<Request> requests();
    void clearRequests();
    // Moves the double's clock forward.
    void advanceClock(double seconds);
    // Empties all state (accounts, answers, log, every area's data).
    void reset();

    // Any control call: POST /__double/seed with {"area": ...} and the like.
    // Returns the parsed answer; a failed call fails the running test.
    QJsonValue control(const QByteArray &method, const QString &path, const QJsonObject &body = {});

private:
    QProcess m_process;
    int m_port = 0;
};
