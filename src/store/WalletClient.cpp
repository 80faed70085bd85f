// The request layer: the one call to the service interface and the session
// values it reads.
#include "store/WalletClient.h"

#include "platform/ServiceTime.h"
#include "store/WalletClientError.h"
#include "store/WalletNavigation.h"
#include "store/WalletRequest.h"
#include "store/WalletSession.h"
#include "store/WalletTransport.h"

#include <QNetworkAccessManager>
#include <QPointer>

WalletClient::WalletClient(WalletSession *session, WalletNavigation *navigation, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_navigation(navigation)
    , m_network(WalletTransport::makeSession(this))
{
}

QCoro::Task<QByteArray> WalletClient::requestData(QString path, QString method, std::optional<QJsonObject> body,
                                                  std::optional<QString> baseURL, bool authenticated,
                                                  std::optional<QString> search, CancelToken cancel)
{
    // Steps up to the send run without a pause; nothing is sent before.
    const QUuid generation = m_identityGeneration;
    // The failures of the request carry its path for the log.
    try {
        if (path.startsWith(WalletRequest::accountPrefix) && (m_session->browsingAsGuest() || !m_session->user())) {
            // Only a change of the sheet notifies.
            if (!m_navigation->isOpen(WalletNavigation::Sheet::signIn))
                m_navigation->open(WalletNavigation::Sheet::signIn);
            throw WalletClientError::message(WalletRequest::signInText());
        }

        const PreparedRequest prepared = WalletRequest::prepare(path, method, body, baseURL, authenticated, search,
                                                                WalletRequest::Session{m_endpoint, m_token});

        const QPointer<WalletClient> self(this);
        const TransportResponse response = co_await WalletTransport::data(m_network, prepared, cancel);
        // The service's own time, whatever the answer (ServiceTime).
        if (!baseURL) {
            for (const auto &[name, value] : response.headers) {
                if (name.compare("Date", Qt::CaseInsensitive) == 0)
                    ServiceTime::heard(value);
            }
        }
        if (!self || self->m_identityGeneration != generation)
            throw CancelledError(); // an answer for an identity that is gone

        if (response.status >= 200 && response.status <= 299)
            co_return response.body;
        WalletRequest::throwErrorAnswer(response.status, response.body);
    } catch (...) {
        WalletRequest::rethrowWithPath(path);
    }
}

void WalletClient::setEndpoint(const QString &endpoint)
{
    if (m_endpoint == endpoint)
        return;
    m_endpoint = endpoint;
    Q_EMIT endpointChanged();
}
