#pragma once

#include "model/Json.h"
#include "store/WalletTransport.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

// The pieces of WalletStore::request that need no store: the base rules,
// building the request, and turning an error answer into WalletClientError.

// A value JSON cannot express (a number that is not finite).
class JsonEncodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An answer in 2xx whose body does not read as the record asked for: the
// service did what was asked (an order it accepted exists), only its
// description is lost. A JsonDecodeError to every catch that knows no more.
class UndecodableAnswer : public JsonDecodeError
{
public:
    UndecodableAnswer(const QString &what, QString path)
        : JsonDecodeError(what)
        , m_path(std::move(path))
    {
    }
    // The request's path without its query, for the log.
    const QString &requestPath() const { return m_path; }

private:
    QString m_path;
};

namespace WalletRequest {

// Paths under this prefix need a signed-in, non-guest user.
inline constexpr QStringView accountPrefix = u"/v1/";
inline constexpr qint64 timeoutMs = 60'000;

// The customer texts of the request (Russian source, translated at display).
QString signInText();
QString connectionText();
QString runIdText();
QString quoteRejectedFallback();
QString unavailableFallback();

// True for the service base, and for a local base ("http" on 127.0.0.1, any
// port and path) that is exactly endpoint. Whole-text comparisons.
bool isAcceptedBase(const QString &base, const QString &endpoint);

// RFC 3986 percent-encoding of the UTF-8 bytes with only ASCII letters and
// digits left as they are ("-" is %2D, "Ж" is %D0%96).
QByteArray encodeSearch(const QString &text);

// Compact JSON text of a body; throws JsonEncodeError for values JSON cannot
// express.
QByteArray encodeBody(const QJsonObject &body);
void requireEncodable(const QJsonValue &value);

struct Session {
    QString endpoint;
    QString clientToken;
};

// Steps 3–12 of the request: checks the base, builds URL, headers and body.
// Throws WalletClientError (connection or run-id text) or JsonEncodeError.
PreparedRequest prepare(const QString &path, const QString &method, const std::optional<QJsonObject> &body,
                        const std::optional<QString> &baseURL, bool authenticated, const std::optional<QString> &search,
                        const Session &session);

// A text of the service as the customer may read it: at most
// serviceTextLimit characters, a longer one cut and ended with "…".
inline constexpr qsizetype serviceTextLimit = 500;
QString clipServiceText(const QString &text);

// The path as the log may show it: the path of the service interface
// without its query (paging, filters; the search text never travels in it,
// and nothing secret does either: tokens, codes and PINs go in headers and
// bodies).
QString loggedPath(const QString &path);
// Inside a catch block: rethrows the failure being handled, a
// WalletClientError or TransportError marked with loggedPath(path) first.
[[noreturn]] void rethrowWithPath(const QString &path);

// Turns an answer outside 2xx into the failure it stands for, with the
// answer's status and "code" (never returns).
[[noreturn]] void throwErrorAnswer(int status, const QByteArray &body);

} // namespace WalletRequest
