// Checking and unpacking a release archive (ReleaseArchive.h).
#include "update/bundle/ReleaseArchive.h"

#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFeed.h"
#include "update/bundle/UpdateFiles.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace ReleaseArchive {

namespace {

struct ReadCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive *a) const { archive_write_free(a); }
};

bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The parts of an entry's name without "" and "." parts; none when it is
// absolute or has a ".." part.
std::optional<QStringList> parts(const QByteArray &raw)
{
    if (raw.startsWith('/'))
        return std::nullopt;
    QStringList out;
    for (const QString &part : QFile::decodeName(raw).split(u'/')) {
        if (part.isEmpty() || part == u"."_s)
            continue;
        if (part == u".."_s)
            return std::nullopt;
        out.append(part);
    }
    return out;
}

// The system follows at most this many links in one path (Linux: 40).
constexpr int maxLinkHops = 40;
// A longer link target is not made by the system either (PATH_MAX).
constexpr qsizetype maxLinkTarget = 4096;

// What an archive has put in staging so far, by path (parts joined by '/').
struct Staged {
    QSet<QString> named;                // paths the archive named (its entries)
    QSet<QString> present;              // every path made, folders made on the way too
    QSet<QString> folders;              // present folders
    QSet<QString> files;                // regular files, the targets hard links may have
    QHash<QString, QByteArray> links;   // symbolic links and their targets
    // Paths a link's target passes through as a folder not made yet: a link
    // made there later would change where the earlier one leads.
    QSet<QString> passed;
};

// Pushes the parts of a link's target on pending so that the first is taken
// first (pending's last).
void pushParts(QStringList &pending, const QByteArray &target)
{
    const QStringList parts = QFile::decodeName(target).split(u'/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        pending.append(*part);
}

// Whether a link at entry (its parts) pointing at target stays inside
// staging when followed as the system follows it: through the links staged
// before it, ".." taken after each link is followed. The paths it passes
// through as folders yet to come are added to staged.passed.
bool linkStaysInside(const QStringList &entry, const QByteArray &target, Staged &staged)
{
    if (target.isEmpty() || target.startsWith('/') || target.size() > maxLinkTarget)
        return false;
    QStringList at = entry.mid(0, entry.size() - 1);
    QStringList pending;
    pushParts(pending, target);
    QSet<QString> passed;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        if (part.isEmpty() || part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (at.isEmpty())
                return false;
            at.removeLast();
            continue;
        }
        at.append(part);
        const QString path = at.join(u'/');
        const auto link = staged.links.constFind(path);
        if (link != staged.links.cend()) {
            // Followed from the folder holding it; a loop ends at the limit.
            if (++hops > maxLinkHops)
                return false;
            at.removeLast();
            pushParts(pending, *link);
        } else if (!pending.isEmpty() && !staged.present.contains(path)) {
            passed.insert(path);
        }
    }
    staged.passed.unite(passed);
    return true;
}

// Marks the folders on the way to an entry (its parts) as made.
void stageFoldersOnTheWay(const QStringList &entry, Staged &staged)
{
    for (qsizetype i = 1; i < entry.size(); ++i) {
        const QString folder = entry.mid(0, i).join(u'/');
        staged.present.insert(folder);
        staged.folders.insert(folder);
    }
}

// One unpacking of an archive into staging, step by step: open() the
// archive and the writer, then for each entry check its name (nameIsNew),
// its mode (modeIsPlain) and what it is (stageKind), make the folders on its
// way (makeFoldersOnTheWay) and write it (writeEntry); finish() checks that
// staging is still the folder written into. Each failure says whose fault it
// is where it happens: refuse() is the archive's; diskFailed() the disk's,
// and stoppedHere() a stop.
class ArchiveUnpacking
{
public:
    ArchiveUnpacking(const Archive &archive, const QString &staging, const Limits &limits,
                     const std::function<void(double)> &progress, QString *error, const std::atomic_bool *stop,
                     Fault &failed)
        : m_archive(archive), m_staging(staging), m_root(QFile::encodeName(staging)), m_limits(limits),
          m_progress(progress), m_error(error), m_stop(stop), m_failed(failed)
    {
        m_failed = Fault::archive;
    }

    bool run()
    {
        if (!open())
            return false;
        archive_entry *entry = nullptr;
        while (true) {
            if (stopped())
                return stoppedHere();
            const int next = archive_read_next_header(m_reader.get(), &entry);
            if (next == ARCHIVE_EOF)
                break;
            if (next != ARCHIVE_OK)
                return refuse(m_error, u"archive broken: "_s + QString::fromUtf8(archive_error_string(m_reader.get())));
            if (++m_entries > m_limits.maxEntries)
                return refuse(m_error, u"too many entries"_s);
            if (!unpackEntry(entry))
                return false;
        }
        return finish();
    }

private:
    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    bool diskFailed(const QString &why)
    {
        m_failed = Fault::disk;
        return refuse(m_error, why);
    }

    bool stoppedHere()
    {
        m_failed = Fault::stopped;
        return refuse(m_error, u"stopped"_s);
    }

    // An entry the disk did not take; but a name longer than the file system
    // takes is the archive's.
    bool notWritten(const QString &what)
    {
        const QString why = what + u": "_s + QString::fromUtf8(archive_error_string(m_writer.get()));
        return archive_errno(m_writer.get()) == ENAMETOOLONG ? refuse(m_error, why) : diskFailed(why);
    }

    // The archive read from its start, and the writer into staging.
    bool open()
    {
        struct stat st {};
        if (!m_archive.isOpen() || ::fstat(m_archive.descriptor(), &st) != 0
            || ::lseek(m_archive.descriptor(), 0, SEEK_SET) != 0)
            return diskFailed(u"archive unreadable"_s);
        m_archiveSize = st.st_size;
        m_reader.reset(archive_read_new());
        archive_read_support_filter_zstd(m_reader.get());
        archive_read_support_format_tar(m_reader.get());
        // The descriptor stays open (it is the caller's).
        if (archive_read_open_fd(m_reader.get(), m_archive.descriptor(), 64 * 1024) != ARCHIVE_OK)
            return refuse(m_error, u"archive unreadable: "_s + QString::fromUtf8(archive_error_string(m_reader.get())));

        m_writer.reset(archive_write_disk_new());
        // libarchive's own guards besides ours: no ".." and nothing written
        // through a link. Owners, ACLs and attributes are never restored. It
        // makes no folder on the way to an entry (which would make staging, and
        // the bundle's folder holding it, again at their paths should they be
        // moved or set aside meanwhile): those are made here, one at a time.
        archive_write_disk_set_options(m_writer.get(),
                                       ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                           | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_AUTODIR);

        // The folder made for it stays the one written into: should another
        // process take it away meanwhile (a copy's clean-up in the bundle),
        // the entries after that would make a new folder at its path, and the
        // earlier ones would be missing from it.
        m_madeBefore = ::lstat(m_root.constData(), &m_made) == 0 && S_ISDIR(m_made.st_mode);
        return true;
    }

    bool unpackEntry(archive_entry *entry)
    {
        const char *rawName = archive_entry_pathname(entry);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        const auto nameParts = parts(name);
        if (name.isEmpty() || !nameParts)
            return refuse(m_error, u"absolute or upward path: "_s + QString::fromUtf8(name));
        if (nameParts->isEmpty()) {
            // The archive's own root ("./"): staging is that folder.
            if (archive_entry_filetype(entry) != AE_IFDIR)
                return refuse(m_error, u"root is not a folder"_s);
            return true;
        }
        const QString joined = nameParts->join(u'/');
        return nameIsNew(entry, *nameParts, joined) && modeIsPlain(entry, joined)
            && stageKind(entry, *nameParts, joined) && makeFoldersOnTheWay(*nameParts)
            && writeEntry(entry, *nameParts, joined);
    }

    // Its path passes through no link of the archive, and it repeats no name.
    bool nameIsNew(archive_entry *entry, const QStringList &nameParts, const QString &joined)
    {
        for (qsizetype i = 1; i < nameParts.size(); ++i) {
            if (m_staged.links.contains(nameParts.mid(0, i).join(u'/')))
                return refuse(m_error, u"path through a link: "_s + joined);
        }
        // A folder made on the way may be named later, as a folder.
        const bool folder = !archive_entry_hardlink(entry) && archive_entry_filetype(entry) == AE_IFDIR;
        if (m_staged.named.contains(joined)
            || (m_staged.present.contains(joined) && !(folder && m_staged.folders.contains(joined))))
            return refuse(m_error, u"name repeated: "_s + joined);
        m_staged.named.insert(joined);
        return true;
    }

    // No special bit, and no group or other write.
    bool modeIsPlain(archive_entry *entry, const QString &joined)
    {
        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID | S_ISVTX))
            return refuse(m_error, u"special permission bits: "_s + joined);
        archive_entry_set_perm(entry, archive_entry_perm(entry) & ~mode_t(S_IWGRP | S_IWOTH));
        return true;
    }

    // A hard link to a file unpacked before it, a file, a folder, or a link
    // that stays inside staging; nothing else.
    bool stageKind(archive_entry *entry, const QStringList &nameParts, const QString &joined)
    {
        if (const char *hardlink = archive_entry_hardlink(entry)) {
            const auto target = parts(QByteArray(hardlink));
            if (!target || !m_staged.files.contains(target->join(u'/')))
                return refuse(m_error, u"hard link to no earlier file: "_s + joined);
            archive_entry_set_hardlink(entry, (m_root + '/' + QFile::encodeName(target->join(u'/'))).constData());
            return true;
        }
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            m_staged.files.insert(joined);
            return true;
        case AE_IFDIR:
            m_staged.folders.insert(joined);
            return true;
        case AE_IFLNK: {
            const char *target = archive_entry_symlink(entry);
            if (m_staged.passed.contains(joined))
                return refuse(m_error, u"link where an earlier link passes: "_s + joined);
            if (!target || !linkStaysInside(nameParts, QByteArray(target), m_staged))
                return refuse(m_error, u"link leaves the folder: "_s + joined);
            m_staged.links.insert(joined, QByteArray(target));
            return true;
        }
        default:
            return refuse(m_error, u"device, pipe or socket: "_s + joined);
        }
    }

    // The folders on the way not made yet, each in the one before it: none
    // where staging is no longer.
    bool makeFoldersOnTheWay(const QStringList &nameParts)
    {
        for (qsizetype i = 1; i < nameParts.size(); ++i) {
            const QString way = nameParts.mid(0, i).join(u'/');
            if (m_staged.present.contains(way))
                continue;
            if (::mkdir((m_root + '/' + QFile::encodeName(way)).constData(), 0755) != 0) {
                const int cause = errno;
                const QString why = u"cannot write "_s + way + u": "_s + QString::fromLocal8Bit(std::strerror(cause));
                return cause == ENAMETOOLONG ? refuse(m_error, why) : diskFailed(why);
            }
            m_staged.present.insert(way);
            m_staged.folders.insert(way);
        }
        return true;
    }

    // The entry and its data, within the limit of bytes; then the progress.
    bool writeEntry(archive_entry *entry, const QStringList &nameParts, const QString &joined)
    {
        m_staged.present.insert(joined);
        stageFoldersOnTheWay(nameParts, m_staged);
        const auto size = archive_entry_size(entry);
        if (size < 0 || quint64(size) > m_limits.maxBytes - m_bytes)
            return refuse(m_error, u"too many bytes"_s);

        archive_entry_set_pathname(entry, (m_root + '/' + QFile::encodeName(joined)).constData());
        if (archive_write_header(m_writer.get(), entry) != ARCHIVE_OK)
            return notWritten(u"cannot write "_s + joined);
        const void *block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        while (true) {
            if (stopped())
                return stoppedHere();
            const int read = archive_read_data_block(m_reader.get(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return refuse(m_error, u"archive broken: "_s + QString::fromUtf8(archive_error_string(m_reader.get())));
            if (length > m_limits.maxBytes - m_bytes)
                return refuse(m_error, u"too many bytes"_s);
            m_bytes += length;
            if (archive_write_data_block(m_writer.get(), block, length, offset) != ARCHIVE_OK)
                return notWritten(u"cannot write "_s + joined);
        }
        if (archive_write_finish_entry(m_writer.get()) != ARCHIVE_OK)
            return notWritten(u"cannot write "_s + joined);
        if (m_progress && m_archiveSize > 0)
            m_progress(double(archive_filter_bytes(m_reader.get(), -1)) / double(m_archiveSize));
        return true;
    }

    // Everything written, into the folder made for it, without shared write.
    bool finish()
    {
        if (archive_write_close(m_writer.get()) != ARCHIVE_OK)
            return notWritten(u"cannot finish"_s);
        struct stat now {};
        if (m_madeBefore
            && (::lstat(m_root.constData(), &now) != 0 || now.st_dev != m_made.st_dev || now.st_ino != m_made.st_ino))
            return diskFailed(u"the staging folder was taken away while it was written"_s);
        // Folders made on the way to an entry get the umask's modes, group write
        // under 002 and 000.
        if (!UpdateFiles::dropSharedWrite(m_staging, m_error)) {
            m_failed = Fault::disk;
            return false;
        }
        if (m_progress)
            m_progress(1.0);
        return true;
    }

    const Archive &m_archive;
    const QString &m_staging;
    const QByteArray m_root;
    const Limits &m_limits;
    const std::function<void(double)> &m_progress;
    QString *m_error;
    const std::atomic_bool *m_stop;
    Fault &m_failed;
    std::unique_ptr<::archive, ReadCloser> m_reader;
    std::unique_ptr<::archive, WriteCloser> m_writer;
    qint64 m_archiveSize = 0;
    struct stat m_made {};
    bool m_madeBefore = false;
    Staged m_staged;
    qint64 m_entries = 0;
    quint64 m_bytes = 0;
};

} // namespace

Archive::Archive(const QString &path)
    : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY))
{
}

Archive Archive::adopt(int descriptor)
{
    Archive archive;
    archive.m_descriptor = descriptor;
    return archive;
}

Archive::Archive(Archive &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

Archive::~Archive()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool verify(const Archive &archive, const QByteArray &signature, const QByteArray &publicKey, QString *error)
{
    if (sodium_init() < 0)
        return refuse(error, u"libsodium does not start"_s);
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return refuse(error, u"no signature or key"_s);
    struct stat st {};
    if (!archive.isOpen() || ::fstat(archive.descriptor(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(error, u"archive unreadable"_s);
    if (st.st_size <= 0)
        return refuse(error, u"empty archive"_s);
    const size_t size = size_t(st.st_size);
    void *data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, archive.descriptor(), 0);
    if (data == MAP_FAILED)
        return refuse(error, u"archive unreadable"_s);
    const bool valid = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                                   static_cast<const unsigned char *>(data), size,
                                                   reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
    ::munmap(data, size);
    return valid || refuse(error, u"signature does not match"_s);
}

bool unpack(const Archive &archive, const QString &staging, const Limits &limits,
            const std::function<void(double)> &progress, QString *error, const std::atomic_bool *stop,
            Fault *fault)
{
    Fault ignored = Fault::archive;
    return ArchiveUnpacking(archive, staging, limits, progress, error, stop, fault ? *fault : ignored).run();
}

bool matches(const QString &staging, const UpdateItem &item, const QString &running, QString *error)
{
    const auto info = UpdateBundle::read(staging);
    if (!info)
        return refuse(error, u"the release is not this application"_s);
    if (info->version != item.version || info->build != item.build)
        return refuse(error, u"the release is not the one announced"_s);
    if (UpdateFeed::compareBuilds(info->build, running) <= 0)
        return refuse(error, u"the release is not newer"_s);
    // Its files are known, and it holds nothing else: an update later moves
    // and removes only what it lists.
    if (!info->files)
        return refuse(error, u"the release does not list its files"_s);
    if (const auto other = UpdateBundle::otherEntry(staging))
        return refuse(error, u"the release holds a file it does not list: "_s + *other);
    struct stat st {};
    const QByteArray program = QFile::encodeName(staging + u'/' + QLatin1StringView(UpdateBundle::executable));
    if (::lstat(program.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return refuse(error, u"the release has no program"_s);
    return true;
}

} // namespace ReleaseArchive
