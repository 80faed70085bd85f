/*
 * Reads notifications and pages of them from JSON, writes them back under the same keys, and picks
 * an icon tint from the level. Each fromJson() fills a default value member by member through a
 * Json::Reader, so a new member needs a line in both directions, while the defaulted equality
 * picks it up by itself.
 */
#include "model/WalletNotification.h"

#include "model/Json.h"

WalletNotification WalletNotification::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletNotification");
    WalletNotification n;
    n.id = r.text("id");
    n.subject = r.text("subject");
    n.kind = r.text("kind");
    n.level = r.text("level");
    n.title = r.text("title");
    n.message = r.text("message");
    n.amount = r.integer("amount");
    n.created = r.time("created");
    n.read = r.flag("read");
    n.emailState = r.text("emailState");
    return n;
}

QJsonObject WalletNotification::toJson() const
{
    return Json::Writer()
        .set("id", id)
        .set("subject", subject)
        .set("kind", kind)
        .set("level", level)
        .set("title", title)
        .set("message", message)
        .set("amount", amount)
        .set("created", created)
        .set("read", read)
        .set("emailState", emailState)
        .object();
}

QColor WalletNotification::color() const
{
    // The dark-appearance system red, green and orange; Palette.blue otherwise.
    if (level == QLatin1String("error"))
        return QColor(0xff, 0x45, 0x3a);
    if (level == QLatin1String("success"))
        return QColor(0x30, 0xd1, 0x58);
    if (level == QLatin1String("warning"))
        return QColor(0xff, 0x9f, 0x0a);
    // These components run from 0 to 1 where the others run from 0 to 255, so 0.51 is about 130.
    return QColor::fromRgbF(0.51f, 0.67f, 1.0f);
}

WalletNotificationsPage WalletNotificationsPage::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "WalletNotificationsPage");
    WalletNotificationsPage p;
    p.items = r.list<WalletNotification>("items");
    p.unread = r.integer("unread");
    // The one member here held in a std::optional, so a page without a cursor can be told apart
    // from a cursor of 0.
    p.nextBefore = r.optionalInteger("nextBefore");
    return p;
}

QJsonObject WalletNotificationsPage::toJson() const
{
    return Json::Writer().set("items", items).set("unread", unread).set("nextBefore", nextBefore).object();
}
