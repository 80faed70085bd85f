// The file work of UpdateFiles.h: fsync, modes and removal without following links.
#include "update/bundle/UpdateFiles.h"

#include <QFile>
#include <QFuture>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateFiles {

namespace {

Q_LOGGING_CATEGORY(lcUpdateFiles, "wallet.update", QtInfoMsg)

QString systemError(const char *what, const QByteArray &path)
{
    return QString::fromLatin1(what) + u' ' + QFile::decodeName(path) + u": "_s
        + QString::fromLocal8Bit(std::strerror(errno));
}

bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool syncOpened(int descriptor)
{
    int result = 0;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool syncAt(const char *path, int flags)
{
    const int descriptor = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    const bool synced = syncOpened(descriptor);
    const int why = errno;
    ::close(descriptor);
    errno = why;
    return synced;
}

// What flushTree() writes: a file or a folder, and why it could not.
struct Flush {
    QByteArray path;
    int flags = 0;
    QString failure;
};

// The lists the walks on this thread fill (nftw takes no context).
thread_local std::vector<Flush> *t_flushes = nullptr;
thread_local QString *t_modeFailure = nullptr;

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

int dropWrite(const char *path, const struct stat *st, int type, struct FTW *)
{
    switch (type) {
    case FTW_F:
    case FTW_D:
    case FTW_DP:
        if ((st->st_mode & (S_IWGRP | S_IWOTH)) && ::chmod(path, st->st_mode & 07777 & ~mode_t(S_IWGRP | S_IWOTH)) != 0) {
            *t_modeFailure = systemError("chmod", QByteArray(path));
            return 1;
        }
        return 0;
    case FTW_SL:
    case FTW_SLN:
        return 0;
    default:
        *t_modeFailure = u"cannot read "_s + QFile::decodeName(path);
        return 1;
    }
}

// The folder name in parent, opened to be emptied: emptying a folder takes
// reading, searching and writing it, and a folder its owner may not (a
// release may ship 0555 folders) is made so first. Null where it cannot be,
// with failedStep ("open" or "chmod", errno as that step left it), or none
// for a folder gone meanwhile.
DIR *openToEmpty(int parent, const QByteArray &name, mode_t mode, const char *&failedStep)
{
    constexpr int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::openat(parent, name.constData(), openFlags);
    if (descriptor < 0 && errno == EACCES
        && ::fchmodat(parent, name.constData(), (mode | S_IRWXU) & 07777, 0) == 0)
        descriptor = ::openat(parent, name.constData(), openFlags);
    if (descriptor < 0) {
        failedStep = errno == ENOENT ? nullptr : "open";
        return nullptr;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0
        || ((opened.st_mode & S_IRWXU) != S_IRWXU && ::fchmod(descriptor, (opened.st_mode | S_IRWXU) & 07777) != 0)) {
        ::close(descriptor);
        failedStep = "chmod";
        return nullptr;
    }
    DIR *folder = ::fdopendir(descriptor);
    if (!folder) {
        ::close(descriptor);
        failedStep = "open";
    }
    return folder;
}

// The names in folder but "." and "..", all read before anything in it
// changes. listed is false (errno as reading left it) when reading it
// failed; the names read until then are kept.
QList<QByteArray> entryNamesOf(DIR *folder, bool &listed)
{
    QList<QByteArray> names;
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    listed = errno == 0;
    return names;
}

// Removes name in the folder parent (a descriptor, or AT_FDCWD with a whole
// path); the first failure goes to failure, and the rest is removed still.
bool removeAt(int parent, const QByteArray &name, const QByteArray &shown, QString &failure)
{
    const auto note = [&](const char *what) {
        if (failure.isEmpty())
            failure = systemError(what, shown);
        return false;
    };
    struct stat st {};
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || note("stat");
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT || note("remove");

    const char *failedStep = nullptr;
    DIR *folder = openToEmpty(parent, name, st.st_mode, failedStep);
    if (!folder)
        return !failedStep || note(failedStep);
    bool listed = false;
    const QList<QByteArray> names = entryNamesOf(folder, listed);
    bool whole = listed || note("read");
    for (const QByteArray &child : names)
        whole = removeAt(::dirfd(folder), child, shown + '/' + child, failure) && whole;
    ::closedir(folder);
    if (!whole)
        return false;
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT || note("remove");
}

struct Removals {
    QMutex mutex;
    QSet<QString> paths;
    QList<QFuture<void>> running;
};

Removals &removals()
{
    static Removals instance;
    return instance;
}

} // namespace

bool flushTree(const QString &path, QString *error)
{
    std::vector<Flush> flushes;
    t_flushes = &flushes;
    const int walked = ::nftw(QFile::encodeName(path).constData(), collectFlush, 16, FTW_PHYS);
    t_flushes = nullptr;
    if (walked != 0)
        return refuse(error, !flushes.empty() && !flushes.back().failure.isEmpty()
                                 ? flushes.back().failure
                                 : systemError("walk", QFile::encodeName(path)));
    // Everything was made before: the order does not matter, and the system
    // writes several at once in one journal commit (many times faster than
    // one after the other).
    QThreadPool writers;
    writers.setMaxThreadCount(8);
    QtConcurrent::blockingMap(&writers, flushes, [](Flush &flush) {
        if (!syncAt(flush.path.constData(), flush.flags))
            flush.failure = systemError("flush", flush.path);
    });
    for (const Flush &flush : flushes) {
        if (!flush.failure.isEmpty())
            return refuse(error, flush.failure);
    }
    return true;
}

bool flushFolder(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    if (syncAt(name.constData(), O_RDONLY | O_DIRECTORY))
        return true;
    const QString why = systemError("flush", name);
    qCWarning(lcUpdateFiles) << why;
    return refuse(error, why);
}

bool dropSharedWrite(const QString &path, QString *error)
{
    QString failure;
    t_modeFailure = &failure;
    const int walked = ::nftw(QFile::encodeName(path).constData(), dropWrite, 16, FTW_PHYS);
    t_modeFailure = nullptr;
    if (walked == 0)
        return true;
    return refuse(error, failure.isEmpty() ? systemError("walk", QFile::encodeName(path)) : failure);
}

QString linkTarget(const QString &path)
{
    QByteArray written(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), written.data(), size_t(written.size()));
    if (length <= 0 || length >= written.size())
        return {};
    written.truncate(length);
    return QFile::decodeName(written);
}

bool removeTree(const QString &path, QString *error)
{
    QString failure;
    const QByteArray name = QFile::encodeName(path);
    if (removeAt(AT_FDCWD, name, name, failure))
        return true;
    return refuse(error, failure);
}

void removeInBackground(const QStringList &paths)
{
    Removals &all = removals();
    QStringList mine;
    {
        QMutexLocker lock(&all.mutex);
        for (const QString &path : paths) {
            if (!all.paths.contains(path)) {
                all.paths.insert(path);
                mine.append(path);
            }
        }
        if (mine.isEmpty())
            return;
        all.running.removeIf([](const QFuture<void> &job) { return job.isFinished(); });
        all.running.append(QtConcurrent::run([mine] {
            for (const QString &path : mine) {
                QString error;
                if (!removeTree(path, &error))
                    qCWarning(lcUpdateFiles) << "cannot remove" << path << "for now:" << error;
                QMutexLocker done(&removals().mutex);
                removals().paths.remove(path);
            }
        }));
    }
}

bool beingRemoved(const QString &path)
{
    QMutexLocker lock(&removals().mutex);
    return removals().paths.contains(path);
}

void waitForRemovals()
{
    while (true) {
        QList<QFuture<void>> running;
        {
            QMutexLocker lock(&removals().mutex);
            running = std::exchange(removals().running, {});
        }
        if (running.isEmpty())
            return;
        for (QFuture<void> &job : running)
            job.waitForFinished();
    }
}

} // namespace UpdateFiles
