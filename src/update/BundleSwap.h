#pragma once

#include <QString>

#include <functional>

// Replacing the installed bundle with an unpacked release so that a process
// killed or a power cut at any moment leaves a whole bundle at its path, or
// (the two-rename fallback cut between its renames) a state the next start
// repairs. Beside the bundle <holder>/<name>, on its file system:
//   .<name>.staging-<uuid>  a release being unpacked, or waiting for the word
//   .<name>.swap            the other tree of an install: the release just
//                           before the exchange, the previous bundle after
//                           it; kept until a program of the bundle has drawn
//                           its first frame, so a failed relaunch can put it
//                           back
//   .<name>.old-<uuid>      the bundle moved aside between the fallback's renames
//   .<name>.discard-<uuid>  a tree on its way out (renamed first, so that a
//                           half-removed tree never keeps a name that counts)
// Every function but flushTree runs on the main thread.
namespace BundleSwap {

// A new staging path beside bundle (not created).
QString stagingPathFor(const QString &bundle);
// The swap tree's path beside bundle.
QString swapPathFor(const QString &bundle);

// Writes every file and folder of the tree at path to the disk (fsync), path
// itself included; a link is written with its folder. False with error at the
// first failure.
bool flushTree(const QString &path, QString *error);

// Puts the flushed tree at staging in place of bundle: staging becomes the
// swap tree (an earlier one is discarded), which is exchanged with the bundle,
// and the holding folder is flushed. Afterwards the swap tree is the previous
// bundle. False with error when the bundle is unchanged; staging is then back
// at its path.
bool install(const QString &staging, const QString &bundle, QString *error);

// Puts the swap tree back in place of bundle (which becomes the swap tree)
// and flushes the holding folder. False with error when there is no swap
// tree or it cannot.
bool putBack(const QString &bundle, QString *error);

// Puts the tree at from in place of to in one step (renameat2 with
// RENAME_EXCHANGE); where the file system refuses that, by two renames (to
// aside as ".old-<uuid>", from to to; the first undone when the second fails)
// and a third moving the old tree to from. Afterwards from holds what to
// held. False with error when to is unchanged.
bool exchange(const QString &from, const QString &to, QString *error);

// At start: finishes or undoes what an interrupted swap left. With no bundle
// at its path, the lower build of the trees a swap left (the swap tree and
// trees moved aside) goes back in its place; an old tree moved aside while a
// bundle is in place becomes the swap tree when there is none. Staging
// folders, trees to discard and other trees moved aside are removed; the
// swap tree stays.
void repair(const QString &bundle);

// A program of bundle has drawn its first frame: the swap tree and any tree
// moved aside are renamed to be discarded and removed on a worker thread
// (repair() waits for that).
void discardPrevious(const QString &bundle);

// Removes a tree without following links; failures are ignored.
void removeTree(const QString &path);

// For tests: the one-step exchange taken as unsupported, and a call between
// the fallback's first two renames.
struct TestHooks {
    bool noExchange = false;
    std::function<void()> betweenRenames;
};
void setTestHooks(TestHooks hooks);

} // namespace BundleSwap
