#include "app/WalletInstanceLock.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int g_inherited = -1;
} // namespace

void WalletInstanceLock::adoptInherited(int descriptor)
{
    if (g_inherited >= 0 && g_inherited != descriptor)
        ::close(g_inherited);
    g_inherited = descriptor;
}

WalletInstanceLock::WalletInstanceLock(QString directory)
    : m_directory(std::move(directory))
{
}

WalletInstanceLock::~WalletInstanceLock()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

QString WalletInstanceLock::filePath() const
{
    return m_directory + QLatin1Char('/') + fileName();
}

QString WalletInstanceLock::defaultDirectory()
{
    const QString runtime = runtimeDirectory();
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/com.velmorrant.wallet");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/com.velmorrant.wallet/launch");
}

QString WalletInstanceLock::runtimeDirectory()
{
    // Read directly: QStandardPaths would make up a folder in /tmp when the
    // variable is missing, and only warns when the folder is not private.
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !runtime.startsWith(QLatin1Char('/')) || !privateFolderProblem(runtime).isEmpty())
        return {};
    return runtime;
}

QString WalletInstanceLock::privateFolderProblem(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        return QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::getuid())
        return QStringLiteral("belongs to user %1").arg(info.st_uid);
    if (info.st_mode & 077)
        return QStringLiteral("is open to others (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

bool WalletInstanceLock::makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return false;
    // Walk down from the root; only folders that do not exist yet are made.
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString current = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        if (errno != ENOENT)
            return false;
        if (::mkdir(native.constData(), 0700) != 0) {
            // Another process may have made it in the meantime.
            if (errno != EEXIST || ::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        // The umask may have taken bits away; the owner keeps all three.
        ::chmod(native.constData(), 0700);
    }
    return true;
}

WalletInstanceLock::Result WalletInstanceLock::acquire()
{
    m_problem.clear();
    if (m_descriptor >= 0)
        return Result::locked;
    const auto fail = [this](const QString &problem) {
        m_problem = problem;
        return Result::failed;
    };
    if (!makePrivateFolder(m_directory))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(m_directory));
    // The folder also holds the socket a later launch hands its sign-in
    // address to: anyone else who may write there could put theirs in its
    // place.
    if (const QString problem = privateFolderProblem(m_directory); !problem.isEmpty())
        return fail(QStringLiteral("the folder %1 %2").arg(m_directory, problem));

    const QByteArray path = QFile::encodeName(filePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return fail(QStringLiteral("%1 cannot be opened (%2)").arg(filePath(), QString::fromLocal8Bit(std::strerror(error))));
    }
    if (g_inherited >= 0) {
        // Handed down with the lock held: the same file takes it over.
        const int inherited = std::exchange(g_inherited, -1);
        struct stat opened {};
        struct stat held {};
        if (::fstat(fd, &opened) == 0 && ::fstat(inherited, &held) == 0 && opened.st_dev == held.st_dev
            && opened.st_ino == held.st_ino && ::flock(inherited, LOCK_EX | LOCK_NB) == 0) {
            ::close(fd);
            m_descriptor = inherited;
            return Result::locked;
        }
        ::close(inherited);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_descriptor = fd;
        return Result::locked;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Result::heldElsewhere;
    return fail(QStringLiteral("%1 cannot be locked (%2)").arg(filePath(), QString::fromLocal8Bit(std::strerror(error))));
}
