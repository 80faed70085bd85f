#pragma once

#include "model/WalletOperation.h"

#include <QList>

// One page of the operation history (100 a page); total counts the whole
// listing, not this page.
struct WalletHistory
{
    QList<WalletOperation> rows;
    qint64 total = 0;
    qint64 page = 0;

    static WalletHistory fromJson(const QJsonValue &value)
    {
        const Json::Reader r(value, "WalletHistory");
        return WalletHistory{r.list<WalletOperation>("rows"), r.integer("total"), r.integer("page")};
    }
    QJsonObject toJson() const { return Json::Writer().set("rows", rows).set("total", total).set("page", page).object(); }
    bool operator==(const WalletHistory &) const = default;
};
