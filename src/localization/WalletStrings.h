#pragma once

#include "localization/WalletLanguage.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

// One entry of the language list "Languages.json".
struct WalletLanguageInfo {
    QString code;
    QString flag;
    QString name;
    QString locale;
    bool rtl = false;
};

// The translation data of one resource folder: the catalogue
// "Localization.json" (Russian key → English, Chinese, Arabic), its alias map
// (translation → key), the language list and one "Locales/<code>.json" per
// language. Each is read once, on first need; a missing or malformed file
// reads as empty. All members are safe to call from any thread.
class LocalizationTables
{
public:
    // Reads a whole file; none when it cannot be read.
    using FileReader = std::function<std::optional<QByteArray>(const QString &path)>;

    // directory empty: no resource folder, every file counts as missing.
    explicit LocalizationTables(QString directory, FileReader reader = {});
    LocalizationTables(const LocalizationTables &) = delete;
    LocalizationTables &operator=(const LocalizationTables &) = delete;

    const QString &directory() const { return m_directory; }

    const QHash<QString, QStringList> &catalog() const;
    const QHash<QString, QString> &canonical() const;
    const QHash<QString, WalletLanguageInfo> &languageTable() const;
    // The language's "Locales" map, read at most once per language even when
    // several threads ask at once.
    QHash<QString, QString> extra(WalletLanguage language) const;

    QString text(const QString &key, WalletLanguage language, const QStringList &arguments = {}) const;
    QString customerMessage(const QString &text, WalletLanguage language) const;

    // From the language list; without an entry: empty flag, the code, false.
    QString flag(WalletLanguage language) const;
    QString name(WalletLanguage language) const;
    bool isRTL(WalletLanguage language) const;

    // The tables in use: the ones installed by a test, else those of
    // WalletResources::directory().
    static const LocalizationTables &shared();
    // Tests: use other tables process-wide; nullptr restores the shipped ones.
    // The caller keeps ownership and uninstalls before destroying them.
    static void install(const LocalizationTables *tables);

private:
    QString rawText(const QString &key, WalletLanguage language) const;
    std::optional<QByteArray> read(const QString &name) const;

    QString m_directory;
    FileReader m_reader;

    mutable std::once_flag m_catalogOnce;
    mutable QHash<QString, QStringList> m_catalog;
    mutable std::once_flag m_canonicalOnce;
    mutable QHash<QString, QString> m_canonical;
    mutable std::once_flag m_languagesOnce;
    mutable QHash<QString, WalletLanguageInfo> m_languages;

    mutable QMutex m_extraLock;
    mutable QHash<QString, QHash<QString, QString>> m_extras;
};

// The translation rules behind L(): lookups over the shared tables.
namespace WalletStrings {

// " Проверьте текущий тариф в разделе «Подписка»." — a text ending with it is
// translated in two halves.
const QString &planSuffix();
// The general failure text shown instead of an unknown Russian service text.
const QString &genericError();

// key in language with {0}, {1} ... filled from arguments. Never fails: a key
// found nowhere comes back as it is.
QString text(const QString &key, WalletLanguage language, const QStringList &arguments = {});
// A text from the service made fit to show in language: known texts are
// translated; an unknown text with Russian letters becomes the translated
// general failure text for readers of any other language.
QString customerMessage(const QString &text, WalletLanguage language);
QHash<QString, QString> extra(WalletLanguage language);
const QHash<QString, QStringList> &catalog();
const QHash<QString, QString> &canonical();

// Fills {N} placeholders; malformed or out-of-range ones stay as written and
// arguments are never filled again.
QString fillPlaceholders(const QString &raw, const QStringList &arguments);
// Wraps every ASCII percentage ("7%", "12,5%") in LRI … PDI so it keeps its
// order inside right-to-left text.
QString isolatePercentages(const QString &text);
// Gives a right-to-left text whose first strong letter is Latin ("SBP — 0%
// до …", "Steam: SBP …") a right-to-left base direction with a leading RLM
// (U+200F), so it reads and wraps as the rest of the interface; text with no
// right-to-left letter (a name, a code) stays as it is. Letters inside
// directional isolates do not count.
QString rightToLeftBase(const QString &text);
// A name, login or code set into a line of a right-to-left language, between
// FSI (U+2068) and PDI (U+2069), so its Latin letters neither turn the line
// left to right nor pull the digits after it ("gabe_newell · 15 בדצמ׳");
// unchanged in a left-to-right language.
QString isolated(const QString &text, WalletLanguage language);
// True when text holds a letter of the basic Russian alphabet.
bool hasCyrillic(QStringView text);
// A text written in the interface language already (a purchase's name and
// amount made with L()), marked so that customerMessage() shows it as it is:
// a product's own name in Russian is not taken for a service text that has
// no translation. The mark is a WORD JOINER (U+2060), which nothing shows.
QString madeInLanguage(const QString &text);

} // namespace WalletStrings
