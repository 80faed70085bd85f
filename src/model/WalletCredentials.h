#pragma once

#include "model/WalletUser.h"

// The answer of a completed sign-in (POST "/auth/exchange", or
// "/auth/otp/confirm" while signing in). Every key is required.
struct WalletCredentials {
    QString token;   // the bearer token of the new session
    double expires = 0; // seconds since 1970; not used by the client
    WalletUser user;

    static WalletCredentials fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};
