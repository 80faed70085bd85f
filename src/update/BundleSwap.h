#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Trying an unpacked release beside the installed bundle and putting it in
// place once it is accepted, so that a process killed or a power cut at any
// moment leaves a bundle at its path that starts. The bundle's path
// <holder>/<name> becomes a link to a tree beside it (UpdateBundle), and the
// new release is put in place by replacing that link with one rename().
// Until then the bundle's path keeps naming the build that runs: going back
// is only removing the new tree. Beside the bundle, on its file system:
//   .<name>.build-<build>-<uuid>  a tree: the one the link names, or a new
//                                 one on trial, or one on its way out
//   .<name>.staging-<uuid>        a release being unpacked
//   .<name>.link-<uuid>           a link about to replace the bundle's
//   .<name>.discard-<uuid>        a tree being removed (renamed first, so that
//                                 a half-removed tree never keeps a name that
//                                 counts)
// A bundle that is still a folder (as installed) becomes a tree when a new
// tree is put in place: exchanged with the link in one step (renameat2
// RENAME_EXCHANGE). Where the file system cannot exchange (some network and
// FUSE file systems), such a bundle is not updated (canPutInPlace): two
// renames would leave its path empty for a moment, and a kill then would
// leave nothing that starts. The tree the bundle's path names is never
// removed. Only entries of this user's are ever touched, and nothing is done
// in a holding folder that other users may write
// (UpdateBundle::holderSharedWithOthers). Only what releases installed is
// moved or removed: a bundle whose folder holds anything else (another
// program's files, the customer's) is not updated in place, and a tree that
// does is neither tried, discarded nor removed (UpdateBundle::otherEntry).
namespace BundleSwap {

// A new staging path beside bundle (not created).
QString stagingPathFor(const QString &bundle);

// Makes the flushed release at staging a tree beside bundle, to be tried;
// the bundle's path is left alone. Refused when the bundle's folder holds
// anything its release did not install. The tree's path, or none with error
// (staging is then at its path still).
std::optional<QString> placeBeside(const QString &staging, const QString &bundle, QString *error);

// Whether tree may be tried as the bundle's next build: a tree of bundle's
// of this user's, with an identity, not the one the bundle names, in a
// holding folder of this user's alone, for a bundle that can take it
// (canPutInPlace); the tree and the bundle's folder hold only what their
// releases installed. Otherwise false with error.
bool triable(const QString &tree, const QString &bundle, QString *error);

// Whether a new tree can be put in place at bundle without a moment at which
// its path is empty: a link can always be replaced; a folder only where the
// file system exchanges two names in one step (tried beside it).
bool canPutInPlace(const QString &bundle);

// The tree left on trial beside bundle by a trial that was cut (a power cut,
// a kill): the one of the highest build above the bundle's own that may be
// tried, skipping every build that failed here (failedBuilds, compared as
// numbers). None when there is none.
std::optional<QString> cutTrial(const QString &bundle, const QStringList &failedBuilds);

// How commit() ended.
enum class Commit {
    done,       // the bundle's path names the tree
    notNow,     // not now, for a reason that may pass (a full disk, an I/O
                // error, files put in the bundle's folder meanwhile)
    never,      // the bundle's path cannot take it here, at any try (a mount
                // point, a file system that cannot exchange the two)
    superseded, // the bundle's path names a build as new or newer now
};

// Puts the accepted tree in place: the link at bundle is replaced by one
// naming it (a bundle still a folder is exchanged with that link), and the
// holding folder is written to the disk before and after. Anything but done
// (with error) leaves the bundle unchanged. The caller holds the holder's
// lock.
Commit commit(const QString &tree, const QString &bundle, QString *error);

// Renames the tree out of the way to be removed (repair() or removeOthers()
// finish it); false when it cannot be renamed, holds anything its release
// did not install, or the bundle's path names it (also when another process
// put it in place meanwhile). The caller holds
// the holder's lock.
bool discard(const QString &tree);

// Removes, now, every tree beside bundle but the one it names (the previous
// build, once its successor is accepted) and whatever is set aside to go;
// a tree that holds anything its release did not install stays.
// The caller holds the holder's lock.
void removeOthers(const QString &bundle);

// At start: removes what an earlier run left beside bundle (staging folders,
// links about to go in, trees to discard, trees other than the bundle's,
// entries of earlier releases' schemes), on a worker thread. Only names as
// this code makes them count (".<name>.staging-<uuid>" and the like), and an
// earlier scheme's bundle folder only with an identity and nothing its
// release did not install. Nothing while
// another process holds the holder's lock (a trial runs): the next start
// does it.
void repair(const QString &bundle);

// The lock that serialises, for one bundle, putting a tree in place, a
// trial's clean-up and the repair at start: flock() on the folder holding
// the bundle itself, so that every copy of the program that may change that
// folder takes the same lock, whatever its session or runtime folder (the
// instance lock lives there and does not see them all). The installer takes
// it before it places the new tree, and it passes down to the supervisor,
// which holds it for the whole trial: no start sets aside a tree on trial, or
// the one the bundle's path is about to name. A descriptor (close-on-exec)
// holding it, or -1 while another process holds it past waitMs. On a file
// system that keeps no such locks, a descriptor that holds nothing.
int lockHolder(const QString &bundle, int waitMs = 0);
// Whether descriptor, handed down, holds the lock of bundle's holding folder.
bool holdsHolderLock(int descriptor, const QString &bundle);

// For tests: the one-step exchange taken as unsupported, and a call at each
// point of a commit: "commit" as it begins, "swap" just before the link is
// replaced (or exchanged with the folder), "swapped" just after.
struct TestHooks {
    bool noExchange = false;
    std::function<void(const char *point)> at;
};
void setTestHooks(TestHooks hooks);
// For tests: every commit() fails, as at a path that cannot change (a mount point).
void setCommitsFailForTests(bool on);

} // namespace BundleSwap
