// The network and the requests of UpdateNetwork.h.
#include "update/trial/UpdateNetwork.h"

#include "update/trial/WalletUpdatePolicy.h"

#include "platform/NoCookieJar.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace UpdateNetwork {

// Each setting here travels with the request itself, so it holds on whatever manager sends it; a
// redirect comes back to the caller as the reply, its target not fetched.
QNetworkRequest request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Counts only time without bytes moving: a download longer than 35 s goes on while data still
    // arrives.
    request.setTransferTimeout(silenceLimitMs);
    // A development build tried as a release trusts its tests' authority too.
    if (const QString authority = WalletUpdatePolicy::developmentAuthority(); !authority.isEmpty()) {
        // A copy of the default, so the added authority is trusted for this request alone, beside
        // the usual ones.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(authority);
        request.setSslConfiguration(tls);
    }
    return request;
}

std::unique_ptr<QNetworkAccessManager> network()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    // The manager owns the jar and deletes it.
    network->setCookieJar(new NoCookieJar(network.get()));
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

} // namespace UpdateNetwork
