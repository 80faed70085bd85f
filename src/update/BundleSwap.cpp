#include "update/BundleSwap.h"

#include "update/UpdateBundle.h"
#include "update/UpdateFeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace BundleSwap {

namespace {

Q_LOGGING_CATEGORY(lcBundleSwap, "wallet.update", QtInfoMsg)

TestHooks g_hooks;
// The removal discardPrevious() started (main thread only).
QFuture<void> g_discarding;

QString sibling(const QString &bundle, const QString &kind)
{
    const QFileInfo info(bundle);
    return info.absolutePath() + u"/."_s + info.fileName() + u'.' + kind + u'-'
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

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

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool syncDescriptor(int descriptor)
{
    int result = 0;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool syncPath(const char *path, int flags)
{
    const int descriptor = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    const bool synced = syncDescriptor(descriptor);
    const int why = errno;
    ::close(descriptor);
    errno = why;
    return synced;
}

// The folder holding bundle, written to the disk: the renames in it last.
bool flushHolder(const QString &bundle, QString *error = nullptr)
{
    if (syncPath(QFile::encodeName(QFileInfo(bundle).absolutePath()).constData(), O_RDONLY | O_DIRECTORY))
        return true;
    const QString why = lastError("flush the holding folder");
    qCWarning(lcBundleSwap) << why;
    return fail(error, why);
}

// What flushTree() writes: a file or a folder, and why it could not.
struct Flush {
    QByteArray path;
    int flags = 0;
    QString failure;
};

// The list the walk flushTree() runs on this thread fills.
thread_local std::vector<Flush> *t_flushes = nullptr;

int collectFlush(const char *path, const struct stat *st, int type, struct FTW *)
{
    switch (type) {
    case FTW_F:
        // Links and anything but files are written with their folder.
        if (S_ISREG(st->st_mode))
            t_flushes->push_back({QByteArray(path), O_RDONLY, {}});
        return 0;
    case FTW_D:
    case FTW_DP:
        t_flushes->push_back({QByteArray(path), O_RDONLY | O_DIRECTORY, {}});
        return 0;
    case FTW_SL:
    case FTW_SLN:
        return 0;
    default:
        t_flushes->push_back({QByteArray(path), 0, u"cannot read "_s + QFile::decodeName(path)});
        return 1;
    }
}

struct Tree {
    QString path;
    QString build;
};

// The trees an interrupted swap may have left beside bundle: the swap tree
// and trees moved aside, those that are bundles of this application.
QList<Tree> leftTrees(const QString &bundle, const QDir &holder, const QStringList &names)
{
    const QString prefix = u'.' + QFileInfo(bundle).fileName() + u'.';
    QList<Tree> trees;
    for (const QString &name : names) {
        if (name != prefix + u"swap"_s && !name.startsWith(prefix + u"old-"_s))
            continue;
        const QString path = holder.filePath(name);
        if (const auto info = UpdateBundle::read(path))
            trees.append({path, info->build});
    }
    return trees;
}

QStringList siblingNames(const QString &bundle)
{
    const QFileInfo info(bundle);
    const QString prefix = u'.' + info.fileName() + u'.';
    QStringList names;
    for (const QString &name : QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(prefix))
            names.append(name);
    }
    return names;
}

// Renames path out of the way (to be removed) and returns the new name; the
// path itself when it cannot be renamed.
QString setAside(const QString &bundle, const QString &path)
{
    const QString discard = sibling(bundle, u"discard"_s);
    return renamePath(path, discard) ? discard : path;
}

void waitForDiscarding()
{
    if (!g_discarding.isFinished())
        g_discarding.waitForFinished();
}

} // namespace

QString stagingPathFor(const QString &bundle)
{
    return sibling(bundle, u"staging"_s);
}

QString swapPathFor(const QString &bundle)
{
    const QFileInfo info(bundle);
    return info.absolutePath() + u"/."_s + info.fileName() + u".swap"_s;
}

bool flushTree(const QString &path, QString *error)
{
    std::vector<Flush> flushes;
    t_flushes = &flushes;
    const int walked = ::nftw(QFile::encodeName(path).constData(), collectFlush, 16, FTW_PHYS);
    t_flushes = nullptr;
    if (walked != 0)
        return fail(error, !flushes.empty() && !flushes.back().failure.isEmpty() ? flushes.back().failure : lastError("walk"));
    // Everything was made before: the order does not matter, and the system
    // writes several at once in one journal commit (many times faster than
    // one after the other).
    QThreadPool writers;
    writers.setMaxThreadCount(8);
    QtConcurrent::blockingMap(&writers, flushes, [](Flush &flush) {
        if (!syncPath(flush.path.constData(), flush.flags))
            flush.failure = lastError("flush") + u' ' + QFile::decodeName(flush.path);
    });
    for (const Flush &flush : flushes) {
        if (!flush.failure.isEmpty())
            return fail(error, flush.failure);
    }
    return true;
}

bool exchange(const QString &from, const QString &to, QString *error)
{
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    if (!g_hooks.noExchange) {
        if (::renameat2(AT_FDCWD, fromName.constData(), AT_FDCWD, toName.constData(), RENAME_EXCHANGE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return fail(error, lastError("exchange"));
    }
    // No exchange in one step here: the old tree aside, the new one in, the
    // old one to from. Cut between the first two, no tree is at to: repair()
    // puts one back.
    const QString aside = sibling(to, u"old"_s);
    if (!renamePath(to, aside))
        return fail(error, lastError("rename"));
    if (g_hooks.betweenRenames)
        g_hooks.betweenRenames();
    if (!renamePath(from, to)) {
        const QString why = lastError("rename");
        if (!renamePath(aside, to))
            qCWarning(lcBundleSwap) << "the bundle stays moved aside until the next start:" << aside;
        return fail(error, why);
    }
    // When this one fails the old tree stays aside; repair() makes it the
    // swap tree.
    renamePath(aside, from);
    return true;
}

bool install(const QString &staging, const QString &bundle, QString *error)
{
    waitForDiscarding();
    const QString swap = swapPathFor(bundle);
    // An earlier swap tree (a previous bundle not yet discarded, a release
    // that never went in) makes way.
    if (exists(swap))
        removeTree(setAside(bundle, swap));
    if (!renamePath(staging, swap))
        return fail(error, lastError("rename"));
    if (!flushHolder(bundle, error) || !exchange(swap, bundle, error)) {
        renamePath(swap, staging);
        return false;
    }
    // Installed; a failed flush now only means the system writes it later.
    flushHolder(bundle);
    return true;
}

bool putBack(const QString &bundle, QString *error)
{
    const QString swap = swapPathFor(bundle);
    if (!UpdateBundle::read(swap))
        return fail(error, u"no previous bundle"_s);
    if (!exchange(swap, bundle, error))
        return false;
    flushHolder(bundle);
    qCInfo(lcBundleSwap) << "the previous bundle is back in place";
    return true;
}

void repair(const QString &bundle)
{
    waitForDiscarding();
    const QDir holder(QFileInfo(bundle).absolutePath());
    const QString prefix = u'.' + QFileInfo(bundle).fileName() + u'.';
    const QString swap = swapPathFor(bundle);
    bool changed = false;

    if (!exists(bundle)) {
        if (errno != ENOENT)
            return;
        // Cut between the fallback's renames: the bundle that ran before the
        // install (the lower build) goes back.
        std::optional<Tree> back;
        for (const Tree &tree : leftTrees(bundle, holder, siblingNames(bundle))) {
            if (!back || UpdateFeed::compareBuilds(tree.build, back->build) < 0)
                back = tree;
        }
        if (!back || !renamePath(back->path, bundle)) {
            qCWarning(lcBundleSwap) << "no bundle at" << bundle << "and none to put back";
            return;
        }
        qCInfo(lcBundleSwap) << "a bundle was missing after a cut swap; build" << back->build << "is back";
        changed = true;
    }

    QStringList names = siblingNames(bundle);
    if (!exists(swap)) {
        // Cut after the new tree went in: the old one aside is the previous.
        for (const Tree &tree : leftTrees(bundle, holder, names)) {
            if (tree.path != swap && renamePath(tree.path, swap)) {
                changed = true;
                names = siblingNames(bundle);
                break;
            }
        }
    }
    QStringList removed;
    for (const QString &name : std::as_const(names)) {
        if (name.startsWith(prefix + u"staging-"_s) || name.startsWith(prefix + u"discard-"_s))
            removed.append(holder.filePath(name));
        else if (name.startsWith(prefix + u"old-"_s))
            removed.append(setAside(bundle, holder.filePath(name)));
    }
    for (const QString &path : std::as_const(removed))
        removeTree(path);
    if (changed)
        flushHolder(bundle);
}

void discardPrevious(const QString &bundle)
{
    if (!exists(bundle))
        return;
    waitForDiscarding();
    const QString prefix = u'.' + QFileInfo(bundle).fileName() + u'.';
    const QDir holder(QFileInfo(bundle).absolutePath());
    QStringList discarded;
    for (const QString &name : siblingNames(bundle)) {
        if (name == prefix + u"swap"_s || name.startsWith(prefix + u"old-"_s)) {
            const QString path = setAside(bundle, holder.filePath(name));
            if (path != holder.filePath(name))
                discarded.append(path);
        }
    }
    if (discarded.isEmpty())
        return;
    qCInfo(lcBundleSwap) << "this build has drawn its first frame; the previous bundle goes";
    g_discarding = QtConcurrent::run([discarded] {
        for (const QString &path : discarded)
            removeTree(path);
    });
}

void removeTree(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

void setTestHooks(TestHooks hooks)
{
    g_hooks = std::move(hooks);
}

} // namespace BundleSwap
