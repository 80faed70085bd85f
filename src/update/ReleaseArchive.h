#pragma once

#include "update/UpdateEngine.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A downloaded release archive (".tar.zst"): its signature is checked over
// the whole file before anything is unpacked, and it is unpacked into a
// staging folder that nothing may leave.
namespace ReleaseArchive {

struct Limits {
    qint64 maxEntries = 20000;
    quint64 maxBytes = 2ull * 1024 * 1024 * 1024; // unpacked file data
};

// Whether signature (64 bytes) is the Ed25519 signature of the whole file at
// path under publicKey (32 bytes).
bool verify(const QString &path, const QByteArray &signature, const QByteArray &publicKey, QString *error);

// Unpacks the archive at path into staging, an existing empty folder with no
// link on its path. Refuses (and stops at) any entry that is absolute, has a
// ".." part, passes through a link of the archive, is a link leaving staging
// (or a hard link to anything but a file unpacked before it), is a device, a
// pipe or a socket, carries a set-user-id, set-group-id or sticky bit, or
// repeats a name; and archives of more entries or bytes than limits allow.
// progress gets the fraction of the archive read. False with error on refusal;
// what was written stays inside staging for the caller to remove.
bool unpack(const QString &path, const QString &staging, const Limits &limits,
            const std::function<void(double)> &progress, QString *error);

// The unpacked bundle in staging is the release the feed announced: this
// application's identifier, the item's version and build, a build above
// running, and its executable in place.
bool matches(const QString &staging, const UpdateItem &item, const QString &running, QString *error);

} // namespace ReleaseArchive
