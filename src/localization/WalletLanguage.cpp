#include "localization/WalletLanguage.h"

#include "localization/WalletStrings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <mutex>

namespace WalletLanguages {

const QList<WalletLanguage> &all()
{
    static const QList<WalletLanguage> languages = [] {
        QList<WalletLanguage> out;
        for (int i = int(WalletLanguage::ru); i <= int(WalletLanguage::hu); ++i)
            out.append(WalletLanguage(i));
        return out;
    }();
    return languages;
}

QString code(WalletLanguage language)
{
    static const char *const codes[] = {
        "ru", "en", "zh", "ar", "es", "pt", "fr", "de", "it", "nl", "pl", "tr", "uk", "be", "kk",
        "uz", "az", "ja", "ko", "hi", "id", "vi", "th", "fa", "he", "cs", "ro", "el", "sv", "hu",
    };
    return QLatin1String(codes[int(language)]);
}

std::optional<WalletLanguage> fromCode(const QString &text)
{
    for (WalletLanguage language : all()) {
        if (code(language) == text)
            return language;
    }
    return std::nullopt;
}

WalletLanguage preferred(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        if (auto language = fromCode(identifier.left(2).toLower()))
            return *language;
    }
    return WalletLanguage::en;
}

QStringList systemPreferred()
{
    // The locale environment does not change while the process runs.
    static const QStringList languages = QLocale::system().uiLanguages();
    return languages;
}

namespace {
// The stored choice, readable from any thread: the index of the language
// stored under "wallet.language", kNone for no (or no valid) code, kUnread
// before the first read. The user defaults are a main-thread object, so the
// main thread keeps this in step with every write to the key.
constexpr int kUnread = -2;
constexpr int kNone = -1;
std::atomic<int> g_stored{kUnread};
std::once_flag g_watching;
const QString kStoredLanguageKey = QStringLiteral("wallet.language");

int indexOf(const QString &code)
{
    const auto language = fromCode(code);
    return language ? int(*language) : kNone;
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void watchStoredChoice()
{
    std::call_once(g_watching, [] {
        UserDefaults &defaults = UserDefaults::standard();
        QObject::connect(&defaults, &UserDefaults::changed, &defaults, [](const QString &key) {
            if (key == kStoredLanguageKey)
                g_stored.store(indexOf(UserDefaults::standard().string(kStoredLanguageKey)), std::memory_order_release);
        });
        g_stored.store(indexOf(defaults.string(kStoredLanguageKey)), std::memory_order_release);
    });
}

int readStoredChoice()
{
    if (onMainThread()) {
        watchStoredChoice();
        return g_stored.load(std::memory_order_acquire);
    }
    int stored = g_stored.load(std::memory_order_acquire);
    if (stored != kUnread)
        return stored;
    // First read on another thread: a private reader of the same file (the
    // main thread's object must not be touched from here).
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/com.velmorrant.wallet/defaults.conf");
    const QVariant value = QSettings(path, QSettings::IniFormat).value(kStoredLanguageKey);
    const int read = indexOf(value.typeId() == QMetaType::QString ? value.toString() : QString());
    // A main-thread write that landed meanwhile wins.
    g_stored.compare_exchange_strong(stored, read, std::memory_order_acq_rel);
    return g_stored.load(std::memory_order_acquire);
}
} // namespace

WalletLanguage current()
{
    const int stored = readStoredChoice();
    if (stored >= 0)
        return WalletLanguage(stored);
    return preferred(systemPreferred());
}

QString localeIdentifier(WalletLanguage language)
{
    switch (language) {
    case WalletLanguage::zh:
        return QStringLiteral("zh_Hans");
    case WalletLanguage::uz:
        return QStringLiteral("uz_Latn");
    default:
        return code(language);
    }
}

QString flag(WalletLanguage language)
{
    return LocalizationTables::shared().flag(language);
}

QString name(WalletLanguage language)
{
    return LocalizationTables::shared().name(language);
}

bool isRTL(WalletLanguage language)
{
    return LocalizationTables::shared().isRTL(language);
}

} // namespace WalletLanguages
