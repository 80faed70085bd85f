/*
 * Holds one unread count, which fromJson() reads from the key "unread" and toJson() writes back
 * under the same key; equality compares that count.
 */
#pragma once

#include "model/Json.h"

// The account's unread-notification counter.
struct WalletNotificationSummary
{
    qint64 unread = 0;

    static WalletNotificationSummary fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "WalletNotificationSummary");
        return WalletNotificationSummary{r.integer("unread")};
    }
    QJsonObject toJson() const { return Json::Writer().set("unread", unread).object(); }
    bool operator==(const WalletNotificationSummary &) const = default;
};
