/*
 * Copies an installed bundle into a backup folder below the data folder and thins out the older
 * backups there. makeBackup runs backup on a pool thread and passes its error back through the
 * coroutine. backup checks the paths and the bundle's identity, copies under a temporary name,
 * renames the finished copy, dates it and then calls prune. prune orders the backups by
 * modification time, so the dating has to come before it. Failures are thrown as
 * UpdateBackupError, with a code and a detail.
 */
#include "update/UpdateBackups.h"

#include "update/UpdateBundle.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

// m_what is built from m_detail, as detail has been moved from by then; m_detail therefore has to
// be declared before m_what in the class.
UpdateBackupError::UpdateBackupError(Code code, QString detail)
    : m_code(code)
    , m_detail(std::move(detail))
    , m_what(("update backup: " + m_detail).toUtf8())
{
}

namespace UpdateBackups {

namespace {

using Code = UpdateBackupError::Code;

[[noreturn]] void fail(Code code, const QString &detail)
{
    throw UpdateBackupError(code, detail);
}

// Reads errno, so it has to follow the failed call directly, before anything else can change it.
[[noreturn]] void failErrno(const QString &what)
{
    fail(Code::platform, what + u": "_s + QString::fromLocal8Bit(std::strerror(errno)));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The item's type without following a link; none when it cannot be read.
std::optional<mode_t> typeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & S_IFMT;
}

QString standardised(const QString &path)
{
    // Makes the path absolute and drops ".", "..", doubled and trailing slashes, so that paths can
    // be compared as text: "/a/b/../c/" becomes "/a/c". Links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A whole tree, links copied as links; anything but folders, files and links
// is refused.
void copyTree(const QString &from, const QString &to)
{
    // With an error code the copy reports a failure here instead of throwing filesystem_error, and
    // it becomes an UpdateBackupError, the type makeBackup's job catches.
    std::error_code error;
    fs::copy(fs::path(native(from).toStdString()), fs::path(native(to).toStdString()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        fail(Code::platform, u"copy: "_s + QString::fromStdString(error.message()));
}

void removeTree(const QString &path)
{
    // Removal is best effort: a failure is dropped, so that it cannot replace the error backup is
    // about to throw again.
    std::error_code ignored;
    fs::remove_all(fs::path(native(path).toStdString()), ignored);
}

} // namespace

QString backup(const QString &bundle, const QString &build, const QString &dataHome)
{
    // 1. The build names a folder: digits only.
    static const QRegularExpression digits(u"^[0-9]+\\z"_s);
    // The \z matters: a $ would also accept a line break after the last digit, and the text
    // becomes part of a folder name.
    if (!digits.match(build).hasMatch())
        fail(Code::writeInvalidFileName, u"build"_s);

    // 2. The data folder is reached without a link.
    const QString home = standardised(dataHome);
    if (!typeOf(home))
        fail(Code::noSuchFile, u"data folder"_s);
    // The canonical path has every link resolved, so a link in any part of home makes the two
    // differ.
    if (QFileInfo(home).canonicalFilePath() != home)
        fail(Code::writeNoPermission, u"data folder through a link"_s);

    // 3. The three folders, outermost first: folders, made owner-only.
    const QString application = home + u'/' + QLatin1StringView(applicationFolder);
    const QString root = application + u'/' + QLatin1StringView(backupFolder);
    // mkdir makes one level at a time, hence the order. typeOf does not follow links, so a link in
    // place of one of these folders is refused as well. The data folder itself is not created,
    // only required.
    for (const QString &folder : {home, application, root}) {
        if (const auto type = typeOf(folder)) {
            if (*type != S_IFDIR)
                fail(Code::writeNoPermission, u"not a folder"_s);
        } else if (folder == home) {
            fail(Code::noSuchFile, u"data folder"_s);
        } else if (::mkdir(native(folder).constData(), 0700) != 0) {
            failErrno(u"mkdir"_s);
        }
    }

    // 4. The bundle is neither the backup folder nor around nor inside it.
    const QString source = standardised(bundle);
    // The added slash compares whole path parts: "/x/app" does not count as around
    // "/x/app2/backups". A backup folder inside the bundle would make the recursive copy take in
    // its own output.
    if (source == root || root.startsWith(source + u'/') || source.startsWith(root + u'/'))
        fail(Code::readNoPermission, u"bundle and backups overlap"_s);

    // 5. It is this application, of the given build.
    const auto identity = UpdateBundle::read(source);
    if (!identity || identity->build != build)
        fail(Code::readNoPermission, u"bundle identity"_s);

    // 6.-9. Copy beside, move into place, date it, prune.
    const QString copy = root + u"/.copy-"_s + newUuid();
    try {
        copyTree(source, copy);
        const QString target = root + u"/build-"_s + build;
        // The first backup of build 123 is "build-123"; while that name is taken, a further one
        // becomes "build-123-<uuid>", so an earlier backup is not replaced.
        const QString destination = typeOf(target) ? target + u'-' + newUuid() : target;
        if (::rename(native(copy).constData(), native(destination).constData()) != 0)
            failErrno(u"rename"_s);
        // Null times mean now. The rename leaves the folder's own modification time as it was, and
        // prune needs the time the backup was put in place.
        if (::utimensat(AT_FDCWD, native(destination).constData(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
            failErrno(u"utimensat"_s);
        // When this throws, the caller sees a failure although the new backup is in place; the
        // cleanup below finds nothing at the old name.
        prune(root, destination);
        return destination;
    } catch (...) {
        // 10. The copy in progress goes; a backup already in place stays.
        removeTree(copy);
        throw;
    }
}

void prune(const QString &root, const QString &preserving)
{
    // 1. Guards.
    const QString folder = standardised(root);
    const QString parent = QFileInfo(folder).absolutePath();
    const QString kept = standardised(preserving);
    // What follows deletes whole trees, so root must be the backup folder inside the application
    // folder, reached without links, and the kept backup a readable bundle directly in it. An
    // empty typeOf result differs from S_IFDIR, so a folder that cannot be examined fails too.
    if (QFileInfo(folder).fileName() != QLatin1StringView(backupFolder)
        || QFileInfo(folder).canonicalFilePath() != folder
        || QFileInfo(parent).fileName() != QLatin1StringView(applicationFolder)
        || QFileInfo(kept).absolutePath() != folder || typeOf(folder) != S_IFDIR || typeOf(parent) != S_IFDIR
        || !UpdateBundle::read(kept))
        fail(Code::writeNoPermission, u"pruning guard"_s);

    // 2. Every entry, hidden ones included.
    std::error_code error;
    fs::directory_iterator entries(fs::path(native(folder).toStdString()), error);
    if (error)
        fail(Code::platform, u"list: "_s + QString::fromStdString(error.message()));

    // 3. Candidates: named like a backup of the build their bundle says.
    static const QRegularExpression backupName(
        u"^build-[0-9]+(?:-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})?\\z"_s);
    struct Candidate {
        QString name;
        QString path;
        timespec modified;
    };
    std::vector<Candidate> candidates;
    for (const fs::directory_entry &entry : entries) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (!backupName.match(name).hasMatch())
            continue;
        const QString path = folder + u'/' + name;
        // A link or a folder without a valid identity gives none here and is left alone, whatever
        // its name.
        const auto identity = UpdateBundle::read(path);
        if (!identity)
            continue;
        const QString plain = u"build-"_s + identity->build;
        // The dash keeps builds with a common beginning apart: a bundle of build 1 in a folder
        // named "build-12" matches neither "build-1" nor "build-1-" and is skipped.
        if (name != plain && !name.startsWith(plain + u'-'))
            continue;
        struct stat st {};
        // A backup without a date cannot be ranked, so pruning stops here, before anything has
        // been removed.
        if (::lstat(native(path).constData(), &st) != 0)
            failErrno(u"lstat"_s);
        candidates.push_back({name, path, st.st_mtim});
    }

    // 4. Newest first; equal dates put the greater name first.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec > b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec > b.modified.tv_nsec;
        // Names are unique within the folder, so this last step makes the order complete and the
        // choice repeatable.
        return a.name > b.name;
    });

    // 5. The backup to keep is one of them.
    if (std::none_of(candidates.begin(), candidates.end(), [&](const Candidate &c) { return c.path == kept; }))
        fail(Code::writeNoPermission, u"kept backup is no candidate"_s);

    // 6. Of the others the two newest stay.
    int others = 0;
    for (const Candidate &candidate : candidates) {
        if (candidate.path == kept)
            continue;
        // The kept backup is not counted, however old it is. With others A, B and C, newest first,
        // A and B count 1 and 2 and stay; C counts 3 and goes, which leaves three backups in all.
        if (++others > 2)
            removeTree(candidate.path);
    }
}

QCoro::Task<void> makeBackup(QString bundle, QString build)
{
    // The generic location carries no application name; backup adds the application folder itself.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        throw UpdateBackupError(UpdateBackupError::Code::noSuchFile, u"no data folder"_s);
    // The job holds its own copies of the strings, and a failure comes back as its result, to be
    // thrown from the coroutine after the wait.
    QFuture<std::optional<UpdateBackupError>> job = QtConcurrent::run([bundle, build, dataHome] {
        // A pool thread: its priority goes back for the next job.
        QThread *thread = QThread::currentThread();
        const QThread::Priority before = thread->priority();
        thread->setPriority(QThread::LowPriority);
        std::optional<UpdateBackupError> failure;
        try {
            backup(bundle, build, dataHome);
        } catch (const UpdateBackupError &error) {
            failure = error;
        }
        // setPriority does not accept InheritPriority, which priority() may report for a thread
        // whose priority was not set, so normal stands in for it.
        thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
        return failure;
    });
    const std::optional<UpdateBackupError> failure = co_await job;
    if (failure)
        throw *failure;
}

} // namespace UpdateBackups
