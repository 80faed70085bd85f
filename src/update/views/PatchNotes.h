// The release notes shipped with the program (PatchNotes.json).
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The release notes shipped with the application ("PatchNotes.json" in the
// resource folder): a JSON array of releases, newest first, kept in file
// order. Titles and texts are Russian source texts, translated where shown.
//     [{"version": "1.0.0", "date": "2026-12-14", "title": "…",
//       "items": [{"title": "…", "text": "…"}]}]

struct PatchItem
{
    QString title;
    QString text;

    static PatchItem fromJson(const QJsonValue &value);
    bool operator==(const PatchItem &) const = default;
};

struct PatchRelease
{
    QString version; // as shown; also the release's identity and the read mark
    QString date;    // "yyyy-MM-dd"; any other text is shown as written
    QString title;
    QList<PatchItem> items;

    static PatchRelease fromJson(const QJsonValue &value);
    bool operator==(const PatchRelease &) const = default;
};

namespace PatchNotes {

// The shipped list, read once on first use and kept for the process. Empty
// when the file is missing, unreadable or fails to decode anywhere.
const QList<PatchRelease> &releases();

// The whole list from JSON text, or an empty list: one bad release spoils
// them all. Keys other than the four (two for items) are ignored.
QList<PatchRelease> decode(const QByteArray &json);
// decode() of a file; empty when it cannot be read.
QList<PatchRelease> load(const QString &path);

// How many releases are newer than the one last marked read: 0 without a
// mark, without releases or when the mark is the newest; the position of the
// mark's first occurrence otherwise; 1 when the mark is not listed. Versions
// compare as exact texts.
int unreadCount(const std::optional<QString> &read, const QList<QString> &versions);

// A release date for the interface language languageCode: "yyyy-MM-dd" read
// in UTC and written as the locale's long date ("zh" in simplified script,
// "uz" in Latin script), also in UTC, so the day never shifts with the
// computer's time zone. Any other text comes back unchanged.
QString dated(const QString &date, const QString &languageCode);

} // namespace PatchNotes
