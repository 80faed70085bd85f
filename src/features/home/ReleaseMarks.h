#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class UserDefaults;
class WalletStore;

// The shipped release notes as the overview and the header controls use them
// (newest first), and the two settings that follow them: "wallet.whatsNew.seen"
// (the newest version a release notice was raised for) and
// "wallet.whatsNew.read" (the release up to which the notes were read).
namespace ReleaseMarks {

struct Release
{
    QString version;
    QString title; // a Russian source text
};

// The releases that ship with the application; empty until the release notes
// reader installs its source.
QList<Release> releases();
void setSource(std::function<QList<Release>()> source);

// How many releases are newer than the read mark: 0 without a mark, without
// releases or when the mark is the newest; the mark's position in the list;
// 1 when the mark is not in the list.
int unreadCount(const std::optional<QString> &read, const QList<QString> &versions);
int unreadCount(UserDefaults &defaults);

// The release check of the overview, run whenever its banner comes on
// screen: a corner notice once per newest version, but not before a
// customer has signed in the first time. True when a notice was raised.
bool check(WalletStore &store, UserDefaults &defaults, const QList<Release> &releases);

// The release notes were opened: everything up to the newest counts as read.
void markRead(UserDefaults &defaults, const QList<Release> &releases);

} // namespace ReleaseMarks
