// The bundle's layout (UpdateBundle.h): finding the bundle, reading bundle.json, judging its folder.
#include "update/bundle/UpdateBundle.h"

#include "update/bundle/UpdateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateBundle {

namespace {

bool g_onTrial = false;

// Whether path is, without following a link, of type and this user's.
bool lstatIs(const QString &path, mode_t type, struct stat *out = nullptr)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (out)
        *out = st;
    return (st.st_mode & S_IFMT) == type && st.st_uid == ::getuid();
}

// The group is this user's alone: the user's primary group, named after the
// user, with no other member listed.
bool ownGroup(gid_t group)
{
    if (group != ::getgid())
        return false;
    const passwd *user = ::getpwuid(::getuid());
    if (!user || !user->pw_name)
        return false;
    const QByteArray name(user->pw_name);
    const struct group *entry = ::getgrgid(group);
    if (!entry || !entry->gr_name || name != entry->gr_name)
        return false;
    for (char **member = entry->gr_mem; member && *member; ++member) {
        if (name != *member)
            return false;
    }
    return true;
}

// The access ACL of the folder at path as the kernel keeps it, none when it
// has none (or its file system keeps none); an error gives an empty value.
std::optional<QByteArray> accessAcl(const QByteArray &path)
{
    constexpr const char *attribute = "system.posix_acl_access";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), attribute, nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP ? std::nullopt : std::optional(QByteArray());
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::getxattr(path.constData(), attribute, value.data(), size_t(value.size()));
        if (got >= 0)
            return value.left(got);
        if (errno != ERANGE)
            return QByteArray();
    }
    return QByteArray();
}

const QString &uuidPattern()
{
    static const QString pattern = u"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"_s;
    return pattern;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const char *workPrefix(Work kind)
{
    switch (kind) {
    case Work::staging:
        return ".staging-";
    case Work::link:
        return ".link-";
    case Work::discard:
        return ".discard-";
    }
    return "";
}

// A path of bundle.json's list: relative, without empty, "." or ".." parts.
std::optional<QString> relativePath(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString path = value.toString();
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    for (const QStringView part : QStringView(path).split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return std::nullopt;
    }
    return path;
}

} // namespace

QString buildsOf(const QString &bundle)
{
    return bundle + u'/' + QLatin1StringView(buildsFolder);
}

QString currentOf(const QString &bundle)
{
    return buildsOf(bundle) + u'/' + QLatin1StringView(currentLink);
}

QString entryTarget(const QString &entry)
{
    return QLatin1StringView(buildsFolder) + u'/' + QLatin1StringView(currentLink) + u'/' + entry;
}

QString newTreeName(const QString &build)
{
    return build + u'-' + newUuid();
}

QString newWorkName(Work kind)
{
    return QLatin1StringView(workPrefix(kind)) + newUuid();
}

bool isTreeName(const QString &entry)
{
    static const QRegularExpression pattern(u"^[0-9]+-"_s + uuidPattern() + u"\\z"_s);
    return pattern.match(entry).hasMatch();
}

bool isWorkName(const QString &entry, Work kind)
{
    const QLatin1StringView prefix(workPrefix(kind));
    static const QRegularExpression uuid(u"^"_s + uuidPattern() + u"\\z"_s);
    return entry.startsWith(prefix) && uuid.match(entry.mid(prefix.size())).hasMatch();
}

std::optional<QString> bundleOfTree(const QString &path)
{
    const QFileInfo tree(path);
    const QFileInfo builds(tree.absolutePath());
    if (!isTreeName(tree.fileName()) || builds.fileName() != QLatin1StringView(buildsFolder))
        return std::nullopt;
    const QString bundle = builds.absolutePath();
    if (bundle == builds.absoluteFilePath())
        return std::nullopt;
    return bundle;
}

std::optional<QString> contents(const QString &path)
{
    if (path.isEmpty() || !lstatIs(path, S_IFDIR) || !lstatIs(buildsOf(path), S_IFDIR))
        return std::nullopt;
    const QString current = currentOf(path);
    if (!lstatIs(current, S_IFLNK))
        return std::nullopt;
    // The target as written: a tree's name in builds/.
    const QString name = UpdateFiles::linkTarget(current);
    if (!isTreeName(name))
        return std::nullopt;
    const QString tree = buildsOf(path) + u'/' + name;
    if (!lstatIs(tree, S_IFDIR))
        return std::nullopt;
    return tree;
}

std::optional<Info> readInstalled(const QString &path)
{
    const auto folder = contents(path);
    return folder ? read(*folder) : std::nullopt;
}

std::optional<Info> read(const QString &path)
{
    if (path.isEmpty() || !lstatIs(path, S_IFDIR))
        return std::nullopt;
    const QString infoPath = path + u'/' + QLatin1StringView(infoFile);
    struct stat st {};
    if (!lstatIs(infoPath, S_IFREG, &st) || st.st_size > maxInfoSize)
        return std::nullopt;
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read at most the limit even when the file grew since the check.
    const QByteArray bytes = file.read(maxInfoSize + 1);
    if (bytes.size() > maxInfoSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value(u"identifier"_s).isString()
        || object.value(u"identifier"_s).toString() != QLatin1StringView(identifier))
        return std::nullopt;
    static const QRegularExpression digits(u"^[0-9]+\\z"_s);
    const QJsonValue build = object.value(u"build"_s);
    if (!build.isString() || !digits.match(build.toString()).hasMatch())
        return std::nullopt;
    Info info{object.value(u"version"_s).toString(), build.toString(), std::nullopt};
    if (object.contains(u"files"_s)) {
        const QJsonValue files = object.value(u"files"_s);
        if (!files.isArray())
            return std::nullopt;
        QStringList paths;
        for (const QJsonValue &entry : files.toArray()) {
            const auto path = relativePath(entry);
            if (!path)
                return std::nullopt;
            paths.append(*path);
        }
        info.files = paths;
    }
    return info;
}

ReleaseFiles::ReleaseFiles(const Info &info)
    : m_listed(info.files.has_value())
{
    if (!m_listed)
        return;
    m_paths.insert(QLatin1StringView(infoFile));
    for (const QString &path : *info.files) {
        // The path and every folder on its way.
        for (qsizetype slash = path.indexOf(u'/'); slash > 0; slash = path.indexOf(u'/', slash + 1))
            m_paths.insert(path.left(slash));
        m_paths.insert(path);
    }
}

bool ReleaseFiles::contains(const QString &relative) const
{
    if (m_listed)
        return m_paths.contains(relative);
    // What releases without the list installed, and the folders on its way.
    static const QRegularExpression earlier(
        u"^(?:bundle\\.json|bin|bin/velmorrant-wallet|share|share/applications"
        u"|share/applications/com\\.velmorrant\\.wallet\\.desktop|share/icons|share/icons/hicolor"
        u"|share/icons/hicolor/[^/]+|share/icons/hicolor/[^/]+/apps"
        u"|share/icons/hicolor/[^/]+/apps/com\\.velmorrant\\.wallet\\.(?:png|svg))\\z"_s);
    return earlier.match(relative).hasMatch();
}

namespace {

// The first entry under the folder open at descriptor (prefix: its path
// relative to the bundle's folder, "" or ending in "/") that is not one of
// files. Takes the descriptor.
std::optional<QString> firstOther(int descriptor, const QString &prefix, const ReleaseFiles &files, int depth)
{
    DIR *folder = ::fdopendir(descriptor);
    if (!folder) {
        ::close(descriptor);
        return prefix.isEmpty() ? QString() : prefix.chopped(1);
    }
    std::optional<QString> other;
    QList<QByteArray> folders;
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString relative = prefix + QFile::decodeName(name);
        struct stat st {};
        if (!files.contains(relative) || ::fstatat(::dirfd(folder), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            other = relative;
            break;
        }
        if (S_ISDIR(st.st_mode))
            folders.append(name);
        errno = 0;
    }
    if (!other && errno != 0)
        other = prefix.isEmpty() ? QString() : prefix.chopped(1);
    for (const QByteArray &name : std::as_const(folders)) {
        if (other)
            break;
        const QString relative = prefix + QFile::decodeName(name);
        const int inner = depth < 64 ? ::openat(::dirfd(folder), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        other = inner < 0 ? std::optional(relative) : firstOther(inner, relative + u'/', files, depth + 1);
    }
    ::closedir(folder);
    return other;
}

} // namespace

std::optional<QString> otherEntry(const QString &path)
{
    const auto info = read(path);
    if (!info)
        return QString();
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return QString();
    return firstOther(descriptor, QString(), ReleaseFiles(*info), 0);
}

namespace {

// The names in the folder at path (hidden ones too); none when it cannot be read.
std::optional<QStringList> namesIn(const QString &path)
{
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return std::nullopt;
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(QFile::decodeName(name));
        errno = 0;
    }
    const bool read = errno == 0;
    ::closedir(folder);
    return read ? std::optional(names) : std::nullopt;
}

// Whether the entry name at the top of bundle is the layout's: builds/, or
// a link of this user's to the same entry of the tree in place.
bool layoutEntry(const QString &bundle, const QString &name)
{
    const QString path = bundle + u'/' + name;
    if (name == QLatin1StringView(buildsFolder))
        return lstatIs(path, S_IFDIR);
    return lstatIs(path, S_IFLNK) && UpdateFiles::linkTarget(path) == entryTarget(name);
}

// Whether the entry name in builds/ is the layout's or an update's own work.
bool buildsEntry(const QString &builds, const QString &name)
{
    const QString path = builds + u'/' + name;
    if (name == QLatin1StringView(currentLink) || isWorkName(name, Work::link))
        return lstatIs(path, S_IFLNK);
    return (isTreeName(name) || isWorkName(name, Work::staging) || isWorkName(name, Work::discard))
        && lstatIs(path, S_IFDIR);
}

} // namespace

std::optional<QString> otherEntryOfBundle(const QString &bundle)
{
    const auto folder = contents(bundle);
    if (!folder)
        return QString();
    const auto top = namesIn(bundle);
    if (!top)
        return QString();
    for (const QString &name : *top) {
        if (!layoutEntry(bundle, name))
            return name;
    }
    const QString builds = buildsOf(bundle);
    const auto kept = namesIn(builds);
    if (!kept)
        return QLatin1StringView(buildsFolder);
    for (const QString &name : *kept) {
        if (!buildsEntry(builds, name))
            return QLatin1StringView(buildsFolder) + u'/' + name;
    }
    return otherEntry(*folder);
}

namespace {

// locate(); onTrial also takes a tree of the bundle that is not in place.
std::optional<QString> locateFrom(const QString &executablePath, bool onTrial)
{
    const QFileInfo program(executablePath);
    const QString resolved = program.canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    const QString bin = QFileInfo(resolved).absolutePath();
    const QString tree = QFileInfo(bin).absolutePath();
    if (QDir::cleanPath(tree + u'/' + QLatin1StringView(executable)) != resolved || !read(tree))
        return std::nullopt;
    const auto bundle = bundleOfTree(tree);
    if (!bundle)
        return std::nullopt;
    const auto current = contents(*bundle);
    if (!current || (*current != tree && !onTrial))
        return std::nullopt;
    if (::access(QFile::encodeName(*bundle).constData(), W_OK) != 0
        || ::access(QFile::encodeName(buildsOf(*bundle)).constData(), W_OK) != 0)
        return std::nullopt;
    return bundle;
}

QString programPath()
{
    return QCoreApplication::applicationFilePath();
}

} // namespace

std::optional<QString> locate(const QString &executablePath)
{
    return locateFrom(executablePath, false);
}

std::optional<QString> running()
{
    return locateFrom(programPath(), g_onTrial);
}

std::optional<Info> runningInfo()
{
    if (!running())
        return std::nullopt;
    // <folder>/bin/velmorrant-wallet
    return read(QFileInfo(QFileInfo(QFileInfo(programPath()).canonicalFilePath()).absolutePath()).absolutePath());
}

void setOnTrial(bool on)
{
    g_onTrial = on;
}

bool aclLetsOthersWrite(const QByteArray &acl)
{
    // struct posix_acl_xattr_header { le32 version = 2; } followed by
    // struct posix_acl_xattr_entry { le16 tag; le16 perm; le32 id; }.
    constexpr quint32 version = 2;
    constexpr quint16 userObject = 0x01, user = 0x02, groupObject = 0x04, group = 0x08, mask = 0x10, other = 0x20;
    constexpr quint16 write = 0x02;
    const auto at = [&acl](qsizetype offset, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | quint8(acl[offset + i]);
        return value;
    };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || at(0, 4) != version)
        return true;
    quint16 allowed = 07;
    for (qsizetype entry = 4; entry < acl.size(); entry += 8) {
        if (at(entry, 2) == mask)
            allowed = quint16(at(entry + 2, 2));
    }
    for (qsizetype entry = 4; entry < acl.size(); entry += 8) {
        const auto tag = quint16(at(entry, 2));
        const bool writes = at(entry + 2, 2) & allowed & write;
        const quint32 id = at(entry + 4, 4);
        switch (tag) {
        case user:
            // The superuser may write anywhere.
            if (writes && id != ::getuid() && id != 0)
                return true;
            break;
        case group:
            if (writes && !ownGroup(gid_t(id)))
                return true;
            break;
        case userObject:
        case groupObject:
        case mask:
        case other:
            // The owner, and what the folder's mode shows.
            break;
        default:
            return true;
        }
    }
    return false;
}

namespace {

// Whether users other than this one may write the folder at path (a missing
// one counts as yes: it cannot be told).
bool othersMayWrite(const QString &path)
{
    const QByteArray folder = QFile::encodeName(path);
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return true;
    // The superuser may write anywhere; any other owner is someone else.
    if (st.st_uid != ::getuid() && st.st_uid != 0)
        return true;
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !ownGroup(st.st_gid)))
        return true;
    // Write granted to other users or groups by name; with an ACL the mode's
    // group bits are its mask.
    const auto acl = accessAcl(folder);
    return acl && aclLetsOthersWrite(*acl);
}

} // namespace

bool holderSharedWithOthers(const QString &bundle)
{
    // Where an update writes: the bundle's own folder (the links at its top)
    // and builds/ (the trees and the link that names one), when there is one.
    const QString builds = buildsOf(bundle);
    struct stat st {};
    const bool hasBuilds = ::lstat(QFile::encodeName(builds).constData(), &st) == 0;
    return othersMayWrite(bundle) || (hasBuilds && othersMayWrite(builds));
}

} // namespace UpdateBundle
