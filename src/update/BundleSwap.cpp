#include "update/BundleSwap.h"

#include "update/UpdateBundle.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace BundleSwap {

namespace {

Q_LOGGING_CATEGORY(lcBundleSwap, "wallet.update", QtInfoMsg)

TestHooks g_hooks;

void reach(const char *point)
{
    if (g_hooks.at)
        g_hooks.at(point);
}

// Where a bundle lives: its holding folder, its name and the prefix of
// everything an install puts beside it.
struct Place {
    QString holder;
    QString name;
    QString prefix; // ".<name>."

    explicit Place(const QString &bundle)
        : holder(QFileInfo(bundle).absolutePath())
        , name(QFileInfo(bundle).fileName())
        , prefix(u'.' + name + u'.')
    {
    }
    QString path(const QString &entry) const { return holder + u'/' + entry; }
    QString sibling(const QString &kind) const
    {
        return path(prefix + kind + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    // Every name beside the bundle that starts with its prefix.
    QStringList entries() const
    {
        QStringList names;
        for (const QString &entry : QDir(holder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.startsWith(prefix))
                names.append(entry);
        }
        return names;
    }
};

QString lastError(const char *what)
{
    return QString::fromLatin1(what) + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

std::optional<mode_t> typeAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & S_IFMT;
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool makeLink(const QString &targetName, const QString &at)
{
    return ::symlink(QFile::encodeName(targetName).constData(), QFile::encodeName(at).constData()) == 0;
}

void unlinkPath(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// The link at `at` names targetName afterwards, replaced in one step.
bool pointLink(const Place &place, const QString &at, const QString &targetName)
{
    const QString made = place.sibling(u"link"_s);
    if (makeLink(targetName, made) && renamePath(made, at))
        return true;
    const int why = errno;
    unlinkPath(made);
    errno = why;
    return false;
}

bool flushHolder(const Place &place, QString *error = nullptr)
{
    return UpdateFiles::flushFolder(place.holder, error);
}

// A link at `at` naming targetName, made and written to the disk with the
// folder before a rename puts it in place; nothing is left on failure.
bool makeFlushedLink(const Place &place, const QString &targetName, const QString &at, QString *error)
{
    if (!makeLink(targetName, at))
        return fail(error, lastError("link"));
    if (!flushHolder(place, error)) {
        unlinkPath(at);
        return false;
    }
    return true;
}

// Renames path out of the way; the new name, or path when it cannot be renamed.
QString setAside(const Place &place, const QString &path)
{
    const QString discard = place.sibling(u"discard"_s);
    return renamePath(path, discard) ? discard : path;
}

// The link at bundle replaced by one naming tree: the steady state.
bool swapLink(const Place &place, const QString &bundle, const QString &treeName, QString *error)
{
    const auto current = UpdateBundle::contents(bundle);
    if (!current)
        return fail(error, u"the bundle's link names no tree"_s);
    if (!pointLink(place, previousLinkFor(bundle), QFileInfo(*current).fileName()))
        return fail(error, lastError("link the previous tree"));
    const QString link = place.sibling(u"link"_s);
    if (!makeFlushedLink(place, treeName, link, error))
        return false;
    reach("swap");
    if (!renamePath(link, bundle)) {
        const QString why = lastError("rename");
        unlinkPath(link);
        return fail(error, why);
    }
    reach("swapped");
    return true;
}

// A bundle still a folder: it becomes a tree itself, the previous one, and a
// link naming the new tree takes its place.
bool migrate(const Place &place, const QString &bundle, const QString &treeName, QString *error)
{
    const auto info = UpdateBundle::read(bundle);
    if (!info)
        return fail(error, u"the bundle has no identity"_s);
    const QString oldName = UpdateBundle::newTreeName(place.name, info->build);
    const QString oldTree = place.path(oldName);
    // Names the folder once it is there.
    if (!pointLink(place, previousLinkFor(bundle), oldName))
        return fail(error, lastError("link the previous tree"));
    if (!g_hooks.noExchange) {
        // The link made where the folder goes, exchanged with it.
        if (!makeFlushedLink(place, treeName, oldTree, error))
            return false;
        reach("swap");
        if (::renameat2(AT_FDCWD, QFile::encodeName(oldTree).constData(), AT_FDCWD,
                        QFile::encodeName(bundle).constData(), RENAME_EXCHANGE)
            == 0) {
            reach("swapped");
            return true;
        }
        const int why = errno;
        unlinkPath(oldTree);
        errno = why;
        if (why != EINVAL && why != ENOSYS && why != ENOTSUP)
            return fail(error, lastError("exchange"));
    }
    // No exchange in one step here: the folder aside, the link in. Cut
    // between the two, nothing is at the bundle's path.
    const QString link = place.sibling(u"link"_s);
    if (!makeFlushedLink(place, treeName, link, error))
        return false;
    reach("swap");
    if (!renamePath(bundle, oldTree)) {
        const QString why = lastError("rename");
        unlinkPath(link);
        return fail(error, why);
    }
    reach("migrate");
    if (!renamePath(link, bundle)) {
        const QString why = lastError("rename");
        if (!renamePath(oldTree, bundle))
            qCWarning(lcBundleSwap) << "the bundle stays moved aside:" << oldTree;
        unlinkPath(link);
        return fail(error, why);
    }
    reach("swapped");
    return true;
}

} // namespace

QString stagingPathFor(const QString &bundle)
{
    return Place(bundle).sibling(u"staging"_s);
}

QString previousLinkFor(const QString &bundle)
{
    const Place place(bundle);
    return place.path(place.prefix + u"previous"_s);
}

std::optional<QString> previousTree(const QString &bundle)
{
    const Place place(bundle);
    const QString name = UpdateFiles::linkTarget(previousLinkFor(bundle));
    if (name.isEmpty() || !UpdateBundle::isTreeName(place.name, name))
        return std::nullopt;
    const QString tree = place.path(name);
    if (!UpdateBundle::read(tree) || UpdateBundle::contents(bundle) == tree)
        return std::nullopt;
    return tree;
}

bool install(const QString &staging, const QString &bundle, QString *error)
{
    const auto incoming = UpdateBundle::read(staging);
    if (!incoming)
        return fail(error, u"the release has no identity"_s);
    const auto type = typeAt(bundle);
    if (type != S_IFLNK && type != S_IFDIR)
        return fail(error, u"no bundle at its path"_s);
    const Place place(bundle);
    const QString treeName = UpdateBundle::newTreeName(place.name, incoming->build);
    const QString tree = place.path(treeName);
    if (!renamePath(staging, tree))
        return fail(error, lastError("rename"));
    const bool installed = type == S_IFLNK ? swapLink(place, bundle, treeName, error)
                                           : migrate(place, bundle, treeName, error);
    if (!installed) {
        renamePath(tree, staging);
        return false;
    }
    // Installed; a failed flush now only means the system writes it later.
    flushHolder(place);
    return true;
}

bool putBack(const QString &bundle, QString *error)
{
    const auto previous = previousTree(bundle);
    if (!previous)
        return fail(error, u"no previous bundle"_s);
    if (typeAt(bundle) != S_IFLNK)
        return fail(error, u"the bundle is no link"_s);
    const Place place(bundle);
    if (!pointLink(place, bundle, QFileInfo(*previous).fileName()))
        return fail(error, lastError("link"));
    // The tree that could not start is no previous bundle: repair() and the
    // first frame remove it.
    unlinkPath(previousLinkFor(bundle));
    flushHolder(place);
    qCInfo(lcBundleSwap) << "the previous bundle is back in place";
    return true;
}

void repair(const QString &bundle)
{
    const auto current = UpdateBundle::contents(bundle);
    if (!current) {
        qCWarning(lcBundleSwap) << "no bundle at" << bundle;
        return;
    }
    const Place place(bundle);
    const auto previous = previousTree(bundle);
    QStringList removed;
    bool changed = false;
    for (const QString &name : place.entries()) {
        const QString path = place.path(name);
        const QString kind = name.mid(place.prefix.size());
        if (kind == u"previous"_s) {
            if (!previous) {
                unlinkPath(path);
                changed = true;
            }
        } else if (kind == u"swap"_s) {
            // An earlier release's previous bundle: it goes with the first frame.
        } else if (kind.startsWith(u"discard-"_s)) {
            removed.append(path);
        } else if (kind.startsWith(u"link-"_s) && typeAt(path) == S_IFLNK) {
            unlinkPath(path);
            changed = true;
        } else if (kind.startsWith(u"staging-"_s) || kind.startsWith(u"link-"_s) || kind.startsWith(u"old-"_s)
                   || (UpdateBundle::isTreeName(place.name, name) && path != *current && path != previous)) {
            if (typeAt(path) == S_IFLNK) {
                unlinkPath(path);
            } else {
                removed.append(setAside(place, path));
            }
            changed = true;
        }
    }
    if (changed)
        flushHolder(place);
    UpdateFiles::removeInBackground(removed);
}

void discardPrevious(const QString &bundle)
{
    const auto current = UpdateBundle::contents(bundle);
    if (!current)
        return;
    const Place place(bundle);
    QStringList removed;
    for (const QString &name : place.entries()) {
        const QString path = place.path(name);
        const QString kind = name.mid(place.prefix.size());
        if (kind == u"previous"_s) {
            unlinkPath(path);
        } else if (kind == u"swap"_s || kind.startsWith(u"old-"_s)
                   || (UpdateBundle::isTreeName(place.name, name) && path != *current)) {
            if (typeAt(path) == S_IFLNK) {
                unlinkPath(path);
                continue;
            }
            const QString aside = setAside(place, path);
            if (aside != path)
                removed.append(aside);
        }
    }
    if (removed.isEmpty())
        return;
    qCInfo(lcBundleSwap) << "this build has drawn its first frame; the previous bundle goes";
    UpdateFiles::removeInBackground(removed);
}

void setTestHooks(TestHooks hooks)
{
    g_hooks = std::move(hooks);
}

} // namespace BundleSwap
