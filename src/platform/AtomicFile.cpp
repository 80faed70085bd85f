/*
 * Replaces a file by filling a temporary beside it and renaming that over the target. The calls
 * run open(), write() as often as needed, commit(). m_fd and m_temporary carry the state between
 * them: both are set while writing, only the name is left between close and rename, and neither
 * remains after commit() or discard(). Failures after the temporary exists go through fail(),
 * which cleans up before throwing.
 */
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFileError::AtomicFileError(Step step, int error, const char *what)
    : std::runtime_error(what)
    , m_step(step)
    , m_error(error)
{
}

AtomicFile::AtomicFile(QString targetPath, QString temporaryPrefix)
    : m_target(std::move(targetPath))
    , m_prefix(std::move(temporaryPrefix))
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

// The error arrives by value, so the errno of the failed call survives the close and unlink in
// discard(), which may change errno.
void AtomicFile::fail(AtomicFileError::Step step, int error, const char *what)
{
    discard();
    throw AtomicFileError(step, error, what);
}

void AtomicFile::open()
{
    if (m_fd >= 0 || !m_temporary.isEmpty())
        throw AtomicFileError(AtomicFileError::Step::Create, EBUSY, "atomic file already open");
    const QFileInfo target(m_target);
    if (m_target.isEmpty() || target.fileName().isEmpty())
        throw AtomicFileError(AtomicFileError::Step::Create, EINVAL, "no target file name");
    const QString name = m_prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The temporary shares the target's folder because rename() cannot move a file across file
    // systems.
    const QString path = target.absolutePath() + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL: never write through a file or link that is already there.
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw AtomicFileError(AtomicFileError::Step::Create, errno, "cannot create the temporary file");
    m_fd = fd;
    // Set only once the file has been created, so discard() never unlinks a file that this object
    // did not make.
    m_temporary = path;
    // The umask may only take bits away; make it exactly owner read and write.
    if (::fchmod(m_fd, 0600) != 0)
        fail(AtomicFileError::Step::Create, errno, "cannot set the temporary file's mode");
}

void AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        throw AtomicFileError(AtomicFileError::Step::Write, EBADF, "atomic file not open");
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // One call may take fewer bytes than offered: if 4 of 10 are taken, the next round starts
        // at byte 4 with 6 left.
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(AtomicFileError::Step::Write, errno, "cannot write the temporary file");
        }
        data += n;
        left -= n;
    }
}

void AtomicFile::commit()
{
    if (m_fd < 0)
        throw AtomicFileError(AtomicFileError::Step::Commit, EBADF, "atomic file not open");
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(m_fd) != 0)
        fail(AtomicFileError::Step::Write, errno, "cannot flush the temporary file");
    const int fd = m_fd;
    // Cleared before close(), so that discard() after a failure does not close the same number
    // again, which another thread may have been given by then.
    m_fd = -1;
    // A failed close may report a lost write (NFS): the file is not trusted.
    if (::close(fd) != 0 && errno != EINTR)
        fail(AtomicFileError::Step::Write, errno, "cannot close the temporary file");
    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_target);
    if (::rename(from.constData(), to.constData()) != 0)
        fail(AtomicFileError::Step::Commit, errno, "cannot move the temporary file onto the target");
    // The old name is gone after the rename; forgetting it keeps the destructor from trying to
    // unlink it.
    m_temporary.clear();

    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}
