#pragma once

#include <QLoggingCategory>

// The catalogue's log ("wallet.catalogue"): failures it rightly does not
// show the customer. Status, service code and path only; never a token, a
// delivered code or a body.
Q_DECLARE_LOGGING_CATEGORY(lcWalletCatalogue)
