#pragma once

#include <QString>

#include <functional>
#include <optional>

// Replacing the installed bundle with an unpacked release so that a process
// killed or a power cut at any moment leaves a bundle at its path that starts.
// The bundle's path <holder>/<name> becomes a link to a tree beside it
// (UpdateBundle), and an install replaces that link with one rename(). Beside
// the bundle, on its file system:
//   .<name>.build-<build>-<uuid>  a tree: the one the link names, the
//                                 previous one, or one on its way out
//   .<name>.previous              a link to the previous tree, kept until a
//                                 program of the bundle has drawn its first
//                                 frame, so that a failed relaunch can put it
//                                 back
//   .<name>.staging-<uuid>        a release being unpacked, or waiting for the word
//   .<name>.link-<uuid>           a link about to replace the bundle's
//   .<name>.discard-<uuid>        a tree being removed (renamed first, so that
//                                 a half-removed tree never keeps a name that
//                                 counts)
// A bundle that is still a folder (as installed) becomes a tree at its first
// install: exchanged with the link in one step (renameat2 RENAME_EXCHANGE),
// or, where the file system cannot, by two renames, the one moment at which
// the bundle's path is empty. Trees are removed on a worker thread
// (UpdateFiles::removeInBackground). Main thread only.
namespace BundleSwap {

// A new staging path beside bundle (not created).
QString stagingPathFor(const QString &bundle);
// The path of the link to the previous tree.
QString previousLinkFor(const QString &bundle);
// The previous tree the install kept, when it is one of the bundle's trees
// with an identity (and not the current one).
std::optional<QString> previousTree(const QString &bundle);

// Puts the flushed bundle at staging in place of bundle: staging becomes a
// tree, the bundle's current tree becomes the previous one, and the link at
// bundle is replaced by one naming the new tree; the holding folder is
// flushed before and after. False with error when the bundle is unchanged;
// staging is then back at its path.
bool install(const QString &staging, const QString &bundle, QString *error);

// Points the bundle back at the previous tree (the one the failed tree
// replaced, which is no longer previous) and flushes the holding folder.
// False with error when there is no previous tree or it cannot.
bool putBack(const QString &bundle, QString *error);

// At start: removes what an earlier run left beside bundle (staging folders,
// links about to go in, trees to discard, trees neither current nor
// previous, a link to no previous tree). The previous tree stays.
void repair(const QString &bundle);

// A program of bundle has drawn its first frame: the previous tree and any
// other but the current one go (renamed to be discarded, removed on a
// worker thread).
void discardPrevious(const QString &bundle);

// For tests: the one-step exchange taken as unsupported, and a call at each
// point of an install: "migrate" between the two renames that make a folder
// a tree, "swap" just before the link is replaced, "swapped" just after.
struct TestHooks {
    bool noExchange = false;
    std::function<void(const char *point)> at;
};
void setTestHooks(TestHooks hooks);

} // namespace BundleSwap
