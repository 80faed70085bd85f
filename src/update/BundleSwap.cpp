#include "update/BundleSwap.h"

#include "update/UpdateBundle.h"
#include "update/UpdateFeed.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace BundleSwap {

namespace {

Q_LOGGING_CATEGORY(lcBundleSwap, "wallet.update", QtInfoMsg)

TestHooks g_hooks;
bool g_commitsFail = false;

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

// Whether the entry at path (not followed) is this user's.
bool ours(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::getuid();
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

bool flushHolder(const Place &place, QString *error = nullptr)
{
    return UpdateFiles::flushFolder(place.holder, error);
}

// Whether a rename (or an exchange) that failed so would fail again at every
// try: the file system, or the mount, cannot do it at that path. Anything
// else (a full disk, an I/O error) may pass.
bool lasting(int error)
{
    return error == EXDEV || error == EBUSY || error == EPERM || error == EINVAL || error == ENOSYS
        || error == EOPNOTSUPP;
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

Commit failed(QString *error, const QString &why, Commit how = Commit::notNow)
{
    fail(error, why);
    return how;
}

// The link at bundle replaced by one naming tree: the steady state.
Commit swapLink(const Place &place, const QString &bundle, const QString &treeName, QString *error)
{
    const QString link = place.sibling(u"link"_s);
    if (!makeFlushedLink(place, treeName, link, error))
        return Commit::notNow;
    reach("swap");
    if (!renamePath(link, bundle)) {
        const int code = errno;
        const QString why = lastError("rename");
        unlinkPath(link);
        return failed(error, why, lasting(code) ? Commit::never : Commit::notNow);
    }
    reach("swapped");
    return Commit::done;
}

// Whether the file system exchanges two names in one step here: tried on
// two links of its own beside the bundle (named as links about to go in, so
// that a cut leaves nothing the next start does not remove). None when the
// try says nothing (the links cannot be made: a full disk, say).
std::optional<bool> exchangesHere(const Place &place)
{
    if (g_hooks.noExchange)
        return false;
    const QString first = place.sibling(u"link"_s);
    const QString second = place.sibling(u"link"_s);
    std::optional<bool> exchanged;
    if (makeLink(u"1"_s, first) && makeLink(u"2"_s, second)) {
        if (::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD, QFile::encodeName(second).constData(),
                        RENAME_EXCHANGE)
            == 0)
            exchanged = true;
        else if (lasting(errno))
            exchanged = false;
    }
    unlinkPath(first);
    unlinkPath(second);
    return exchanged;
}

// Whether a new tree can be put in place at bundle (canPutInPlace()); none
// when that cannot be told now.
std::optional<bool> putsInPlace(const QString &bundle)
{
    const auto type = typeAt(bundle);
    if (type == S_IFLNK)
        return true;
    if (type != S_IFDIR)
        return false;
    return exchangesHere(Place(bundle));
}

// A bundle still a folder: it becomes a tree itself, exchanged in one step
// with a link naming the new tree. Never in two renames: cut between them,
// nothing would be at the bundle's path, and nothing could start to put it
// back.
Commit migrate(const Place &place, const QString &bundle, const QString &treeName, QString *error)
{
    const auto info = UpdateBundle::read(bundle);
    if (!info)
        return failed(error, u"the bundle has no identity"_s);
    const QString oldTree = place.path(UpdateBundle::newTreeName(place.name, info->build));
    if (g_hooks.noExchange)
        return failed(error, u"the file system cannot exchange the bundle with a link in one step"_s, Commit::never);
    // The link made where the folder goes, exchanged with it.
    if (!makeFlushedLink(place, treeName, oldTree, error))
        return Commit::notNow;
    reach("swap");
    if (::renameat2(AT_FDCWD, QFile::encodeName(oldTree).constData(), AT_FDCWD, QFile::encodeName(bundle).constData(),
                    RENAME_EXCHANGE)
        != 0) {
        const int code = errno;
        const QString why = lastError("exchange");
        unlinkPath(oldTree);
        return failed(error, why, lasting(code) ? Commit::never : Commit::notNow);
    }
    reach("swapped");
    return Commit::done;
}

// Whether path is the tree the bundle's path names now.
bool named(const QString &bundle, const QString &path)
{
    const auto current = UpdateBundle::contents(bundle);
    return current && QFileInfo(*current).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}

// Sets the tree at path aside to go, unless the bundle's path names it, also
// when another process has put it in place meanwhile: then it is put back.
// The new name, or path when it stays.
QString setAsideTree(const Place &place, const QString &bundle, const QString &path)
{
    if (named(bundle, path))
        return path;
    const QString aside = setAside(place, path);
    if (aside != path && UpdateFiles::linkTarget(bundle) == QFileInfo(path).fileName() && renamePath(aside, path)) {
        qCWarning(lcBundleSwap) << "kept" << path << ": the bundle names it";
        return path;
    }
    return aside;
}

bool refuseShared(const QString &bundle, QString *error)
{
    if (!UpdateBundle::holderSharedWithOthers(bundle))
        return false;
    fail(error, u"other users may write the folder holding the bundle"_s);
    return true;
}

// Whether the folder at path holds anything its release did not install:
// then nothing in it is moved or removed.
bool holdsOthers(const QString &path, const char *what)
{
    const auto other = UpdateBundle::otherEntry(path);
    if (other)
        qCWarning(lcBundleSwap).noquote() << what << path << "holds" << (other->isEmpty() ? u"no release"_s : *other)
                                          << "that no release installed: it stays as it is";
    return other.has_value();
}

bool refuseOthers(const QString &bundle, QString *error)
{
    const auto other = UpdateBundle::otherEntryOfBundle(bundle);
    if (!other)
        return false;
    fail(error, u"the bundle's folder holds files no release installed ("_s
             + (other->isEmpty() ? u"no list of the release's files"_s : *other) + u')');
    return true;
}

} // namespace

QString stagingPathFor(const QString &bundle)
{
    return Place(bundle).sibling(u"staging"_s);
}

std::optional<QString> placeBeside(const QString &staging, const QString &bundle, QString *error)
{
    if (refuseShared(bundle, error) || refuseOthers(bundle, error))
        return std::nullopt;
    const auto incoming = UpdateBundle::read(staging);
    if (!incoming) {
        fail(error, u"the release has no identity"_s);
        return std::nullopt;
    }
    if (!UpdateBundle::contents(bundle)) {
        fail(error, u"no bundle at its path"_s);
        return std::nullopt;
    }
    const Place place(bundle);
    const QString tree = place.path(UpdateBundle::newTreeName(place.name, incoming->build));
    if (!renamePath(staging, tree)) {
        fail(error, lastError("rename"));
        return std::nullopt;
    }
    // Its name on the disk too: a trial cut by a power cut is tried again.
    flushHolder(place);
    return tree;
}

namespace {

// Why tree may not be tried or put in place now, and whether that may pass;
// none when it may.
std::optional<Commit> refusal(const QString &tree, const QString &bundle, QString *error)
{
    if (refuseShared(bundle, error))
        return Commit::notNow;
    const Place place(bundle);
    const QFileInfo info(tree);
    if (info.absolutePath() != place.holder || !UpdateBundle::isTreeName(place.name, info.fileName()))
        return failed(error, u"not a tree of the bundle"_s);
    // read() takes only a folder of this user's.
    const auto identity = UpdateBundle::read(tree);
    if (!identity)
        return failed(error, u"the tree has no identity"_s);
    const auto current = UpdateBundle::contents(bundle);
    if (!current)
        return failed(error, u"no bundle at its path"_s);
    // Never back over a build the bundle's path names now (another copy may
    // have put a newer one in place since this tree was made).
    const auto installed = UpdateBundle::readInstalled(bundle);
    if (!installed)
        return failed(error, u"the bundle has no identity"_s);
    if (UpdateFeed::compareBuilds(identity->build, installed->build) <= 0)
        return failed(error, u"the tree's build is not above the bundle's"_s, Commit::superseded);
    if (*current == info.absoluteFilePath())
        return failed(error, u"the tree is the bundle's own"_s, Commit::superseded);
    // Only what releases installed is moved, on either side.
    if (const auto other = UpdateBundle::otherEntry(tree))
        return failed(error, u"the tree holds files its release did not install ("_s + *other + u')');
    if (refuseOthers(bundle, error))
        return Commit::notNow;
    const auto puts = putsInPlace(bundle);
    if (!puts)
        return failed(error, u"cannot tell now whether the file system exchanges the bundle with a link"_s);
    if (!*puts)
        return failed(error, u"the file system cannot exchange the bundle with a link in one step"_s, Commit::never);
    return std::nullopt;
}

} // namespace

bool triable(const QString &tree, const QString &bundle, QString *error)
{
    return !refusal(tree, bundle, error);
}

bool canPutInPlace(const QString &bundle)
{
    return putsInPlace(bundle).value_or(false);
}

std::optional<QString> cutTrial(const QString &bundle, const QStringList &failedBuilds)
{
    const auto running = UpdateBundle::readInstalled(bundle);
    if (!running)
        return std::nullopt;
    const Place place(bundle);
    std::optional<QString> best;
    QString bestBuild = running->build;
    for (const QString &name : place.entries()) {
        const QString path = place.path(name);
        if (!UpdateBundle::isTreeName(place.name, name) || !triable(path, bundle, nullptr))
            continue;
        const QString build = UpdateBundle::read(path)->build;
        const bool failed = std::any_of(failedBuilds.cbegin(), failedBuilds.cend(), [&build](const QString &other) {
            return UpdateFeed::compareBuilds(build, other) == 0;
        });
        if (!failed && UpdateFeed::compareBuilds(build, bestBuild) > 0) {
            best = path;
            bestBuild = build;
        }
    }
    return best;
}

Commit commit(const QString &tree, const QString &bundle, QString *error)
{
    reach("commit");
    if (const auto refused = refusal(tree, bundle, error))
        return *refused;
    const auto type = typeAt(bundle);
    const Place place(bundle);
    const QString treeName = QFileInfo(tree).fileName();
    if (!flushHolder(place, error))
        return Commit::notNow;
    if (g_commitsFail)
        return failed(error, u"the bundle's path cannot be changed here (test)"_s, Commit::never);
    const Commit done = type == S_IFLNK ? swapLink(place, bundle, treeName, error)
                                        : migrate(place, bundle, treeName, error);
    if (done != Commit::done)
        return done;
    // In place; a failed flush now only means the system writes it later.
    flushHolder(place);
    qCInfo(lcBundleSwap) << "the new build is in place";
    return Commit::done;
}

bool discard(const QString &tree)
{
    const auto bundle = UpdateBundle::bundleOfTree(tree);
    if (!bundle || !ours(tree))
        return false;
    const Place place(*bundle);
    if (holdsOthers(tree, "the tree") || setAsideTree(place, *bundle, tree) == tree)
        return false;
    flushHolder(place);
    return true;
}

namespace {

// Whether kind (a name beside the bundle without its prefix) is
// "<what>-<uuid>", as sibling() makes it.
bool madeHere(const QString &kind, QStringView what)
{
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"_s);
    return kind.startsWith(what) && kind.mid(what.size()).startsWith(u'-') && uuid.match(kind.mid(what.size() + 1)).hasMatch();
}

// What goes beside bundle, set aside first: trees other than current, and,
// with leftovers, what earlier runs left half made (and entries of earlier
// releases' schemes). Links among them are removed at once.
QStringList setAsideOthers(const QString &bundle, bool leftovers)
{
    const Place place(bundle);
    QStringList removed;
    bool changed = false;
    for (const QString &name : place.entries()) {
        const QString path = place.path(name);
        const QString kind = name.mid(place.prefix.size());
        if (!ours(path))
            continue;
        const bool tree = UpdateBundle::isTreeName(place.name, name);
        // An earlier scheme's: a whole bundle folder set aside.
        const bool earlierBundle = kind.startsWith(u"old-"_s) || kind == u"previous"_s || kind == u"swap"_s;
        // Only names as this code makes them: a folder of the customer's
        // that merely starts alike is not one of them.
        const bool link = madeHere(kind, u"link") && typeAt(path) == S_IFLNK;
        const bool leftover = madeHere(kind, u"staging") || link || earlierBundle;
        if (madeHere(kind, u"discard")) {
            // Set aside whole; but one an earlier version set aside with
            // others' files in it (its identity still there) stays.
            if (!UpdateBundle::read(path) || !holdsOthers(path, "the folder"))
                removed.append(path);
        } else if (tree || (leftovers && leftover)) {
            if (typeAt(path) == S_IFLNK) {
                unlinkPath(path);
                changed = true;
            } else if ((tree || earlierBundle) && !named(bundle, path) && holdsOthers(path, "the folder")) {
                // A tree (or an earlier bundle) that holds files no
                // release installed stays, files and all.
            } else if (const QString aside = tree ? setAsideTree(place, bundle, path) : setAside(place, path); aside != path) {
                removed.append(aside);
                changed = true;
            }
        }
    }
    if (changed)
        flushHolder(place);
    return removed;
}

} // namespace

int lockHolder(const QString &bundle, int waitMs)
{
    const QByteArray holder = QFile::encodeName(Place(bundle).holder);
    const int descriptor = ::open(holder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    QElapsedTimer waited;
    waited.start();
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            const QString why = lastError("flock");
            qCWarning(lcBundleSwap) << "the folder" << Place(bundle).holder << "keeps no lock:" << why;
            return descriptor;
        }
        if (waited.elapsed() >= waitMs) {
            ::close(descriptor);
            return -1;
        }
        ::usleep(20'000);
    }
    return descriptor;
}

bool holdsHolderLock(int descriptor, const QString &bundle)
{
    struct stat held {};
    struct stat holder {};
    return descriptor >= 0 && ::fstat(descriptor, &held) == 0
        && ::stat(QFile::encodeName(Place(bundle).holder).constData(), &holder) == 0 && held.st_dev == holder.st_dev
        && held.st_ino == holder.st_ino && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

void removeOthers(const QString &bundle)
{
    if (!UpdateBundle::contents(bundle))
        return;
    for (const QString &path : setAsideOthers(bundle, false)) {
        QString error;
        if (!UpdateFiles::removeTree(path, &error))
            qCWarning(lcBundleSwap) << "cannot remove" << path << "for now:" << error;
    }
}

void repair(const QString &bundle)
{
    if (!UpdateBundle::contents(bundle)) {
        qCWarning(lcBundleSwap) << "no bundle at" << bundle;
        return;
    }
    if (UpdateBundle::holderSharedWithOthers(bundle))
        return;
    // Not while a trial runs beside it (its supervisor holds the lock): the
    // tree on trial is about to be named.
    const int held = lockHolder(bundle);
    if (held < 0) {
        qCInfo(lcBundleSwap) << "another process changes" << bundle << "now; what earlier runs left goes at the next start";
        return;
    }
    const QStringList removed = setAsideOthers(bundle, true);
    ::close(held);
    UpdateFiles::removeInBackground(removed);
}

void setTestHooks(TestHooks hooks)
{
    g_hooks = std::move(hooks);
}

void setCommitsFailForTests(bool on)
{
    g_commitsFail = on;
}

} // namespace BundleSwap
