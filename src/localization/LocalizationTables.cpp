/*
 * Loads the translation catalogue, the language list and the per-language text maps from JSON
 * files in one folder, and derives a reverse index from translation to key. Each table is read on
 * first use and then kept: the first three behind once-flags, the per-language maps under a mutex.
 * A missing or malformed file becomes an empty table, so lookups fall back instead of failing.
 * shared() chooses between installed tables and those of the resource folder.
 */
#include "localization/WalletStrings.h"

#include "localization/WalletResources.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>

namespace {
// Not owned: nothing here deletes the tables, so they must outlive every use made through
// shared().
std::atomic<const LocalizationTables *> g_installedTables{nullptr};

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QJsonDocument> parseDocument(const std::optional<QByteArray> &bytes)
{
    // An unreadable file and invalid JSON both end as none, which the decoders below turn into an
    // empty table.
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// A JSON object whose every member is an array of strings; one member of
// another shape makes the whole file unusable.
QHash<QString, QStringList> decodeCatalog(const std::optional<QByteArray> &bytes)
{
    const auto document = parseDocument(bytes);
    if (!document || !document->isObject())
        return {};
    const QJsonObject object = document->object();
    QHash<QString, QStringList> out;
    out.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return {};
        QStringList row;
        for (const QJsonValue &entry : it.value().toArray()) {
            if (!entry.isString())
                return {};
            row.append(entry.toString());
        }
        // The row length is not checked, so a row may lack later columns; rawText() tests the size
        // before it picks one.
        out.insert(it.key(), row);
    }
    return out;
}

// A JSON object of strings only.
QHash<QString, QString> decodeTextMap(const std::optional<QByteArray> &bytes)
{
    const auto document = parseDocument(bytes);
    if (!document || !document->isObject())
        return {};
    const QJsonObject object = document->object();
    QHash<QString, QString> out;
    out.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// An array of {code, flag, name, locale, rtl}; all five required and typed.
// A code listed twice keeps its first entry.
QHash<QString, WalletLanguageInfo> decodeLanguages(const std::optional<QByteArray> &bytes)
{
    const auto document = parseDocument(bytes);
    if (!document || !document->isArray())
        return {};
    QHash<QString, WalletLanguageInfo> out;
    for (const QJsonValue &value : document->array()) {
        // One malformed entry empties the whole list, and every language then falls back to its
        // code as name and to left to right.
        if (!value.isObject())
            return {};
        const QJsonObject entry = value.toObject();
        const QJsonValue code = entry.value(QLatin1String("code"));
        const QJsonValue flag = entry.value(QLatin1String("flag"));
        const QJsonValue name = entry.value(QLatin1String("name"));
        const QJsonValue locale = entry.value(QLatin1String("locale"));
        const QJsonValue rtl = entry.value(QLatin1String("rtl"));
        if (!code.isString() || !flag.isString() || !name.isString() || !locale.isString() || !rtl.isBool())
            return {};
        if (!out.contains(code.toString()))
            out.insert(code.toString(), {code.toString(), flag.toString(), name.toString(), locale.toString(), rtl.toBool()});
    }
    return out;
}
} // namespace

// An empty reader is replaced by one that reads from disk; a caller can pass its own to supply the
// bytes in another way.
LocalizationTables::LocalizationTables(QString directory, FileReader reader)
    : m_directory(std::move(directory))
    , m_reader(reader ? std::move(reader) : FileReader(readWholeFile))
{
}

std::optional<QByteArray> LocalizationTables::read(const QString &name) const
{
    // Without this check an empty directory would turn the path into "/Localization.json", at the
    // root of the file system.
    if (m_directory.isEmpty())
        return std::nullopt;
    return m_reader(m_directory + QLatin1Char('/') + name);
}

const QHash<QString, QStringList> &LocalizationTables::catalog() const
{
    // Concurrent first callers wait for the one load. The table is not changed after that, so the
    // returned reference can be read without a lock.
    std::call_once(m_catalogOnce, [this] { m_catalog = decodeCatalog(read(QStringLiteral("Localization.json"))); });
    return m_catalog;
}

const QHash<QString, QString> &LocalizationTables::canonical() const
{
    std::call_once(m_canonicalOnce, [this] {
        // Keys in ascending order of the Unicode scalars of their composed
        // form, so a translation shared by several keys maps to the last.
        const QHash<QString, QStringList> &rows = catalog();
        // QHash iterates in no fixed order, so without sorting, a translation shared by two keys
        // could map to a different key from one run to the next.
        std::vector<std::pair<QList<uint>, QString>> keys;
        keys.reserve(size_t(rows.size()));
        for (auto it = rows.begin(); it != rows.end(); ++it)
            keys.emplace_back(it.key().normalized(QString::NormalizationForm_C).toUcs4(), it.key());
        // Compares whole code points. Ordering by UTF-16 units would put U+10000, stored with
        // surrogates from 0xD800, before U+E000.
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
        });
        // insert() replaces an earlier value, which is how the last key in the order wins.
        for (const auto &[order, key] : keys) {
            for (const QString &translation : rows.value(key))
                m_canonical.insert(translation, key);
        }
    });
    return m_canonical;
}

const QHash<QString, WalletLanguageInfo> &LocalizationTables::languageTable() const
{
    std::call_once(m_languagesOnce, [this] { m_languages = decodeLanguages(read(QStringLiteral("Languages.json"))); });
    return m_languages;
}

// Returns a copy, which QHash shares cheaply, because a reference into m_extras could be
// invalidated when another thread inserts a language.
QHash<QString, QString> LocalizationTables::extra(WalletLanguage language) const
{
    const QString code = WalletLanguages::code(language);
    // The file is read under the lock: one read per language, however many
    // threads ask at once. A failed read is remembered as an empty map.
    QMutexLocker lock(&m_extraLock);
    auto it = m_extras.constFind(code);
    if (it != m_extras.constEnd())
        return *it;
    QHash<QString, QString> map = decodeTextMap(read(QStringLiteral("Locales/") + code + QStringLiteral(".json")));
    m_extras.insert(code, map);
    return map;
}

QString LocalizationTables::flag(WalletLanguage language) const
{
    const auto it = languageTable().constFind(WalletLanguages::code(language));
    return it == languageTable().constEnd() ? QString() : it->flag;
}

QString LocalizationTables::name(WalletLanguage language) const
{
    const auto it = languageTable().constFind(WalletLanguages::code(language));
    // The code stands in for a missing name, so a language chooser has something to show for each
    // language.
    return it == languageTable().constEnd() ? WalletLanguages::code(language) : it->name;
}

bool LocalizationTables::isRTL(WalletLanguage language) const
{
    const auto it = languageTable().constFind(WalletLanguages::code(language));
    // A language absent from the list counts as left to right, and text() then adds no direction
    // marks for it.
    return it != languageTable().constEnd() && it->rtl;
}

const LocalizationTables &LocalizationTables::shared()
{
    // The acquire pairs with the release in install(), so a thread that sees the pointer also sees
    // the tables fully built. It is checked on each call, so installing null brings back the
    // shipped tables.
    if (const LocalizationTables *installed = g_installedTables.load(std::memory_order_acquire))
        return *installed;
    // Built only when first needed, with the folder found at that moment, and kept for the rest of
    // the process.
    static const LocalizationTables shipped(WalletResources::directory());
    return shipped;
}

void LocalizationTables::install(const LocalizationTables *tables)
{
    g_installedTables.store(tables, std::memory_order_release);
}
