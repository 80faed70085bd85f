#pragma once

#include <QMetaType>
#include <QString>

// One transient card in the bottom-trailing corner of the main window. Its
// creators supply display text; the card shows title and text unchanged.
struct WalletCornerNotice
{
    Q_GADGET
public:
    // What opening the card shows.
    enum class Target { Notifications, Release };
    Q_ENUM(Target)

    QString id;    // closing a card removes every notice with this id
    QString title;
    QString text;
    QString level; // "error", "success", "warning"; anything else is information
    Target target = Target::Notifications;

    friend bool operator==(const WalletCornerNotice &, const WalletCornerNotice &) = default;
};
