/*
 * Chooses the title shown for an account and converts the account and the identity answer to and
 * from JSON.
 */
#include "model/WalletUser.h"

#include "buildsettings.h"
#include "localization/L.h"
#include "model/Json.h"

QString WalletUser::accountTitle() const
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    // The e-mail is tested and returned untrimmed, unlike the name.
    if (!email.isEmpty() && !isPlaceholderEmail(email))
        return email;
    return L("Аккаунт VELMORRANT");
}

bool WalletUser::isPlaceholderEmail(const QString &email)
{
    // The match is case-sensitive, and the "@" keeps a domain that merely ends with the same
    // letters from matching.
    return email.endsWith(QLatin1Char('@') + QStringLiteral(WALLET_SOCIAL_EMAIL_DOMAIN));
}

WalletUser WalletUser::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletUser");
    // Filled by position in the order of declaration; all three are strings, so a swap would still
    // compile.
    return WalletUser{r.text("id"), r.text("name"), r.text("email")};
}

QJsonObject WalletUser::toJson() const
{
    return Json::Writer().set("id", id).set("name", name).set("email", email).object();
}

WalletIdentityResponse WalletIdentityResponse::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletIdentityResponse");
    return WalletIdentityResponse{r.record<WalletUser>("user")};
}

QJsonObject WalletIdentityResponse::toJson() const
{
    return Json::Writer().set("user", user).object();
}
