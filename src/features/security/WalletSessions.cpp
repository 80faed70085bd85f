/*
 * Decodes the account's session list from JSON and cuts it into pages for display.
 */
#include "features/security/WalletSessions.h"

#include "model/Json.h"

#include <algorithm>

WalletSessions::Item WalletSessions::Item::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletSessions.Item");
    Item item;
    item.id = r.text("id");
    item.expires = r.time("expires");
    item.created = r.time("created");
    item.seen = r.time("seen");
    item.label = r.text("label");
    item.current = r.flag("current");
    return item;
}

WalletSessions WalletSessions::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletSessions");
    WalletSessions out;
    out.sessions = r.list<Item>("sessions");
    return out;
}

WalletSessions::Page WalletSessions::page(const QList<Item> &items, int number)
{
    Page out;
    const int count = int(items.size());
    // Rounds up: 10 items make 1 page, 11 make (11 + 9) / 10 = 2. An empty list still has one
    // page, which keeps the clamp's bounds in order.
    out.pages = count == 0 ? 1 : (count + pageSize - 1) / pageSize;
    out.number = std::clamp(number, 1, out.pages);
    out.items = items.mid((out.number - 1) * pageSize, pageSize);
    return out;
}
