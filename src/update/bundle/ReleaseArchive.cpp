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
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // Each failure says whose fault it is where it happens: refuse() is the
    // archive's; these are the disk's, and a stop.
    Fault ignored = Fault::archive;
    Fault &failed = fault ? *fault : ignored;
    failed = Fault::archive;
    const auto diskFailed = [&](const QString &why) {
        failed = Fault::disk;
        return refuse(error, why);
    };
    const auto stoppedHere = [&] {
        failed = Fault::stopped;
        return refuse(error, u"stopped"_s);
    };
    // An entry the disk did not take; but a name longer than the file system
    // takes is the archive's.
    const auto notWritten = [&](::archive *writer, const QString &what) {
        const QString why = what + u": "_s + QString::fromUtf8(archive_error_string(writer));
        return archive_errno(writer) == ENAMETOOLONG ? refuse(error, why) : diskFailed(why);
    };
    struct stat st {};
    if (!archive.isOpen() || ::fstat(archive.descriptor(), &st) != 0 || ::lseek(archive.descriptor(), 0, SEEK_SET) != 0)
        return diskFailed(u"archive unreadable"_s);
    const qint64 archiveSize = st.st_size;
    std::unique_ptr<::archive, ReadCloser> reader(archive_read_new());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_format_tar(reader.get());
    // The descriptor stays open (it is the caller's).
    if (archive_read_open_fd(reader.get(), archive.descriptor(), 64 * 1024) != ARCHIVE_OK)
        return refuse(error, u"archive unreadable: "_s + QString::fromUtf8(archive_error_string(reader.get())));

    std::unique_ptr<::archive, WriteCloser> writer(archive_write_disk_new());
    // libarchive's own guards besides ours: no ".." and nothing written
    // through a link. Owners, ACLs and attributes are never restored. It
    // makes no folder on the way to an entry (which would make staging, and
    // the bundle's folder holding it, again at their paths should they be
    // moved or set aside meanwhile): those are made here, one at a time.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_AUTODIR);

    const QByteArray root = QFile::encodeName(staging);
    // The folder made for it stays the one written into: should another
    // process take it away meanwhile (a copy's clean-up in the bundle),
    // the entries after that would make a new folder at its path, and the
    // earlier ones would be missing from it.
    struct stat made {};
    const bool madeBefore = ::lstat(root.constData(), &made) == 0 && S_ISDIR(made.st_mode);
    Staged staged;
    qint64 entries = 0;
    quint64 bytes = 0;
    archive_entry *entry = nullptr;
    while (true) {
        if (stopped())
            return stoppedHere();
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            return refuse(error, u"archive broken: "_s + QString::fromUtf8(archive_error_string(reader.get())));
        if (++entries > limits.maxEntries)
            return refuse(error, u"too many entries"_s);

        const char *rawName = archive_entry_pathname(entry);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        const auto nameParts = parts(name);
        if (name.isEmpty() || !nameParts)
            return refuse(error, u"absolute or upward path: "_s + QString::fromUtf8(name));
        if (nameParts->isEmpty()) {
            // The archive's own root ("./"): staging is that folder.
            if (archive_entry_filetype(entry) != AE_IFDIR)
                return refuse(error, u"root is not a folder"_s);
            continue;
        }
        const QString joined = nameParts->join(u'/');
        for (qsizetype i = 1; i < nameParts->size(); ++i) {
            if (staged.links.contains(nameParts->mid(0, i).join(u'/')))
                return refuse(error, u"path through a link: "_s + joined);
        }
        // A folder made on the way may be named later, as a folder.
        const bool folder = !archive_entry_hardlink(entry) && archive_entry_filetype(entry) == AE_IFDIR;
        if (staged.named.contains(joined) || (staged.present.contains(joined) && !(folder && staged.folders.contains(joined))))
            return refuse(error, u"name repeated: "_s + joined);
        staged.named.insert(joined);

        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID | S_ISVTX))
            return refuse(error, u"special permission bits: "_s + joined);
        archive_entry_set_perm(entry, archive_entry_perm(entry) & ~mode_t(S_IWGRP | S_IWOTH));

        const char *hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const auto target = parts(QByteArray(hardlink));
            if (!target || !staged.files.contains(target->join(u'/')))
                return refuse(error, u"hard link to no earlier file: "_s + joined);
            archive_entry_set_hardlink(entry, (root + '/' + QFile::encodeName(target->join(u'/'))).constData());
        } else {
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
                staged.files.insert(joined);
                break;
            case AE_IFDIR:
                staged.folders.insert(joined);
                break;
            case AE_IFLNK: {
                const char *target = archive_entry_symlink(entry);
                if (staged.passed.contains(joined))
                    return refuse(error, u"link where an earlier link passes: "_s + joined);
                if (!target || !linkStaysInside(*nameParts, QByteArray(target), staged))
                    return refuse(error, u"link leaves the folder: "_s + joined);
                staged.links.insert(joined, QByteArray(target));
                break;
            }
            default:
                return refuse(error, u"device, pipe or socket: "_s + joined);
            }
        }
        // The folders on the way not made yet, each in the one before it:
        // none where staging is no longer.
        for (qsizetype i = 1; i < nameParts->size(); ++i) {
            const QString way = nameParts->mid(0, i).join(u'/');
            if (staged.present.contains(way))
                continue;
            if (::mkdir((root + '/' + QFile::encodeName(way)).constData(), 0755) != 0) {
                const int cause = errno;
                const QString why = u"cannot write "_s + way + u": "_s + QString::fromLocal8Bit(std::strerror(cause));
                return cause == ENAMETOOLONG ? refuse(error, why) : diskFailed(why);
            }
            staged.present.insert(way);
            staged.folders.insert(way);
        }
        staged.present.insert(joined);
        stageFoldersOnTheWay(*nameParts, staged);
        const auto size = archive_entry_size(entry);
        if (size < 0 || quint64(size) > limits.maxBytes - bytes)
            return refuse(error, u"too many bytes"_s);

        archive_entry_set_pathname(entry, (root + '/' + QFile::encodeName(joined)).constData());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return notWritten(writer.get(), u"cannot write "_s + joined);
        const void *block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        while (true) {
            if (stopped())
                return stoppedHere();
            const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return refuse(error, u"archive broken: "_s + QString::fromUtf8(archive_error_string(reader.get())));
            if (length > limits.maxBytes - bytes)
                return refuse(error, u"too many bytes"_s);
            bytes += length;
            if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                return notWritten(writer.get(), u"cannot write "_s + joined);
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return notWritten(writer.get(), u"cannot write "_s + joined);
        if (progress && archiveSize > 0)
            progress(double(archive_filter_bytes(reader.get(), -1)) / double(archiveSize));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return notWritten(writer.get(), u"cannot finish"_s);
    struct stat now {};
    if (madeBefore
        && (::lstat(root.constData(), &now) != 0 || now.st_dev != made.st_dev || now.st_ino != made.st_ino))
        return diskFailed(u"the staging folder was taken away while it was written"_s);
    // Folders made on the way to an entry get the umask's modes, group write
    // under 002 and 000.
    if (!UpdateFiles::dropSharedWrite(staging, error)) {
        failed = Fault::disk;
        return false;
    }
    if (progress)
        progress(1.0);
    return true;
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
