#include "localization/WalletLanguage.h"

#include "platform/UserDefaults.h"

#include <QLocale>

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
    return QLocale::system().uiLanguages();
}

WalletLanguage current()
{
    if (auto stored = fromCode(UserDefaults::standard().string(QStringLiteral("wallet.language"))))
        return *stored;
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

// Placeholders until the language list is read from the resources.
QString flag(WalletLanguage)
{
    return {};
}

QString name(WalletLanguage language)
{
    return code(language);
}

bool isRTL(WalletLanguage)
{
    return false;
}

} // namespace WalletLanguages
