#pragma once

#include <QLoggingCategory>

// The application's lifecycle messages ("wallet.app").
Q_DECLARE_LOGGING_CATEGORY(lcWalletApp)
