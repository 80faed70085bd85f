// The bundle's trees (BundleSwap.h): staging, placing beside, committing, discarding, repairing.
#include "update/bundle/BundleSwap.h"

#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFeed.h"
#include "update/bundle/UpdateFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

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

// The bundle's folder whose lock this process holds: its path then, and the
// descriptor that holds it (whereNow()).
struct Held {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    QString path;
};
Held g_held;

void remember(int descriptor, const QString &path)
{
    struct stat st {};
    if (::fstat(descriptor, &st) == 0)
        g_held = {descriptor, st.st_dev, st.st_ino, QFileInfo(path).absoluteFilePath()};
}

void reach(const char *point)
{
    if (g_hooks.at)
        g_hooks.at(point);
}

using UpdateBundle::Work;

// A bundle's folder and its builds/, where an update writes.
struct Place {
    QString bundle;
    QString builds;

    explicit Place(const QString &path)
        : bundle(QFileInfo(path).absoluteFilePath())
        , builds(UpdateBundle::buildsOf(bundle))
    {
    }
    QString path(const QString &entry) const { return builds + u'/' + entry; }
    QString fresh(Work kind) const { return path(UpdateBundle::newWorkName(kind)); }
    // Every name in builds/.
    QStringList entries() const
    {
        return QDir(builds).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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

bool makeLink(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

void unlinkPath(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// Whether a rename that failed so would fail again at every try: the file
// system, or the mount, cannot do it at that path. Anything else (a full
// disk, an I/O error) may pass.
bool lasting(int error)
{
    return error == EXDEV || error == EBUSY || error == EPERM || error == EINVAL || error == ENOSYS
        || error == EOPNOTSUPP;
}

Commit failed(QString *error, const QString &why, Commit how = Commit::notNow)
{
    fail(error, why);
    return how;
}

// Renames path out of the way; the new name, or path when it cannot be renamed.
QString setAside(const Place &place, const QString &path)
{
    const QString discard = place.fresh(Work::discard);
    return renamePath(path, discard) ? discard : path;
}

// A link at the top of the bundle's folder for each entry at the top of tree
// that has none (written to the disk), before the tree is put in place: the
// build in place has no such entry, so the link names nothing until then.
// An entry named as the layout's own folder is reached through
// builds/current only.
bool linkEntries(const Place &place, const QString &tree, QString *error)
{
    bool made = false;
    for (const QString &entry : QDir(tree).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString at = place.bundle + u'/' + entry;
        if (entry == QLatin1StringView(UpdateBundle::buildsFolder) || typeAt(at))
            continue;
        if (!makeLink(UpdateBundle::entryTarget(entry), at))
            return fail(error, lastError("link"));
        made = true;
    }
    return !made || UpdateFiles::flushFolder(place.bundle, error);
}

// builds/current replaced by a link naming the tree: made and written to
// the disk beside it first, so that a cut leaves one or the other.
Commit swapCurrent(const Place &place, const QString &treeName, QString *error)
{
    const QString link = place.fresh(Work::link);
    if (!makeLink(treeName, link))
        return failed(error, lastError("link"));
    if (!UpdateFiles::flushFolder(place.builds, error)) {
        unlinkPath(link);
        return Commit::notNow;
    }
    reach("swap");
    if (!renamePath(link, UpdateBundle::currentOf(place.bundle))) {
        const int code = errno;
        const QString why = lastError("rename");
        unlinkPath(link);
        return failed(error, why, lasting(code) ? Commit::never : Commit::notNow);
    }
    reach("swapped");
    return Commit::done;
}

// Whether path is the tree in place now.
bool named(const QString &bundle, const QString &path)
{
    const auto current = UpdateBundle::contents(bundle);
    return current && QFileInfo(*current).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}

// Sets the tree at path aside to go, unless it is the one in place, also
// when another process has put it in place meanwhile: then it is put back.
// The new name, or path when it stays.
QString setAsideTree(const Place &place, const QString &path)
{
    if (named(place.bundle, path))
        return path;
    const QString aside = setAside(place, path);
    if (aside != path && UpdateFiles::linkTarget(UpdateBundle::currentOf(place.bundle)) == QFileInfo(path).fileName()
        && renamePath(aside, path)) {
        qCWarning(lcBundleSwap) << "kept" << path << ": it is in place";
        return path;
    }
    return aside;
}

bool refuseShared(const QString &bundle, QString *error)
{
    if (!UpdateBundle::holderSharedWithOthers(bundle))
        return false;
    fail(error, u"other users may write the bundle's folder"_s);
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
    return Place(bundle).fresh(Work::staging);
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
    const QString tree = place.path(UpdateBundle::newTreeName(incoming->build));
    if (!renamePath(staging, tree)) {
        fail(error, lastError("rename"));
        return std::nullopt;
    }
    // Its name on the disk too: a trial cut by a power cut is tried again.
    UpdateFiles::flushFolder(place.builds);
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
    if (info.absolutePath() != place.builds || !UpdateBundle::isTreeName(info.fileName()))
        return failed(error, u"not a tree of the bundle"_s);
    // read() takes only a folder of this user's.
    const auto identity = UpdateBundle::read(tree);
    if (!identity)
        return failed(error, u"the tree has no identity"_s);
    const auto current = UpdateBundle::contents(bundle);
    if (!current)
        return failed(error, u"no bundle at its path"_s);
    // Never back over the build in place now (another copy may have put a
    // newer one in place since this tree was made).
    const auto installed = UpdateBundle::read(*current);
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
    return std::nullopt;
}

} // namespace

bool triable(const QString &tree, const QString &bundle, QString *error)
{
    return !refusal(tree, bundle, error);
}

bool canPutInPlace(const QString &bundle)
{
    return UpdateBundle::contents(bundle).has_value();
}

namespace {

// The build of the entry name of builds/ when it is a tree that may be tried;
// none otherwise.
std::optional<QString> triableBuild(const Place &place, const QString &name, const QString &bundle)
{
    const QString path = place.path(name);
    if (!UpdateBundle::isTreeName(name) || !triable(path, bundle, nullptr))
        return std::nullopt;
    return UpdateBundle::read(path)->build;
}

// Whether build is one of failedBuilds, compared as numbers.
bool failedHere(const QString &build, const QStringList &failedBuilds)
{
    return std::any_of(failedBuilds.cbegin(), failedBuilds.cend(), [&build](const QString &other) {
        return UpdateFeed::compareBuilds(build, other) == 0;
    });
}

} // namespace

std::optional<QString> cutTrial(const QString &bundle, const QStringList &failedBuilds)
{
    const auto running = UpdateBundle::readInstalled(bundle);
    if (!running)
        return std::nullopt;
    const Place place(bundle);
    std::optional<QString> best;
    QString bestBuild = running->build;
    for (const QString &name : place.entries()) {
        const auto build = triableBuild(place, name, bundle);
        if (build && !failedHere(*build, failedBuilds) && UpdateFeed::compareBuilds(*build, bestBuild) > 0) {
            best = place.path(name);
            bestBuild = *build;
        }
    }
    return best;
}

namespace {

// Puts the tree in place, once nothing refuses it: builds/ written to the
// disk, the links at the top of the bundle's folder made, builds/current
// replaced, builds/ written again.
Commit putInPlace(const Place &place, const QString &tree, QString *error)
{
    if (!UpdateFiles::flushFolder(place.builds, error))
        return Commit::notNow;
    if (g_commitsFail)
        return failed(error, u"the bundle's link cannot be changed here (test)"_s, Commit::never);
    if (!linkEntries(place, tree, error))
        return Commit::notNow;
    const Commit done = swapCurrent(place, QFileInfo(tree).fileName(), error);
    if (done != Commit::done)
        return done;
    // In place; a failed flush now only means the system writes it later.
    UpdateFiles::flushFolder(place.builds);
    qCInfo(lcBundleSwap) << "the new build is in place";
    return Commit::done;
}

// The tree of this user's set aside to go, builds/ then written to the disk;
// false when it stays (it holds others' files, or is in place).
bool setAsideToGo(const Place &place, const QString &tree)
{
    if (holdsOthers(tree, "the tree") || setAsideTree(place, tree) == tree)
        return false;
    UpdateFiles::flushFolder(place.builds);
    return true;
}

} // namespace

Commit commit(const QString &givenTree, const QString &givenBundle, QString *error)
{
    reach("commit");
    // Where the bundle is now, should it have been moved during the trial.
    const QString bundle = whereNow(givenBundle);
    const QString tree = rebased(givenTree, givenBundle);
    if (const auto refused = refusal(tree, bundle, error))
        return *refused;
    return putInPlace(Place(bundle), tree, error);
}

bool discard(const QString &givenTree)
{
    const auto given = UpdateBundle::bundleOfTree(givenTree);
    if (!given)
        return false;
    // Where the bundle is now, should it have been moved meanwhile.
    const QString bundle = whereNow(*given);
    const QString tree = rebased(givenTree, *given);
    if (!ours(tree))
        return false;
    return setAsideToGo(Place(bundle), tree);
}

namespace {

// The links at the top of the bundle's folder to entries the tree in place
// does not have (an earlier build's): removed.
void unlinkStaleEntries(const Place &place)
{
    const auto current = UpdateBundle::contents(place.bundle);
    if (!current)
        return;
    bool changed = false;
    for (const QString &entry : QDir(place.bundle).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString at = place.bundle + u'/' + entry;
        if (typeAt(at) == S_IFLNK && ours(at) && UpdateFiles::linkTarget(at) == UpdateBundle::entryTarget(entry)
            && !typeAt(*current + u'/' + entry)) {
            unlinkPath(at);
            changed = true;
        }
    }
    if (changed)
        UpdateFiles::flushFolder(place.bundle);
}

// What becomes of the entry name of builds/ (this user's, not kept): a
// folder set aside goes; with leftovers, a link about to go in is removed and
// a staging folder set aside; a tree other than the one in place is set
// aside. What is to go is added to removed; whether builds/ changed.
bool setAsideEntry(const Place &place, const QString &bundle, const QString &name, bool leftovers,
                   QStringList &removed)
{
    const QString path = place.path(name);
    const bool tree = UpdateBundle::isTreeName(name) && typeAt(path) == S_IFDIR;
    if (UpdateBundle::isWorkName(name, Work::discard) && typeAt(path) == S_IFDIR) {
        // Set aside whole; but one set aside with others' files in it
        // (its identity still there) stays.
        if (!UpdateBundle::read(path) || !holdsOthers(path, "the folder"))
            removed.append(path);
    } else if (leftovers && UpdateBundle::isWorkName(name, Work::link) && typeAt(path) == S_IFLNK) {
        unlinkPath(path);
        return true;
    } else if (leftovers && UpdateBundle::isWorkName(name, Work::staging) && typeAt(path) == S_IFDIR) {
        if (const QString aside = setAside(place, path); aside != path) {
            removed.append(aside);
            return true;
        }
    } else if (tree && !named(bundle, path) && !holdsOthers(path, "the tree")) {
        if (const QString aside = setAsideTree(place, path); aside != path) {
            removed.append(aside);
            return true;
        }
    }
    return false;
}

// What goes in builds/, set aside first: trees other than the one in place
// (and the one named keep), and, with leftovers, what earlier runs left half
// made. Links among them are removed at once.
QStringList setAsideOthers(const QString &bundle, bool leftovers, const QString &keep = {})
{
    const Place place(bundle);
    QStringList removed;
    bool changed = false;
    for (const QString &name : place.entries()) {
        // The tree put off for a later start, wherever the bundle is now.
        if (!ours(place.path(name)) || (!keep.isEmpty() && QFileInfo(keep).fileName() == name))
            continue;
        if (setAsideEntry(place, bundle, name, leftovers, removed))
            changed = true;
    }
    if (changed)
        UpdateFiles::flushFolder(place.builds);
    unlinkStaleEntries(place);
    return removed;
}

// Whether the entry at path is the folder held in g_held.
bool isHeld(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && st.st_dev == g_held.device && st.st_ino == g_held.inode;
}

// Whether path (absolute) is where the folder held in g_held was when its
// lock was taken, and the folder is no longer there.
bool movedAway(const QString &path)
{
    struct stat st {};
    return g_held.descriptor >= 0 && path == g_held.path && ::fstat(g_held.descriptor, &st) == 0
        && st.st_dev == g_held.device && st.st_ino == g_held.inode && !isHeld(QFile::encodeName(path));
}

// Where the folder held in g_held is now: the kernel knows its path by the
// descriptor. None when it cannot tell.
std::optional<QString> heldPathNow()
{
    QByteArray now(4096, '\0');
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(g_held.descriptor);
    const ssize_t length = ::readlink(link.constData(), now.data(), size_t(now.size()));
    if (length <= 0 || length >= now.size())
        return std::nullopt;
    now.truncate(length);
    if (!now.startsWith('/') || !isHeld(now))
        return std::nullopt;
    return QFile::decodeName(now);
}

} // namespace

QString whereNow(const QString &bundle)
{
    const QString path = QFileInfo(bundle).absoluteFilePath();
    if (!movedAway(path))
        return bundle;
    const auto moved = heldPathNow();
    if (!moved)
        return bundle;
    qCInfo(lcBundleSwap) << "the bundle" << path << "is now at" << *moved;
    return *moved;
}

QString rebased(const QString &path, const QString &bundle)
{
    const QString from = QFileInfo(bundle).absoluteFilePath();
    const QString to = whereNow(from);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (to == from || !absolute.startsWith(from + u'/'))
        return path;
    return to + absolute.mid(from.size());
}

int lockHolder(const QString &bundle, int waitMs)
{
    const QByteArray folder = QFile::encodeName(Place(bundle).bundle);
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    QElapsedTimer waited;
    waited.start();
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            const QString why = lastError("flock");
            qCWarning(lcBundleSwap) << "the folder" << Place(bundle).bundle << "keeps no lock:" << why;
            return descriptor;
        }
        if (waited.elapsed() >= waitMs) {
            ::close(descriptor);
            return -1;
        }
        ::usleep(20'000);
    }
    remember(descriptor, bundle);
    return descriptor;
}

bool holdsHolderLock(int descriptor, const QString &bundle)
{
    struct stat held {};
    struct stat folder {};
    if (descriptor < 0 || ::fstat(descriptor, &held) != 0
        || ::stat(QFile::encodeName(Place(bundle).bundle).constData(), &folder) != 0 || held.st_dev != folder.st_dev
        || held.st_ino != folder.st_ino || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return false;
    remember(descriptor, bundle);
    return true;
}

void removeOthers(const QString &givenBundle)
{
    const QString bundle = whereNow(givenBundle);
    if (!UpdateBundle::contents(bundle))
        return;
    for (const QString &path : setAsideOthers(bundle, false)) {
        QString error;
        if (!UpdateFiles::removeTree(path, &error))
            qCWarning(lcBundleSwap) << "cannot remove" << path << "for now:" << error;
    }
}

namespace {

// Whether bundle may be repaired: a bundle is there, in a folder other users
// may not write.
bool repairable(const QString &bundle)
{
    if (!UpdateBundle::contents(bundle)) {
        qCWarning(lcBundleSwap) << "no bundle at" << bundle;
        return false;
    }
    return !UpdateBundle::holderSharedWithOthers(bundle);
}

// The holder's lock taken for a repair, let go and forgotten.
void letGo(int held)
{
    ::close(held);
    g_held = {};
}

} // namespace

void repair(const QString &bundle, const QString &keep)
{
    if (!repairable(bundle))
        return;
    // Not while a trial runs in it (its supervisor holds the lock): the tree
    // on trial is about to be put in place.
    const int held = lockHolder(bundle);
    if (held < 0) {
        qCInfo(lcBundleSwap) << "another process changes" << bundle << "now; what earlier runs left goes at the next start";
        return;
    }
    const QStringList removed = setAsideOthers(bundle, true, keep);
    letGo(held);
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
