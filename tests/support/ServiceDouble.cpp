/*
 * Runs the service double as a child process and steers it over plain HTTP on the loopback.
 * Starting it yields the port, which the base URL and the control calls are built from, so a
 * successful start must come first. The seeding, programming and reading methods each pack their
 * arguments into JSON and go through one blocking call, which reports failures to the running
 * test. Answers are programmed by filling in an Answer, with helpers for the common cases.
 */
#include "ServiceDouble.h"

#include "store/WalletService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

ServiceDouble::ServiceDouble() = default;

// Kills the child with the object, so a test that returns early leaves no double running.
ServiceDouble::~ServiceDouble()
{
    stop();
}

bool ServiceDouble::start()
{
    m_process.setProgram(QStringLiteral(WALLET_SERVICE_DOUBLE));
    // Port 0 lets the system pick a free port, so doubles running side by side do not collide; the
    // real number is read from the output below.
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    // Keeps the error output out of the stream that is searched for the "listening" line.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 10000) {
        // Waits in slices of 200 ms, so that the 10 s limit is checked again even while the double
        // prints nothing.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(200))
            continue;
        // readLine may return part of a line, so pieces are gathered until the newline arrives.
        // "listening 54321\n" then gives 54321: the prefix is 10 characters long and trimmed()
        // drops the newline. Any other complete line is thrown away below.
        out += m_process.readLine();
        if (out.startsWith("listening ") && out.endsWith('\n')) {
            m_port = out.mid(10).trimmed().toInt();
            return m_port > 0;
        }
        if (out.endsWith('\n'))
            out.clear();
    }
    stop();
    return false;
}

// Can be called again or without a start: a process that is not running is left alone, and the
// port goes back to 0.
void ServiceDouble::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_port = 0;
}

QString ServiceDouble::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Hands over the URL as it is at this moment. After a new start the port may differ, and this must
// be called again.
void ServiceDouble::useAsServiceBase() const
{
    WalletService::overrideBaseForTests(baseUrl());
}

QJsonValue ServiceDouble::control(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
    if (!socket.waitForConnected(5000)) {
        QTest::qFail("the service double does not answer", __FILE__, __LINE__);
        return {};
    }
    // A POST carries a body even when none was given, namely "{}"; other methods with an empty
    // object send neither body nor content headers.
    const QByteArray payload = body.isEmpty() && method != "POST" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    // "Connection: close" makes the end of the connection mark the end of the answer, which is why
    // the loop below reads until the socket disconnects and never looks at a length.
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!payload.isEmpty())
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) + "\r\n";
    request += "\r\n" + payload;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    // Picks up bytes still buffered when the connection closed and the loop ended.
    answer += socket.readAll();
    const int split = answer.indexOf("\r\n\r\n");
    const QByteArray statusLine = answer.left(answer.indexOf("\r\n"));
    // Only status 200 counts as success. qFail records the failure but does not leave the test
    // function, so callers get a null value and carry on.
    if (split < 0 || !statusLine.startsWith("HTTP/1.1 200")) {
        QTest::qFail(qPrintable(QStringLiteral("control %1 %2 failed: %3")
                                    .arg(QString::fromLatin1(method), path, QString::fromUtf8(answer))),
                     __FILE__, __LINE__);
        return {};
    }
    // Skips the four bytes of the blank line that ends the headers.
    const QByteArray content = answer.mid(split + 4);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (document.isArray())
        return document.array();
    // Content that is not JSON ends up here as an empty object, without a failure.
    return document.object();
}

void ServiceDouble::addAccount(const QString &id, const QString &name, const QString &email, const QString &token)
{
    control("POST", QStringLiteral("/__double/accounts"),
            QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("email"), email}, {QStringLiteral("token"), token}});
}

void ServiceDouble::addSteamQuotes(const QString &account, const QStringList &ids, double lifetime)
{
    QJsonArray quotes;
    for (const QString &id : ids)
        quotes.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("lifetime"), lifetime}});
    control("POST", QStringLiteral("/__double/quotes"), QJsonObject{{QStringLiteral("account"), account}, {QStringLiteral("quotes"), quotes}});
}

void ServiceDouble::setRequireRunId(bool required)
{
    control("POST", QStringLiteral("/__double/settings"), QJsonObject{{QStringLiteral("requireRunId"), required}});
}

void ServiceDouble::program(const Answer &answer)
{
    // Headers go as a list of pairs, not as an object, so that a repeated name such as two
    // Set-Cookie entries survives in its order.
    QJsonArray headers;
    for (const auto &[name, value] : answer.headers)
        headers.append(QJsonArray{name, value});
    QJsonObject spec{{QStringLiteral("path"), answer.path},
                     {QStringLiteral("status"), answer.status},
                     {QStringLiteral("body"), QString::fromUtf8(answer.body)},
                     {QStringLiteral("headers"), headers},
                     {QStringLiteral("delayMs"), answer.delayMs},
                     {QStringLiteral("drop"), answer.drop},
                     {QStringLiteral("hold"), answer.hold},
                     {QStringLiteral("busy"), answer.busy},
                     {QStringLiteral("garble"), answer.garble},
                     {QStringLiteral("handled"), answer.handled},
                     {QStringLiteral("times"), answer.times}};
    // An empty method or gate is left out of the call altogether, so absence stands for "any
    // method" and "no gate".
    if (!answer.method.isEmpty())
        spec.insert(QStringLiteral("method"), answer.method);
    if (!answer.gate.isEmpty())
        spec.insert(QStringLiteral("gate"), answer.gate);
    control("POST", QStringLiteral("/__double/answers"), spec);
}

void ServiceDouble::garbleNextAnswers(const QString &path, int times)
{
    Answer garbled;
    garbled.path = path;
    garbled.method = QStringLiteral("POST");
    garbled.garble = true;
    garbled.times = times;
    program(garbled);
}

// With method left empty, the first request to path of any kind uses up the single held answer.
void ServiceDouble::holdNext(const QString &path, const QString &gate, const QString &method)
{
    Answer held;
    held.path = path;
    held.method = method;
    held.hold = true;
    held.gate = gate;
    held.times = 1;
    program(held);
}

void ServiceDouble::openGate(const QString &gate)
{
    control("POST", QStringLiteral("/__double/gates"), QJsonObject{{QStringLiteral("open"), gate}});
}

void ServiceDouble::loseNextAnswer(const QString &path, bool made)
{
    Answer lost;
    lost.path = path;
    lost.method = QStringLiteral("POST");
    // hold makes the double do the work before its own answer is cut. Without it, the programmed
    // 200 with an empty body is what breaks off, and the request is never carried out.
    lost.hold = made;
    lost.drop = true;
    lost.times = 1;
    program(lost);
}

void ServiceDouble::clearAnswers()
{
    control("DELETE", QStringLiteral("/__double/answers"));
}

QList<ServiceDouble::Request> ServiceDouble::requests()
{
    QList<Request> out;
    // A failed control call gives null, which toArray() turns into an empty list, so the caller
    // sees no requests besides the recorded failure.
    const QJsonArray entries = control("GET", QStringLiteral("/__double/requests")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        Request request;
        request.method = entry.value(QStringLiteral("method")).toString();
        request.target = entry.value(QStringLiteral("target")).toString();
        request.path = entry.value(QStringLiteral("path")).toString();
        // Members missing from an entry, or a pair that is too short, become empty strings.
        for (const QJsonValue &pair : entry.value(QStringLiteral("headers")).toArray())
            request.headers.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        request.body = entry.value(QStringLiteral("body")).toString().toUtf8();
        request.at = entry.value(QStringLiteral("at")).toDouble();
        out.append(request);
    }
    return out;
}

void ServiceDouble::clearRequests()
{
    control("DELETE", QStringLiteral("/__double/requests"));
}

void ServiceDouble::advanceClock(double seconds)
{
    control("POST", QStringLiteral("/__double/clock"), QJsonObject{{QStringLiteral("advance"), seconds}});
}

void ServiceDouble::reset()
{
    control("POST", QStringLiteral("/__double/reset"));
}

bool ServiceDouble::Request::hasHeader(const QString &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first match wins when a name occurs more than once. An absent name gives an empty string.
QString ServiceDouble::Request::header(const QString &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// An empty body is a parse error too and gives undefined, which keeps it apart from a sent "{}".
QJsonValue ServiceDouble::Request::json() const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}
