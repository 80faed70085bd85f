// The bundle's file work: writing a tree to the disk, taking shared write off it, removing it.
#pragma once

#include <QString>
#include <QStringList>

// File-tree work the install and the backups share: writing a tree to the
// disk, taking group and other write off it, and removing it (on a worker
// thread when the caller is the main thread).
namespace UpdateFiles {

// Writes every file and folder of the tree at path to the disk (fsync), path
// itself included; a link is written with its folder. False with error at the
// first failure.
bool flushTree(const QString &path, QString *error);

// Writes the folder at path to the disk: the names made or renamed in it last.
bool flushFolder(const QString &path, QString *error = nullptr);

// Takes group and other write off every file and folder of the tree at path,
// path itself included, whatever made them and whatever the umask was (links
// have no mode of their own). False with error at the first failure.
bool dropSharedWrite(const QString &path, QString *error);

// The name the link at path holds, as written; empty when path is no link
// (or the name is longer than a path may be).
QString linkTarget(const QString &path);

// Removes the tree at path without following links. A folder its owner may
// not write or read (a release may ship 0555 folders) is made so first. True
// when nothing is left at path; otherwise false with error, and what could
// not be removed stays.
bool removeTree(const QString &path, QString *error = nullptr);

// Removes the trees on a worker thread, one after the other; a failure is
// logged (they keep names that the next start removes again). A path already
// being removed is skipped.
void removeInBackground(const QStringList &paths);
// Whether a background removal of path is queued or running.
bool beingRemoved(const QString &path);
// Waits until every background removal has ended.
void waitForRemovals();

} // namespace UpdateFiles
