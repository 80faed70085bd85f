#pragma once

#include <QString>
#include <exception>

// The application's own failure: every failure the client decides itself
// (a refused request, an error answer, a keychain failure, a local check)
// is thrown as one of three kinds, each carrying the complete Russian text
// the customer is to read (translated at display). A failure made from an
// error answer of the service also carries the answer's HTTP status and the
// service's "code"; a local failure has status 0 and no code.
class WalletClientError : public std::exception
{
public:
    enum class Kind { Message, QuoteRejected, ReauthRequired };

    WalletClientError(Kind kind, QString text, int status = 0, QString code = {});
    static WalletClientError message(const QString &text) { return {Kind::Message, text}; }
    static WalletClientError quoteRejected(const QString &text) { return {Kind::QuoteRejected, text}; }
    static WalletClientError reauthRequired(const QString &text) { return {Kind::ReauthRequired, text}; }

    Kind kind() const { return m_kind; }
    // The carried text; also the error's description.
    const QString &text() const { return m_text; }
    // The HTTP status of the error answer; 0 for a failure decided locally.
    int status() const { return m_status; }
    // The service's "code" (empty when the answer had none).
    const QString &code() const { return m_code; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    // The path of the request that failed, for the log: set by the request
    // layer (WalletRequest::loggedPath), also on the checks it makes before
    // sending; empty for a failure of no request (the keychain, a form).
    const QString &requestPath() const { return m_requestPath; }
    void setRequestPath(const QString &path) { m_requestPath = path; }

    // Any failure → the text to show: the carried text of a WalletClientError,
    // the fixed no-connection text for any transport failure, else the fixed
    // general text. Pass std::current_exception() from a catch block. The
    // text may be empty (a service answer with an empty "error"): what a
    // card shows is WalletFailure::shownText(), which never is.
    static QString customerMessage(std::exception_ptr failure);

private:
    Kind m_kind;
    QString m_text;
    int m_status;
    QString m_code;
    QByteArray m_utf8;
    QString m_requestPath;
};
