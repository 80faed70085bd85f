// The bundle's trees: a release tried beside the tree in place, then put in place or discarded.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Trying an unpacked release in the bundle and putting it in place once it is
// accepted, so that a process killed or a power cut at any moment leaves a
// bundle that starts. The bundle is one folder (UpdateBundle.h): its trees
// in <bundle>/builds, the one in place named by the link builds/current, and
// <bundle>/bin, <bundle>/bundle.json and the rest links through it. A new
// release is unpacked into builds/ and, once accepted, put in place by
// replacing builds/current with one rename(). Until then builds/current keeps
// naming the build that runs: going back is only removing the new tree. In
// builds/, beside the trees:
//   .staging-<uuid>   a release being unpacked
//   .link-<uuid>      a link about to replace current
//   .discard-<uuid>   a tree being removed (renamed first, so that a
//                     half-removed tree never keeps a name that counts)
// Nothing is written beside the bundle's folder, and every link is relative
// and inside it: the folder moved or copied (after an update too) starts
// from its new place with the build in place. The tree in place is never
// removed. Only entries of this user's are ever touched, and nothing is done
// in a bundle whose folder other users may write
// (UpdateBundle::holderSharedWithOthers). Only what releases installed is
// moved or removed: a bundle whose folder holds anything else (another
// program's files, the customer's) is not updated in place, and a tree that
// does is neither tried, discarded nor removed (UpdateBundle::otherEntry).
namespace BundleSwap {

// A new staging path in the bundle's builds/ (not created).
QString stagingPathFor(const QString &bundle);

// Makes the flushed release at staging a tree in the bundle's builds/, to be
// tried; the build in place is left alone. Refused when the bundle's folder
// holds anything its releases did not install. The tree's path, or none with
// error (staging is then at its path still).
std::optional<QString> placeBeside(const QString &staging, const QString &bundle, QString *error);

// Whether tree may be tried as the bundle's next build: a tree of the
// bundle's of this user's, with an identity, above the build in place, in a
// bundle whose folder others may not write; the tree and the bundle's folder
// hold only what their releases installed. Otherwise false with error.
bool triable(const QString &tree, const QString &bundle, QString *error);

// Whether a new tree can be put in place at bundle: it is laid out as a
// bundle, builds/current naming a tree.
bool canPutInPlace(const QString &bundle);

// The tree left on trial in bundle by a trial that was cut (a power cut, a
// kill): the one of the highest build above the bundle's own that may be
// tried, skipping every build that failed here (failedBuilds, compared as
// numbers). None when there is none.
std::optional<QString> cutTrial(const QString &bundle, const QStringList &failedBuilds);

// How commit() ended.
enum class Commit {
    done,       // builds/current names the tree
    notNow,     // not now, for a reason that may pass (a full disk, an I/O
                // error, files put in the bundle's folder meanwhile)
    never,      // the bundle cannot take it here, at any try (its link cannot
                // be changed there)
    superseded, // the bundle has a build as new or newer in place now
};

// Puts the accepted tree in place: a link at the top of the bundle's folder
// is made for each entry at the top of the tree that has none, then
// builds/current is replaced by a link naming the tree; builds/ is written to
// the disk before and after. Anything but done (with error) leaves the build
// in place. The caller holds the holder's lock.
Commit commit(const QString &tree, const QString &bundle, QString *error);

// Renames the tree out of the way to be removed (repair() or removeOthers()
// finish it); false when it cannot be renamed, holds anything its release
// did not install, or is the tree in place (also when another process put it
// in place meanwhile). The caller holds the holder's lock.
bool discard(const QString &tree);

// Removes, now, every tree of bundle but the one in place (the previous
// build, once its successor is accepted) and whatever is set aside to go, and
// the links at its top to entries the tree in place does not have; a tree
// that holds anything its release did not install stays. The caller holds
// the holder's lock.
void removeOthers(const QString &bundle);

// At start: removes what an earlier run left in the bundle (staging folders,
// links about to go in, trees to discard, trees other than the one in place,
// links at its top to entries the tree in place does not have), on a worker
// thread. Only names as this code makes them count (".staging-<uuid>" and
// the like). Nothing while another process holds the holder's lock (a trial
// runs): the next start does it. The tree named keep (a trial put off for a
// later start) stays.
void repair(const QString &bundle, const QString &keep = {});

// The lock that serialises, for one bundle, putting a tree in place, a
// trial's clean-up and the repair at start: flock() on the bundle's own
// folder (the holder of its builds), so that every copy of the program that
// may change that folder takes the same lock, whatever its session or
// runtime folder (the instance lock lives there and does not see them all),
// and wherever the folder is moved meanwhile. The installer takes it before
// it places the new tree, and it passes down to the supervisor, which holds
// it for the whole trial: no start sets aside a tree on trial, or the one
// about to be put in place. A descriptor (close-on-exec) holding it, or -1
// while another process holds it past waitMs. On a file system that keeps no
// such locks, a descriptor that holds nothing.
int lockHolder(const QString &bundle, int waitMs = 0);
// Whether descriptor, handed down, holds the lock of bundle's folder.
bool holdsHolderLock(int descriptor, const QString &bundle);
// Where the bundle's folder is now: when this process holds its lock (taken
// or found held above) and the folder has been moved or renamed since, its
// new path, found by the lock's descriptor; bundle itself otherwise. A trial
// that outlasts a move of its bundle ends where the bundle is then: commit(),
// discard() and removeOthers() follow it, and so does the program that runs
// again (tree: rebased() on the way).
QString whereNow(const QString &bundle);
// path, a path in bundle, in the bundle where it is now (whereNow()).
QString rebased(const QString &path, const QString &bundle);

// For tests: a call at each point of a commit: "commit" as it begins,
// "swap" just before builds/current is replaced, "swapped" just after.
struct TestHooks {
    std::function<void(const char *point)> at;
};
void setTestHooks(TestHooks hooks);
// For tests: every commit() fails, as where builds/current cannot change.
void setCommitsFailForTests(bool on);

} // namespace BundleSwap
