// Making, pruning and sweeping the backups (UpdateBackups.h).
#include "update/bundle/UpdateBackups.h"

#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFiles.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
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
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

UpdateBackupError::UpdateBackupError(Code code, QString detail)
    : m_code(code)
    , m_detail(std::move(detail))
    , m_what(("update backup: " + m_detail).toUtf8())
{
}

namespace UpdateBackups {

namespace {

Q_LOGGING_CATEGORY(lcUpdateBackups, "wallet.update", QtInfoMsg)

using Code = UpdateBackupError::Code;

[[noreturn]] void fail(Code code, const QString &detail)
{
    throw UpdateBackupError(code, detail);
}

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
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The release's files of a tree (files), links copied as links, files with
// their modes; anything else in it is left out, and anything of the release
// but folders, files and links is refused. Folders get their modes last, so
// that a read-only one is filled first.
void copyTree(const QString &from, const QString &to, const UpdateBundle::ReleaseFiles &files)
{
    const fs::path source(native(from).toStdString());
    const fs::path target(native(to).toStdString());
    std::error_code error;
    const auto failed = [&error] {
        fail(Code::platform, u"copy: "_s + QString::fromStdString(error.message()));
    };
    std::vector<std::pair<fs::path, fs::perms>> folders{{target, fs::status(source, error).permissions()}};
    if (error || !fs::create_directory(target, error) || error)
        failed();
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(source);
        const fs::path copy = target / relative;
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (!files.contains(QFile::decodeName(QByteArray::fromStdString(relative.string())))) {
            // Another program's or the customer's: not the backup's.
            if (fs::is_directory(status))
                it.disable_recursion_pending();
            continue;
        }
        if (fs::is_symlink(status))
            fs::copy_symlink(it->path(), copy, error);
        else if (fs::is_directory(status) && fs::create_directory(copy, error))
            folders.emplace_back(copy, status.permissions());
        else if (fs::is_regular_file(status))
            fs::copy_file(it->path(), copy, error);
        else if (!error)
            fail(Code::platform, u"copy: not a file, folder or link"_s);
    }
    if (error)
        failed();
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        fs::permissions(folder->first, folder->second, error);
        if (error)
            failed();
    }
}

void removeTree(const QString &path)
{
    QString error;
    if (!UpdateFiles::removeTree(path, &error))
        qCWarning(lcUpdateBackups) << "cannot remove" << path << "for now:" << error;
}

QString backupsIn(const QString &dataHome)
{
    return dataHome + u'/' + QLatin1StringView(applicationFolder) + u'/' + QLatin1StringView(backupFolder);
}

// The copies in the backup folder under dataHome, half made or left.
QStringList leftoverCopies(const QString &dataHome)
{
    const QString root = backupsIn(standardised(dataHome));
    if (typeOf(root) != S_IFDIR)
        return {};
    static const QRegularExpression copyName(
        u"^\\.copy-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"_s);
    QStringList copies;
    for (const QString &name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (copyName.match(name).hasMatch())
            copies.append(root + u'/' + name);
    }
    return copies;
}

// The lock of the backups folder: flock() on the folder itself, held while
// a backup is made (its copy, its move into place and the prune), so that
// no copy of the program, whatever its session, takes a copy in progress for
// one an earlier run left. Waits for it up to waitMs: another copy stopped
// while it makes its backup (Ctrl+Z, a frozen session) holds it for as long
// as it stays stopped.
class FolderLock
{
public:
    FolderLock(const QString &folder, int waitMs)
        : m_descriptor(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        QElapsedTimer waited;
        waited.start();
        while (m_descriptor >= 0 && ::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || waited.elapsed() >= waitMs) {
                m_busy = errno == EWOULDBLOCK;
                ::close(std::exchange(m_descriptor, -1));
                break;
            }
            ::usleep(50'000);
        }
    }
    ~FolderLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_descriptor >= 0; }
    // Not held as another process held it past the wait.
    bool busy() const { return m_busy; }

private:
    int m_descriptor = -1;
    bool m_busy = false;
};

int g_lockWaitMs = lockWaitMs;

// Removes the copies earlier runs left; the caller holds the folder's lock.
void removeCopies(const QString &dataHome)
{
    for (const QString &copy : leftoverCopies(dataHome)) {
        if (!UpdateFiles::beingRemoved(copy))
            removeTree(copy);
    }
}

// The steps of a backup, in their order.

// The build names a folder: digits only.
void requireBuildName(const QString &build)
{
    static const QRegularExpression digits(u"^[0-9]+\\z"_s);
    if (!digits.match(build).hasMatch())
        fail(Code::writeInvalidFileName, u"build"_s);
}

// The data folder, reached without a link.
QString dataFolderWithoutLink(const QString &dataHome)
{
    const QString home = standardised(dataHome);
    if (!typeOf(home))
        fail(Code::noSuchFile, u"data folder"_s);
    if (QFileInfo(home).canonicalFilePath() != home)
        fail(Code::writeNoPermission, u"data folder through a link"_s);
    return home;
}

// The backups' folder under home: the three folders, outermost first, are
// folders, made owner-only.
QString backupsFolderMade(const QString &home)
{
    const QString application = home + u'/' + QLatin1StringView(applicationFolder);
    const QString root = application + u'/' + QLatin1StringView(backupFolder);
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
    return root;
}

// What a backup copies: the tree in place of a bundle of this application.
struct ReleaseTree {
    QString path;
    UpdateBundle::Info identity;
};

// The tree in place of bundle, which is this application, of the given
// build; neither the bundle nor its tree is the backups' folder, around it
// or inside it.
ReleaseTree releaseTreeOf(const QString &bundle, const QString &build, const QString &root)
{
    const QString source = standardised(bundle);
    if (source == root || root.startsWith(source + u'/') || source.startsWith(root + u'/'))
        fail(Code::readNoPermission, u"bundle and backups overlap"_s);
    const auto contents = UpdateBundle::contents(source);
    const auto identity = contents ? UpdateBundle::read(*contents) : std::nullopt;
    if (!identity || identity->build != build)
        fail(Code::readNoPermission, u"bundle identity"_s);
    const QString tree = standardised(*contents);
    if (tree == root || root.startsWith(tree + u'/') || tree.startsWith(root + u'/'))
        fail(Code::readNoPermission, u"bundle and backups overlap"_s);
    return {tree, *identity};
}

// Copies the release beside the backups, writes it to the disk, moves it
// into place and dates it, writes the move to the disk, and only then
// prunes. A copy in progress that fails goes; a backup already in place
// stays.
QString placeBackup(const ReleaseTree &release, const QString &root, const QString &build)
{
    const QString copy = root + u"/.copy-"_s + newUuid();
    try {
        copyTree(release.path, copy, UpdateBundle::ReleaseFiles(release.identity));
        QString error;
        if (!UpdateFiles::flushTree(copy, &error))
            fail(Code::platform, error);
        const QString target = root + u"/build-"_s + build;
        const QString destination = typeOf(target) ? target + u'-' + newUuid() : target;
        if (::rename(native(copy).constData(), native(destination).constData()) != 0)
            failErrno(u"rename"_s);
        if (::utimensat(AT_FDCWD, native(destination).constData(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
            failErrno(u"utimensat"_s);
        if (!UpdateFiles::flushFolder(root, &error))
            fail(Code::platform, error);
        prune(root, destination);
        return destination;
    } catch (...) {
        removeTree(copy);
        throw;
    }
}

// The steps of a prune, in their order.

// The folder to prune, once it is the backups' folder, reached without a
// link, and preserving a backup in it.
QString prunedFolder(const QString &root, const QString &preserving)
{
    const QString folder = standardised(root);
    const QString parent = QFileInfo(folder).absolutePath();
    const QString kept = standardised(preserving);
    if (QFileInfo(folder).fileName() != QLatin1StringView(backupFolder)
        || QFileInfo(folder).canonicalFilePath() != folder
        || QFileInfo(parent).fileName() != QLatin1StringView(applicationFolder)
        || QFileInfo(kept).absolutePath() != folder || typeOf(folder) != S_IFDIR || typeOf(parent) != S_IFDIR
        || !UpdateBundle::read(kept))
        fail(Code::writeNoPermission, u"pruning guard"_s);
    return folder;
}

struct BackupCandidate {
    QString name;
    QString path;
    timespec modified;
};

// The backups in folder, every entry looked at, hidden ones too: those named
// like a backup of the build their bundle says. Newest first; equal dates
// put the greater name first.
std::vector<BackupCandidate> backupCandidates(const QString &folder)
{
    std::error_code error;
    fs::directory_iterator entries(fs::path(native(folder).toStdString()), error);
    if (error)
        fail(Code::platform, u"list: "_s + QString::fromStdString(error.message()));

    static const QRegularExpression backupName(
        u"^build-[0-9]+(?:-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})?\\z"_s);
    std::vector<BackupCandidate> candidates;
    for (const fs::directory_entry &entry : entries) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (!backupName.match(name).hasMatch())
            continue;
        const QString path = folder + u'/' + name;
        const auto identity = UpdateBundle::read(path);
        if (!identity)
            continue;
        const QString plain = u"build-"_s + identity->build;
        if (name != plain && !name.startsWith(plain + u'-'))
            continue;
        struct stat st {};
        if (::lstat(native(path).constData(), &st) != 0)
            failErrno(u"lstat"_s);
        candidates.push_back({name, path, st.st_mtim});
    }

    std::sort(candidates.begin(), candidates.end(), [](const BackupCandidate &a, const BackupCandidate &b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec > b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec > b.modified.tv_nsec;
        return a.name > b.name;
    });
    return candidates;
}

// Of the candidates other than kept (newest first) the two newest stay. One
// that goes is renamed out of the backups' names first (to a copy's, which
// leftovers removal finishes): a kill or a power cut halfway through its
// removal must not leave a hollow backup with a fresh date that the next
// prune keeps.
void removeAllButNewest(const std::vector<BackupCandidate> &candidates, const QString &kept, const QString &folder)
{
    int others = 0;
    for (const BackupCandidate &candidate : candidates) {
        if (candidate.path == kept)
            continue;
        if (++others <= 2)
            continue;
        const QString leaving = folder + u"/.copy-"_s + newUuid();
        if (::rename(native(candidate.path).constData(), native(leaving).constData()) != 0)
            continue; // it stays whole
        UpdateFiles::flushFolder(folder, nullptr);
        removeTree(leaving);
    }
}

} // namespace

QString backup(const QString &bundle, const QString &build, const QString &dataHome)
{
    requireBuildName(build);
    const QString home = dataFolderWithoutLink(dataHome);
    const QString root = backupsFolderMade(home);
    const FolderLock lock(root, g_lockWaitMs);
    if (lock.busy())
        fail(Code::platform, u"another copy of the program is making a backup"_s);
    if (!lock.held())
        failErrno(u"lock"_s);
    const ReleaseTree release = releaseTreeOf(bundle, build, root);
    // After what earlier runs left.
    removeCopies(home);
    return placeBackup(release, root, build);
}

void prune(const QString &root, const QString &preserving)
{
    const QString folder = prunedFolder(root, preserving);
    const QString kept = standardised(preserving);
    const std::vector<BackupCandidate> candidates = backupCandidates(folder);
    if (std::none_of(candidates.begin(), candidates.end(), [&](const BackupCandidate &c) { return c.path == kept; }))
        fail(Code::writeNoPermission, u"kept backup is no candidate"_s);
    removeAllButNewest(candidates, kept, folder);
}

void removeLeftovers(const QString &dataHome)
{
    // Not while a backup is made: its copy in progress is no leftover.
    const FolderLock lock(backupsIn(standardised(dataHome)), 0);
    if (lock.held())
        removeCopies(dataHome);
}

void removeLeftoversInBackground()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Those there now, while no backup is made: a backup started later
    // makes a copy of another name.
    if (dataHome.isEmpty())
        return;
    const FolderLock lock(backupsIn(standardised(dataHome)), 0);
    if (lock.held())
        UpdateFiles::removeInBackground(leftoverCopies(dataHome));
}

QCoro::Task<void> makeBackup(QString bundle, QString build)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        throw UpdateBackupError(UpdateBackupError::Code::noSuchFile, u"no data folder"_s);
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
        thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
        return failure;
    });
    const std::optional<UpdateBackupError> failure = co_await job;
    if (failure)
        throw *failure;
}

void setLockWaitForTests(int waitMs)
{
    g_lockWaitMs = waitMs;
}

} // namespace UpdateBackups
