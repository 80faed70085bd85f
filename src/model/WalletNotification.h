#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One notification of the service. Every member is required.
struct WalletNotification
{
    QString id;        // identity; sent back in "ids" to mark it read
    QString subject;   // a balance return's id for "return_" kinds, else an order id
    QString kind;      // "return_..." marks a balance-return notification
    QString level;     // "error", "success", "warning"; anything else is informational
    QString title;     // Russian source text, shown through the text lookup
    QString message;   // Russian source text, shown through the text lookup
    qint64 amount = 0; // minor units; kept, not shown
    double created = 0; // seconds since 1970
    bool read = false;
    QString emailState; // "REVIEW" asks the page to show a delivery note

    static WalletNotification fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const WalletNotification &) const = default;

    bool isReturn() const { return kind.startsWith(QLatin1String("return_")); }
    // The icon tint of the level (exact, case-sensitive match).
    QColor color() const;
};

// One page of GET "/v1/notifications".
struct WalletNotificationsPage
{
    QList<WalletNotification> items; // the service's order, never re-sorted
    qint64 unread = 0;               // the account's unread count, not this page's
    std::optional<qint64> nextBefore; // cursor of the next older page, sent back unchanged

    static WalletNotificationsPage fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const WalletNotificationsPage &) const = default;
};
