#include "store/WalletFailure.h"

#include "localization/L.h"
#include "platform/Cancellation.h"

namespace {
QString generalText()
{
    return Lraw("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку.");
}
} // namespace

WalletFailure WalletFailure::of(std::exception_ptr failure)
{
    WalletFailure out;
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
    } catch (const TransportError &error) {
        out.kind = Kind::Transport;
        out.transportKind = error.kind();
    } catch (...) {
        out.kind = Kind::Other;
    }
    return out;
}

bool WalletFailure::isDefiniteRefusal() const
{
    if (kind != Kind::Client || status < 400 || status > 499)
        return false;
    if (clientKind == WalletClientError::Kind::QuoteRejected)
        return true;
    if (clientKind == WalletClientError::Kind::ReauthRequired || code == QLatin1String("reauth_required"))
        return false;
    switch (status) {
    case 408: // the service gave up waiting for the request
    case 409: // a duplicate of a request still in progress
    case 425: // too early
    case 429: // too many requests
        return false;
    default:
        return true;
    }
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

QString WalletFailure::shownText() const
{
    const QString message = customerMessage();
    return message.isEmpty() ? generalText() : message;
}
