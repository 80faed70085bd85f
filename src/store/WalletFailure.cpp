/*
 * Turns a caught exception into a plain value, then answers from its fields: whether the service
 * was out of reach, what a keyed submission proves, what to show and what to log. of() fills the
 * fields and the other methods only read them, so later decisions need no exception. The carried
 * text goes to the customer and stays out of the log line.
 */
#include "store/WalletFailure.h"

#include "localization/L.h"
#include "platform/Cancellation.h"
#include "platform/PlatformLog.h"
#include "store/WalletRequest.h"

namespace {
QString generalText()
{
    return Lraw("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку.");
}

// The service's code as the log shows it: an identifier, so anything else
// in it (a line break, a text) is masked and a long one cut.
QString loggedCode(const QString &code)
{
    // The cut comes before the masking, so the loop handles at most 64 characters. A code of 70
    // comes out as 64 and "...", while "bad code" becomes "bad?code".
    QString out = code.left(64);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-' || u == u'.';
        if (!plain)
            c = u'?';
    }
    return code.size() > out.size() ? out + QStringLiteral("...") : out;
}

const char *clientKindName(WalletClientError::Kind kind)
{
    // Message has no name of its own: it leaves the switch and is logged as "client".
    switch (kind) {
    case WalletClientError::Kind::Message:
        break;
    case WalletClientError::Kind::QuoteRejected:
        return "quote-rejected";
    case WalletClientError::Kind::ReauthRequired:
        return "reauth-required";
    }
    return "client";
}

const char *transportKindName(TransportError::Kind kind)
{
    switch (kind) {
    case TransportError::Kind::ConnectionLost:
        return "connection-lost";
    case TransportError::Kind::NotConnected:
        return "not-connected";
    case TransportError::Kind::CannotConnectToHost:
        return "cannot-connect-to-host";
    case TransportError::Kind::CannotFindHost:
        return "cannot-find-host";
    case TransportError::Kind::DnsLookupFailed:
        return "dns-lookup-failed";
    case TransportError::Kind::SecureConnectionFailed:
        return "secure-connection-failed";
    case TransportError::Kind::TimedOut:
        return "timed-out";
    case TransportError::Kind::AnswerTooLarge:
        return "answer-too-large";
    case TransportError::Kind::Other:
        break;
    }
    return "other";
}
} // namespace

WalletFailure WalletFailure::of(std::exception_ptr failure)
{
    WalletFailure out;
    // std::rethrow_exception must not be given a null pointer, so no failure ends here as
    // Kind::None.
    if (!failure)
        return out;
    // The one place a carried failure is opened to see what it is.
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        out.kind = Kind::Cancelled;
    } catch (const WalletClientError &error) {
        out.kind = Kind::Client;
        out.clientKind = error.kind();
        out.text = error.text();
        out.status = error.status();
        out.code = error.code();
        out.requestPath = error.requestPath();
    } catch (const TransportError &error) {
        out.kind = Kind::Transport;
        out.transportKind = error.kind();
        out.requestPath = error.requestPath();
    } catch (const UndecodableAnswer &error) {
        out.kind = Kind::Other;
        out.typeName = exceptionTypeName(failure);
        // The kind is Other here as for unknown exceptions; this flag alone lets proof() answer
        // Made instead of InDoubt.
        out.answeredInSuccess = true;
        out.requestPath = error.requestPath();
    } catch (...) {
        out.kind = Kind::Other;
        out.typeName = exceptionTypeName(failure);
    }
    return out;
}

bool WalletFailure::isOutOfReach() const
{
    switch (kind) {
    case Kind::Transport:
    case Kind::Other:
        return true;
    case Kind::Client:
        // A local failure has status 0 and so is not out of reach; 503 is, 404 is not.
        return status >= 500 || status == 408 || status == 429;
    default:
        return false;
    }
}

const QStringList &WalletFailure::businessRefusals()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QStringList codes{QStringLiteral("plan_active")};
    return codes;
}

bool WalletFailure::isInProgress() const
{
    if (kind != Kind::Client || status != 409 || clientKind == WalletClientError::Kind::QuoteRejected)
        return false;
    // Lowercasing makes "Idempotency_Reused" count as in progress. An empty code counts too;
    // "plan_active" does not.
    const QString lower = code.toLower();
    return lower.isEmpty() || lower.contains(QLatin1String("in_progress")) || lower.startsWith(QLatin1String("idempotency"));
}

// The checks run from the kind to ever wider status ranges, and each relies on the ones before it
// having returned.
WalletFailure::Proof WalletFailure::proof(Sending sending) const
{
    switch (kind) {
    case Kind::None:
        return Proof::Made;
    case Kind::Other:
        return answeredInSuccess ? Proof::Made : Proof::InDoubt;
    case Kind::Cancelled:
    case Kind::Transport:
        return Proof::InDoubt;
    case Kind::Client:
        break;
    }
    // Without this check a local refusal would fall through to InDoubt even on a first send,
    // though nothing left the client.
    if (status == 0)
        return sending == Sending::First ? Proof::NotMade : Proof::InDoubt;
    // Must stay ahead of the 409 branch, which would call a quote refusal InDoubt when sent again.
    if (clientKind == WalletClientError::Kind::QuoteRejected)
        return Proof::NotMade;
    // A 400 refuses what was asked; sent again, only the service's own
    // refusal (its code) says so, not a page of something on the way.
    if (status == 400)
        return sending == Sending::First || !code.isEmpty() ? Proof::NotMade : Proof::InDoubt;
    if (status == 409) {
        // Asked before sending is looked at: a 409 without a code is InDoubt even on a first send.
        if (isInProgress())
            return Proof::InDoubt;
        if (sending == Sending::First || businessRefusals().contains(code))
            return Proof::NotMade;
        return Proof::InDoubt;
    }
    // A 403 is NotMade on a first send and InDoubt when sent again. 408 and 429 follow the same
    // rule although isOutOfReach() is true for them.
    if (status >= 400 && status <= 499 && sending == Sending::First)
        return Proof::NotMade;
    // 5xx, a redirect that was not followed, and the rest of 4xx sent again.
    return Proof::InDoubt;
}

QString WalletFailure::customerMessage() const
{
    switch (kind) {
    case Kind::Client:
        return text;
    case Kind::Transport:
        // Whatever went wrong on the way: the kind is not looked at.
        return Lraw("Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова.");
    case Kind::None:
    case Kind::Cancelled:
    case Kind::Other:
        break;
    }
    return generalText();
}

QString WalletFailure::withOwnWords(const QString &text) const
{
    // The parameter hides the member, hence this->text. Trimming makes a carried text of spaces
    // count as none, so no empty paragraph is added.
    const QString own = this->text.trimmed();
    if (kind != Kind::Client || status == 0 || own.isEmpty())
        return text;
    return text + QStringLiteral("\n\n") + own;
}

QString WalletFailure::shownText() const
{
    const QString message = customerMessage();
    return message.isEmpty() ? generalText() : message;
}

QString WalletFailure::logSummary() const
{
    QString line;
    switch (kind) {
    case Kind::None:
        return QStringLiteral("kind=none");
    case Kind::Cancelled:
        return QStringLiteral("kind=cancelled");
    case Kind::Client:
        line = QStringLiteral("kind=%1 status=%2").arg(QLatin1String(clientKindName(clientKind))).arg(status);
        // loggedCode() also masks quotes and spaces, so a code cannot end its quoted field early
        // or pass for another one.
        if (!code.isEmpty())
            line += QStringLiteral(" code=\"%1\"").arg(loggedCode(code));
        break;
    case Kind::Transport:
        line = QStringLiteral("kind=transport transport=%1").arg(QLatin1String(transportKindName(transportKind)));
        break;
    case Kind::Other:
        line = QStringLiteral("kind=other type=%1").arg(typeName);
        if (answeredInSuccess)
            line += QStringLiteral(" answer=2xx");
        break;
    }
    // Appended rather than passed through arg(), so a percent escape in the path is not taken for
    // a placeholder.
    if (!requestPath.isEmpty())
        line += QStringLiteral(" path=") + requestPath;
    return line;
}

void WalletFailure::log(QMessageLogger::CategoryFunction category, const char *action) const
{
    if (kind == Kind::None || kind == Kind::Cancelled)
        return;
    // Without noquote() the whole QString would be printed in quotes, with the quotes around the
    // code escaped.
    qCWarning(category).noquote() << QString::fromUtf8(action) + QLatin1String(": ") + logSummary();
}

WalletFailure logFailure(QMessageLogger::CategoryFunction category, const char *action, std::exception_ptr failure)
{
    // Classified once for both uses: the caller can decide by the returned value without opening
    // the exception again.
    WalletFailure what = WalletFailure::of(failure);
    what.log(category, action);
    return what;
}
