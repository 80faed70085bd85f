// The feed's format: its releases (UpdateItem), read all or nothing, and the order of builds.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One release of the feed.
struct UpdateItem {
    QString version;                    // display version, "1.2.3"
    QString build;                      // all digits
    std::optional<QString> downloadUrl; // raw text as the feed wrote it; none for information-only entries
    quint64 length = 0;                 // announced archive length in bytes
    QByteArray signature;               // Ed25519 signature of the whole archive (64 bytes)
    bool informationOnly = false;
};

// The update feed, "updates.xml": one element per release,
//     <updates>
//       <release version="1.2.3" build="124" length="5242880"
//                signature="<base64 Ed25519 signature of the archive>"
//                url="https://<service host>/downloads/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zst"/>
//       <release version="1.3.0" build="130" informationOnly="true"/>
//     </updates>
// Read strictly and all or nothing: one malformed release fails the feed.
namespace UpdateFeed {

// The feed is small; anything longer is refused while it arrives.
inline constexpr qint64 maxFeedSize = 1024 * 1024;
// The largest archive an entry may announce.
inline constexpr quint64 maxArchiveSize = 1024ull * 1024 * 1024;

// The releases, or none with error set; refused says whether the answer was
// a feed (its root an <updates> element) whose contents or size this
// program refuses (an entry it cannot take: a signature of the wrong size,
// a length above maxArchiveSize; an element or text it does not know; more
// than maxFeedSize), rather than no feed at all or one cut short (a
// portal's page, however long; a broken document): the release's fault,
// not the network's.
std::optional<QList<UpdateItem>> parse(const QByteArray &xml, QString *error = nullptr, bool *refused = nullptr);

// Compares two builds (ASCII digits) as numbers: <0, 0, >0.
int compareBuilds(const QString &a, const QString &b);

// The release to offer: the one with the highest build above running (the
// first of equal ones) that is none of failed (builds that failed their
// trial here), none when no such build is higher. A failed build never hides
// an older one still above running. An information-only entry counts like
// any other (the updater turns it down).
std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &running,
                                 const QStringList &failed = {});

// The same release as announced: build, version, address, length and
// signature.
bool sameRelease(const UpdateItem &a, const UpdateItem &b);

} // namespace UpdateFeed
