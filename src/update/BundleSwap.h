#pragma once

#include <QString>

// Replacing the installed bundle with an unpacked release. Staging folders
// sit beside the bundle (same file system) as ".<name>.staging-<uuid>"; a
// process killed on the way leaves such folders behind, which the next start
// removes.
namespace BundleSwap {

// A new staging path beside bundle (not created).
QString stagingPathFor(const QString &bundle);

// Puts the tree at staging in place of bundle in one step (renameat2 with
// RENAME_EXCHANGE); where the file system refuses that, by two renames with
// the first undone when the second fails. Afterwards staging holds the old
// tree. False with error when bundle is unchanged.
bool exchange(const QString &staging, const QString &bundle, QString *error);

// Removes a tree without following links; failures are ignored.
void removeTree(const QString &path);

// Removes what an interrupted update left beside bundle.
void removeLeftovers(const QString &bundle);

} // namespace BundleSwap
