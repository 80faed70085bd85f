/*
 * Decides when to raise a release notice and how many releases count as unread, using two marks
 * kept in the user defaults. The release list comes from a replaceable function, so setSource()
 * has to run before releases() can return anything. check() moves both marks when it raises a
 * notice, markRead() moves the read mark to the newest release, and unreadCount() measures from
 * that mark.
 */
#include "features/home/ReleaseMarks.h"

#include "localization/L.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "update/views/PatchNotes.h"

namespace {
const QString kSeen = QStringLiteral("wallet.whatsNew.seen");
const QString kRead = QStringLiteral("wallet.whatsNew.read");

std::function<QList<ReleaseMarks::Release>()> &source()
{
    // A function-local static is created at first use, so setSource() works even during static
    // initialisation.
    static std::function<QList<ReleaseMarks::Release>()> fn;
    return fn;
}
} // namespace

namespace ReleaseMarks {

QList<Release> releases()
{
    return source() ? source()() : QList<Release>{};
}

void setSource(std::function<QList<Release>()> fn)
{
    source() = std::move(fn);
}

int unreadCount(const std::optional<QString> &read, const QList<QString> &versions)
{
    return PatchNotes::unreadCount(read, versions);
}

int unreadCount(UserDefaults &defaults)
{
    QList<QString> versions;
    for (const Release &release : releases())
        versions.append(release.version);
    // A missing mark and a stored empty one differ: the first passes no value, the second an empty
    // version.
    const std::optional<QString> read = defaults.contains(kRead) ? std::optional(defaults.string(kRead)) : std::nullopt;
    return unreadCount(read, versions);
}

bool check(WalletStore &store, UserDefaults &defaults, const QList<Release> &list)
{
    if (list.isEmpty())
        return false;
    const Release &newest = list.first();
    const QString seen = defaults.string(kSeen);
    if (seen == newest.version)
        return false;
    // Returns before either mark is written, so the notice is still due at a later check once a
    // user is there.
    if (seen.isEmpty() && !store.user())
        return false;
    // The previous seen version becomes the read mark, so it must be saved before seen is
    // overwritten. With releases 1.3, 1.2, 1.1 and seen 1.1, two then count as unread.
    defaults.setValue(kRead, seen);
    defaults.setValue(kSeen, newest.version);
    store.appendCornerNotice(WalletCornerNotice{QStringLiteral("release-") + newest.version, L("Что нового"),
                                                L(newest.title), QStringLiteral("info"), WalletCornerNotice::Target::Release});
    return true;
}

void markRead(UserDefaults &defaults, const QList<Release> &list)
{
    if (!list.isEmpty())
        defaults.setValue(kRead, list.first().version);
}

} // namespace ReleaseMarks
