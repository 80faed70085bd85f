// Reading the shipped release notes (PatchNotes.h).
#include "update/views/PatchNotes.h"

#include "localization/WalletLanguage.h"
#include "localization/WalletResources.h"
#include "model/Json.h"
#include "model/WalletFormat.h"

#include <QFile>
#include <QJsonArray>

// Decodes the release notes into PatchRelease values and derives the unread count and the
// displayed dates. releases() calls load(), which hands the file's bytes to decode(). A
// JsonDecodeError ends there as an empty list, but passes through to whoever calls fromJson()
// directly.
PatchItem PatchItem::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "PatchItem");
    return PatchItem{r.text("title"), r.text("text")};
}

PatchRelease PatchRelease::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "PatchRelease");
    return PatchRelease{r.text("version"), r.text("date"), r.text("title"), r.list<PatchItem>("items")};
}

namespace PatchNotes {

QList<PatchRelease> decode(const QByteArray &json)
{
    try {
        const QJsonValue root = Json::parse(json);
        if (!root.isArray())
            return {};
        // Filled locally, so an error in a later release drops those already appended.
        QList<PatchRelease> out;
        for (const QJsonValue &release : root.toArray())
            out.append(PatchRelease::fromJson(release));
        return out;
    } catch (const JsonDecodeError &) {
        return {};
    }
}

QList<PatchRelease> load(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

const QList<PatchRelease> &releases()
{
    // Thread-safe one-time initialisation.
    static const QList<PatchRelease> list = load(WalletResources::path(QStringLiteral("PatchNotes.json")));
    // An empty list from a failed load is kept as well; the file is not tried again in this
    // process.
    return list;
}

int unreadCount(const std::optional<QString> &read, const QList<QString> &versions)
{
    // The empty test must come before first(), which needs an element.
    if (!read || versions.isEmpty() || *read == versions.first())
        return 0;
    const qsizetype at = versions.indexOf(*read);
    // With versions 1.2, 1.1, 1.0 and the mark at 1.0, the index 2 is the number of newer
    // releases.
    return at < 0 ? 1 : int(at);
}

QString dated(const QString &date, const QString &languageCode)
{
    const std::optional<WalletLanguage> language = WalletLanguages::fromCode(languageCode);
    // A code that fromCode() does not know is used as the locale identifier itself.
    const QString locale = language ? WalletLanguages::localeIdentifier(*language) : languageCode;
    return WalletFormat::longDayUtc(date, locale).value_or(date);
}

} // namespace PatchNotes
