/*
 * Sends one HTTP request at a time to the service double and waits for it to end before returning.
 * The get and post helpers add the signed-in headers and hand over to send, which copies what came
 * back into an Answer, so that the Answer outlives the reply object. The JSON readers parse the
 * stored body anew on each call.
 */
#include "DoubleClient.h"

#include <QJsonDocument>
#include <QNetworkCookieJar>
#include <QSignalSpy>

namespace {
// Keeps no cookie: a client of the service sends none.
class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};
} // namespace

QJsonObject DoubleClient::Answer::object() const
{
    // A body that is not JSON, or is an array at the top, gives an empty object, and code() is
    // then an empty string.
    return QJsonDocument::fromJson(body).object();
}

QJsonArray DoubleClient::Answer::array() const
{
    return QJsonDocument::fromJson(body).array();
}

DoubleClient::DoubleClient(ServiceDouble &service)
    : m_service(service)
{
    m_manager.setCookieJar(new NoCookies(&m_manager));
}

DoubleClient::Headers DoubleClient::signedIn(const QByteArray &token, const QByteArray &run)
{
    Headers headers{{"X-Dodazu-Run-ID", run}, {"Content-Type", "application/json"}};
    // An empty token leaves the Authorization header out: the request still carries its run id,
    // but no sign-in.
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token});
    return headers;
}

DoubleClient::Answer DoubleClient::send(const QByteArray &method, const QString &target, const Headers &headers, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_service.baseUrl() + target, QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The wait runs an event loop, in which the reply makes its progress, for at most 20 s.
    if (!reply->isFinished())
        finished.wait(20000);
    Answer answer;
    // Without an HTTP response, as when the connection is refused, the attribute is invalid and
    // the status reads 0; error then tells why.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return answer;
}

DoubleClient::Answer DoubleClient::get(const QString &target, const QByteArray &token)
{
    return send("GET", target, signedIn(token));
}

DoubleClient::Answer DoubleClient::post(const QString &target, const QJsonObject &body, const QByteArray &token)
{
    return send("POST", target, signedIn(token), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

DoubleClient::Answer DoubleClient::postRaw(const QString &target, const QByteArray &body, const QByteArray &token)
{
    return send("POST", target, signedIn(token), body);
}
