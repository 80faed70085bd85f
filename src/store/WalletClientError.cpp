/*
 * Builds the client's own failure and leaves the choice of customer text to WalletFailure.
 */
#include "store/WalletClientError.h"

#include "store/WalletFailure.h"

// m_utf8 converts m_text because text is already moved from, so m_text must stay declared before
// it.
WalletClientError::WalletClientError(Kind kind, QString text, int status, QString code)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_status(status)
    , m_code(std::move(code))
    , m_utf8(m_text.toUtf8())
{
}

QString WalletClientError::customerMessage(std::exception_ptr failure)
{
    return WalletFailure::of(failure).customerMessage();
}
