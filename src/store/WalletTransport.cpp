#include "store/WalletTransport.h"

#include "platform/Clock.h"
#include "platform/NoCookieJar.h"
#include "platform/ServiceWait.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <memory>

TransportError::TransportError(Kind kind, QNetworkReply::NetworkError code, QString detail)
    : m_kind(kind)
    , m_code(code)
    , m_detail(std::move(detail))
    , m_what(m_detail.toUtf8())
{
}

TransportError::Kind TransportError::kindOf(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::RemoteHostClosedError:
        return Kind::ConnectionLost;
    // Qt 6 no longer raises the network-session codes: a machine without a
    // route to the service (ENETUNREACH, EHOSTUNREACH) fails with
    // UnknownNetworkError, "Network unreachable".
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return Kind::NotConnected;
    case QNetworkReply::ConnectionRefusedError:
        return Kind::CannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return Kind::CannotFindHost;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::SecureConnectionFailed;
    case QNetworkReply::TimeoutError:
        return Kind::TimedOut;
    default:
        return Kind::Other;
    }
}

namespace {

// Failures Qt reports for an HTTP answer that did arrive (4xx, 5xx): the
// answer is the result. Network-layer errors (the connection broke, even
// after the head came) and unreadable answers stay failures.
bool isAnswer(QNetworkReply::NetworkError code)
{
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError)
        || code == QNetworkReply::ProtocolInvalidOperationError // 400
        || code == QNetworkReply::ProxyAuthenticationRequiredError; // 407
}

struct TransportReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QCoro::Task<TransportResponse> sendOnce(QPointer<QNetworkAccessManager> session, PreparedRequest prepared, CancelToken cancel)
{
    cancel.check();
    if (!session)
        throw CancelledError();

    QNetworkRequest request = prepared.request;
    // Per request as well, in case anyone hands this session a jar or a cache.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Answers come uncompressed: their announced length is then their size,
    // and Qt 6.4 cuts a compressed answer that unpacks past 4 MiB short
    // without an error.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = prepared.body ? session->sendCustomRequest(request, prepared.method, *prepared.body)
                                         : session->sendCustomRequest(request, prepared.method);
    const QPointer<QNetworkReply> alive(reply);
    // Time the launch of a new build on trial does not count as its own.
    const ServiceWait::Scope waiting;

    // Time-outs run on Clock so tests drive them. They, the size limit and a
    // cancellation all abort the reply, which Qt reports like a
    // cancellation: the flags tell them apart.
    Clock &clock = Clock::instance();
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
    Wakeup wakeup;
    // The announced length when the head arrives, then what has arrived as
    // it comes.
    const auto checkSize = [&tooLarge, reply](qint64 received) {
        if (tooLarge || reply->isFinished())
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (received > WalletTransport::maximumAnswerBytes
            || reply->bytesAvailable() > WalletTransport::maximumAnswerBytes
            || (announced.isValid() && announced.toLongLong() > WalletTransport::maximumAnswerBytes)) {
            tooLarge = true;
            reply->abort();
        }
    };
    const auto timeOut = [&timedOut, reply] {
        // An answer that is complete but not yet taken up stays the answer.
        if (reply->isFinished())
            return;
        timedOut = true;
        reply->abort();
    };
    quint64 idleTimer = clock.schedule(WalletTransport::idleTimeoutMs, reply, timeOut);
    const quint64 totalTimer = clock.schedule(prepared.timeoutMs, reply, timeOut);
    const auto restartIdle = [&clock, &idleTimer, reply, timeOut] {
        clock.cancel(idleTimer);
        idleTimer = clock.schedule(WalletTransport::idleTimeoutMs, reply, timeOut);
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(reply, &QNetworkReply::finished, [&wakeup] { wakeup.wake(); }),
        QObject::connect(reply, &QObject::destroyed, [&wakeup] { wakeup.wake(); }),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, restartIdle),
        QObject::connect(reply, &QNetworkReply::downloadProgress, restartIdle),
        QObject::connect(reply, &QNetworkReply::uploadProgress, restartIdle),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, [checkSize] { checkSize(0); }),
        QObject::connect(reply, &QNetworkReply::downloadProgress,
                         [checkSize](qint64 received, qint64 total) { checkSize(qMax(received, total)); }),
        QObject::connect(reply, &QIODevice::readyRead, [checkSize] { checkSize(0); }),
    };
    const quint64 onCancel = cancel.onCancel([&cancelled, alive] {
        cancelled = true;
        if (alive)
            alive->abort();
    });

    co_await wakeup.wait();

    cancel.removeCallback(onCancel);
    clock.cancel(idleTimer);
    clock.cancel(totalTimer);
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    if (!alive || !session)
        throw CancelledError(); // the session went away with the store
    const std::unique_ptr<QNetworkReply, TransportReplyDeleter> owned(reply);
    if (cancelled)
        throw CancelledError();
    if (timedOut)
        throw TransportError(TransportError::Kind::TimedOut, QNetworkReply::TimeoutError, QStringLiteral("timed out"));
    const auto tooLargeError = [] {
        return TransportError(TransportError::Kind::AnswerTooLarge, QNetworkReply::UnknownContentError,
                              QStringLiteral("the answer is larger than %1 bytes").arg(WalletTransport::maximumAnswerBytes));
    };
    if (tooLarge)
        throw tooLargeError();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::NoError || (isAnswer(error) && status.isValid())) {
        TransportResponse response;
        response.status = status.toInt();
        response.headers = reply->rawHeaderPairs();
        if (reply->bytesAvailable() > WalletTransport::maximumAnswerBytes)
            throw tooLargeError();
        response.body = reply->readAll();
        if (response.body.size() > WalletTransport::maximumAnswerBytes)
            throw tooLargeError();
        // Qt can finish without an error when the connection closes before
        // the announced length has arrived: a cut answer is a lost
        // connection, not an answer to decode. (A compressed answer's length
        // counts the compressed bytes, so only plain answers are checked.)
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && !reply->hasRawHeader("Content-Encoding")
            && response.body.size() < announced.toLongLong())
            throw TransportError(TransportError::Kind::ConnectionLost, QNetworkReply::RemoteHostClosedError,
                                 QStringLiteral("the connection closed before the whole answer arrived"));
        co_return response;
    }
    throw TransportError(TransportError::kindOf(error), error, reply->errorString());
}

} // namespace

namespace WalletTransport {

QNetworkAccessManager *makeSession(QObject *parent)
{
    auto *session = new QNetworkAccessManager(parent);
    session->setCookieJar(new NoCookieJar(session));
    session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setAutoDeleteReplies(false);
    return session;
}

QCoro::Task<TransportResponse> data(QPointer<QNetworkAccessManager> session, PreparedRequest request, CancelToken cancel)
{
    const bool isRead = request.method == "GET";
    for (size_t attempt = 0;; ++attempt) {
        try {
            co_return co_await sendOnce(session, request, cancel);
        } catch (const TransportError &error) {
            if (!isRead || !error.isConnectionFailure() || attempt >= readRetryDelaysMs.size())
                throw;
        }
        co_await cancellableSleep(readRetryDelaysMs[attempt], cancel);
    }
}

} // namespace WalletTransport
