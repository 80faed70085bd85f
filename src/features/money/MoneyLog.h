#pragma once

#include <QLoggingCategory>

// The money sheets' log: failures they rightly do not show the customer.
// Status, service code and path only; never a token, a key or a body.
Q_DECLARE_LOGGING_CATEGORY(lcWalletMoney)
