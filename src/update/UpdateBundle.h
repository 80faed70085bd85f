#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// An installed copy of the application that can update itself: a folder with
// "bin/velmorrant-wallet" and "bundle.json", which says
//     {"identifier":"com.velmorrant.wallet","version":"1.2.3","build":"123",
//      "files":["bin/velmorrant-wallet","share/applications/...",...]}
// "files" lists what the release installed in the folder (paths relative to
// it, bundle.json aside; the folders on their way count as listed). An update
// moves and removes only a folder that holds nothing else: a folder shared
// with other programs or the customer's own files (an install with
// `cmake --install --prefix ~/opt`, say) is never updated in place.
// The bundle's path <holder>/<name> is that folder as installed; once it has
// updated itself, it is a link to such a folder beside it, a tree named
// ".<name>.build-<build>-<uuid>", so that an install replaces it with one
// rename(). Only folders and links of this process's user count: anything of
// another user's beside the bundle is never taken for one of its trees.
namespace UpdateBundle {

inline constexpr const char *identifier = "com.velmorrant.wallet";
inline constexpr const char *infoFile = "bundle.json";
inline constexpr const char *executable = "bin/velmorrant-wallet";
// bundle.json is read whole, so it is limited before it is read.
inline constexpr qint64 maxInfoSize = 64 * 1024;

struct Info {
    QString version; // empty when the file has none or it is not text
    QString build;   // all digits
    // What the release installed, as bundle.json lists it; none for a
    // bundle.json without the list (written by an earlier release).
    std::optional<QStringList> files;
};

// What a release installed in its folder: the paths its bundle.json lists,
// the folders on their way and bundle.json itself. Without a list, what an
// earlier release could hold: bundle.json, bin/velmorrant-wallet, the
// desktop entry share/applications/com.velmorrant.wallet.desktop and its
// icons share/icons/hicolor/<size>/apps/com.velmorrant.wallet.{png,svg}.
class ReleaseFiles
{
public:
    explicit ReleaseFiles(const Info &info);
    // Whether relative ("a/b", no "." or ".." in it) is one of them.
    bool contains(const QString &relative) const;

private:
    bool m_listed = false;
    QSet<QString> m_paths;
};

// The identity of the folder at path: given only when path itself is a
// folder of this user's (a link is not followed), its bundle.json a regular
// file of at most maxInfoSize bytes holding a JSON object whose "identifier"
// is this application's, whose "build" is text of ASCII digits and whose
// "files", when present, is a list of relative paths (no empty, "." or ".."
// part; a "/" at the end is dropped).
std::optional<Info> read(const QString &path);

// The first entry in the folder at path (its path relative to path) that its
// release did not install (ReleaseFiles), links not followed: what another
// program or the customer put there. A folder in it that cannot be read
// counts too, and path without an identity ("" then). None when the folder
// holds nothing but its release's files.
std::optional<QString> otherEntry(const QString &path);
// otherEntry() of the bundle's contents; "" when it has none.
std::optional<QString> otherEntryOfBundle(const QString &bundle);

// A new name for a tree of the bundle called name (its file name) holding build.
QString newTreeName(const QString &name, const QString &build);
// Whether entry (a file name) is named like a tree of the bundle called name.
bool isTreeName(const QString &name, const QString &entry);
// The bundle a tree at path belongs to by its name (<holder>/<name>), none
// when path is not named like a tree.
std::optional<QString> bundleOfTree(const QString &path);

// The folder holding the files of the bundle at path: path itself when it is
// a folder, or the tree beside it that the link at path names (its target a
// tree name of path's, nothing more; the link and the tree this user's).
// None otherwise.
std::optional<QString> contents(const QString &path);
// read() of the bundle's contents.
std::optional<Info> readInstalled(const QString &path);

// The bundle the program at executablePath runs from: executablePath is
// <folder>/bin/velmorrant-wallet, where folder is the bundle (a folder with an
// identity) or the tree its link names, and both the bundle and the folder
// holding it are writable (the install swaps it there). None for a copy in
// the build tree or a system folder, and for a tree that is not the bundle's
// now, unless this process is that tree's build on trial (setOnTrial).
std::optional<QString> locate(const QString &executablePath);

// The bundle this process runs from (see locate), none outside one.
std::optional<QString> running();
// The identity of the folder this process runs from, when running() has a
// bundle: during a trial the new tree's, not the one the bundle names.
std::optional<Info> runningInfo();

// This process is a new build started from its own tree beside the bundle,
// which does not name it until the build is accepted (UpdateRelaunch).
void setOnTrial(bool on);

// Whether users other than this one may write the folder holding bundle (it
// is another user's, or open to others: group write counts unless the group
// is this user's own, and so does write that its POSIX ACL grants another
// user or group by name). An install there is refused: whoever may write
// there could put a tree or a link of their own in place.
bool holderSharedWithOthers(const QString &bundle);

// Whether a POSIX access ACL, as the kernel keeps it in the attribute
// "system.posix_acl_access", lets a user other than this one (or the
// superuser) or a group other than this user's own write by name, as its
// mask allows. A value that does not read as an ACL counts as yes.
bool aclLetsOthersWrite(const QByteArray &acl);

} // namespace UpdateBundle
