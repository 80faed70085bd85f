#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// The answer of GET "/auth/sessions": every sign-in session of the account.
// Every key is required; label, created and expires are carried only.
struct WalletSessions
{
    struct Item
    {
        QString id;
        double expires = 0;
        double created = 0;
        double seen = 0; // <= 0: the service has no time of a last request
        QString label;
        bool current = false;

        static Item fromJson(const QJsonValue &value);
        bool operator==(const Item &) const = default;
    };
    QList<Item> sessions;

    static WalletSessions fromJson(const QJsonValue &value);

    // Ten to a page; number clamped to 1 ... pages.
    struct Page
    {
        QList<Item> items;
        int number = 1;
        int pages = 1;
    };
    static constexpr int pageSize = 10;
    static Page page(const QList<Item> &items, int number);
};
