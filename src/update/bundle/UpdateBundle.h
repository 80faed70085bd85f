// The bundle's layout: its paths, its bundle.json and what a release installed there.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// An installed copy of the application that can update itself: a bundle, one
// folder that holds every build it has and chooses the one in place from
// inside, so that it moves, is renamed and is copied whole (a drag in the
// file manager, `mv`, `cp -a`), before or after any number of updates:
//     <bundle>/builds/<build>-<uuid>/              a build's tree: what one
//                                                  release archive holds
//     <bundle>/builds/current -> <build>-<uuid>    the build in place
//     <bundle>/bin -> builds/current/bin           one link for each entry at
//     <bundle>/bundle.json -> builds/current/bundle.json  the top of a tree
//     <bundle>/share -> builds/current/share
// Every link is relative and stays inside the folder: wherever the folder
// is, <bundle>/bin/velmorrant-wallet (what the desktop entry starts) and
// <bundle>/bundle.json name the build in place, and putting another build in
// place is one rename() of a new link onto builds/current (BundleSwap).
// Beside the trees, in builds/, an update keeps only its own work:
// ".staging-<uuid>" (a release being unpacked), ".link-<uuid>" (a link about
// to replace current) and ".discard-<uuid>" (a tree being removed). Nothing
// is ever written beside the bundle's folder.
// A tree holds "bin/velmorrant-wallet" and "bundle.json", which says
//     {"identifier":"com.velmorrant.wallet","version":"1.2.3","build":"123",
//      "files":["bin/velmorrant-wallet","share/applications/...",...]}
// "files" lists what the release installed in the tree (paths relative to
// it, bundle.json aside; the folders on their way count as listed). An update
// moves and removes only a bundle that holds nothing else: a folder shared
// with other programs or the customer's own files (an install with
// `cmake --install --prefix ~/opt`, say) is never updated in place. Only
// folders and links of this process's user count: anything of another
// user's in the bundle's folder is never taken for one of its trees.
namespace UpdateBundle {

inline constexpr const char *identifier = "com.velmorrant.wallet";
inline constexpr const char *infoFile = "bundle.json";
inline constexpr const char *executable = "bin/velmorrant-wallet";
// The bundle's folder of trees, and the link in it that names the one in place.
inline constexpr const char *buildsFolder = "builds";
inline constexpr const char *currentLink = "current";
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
// The first entry in the bundle's folder that no release installed: at its
// top anything but builds/ and links named and made as the layout makes them
// (<entry> -> builds/current/<entry>); in builds/ anything but current, trees
// and an update's own work, of this user's; in the tree in place, what
// otherEntry() finds (its path in the tree, which is its path in the bundle
// too). "" when the bundle has no contents.
std::optional<QString> otherEntryOfBundle(const QString &bundle);

// Paths of the layout: <bundle>/builds, <bundle>/builds/current, and what
// the link <bundle>/<entry> holds, "builds/current/<entry>".
QString buildsOf(const QString &bundle);
QString currentOf(const QString &bundle);
QString entryTarget(const QString &entry);

// The names in builds/: a tree ("<build>-<uuid>"), and an update's own
// work (".staging-<uuid>", ".link-<uuid>", ".discard-<uuid>").
enum class Work { staging, link, discard };
QString newTreeName(const QString &build);
QString newWorkName(Work kind);
bool isTreeName(const QString &entry);
bool isWorkName(const QString &entry, Work kind);
// The bundle a tree at path belongs to by its place, <bundle>/builds/<tree
// name>; none when path is not so placed and named.
std::optional<QString> bundleOfTree(const QString &path);

// The tree of the build in place in the bundle at path: path is a folder,
// builds/ a folder in it and builds/current a link naming a tree there (its
// target a tree name, nothing more), all of this user's. None otherwise (a
// folder as a release archive holds it is no bundle).
std::optional<QString> contents(const QString &path);
// read() of the bundle's contents.
std::optional<Info> readInstalled(const QString &path);

// The bundle the program at executablePath runs from: executablePath,
// links resolved, is <bundle>/builds/<tree>/bin/velmorrant-wallet, the tree
// has an identity and is the one in place, and the bundle's folder and its
// builds/ are writable (an update writes there). None for a copy in the build
// tree or a system folder, for a folder as a release archive holds it, and
// for a tree that is not the one in place, unless this process is that
// tree's build on trial (setOnTrial).
std::optional<QString> locate(const QString &executablePath);

// The bundle this process runs from (see locate), none outside one.
std::optional<QString> running();
// The identity of the folder this process runs from, when running() has a
// bundle: during a trial the new tree's, not the one the bundle names.
std::optional<Info> runningInfo();

// This process is a new build started from its own tree in the bundle,
// which is not put in place until the build is accepted (UpdateRelaunch).
void setOnTrial(bool on);

// Whether users other than this one may write the bundle's own folder or
// its builds/ (one is another user's, or open to others: group write counts
// unless the group is this user's own, and so does write that its POSIX ACL
// grants another user or group by name). An install there is refused:
// whoever may write there could put a tree or a link of their own in place.
// The folder holding the bundle is not looked at: an update writes nothing
// there.
bool holderSharedWithOthers(const QString &bundle);

// Whether a POSIX access ACL, as the kernel keeps it in the attribute
// "system.posix_acl_access", lets a user other than this one (or the
// superuser) or a group other than this user's own write by name, as its
// mask allows. A value that does not read as an ACL counts as yes.
bool aclLetsOthersWrite(const QByteArray &acl);

} // namespace UpdateBundle
