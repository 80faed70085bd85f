// The request layer of the store: the one call to the service interface and
// the session values it reads.
#include "store/WalletStore.h"

#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletRequest.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QPointer>

QCoro::Task<QByteArray> WalletStore::requestData(QString path, QString method, std::optional<QJsonObject> body,
                                                 std::optional<QString> baseURL, bool authenticated,
                                                 std::optional<QString> search, CancelToken cancel)
{
    // Steps up to the send run without a pause; nothing is sent before.
    const QUuid generation = m_identityGeneration;

    if (path.startsWith(WalletRequest::accountPrefix) && (m_browsingAsGuest || !m_user)) {
        setShowSignIn(true);
        throw WalletClientError::message(WalletRequest::signInText());
    }

    const PreparedRequest prepared = WalletRequest::prepare(path, method, body, baseURL, authenticated, search,
                                                            WalletRequest::Session{m_endpoint, m_clientToken});

    const QPointer<WalletStore> self(this);
    const TransportResponse response = co_await WalletTransport::data(m_session, prepared, cancel);
    if (!self || self->m_identityGeneration != generation)
        throw CancelledError(); // an answer for an identity that is gone

    if (response.status >= 200 && response.status <= 299)
        co_return response.body;
    WalletRequest::throwErrorAnswer(response.status, response.body);
}

void WalletStore::renewIdentityGeneration()
{
    m_identityGeneration = QUuid::createUuid();
}

void WalletStore::setBrowsingAsGuest(bool guest)
{
    if (m_browsingAsGuest == guest)
        return;
    m_browsingAsGuest = guest;
    Q_EMIT browsingAsGuestChanged();
}

void WalletStore::setUser(const std::optional<WalletUser> &user)
{
    if (m_user == user)
        return;
    m_user = user;
    Q_EMIT userChanged();
}

QVariant WalletStore::userValue() const
{
    return m_user ? QVariant::fromValue(*m_user) : QVariant();
}

void WalletStore::setShowSignIn(bool show)
{
    if (m_showSignIn == show)
        return;
    m_showSignIn = show;
    Q_EMIT showSignInChanged();
}

void WalletStore::setEndpoint(const QString &endpoint)
{
    if (m_endpoint == endpoint)
        return;
    m_endpoint = endpoint;
    Q_EMIT endpointChanged();
}

QStringList WalletStore::pendingRevocations(bool interactive)
{
    const QString item = QStringLiteral("revocations");
    const std::optional<QString> stored = SecureStore::read(item, interactive);
    if (!stored)
        return {};
    QStringList tokens;
    bool whole = false;
    try {
        const QJsonValue value = Json::parse(stored->toUtf8());
        if (value.isArray()) {
            whole = true;
            for (const QJsonValue &token : value.toArray()) {
                if (token.isString())
                    tokens.append(token.toString());
                else
                    whole = false;
            }
        }
    } catch (const JsonDecodeError &) {
    }
    if (!whole) {
        // An unreadable queue must never keep a customer signed in: it is
        // set aside, and the tokens that still read stay queued.
        SecureStore::setAside(item, *stored, interactive);
        saveRevocations(tokens, interactive);
    }
    return tokens;
}
