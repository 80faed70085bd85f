// A release archive: its signature checked over every byte, then unpacked into a staging folder.
#pragma once

#include "update/bundle/UpdateFeed.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// A downloaded release archive (".tar.zst"): its signature is checked over
// the whole file before anything is unpacked, and it is unpacked into a
// staging folder that nothing may leave. Both read one open descriptor, so
// the bytes unpacked are those whose signature was checked, never a file
// found again by its name.
namespace ReleaseArchive {

// An archive file open for reading.
class Archive
{
public:
    // Opens path (not through a link at its end); isOpen() tells whether it could.
    explicit Archive(const QString &path);
    // Takes over descriptor (closed with this).
    static Archive adopt(int descriptor);
    Archive(Archive &&other) noexcept;
    Archive &operator=(Archive &&) = delete;
    ~Archive();
    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

private:
    Archive() = default;
    int m_descriptor = -1;
};

struct Limits {
    qint64 maxEntries = 20000;
    quint64 maxBytes = 2ull * 1024 * 1024 * 1024; // unpacked file data
};

// Whose fault an unpacking that failed was, as the step that failed knows
// it: the archive's (an entry refused, an archive that does not read as
// one, a name longer than the file system takes), the disk's (the archive
// file not read, an entry not written into staging, staging taken away), or
// none (stopped when asked).
enum class Fault { archive, disk, stopped };

// Whether signature (64 bytes) is the Ed25519 signature of the whole file
// under publicKey (32 bytes).
bool verify(const Archive &archive, const QByteArray &signature, const QByteArray &publicKey, QString *error);

// Unpacks the archive from its start into staging, an existing empty folder
// with no link on its path. Refuses (and stops at) any entry that is
// absolute, has a ".." part, passes through a link of the archive, is a link
// leading out of staging (its target followed through the links unpacked
// before it, as the system would; a link that an earlier link's target passes
// through as a folder yet to come is refused too), is a hard link to
// anything but a file unpacked before it, is a device, a pipe or a socket,
// carries a set-user-id, set-group-id or sticky bit, or repeats a name; and
// archives of more entries or bytes than limits allow. Permissions are kept
// as archived without group and other write, and every file and folder of
// staging (those made on the way to an entry too) ends without them, whatever
// the umask. progress gets the fraction of the archive read. Stops at the
// next entry or block once stop is set. Staging taken away meanwhile (set
// aside, or the bundle holding it moved) fails it: nothing is made again at
// its path. False with error (and fault) on refusal, failure or stop; what
// was written stays inside staging for the caller to remove.
bool unpack(const Archive &archive, const QString &staging, const Limits &limits,
            const std::function<void(double)> &progress, QString *error,
            const std::atomic_bool *stop = nullptr, Fault *fault = nullptr);

// The unpacked bundle in staging is the release the feed announced: this
// application's identifier, the item's version and build, a build above
// running, and its executable in place; its bundle.json lists its files,
// and it holds nothing else.
bool matches(const QString &staging, const UpdateItem &item, const QString &running, QString *error);

} // namespace ReleaseArchive
