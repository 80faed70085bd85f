#pragma once

#include <QLoggingCategory>

// The store's log: what it did on its own (an unreadable item set aside).
// Never a token, a key, a PIN or the contents of a keychain item.
Q_DECLARE_LOGGING_CATEGORY(lcWalletStore)
