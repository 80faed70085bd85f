#pragma once

#include "platform/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>

#include <array>
#include <exception>
#include <optional>

class QNetworkAccessManager;

// A send that failed before an answer arrived: no connection, a time-out or
// another error of the network stack. An answer with any HTTP status is not
// a TransportError. Customers see the fixed no-connection text for every kind.
class TransportError : public std::exception
{
public:
    enum class Kind {
        // The six connection failures a read is repeated after.
        ConnectionLost,         // the connection broke during the exchange
        NotConnected,           // the machine has no network connection
        CannotConnectToHost,    // the host refused or did not accept the connection
        CannotFindHost,         // the host name does not resolve
        DnsLookupFailed,        // the name look-up failed
        SecureConnectionFailed, // setting up TLS failed
        // Never repeated.
        TimedOut,               // 35 s without data, or 60 s for the whole send
        AnswerTooLarge,         // the answer passed WalletTransport::maximumAnswerBytes
        Other,                  // a bad server response and everything else
    };

    TransportError(Kind kind, QNetworkReply::NetworkError code, QString detail);
    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError code() const { return m_code; }
    const QString &detail() const { return m_detail; }
    bool isConnectionFailure() const { return m_kind < Kind::TimedOut; }
    const char *what() const noexcept override { return m_what.constData(); }
    // The path of the request, for the log: set by the request layer
    // (WalletRequest::loggedPath); empty when sent by other means.
    const QString &requestPath() const { return m_requestPath; }
    void setRequestPath(const QString &path) { m_requestPath = path; }

    // The kind of a failed reply (not for aborts we made ourselves).
    static Kind kindOf(QNetworkReply::NetworkError code);

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
    QString m_detail;
    QByteArray m_what;
    QString m_requestPath;
};

// What the service answered, whatever the status (a 3xx is returned as it is).
struct TransportResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A request ready to send: the method and body travel beside QNetworkRequest.
struct PreparedRequest {
    QNetworkRequest request;
    QByteArray method;
    std::optional<QByteArray> body;
    qint64 timeoutMs = 60'000; // for one send, start to end
};

namespace WalletTransport {

// Waits before the second and third send of a read ("GET").
inline constexpr std::array<qint64, 2> readRetryDelaysMs{400, 1200};
// A send that receives nothing for this long has timed out.
inline constexpr qint64 idleTimeoutMs = 35'000;
// The largest answer body read. Every answer of the service is a small JSON
// document; one announced or arriving larger is aborted at once rather than
// kept whole in memory.
inline constexpr qint64 maximumAnswerBytes = 8 * 1024 * 1024;

// The store's one HTTP session: nothing kept (no cache, a cookie jar that
// keeps and sends nothing), no proxy whatever the system says, redirects
// never followed. It lives as long as parent.
QNetworkAccessManager *makeSession(QObject *parent);

// Sends request on session and returns the answer, whatever its status.
// Repeats only "GET" (exactly that text), only after the six connection
// failures, after 0.4 s and then 1.2 s on Clock::instance(). Fails with
// TransportError (AnswerTooLarge past maximumAnswerBytes), or CancelledError when cancel is cancelled (during a send
// or a wait) or the session is destroyed meanwhile.
QCoro::Task<TransportResponse> data(QPointer<QNetworkAccessManager> session, PreparedRequest request, CancelToken cancel = {});

} // namespace WalletTransport
