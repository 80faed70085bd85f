/*
 * Reads a sign-in answer from JSON in the order of the struct's members and writes it back under
 * the same keys.
 */
#include "model/WalletCredentials.h"

#include "model/Json.h"

WalletCredentials WalletCredentials::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletCredentials");
    return WalletCredentials{r.text("token"), r.time("expires"), r.record<WalletUser>("user")};
}

QJsonObject WalletCredentials::toJson() const
{
    return Json::Writer().set("token", token).set("expires", expires).set("user", user).object();
}
