#pragma once

#include "model/Json.h"
#include "platform/Cancellation.h"
#include "store/WalletRequest.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

class QNetworkAccessManager;
class WalletNavigation;
class WalletSession;

// The one way to the service interface: the HTTP session, the base in use,
// the bearer token and the identity generation that answers are checked
// against. Feature jobs call request() through the store or directly.
class WalletClient : public QObject
{
    Q_OBJECT

public:
    // The session decides whether account paths may be asked for; the
    // navigation shows the sign-in sheet when they may not.
    WalletClient(WalletSession *session, WalletNavigation *navigation, QObject *parent = nullptr);

    // The one call to the service interface. T is a record (T::fromJson) or
    // std::optional<Record> (a JSON null answer, or a 2xx without a body,
    // gives none). path begins with
    // "/" and may hold a query; it is appended to the base unchanged (build
    // ids into it with WalletPaths). Fails with WalletClientError, with
    // CancelledError (the identity changed meanwhile, or cancel was
    // cancelled), or passes on JsonEncodeError and TransportError unchanged.
    // A 2xx answer that does not decode fails with UndecodableAnswer (a
    // JsonDecodeError): the service did what was asked. A WalletClientError,
    // TransportError or UndecodableAnswer carries the request's path for the
    // log (requestPath(), no query).
    template<typename T>
    QCoro::Task<T> request(QString path, QString method, std::optional<QJsonObject> body = {},
                           std::optional<QString> baseURL = {}, bool authenticated = true,
                           std::optional<QString> search = {}, CancelToken cancel = {});
    // The same call without decoding: the body of a 2xx answer.
    QCoro::Task<QByteArray> requestData(QString path, QString method, std::optional<QJsonObject> body,
                                        std::optional<QString> baseURL, bool authenticated,
                                        std::optional<QString> search, CancelToken cancel = {});

    // The current sign-in identity; request() drops answers that arrive
    // after it changed. Renewed when credentials are accepted, when guest
    // mode is entered and when the account is left (sign-out, deletion), and
    // nowhere else.
    QUuid identityGeneration() const { return m_identityGeneration; }
    void renewIdentityGeneration() { m_identityGeneration = QUuid::createUuid(); }

    // The base in use; empty until the store starts. Notifies on change.
    QString endpoint() const { return m_endpoint; }
    void setEndpoint(const QString &endpoint);
    // The bearer token of the signed-in account (not published).
    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    // The one HTTP session, made with the client and never replaced.
    QNetworkAccessManager *session() const { return m_network; }

Q_SIGNALS:
    void endpointChanged();

private:
    WalletSession *m_session;
    WalletNavigation *m_navigation;
    QUuid m_identityGeneration = QUuid::createUuid();
    QString m_endpoint;
    QString m_token;
    QNetworkAccessManager *m_network;
};

template<typename T>
QCoro::Task<T> WalletClient::request(QString path, QString method, std::optional<QJsonObject> body,
                                     std::optional<QString> baseURL, bool authenticated,
                                     std::optional<QString> search, CancelToken cancel)
{
    const QString logged = WalletRequest::loggedPath(path);
    const QByteArray data = co_await requestData(std::move(path), std::move(method), std::move(body),
                                                 std::move(baseURL), authenticated, std::move(search),
                                                 std::move(cancel));
    try {
        co_return decodeJson<T>(data);
    } catch (const JsonDecodeError &error) {
        throw UndecodableAnswer(error.message(), logged);
    }
}
