/*
 * Turns a path, a method and a session into a request ready to send, and turns failed answers into
 * exceptions. prepare() checks the base address, joins it with the path and checks the result
 * before it adds any header, so a refused address never gets as far as the token. On the way back,
 * throwErrorAnswer() reads the body and picks the kind of error from the status and code together,
 * and rethrowWithPath() adds the path to an exception in flight. The functions keep no state
 * between calls.
 */
#include "store/WalletRequest.h"

#include "localization/L.h"
#include "store/WalletClientError.h"
#include "store/WalletRunContext.h"
#include "store/WalletService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace WalletRequest {

QString signInText()
{
    return Lraw("Войдите в свой Dodazu");
}

QString connectionText()
{
    return Lraw("Не удалось подключиться к Dodazu. Перезапустите приложение или обратитесь в поддержку.");
}

QString runIdText()
{
    return Lraw("Не удалось подготовить безопасный вход.");
}

QString quoteRejectedFallback()
{
    return Lraw("Расчёт устарел. Рассчитайте сумму снова.");
}

QString unavailableFallback()
{
    return Lraw("Dodazu временно недоступен. Проверьте интернет и попробуйте позже.");
}

namespace {

// The host as written in the text (QUrl would normalise "127.1" and the like).
QString writtenHost(const QString &url)
{
    const qsizetype start = url.indexOf(QLatin1String("://"));
    if (start < 0)
        return {};
    QString authority = url.mid(start + 3);
    // The path is cut off before the search for "@", so an "@" later in the URL cannot pass for
    // the end of the user part.
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    // A bracketed IPv6 address holds colons of its own, so it is handled before the port is split
    // off: "[::1]:80" gives "[::1]".
    if (authority.startsWith(QLatin1Char('[')))
        return authority.left(authority.indexOf(QLatin1Char(']')) + 1);
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    return colon >= 0 ? authority.left(colon) : authority;
}

} // namespace

bool isAcceptedBase(const QString &base, const QString &endpoint)
{
    if (base == WalletService::base())
        return true;
    // The other accepted base is the session's own endpoint, over plain http, with the loopback
    // address written exactly so. Any port will do, but "localhost" or "127.1" is refused.
    return base == endpoint && base.startsWith(QLatin1String("http://")) && writtenHost(base) == QLatin1String("127.0.0.1");
}

// Encodes every byte but ASCII letters and digits, so the header value stays plain ASCII without
// line breaks. "a-é" becomes "a%2D%C3%A9".
QByteArray encodeSearch(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out(""); // empty, not null: Qt drops a header whose value is null
    for (const char c : text.toUtf8()) {
        // char may be signed; without the cast a byte above 127 could give a negative index into
        // hex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            out.append(char(byte));
        } else {
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0xF]);
        }
    }
    return out;
}

// Walks arrays and objects to any depth. Qt writes a number that is not finite as null, which
// would change the body silently, so it is stopped here with an exception.
void requireEncodable(const QJsonValue &value)
{
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw JsonEncodeError("a number that is not finite");
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            requireEncodable(element);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            requireEncodable(it.value());
    }
}

QByteArray encodeBody(const QJsonObject &body)
{
    requireEncodable(body);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

PreparedRequest prepare(const QString &path, const QString &method, const std::optional<QJsonObject> &body,
                        const std::optional<QString> &baseURL, bool authenticated, const std::optional<QString> &search,
                        const Session &session)
{
    // An explicit baseURL takes the place of the session's endpoint, but must pass the same check.
    const QString base = baseURL.value_or(session.endpoint);
    const QUrl parsedBase(base, QUrl::StrictMode);
    if (!parsedBase.isValid() || parsedBase.host().isEmpty() || !isAcceptedBase(base, session.endpoint))
        throw WalletClientError::message(connectionText());

    // Plain concatenation: nothing added, removed or encoded. A path must
    // begin with "/": anything else could move the request (and the bearer
    // token) to another host, as in "@elsewhere.example".
    if (!path.startsWith(QLatin1Char('/')))
        throw WalletClientError::message(connectionText());
    // Parsed again because the path can make a good base invalid. StrictMode refuses malformed
    // text that the tolerant mode would repair.
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw WalletClientError::message(connectionText());

    PreparedRequest prepared;
    prepared.request = QNetworkRequest(url);
    prepared.timeoutMs = timeoutMs;
    // Only the service's own base gets the run id and needs a current run; a loopback endpoint
    // works without one.
    if (base == WalletService::base()) {
        const std::optional<WalletRunContext> &run = WalletRunContext::current();
        if (!run)
            throw WalletClientError::message(runIdText());
        prepared.request.setRawHeader("X-Dodazu-Run-ID", run->id.toLatin1());
    }
    prepared.method = method.toUtf8();
    if (authenticated)
        prepared.request.setRawHeader("Authorization", "Bearer " + session.clientToken.toUtf8());
    // A search that is present but empty still sends its header, with an empty value.
    if (search)
        prepared.request.setRawHeader("X-Dodazu-Search", encodeSearch(*search));
    // Without a body there is no Content-Type; an empty object counts as a body and is sent as
    // "{}".
    if (body) {
        prepared.request.setRawHeader("Content-Type", "application/json");
        prepared.body = encodeBody(*body);
    }
    return prepared;
}

namespace {

// "error" and "code" of an object whose every member is text; none otherwise.
struct ErrorAnswer {
    std::optional<QString> error;
    std::optional<QString> code;
};

ErrorAnswer readErrorAnswer(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    // One member that is not text discards the whole answer: {"error":"x","retry":5} yields
    // neither error nor code.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
    }
    // A member that is missing stays unset, so callers can tell it from an empty text.
    ErrorAnswer answer;
    if (object.contains(QLatin1String("error")))
        answer.error = object.value(QLatin1String("error")).toString();
    if (object.contains(QLatin1String("code")))
        answer.code = object.value(QLatin1String("code")).toString();
    return answer;
}

} // namespace

QString clipServiceText(const QString &text)
{
    // Length is counted in UTF-16 units, and the result, ellipsis included, never exceeds the
    // limit. With a limit of 10, a text of 11 keeps 9 units and the ellipsis, or 8 if the ninth is
    // the first half of a pair.
    if (text.size() <= serviceTextLimit)
        return text;
    qsizetype keep = serviceTextLimit - 1; // room for the ellipsis
    // Never half a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString loggedPath(const QString &path)
{
    // "/v1/notifications?before=7" is kept as "/v1/notifications"; ids within the path remain.
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    return query >= 0 ? path.left(query) : path;
}

void rethrowWithPath(const QString &path)
{
    // Call this only from inside a catch block: a bare throw with no exception in flight ends the
    // program. Catching by reference changes the original exception, and types not listed here
    // pass through untouched.
    try {
        throw;
    } catch (WalletClientError &error) {
        error.setRequestPath(loggedPath(path));
        throw;
    } catch (TransportError &error) {
        error.setRequestPath(loggedPath(path));
        throw;
    }
}

void throwErrorAnswer(int status, const QByteArray &body)
{
    const ErrorAnswer answer = readErrorAnswer(body);
    // Clipped before use, so every error thrown below carries the shortened text.
    const std::optional<QString> error = answer.error ? std::optional(clipServiceText(*answer.error)) : std::nullopt;
    const QString code = answer.code.value_or(QString());
    static const QStringList quoteCodes{QStringLiteral("quote_expired_before_init"), QStringLiteral("promo_unavailable_before_init"),
                                        QStringLiteral("catalogue_quote_rejected_before_init")};
    // Both the status and a listed code are needed; a 409 with another code becomes a plain
    // Message.
    if (status == 409 && answer.code && quoteCodes.contains(*answer.code))
        throw WalletClientError(WalletClientError::Kind::QuoteRejected, error.value_or(quoteRejectedFallback()), status, code);
    // Also needs the service's own text. Without it, a 403 with this code falls through to the
    // general error below.
    if (status == 403 && error && answer.code == QLatin1String("reauth_required"))
        throw WalletClientError(WalletClientError::Kind::ReauthRequired, *error, status, code);
    // Every remaining answer ends here, so the function never returns. Status and code go along
    // for callers that need to tell cases apart.
    throw WalletClientError(WalletClientError::Kind::Message, error.value_or(unavailableFallback()), status, code);
}

} // namespace WalletRequest
