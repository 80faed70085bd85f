#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

// The platform layer's log ("wallet.platform"): failures of background jobs
// that nobody above them took up. Never a token, a code, a PIN or a body.
Q_DECLARE_LOGGING_CATEGORY(lcWalletPlatform)

// The type of the exception failure holds, as a reader of the log knows it
// ("JsonDecodeError", "std::bad_alloc"); never its what(), which may carry a
// text of the service or of the customer.
QString exceptionTypeName(std::exception_ptr failure);
