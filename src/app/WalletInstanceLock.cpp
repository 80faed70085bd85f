#include "app/WalletInstanceLock.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/com.velmorrant.wallet/launch");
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
    if (m_descriptor >= 0)
        return Result::locked;
    if (!makePrivateFolder(m_directory))
        return Result::failed;

    const QByteArray path = QFile::encodeName(filePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_descriptor = fd;
        return Result::locked;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? Result::heldElsewhere : Result::failed;
}
