/*
 * Holds the interface language for C++ and QML, starting from the stored code or else the
 * preferred languages, and writes each change to the user defaults. The properties are served from
 * m_language, whereas text() goes through lookupText(), which takes the language from the stored
 * choice.
 */
#include "localization/WalletLocalization.h"

#include "localization/L.h"
#include "platform/UserDefaults.h"

#include <QJSEngine>
#include <QVariantMap>

namespace {
const QString kLanguageKey = QStringLiteral("wallet.language");
}

WalletLocalization::WalletLocalization(UserDefaults &defaults, const QStringList &preferences, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_language(WalletLanguages::fromCode(defaults.string(kLanguageKey)).value_or(WalletLanguages::preferred(preferences)))
{
}

WalletLocalization &WalletLocalization::instance()
{
    // Created on first use and not deleted here, so references to it stay valid during shutdown.
    static WalletLocalization *localization = [] {
        // Primes the lookup's copy of the stored choice on the main thread.
        WalletLanguages::current();
        return new WalletLocalization(UserDefaults::standard(), WalletLanguages::systemPreferred());
    }();
    return *localization;
}

WalletLocalization *WalletLocalization::create(QQmlEngine *, QJSEngine *)
{
    WalletLocalization *localization = &instance();
    // Without this the QML engine would take ownership of the object and delete it with itself,
    // while C++ still refers to it.
    QJSEngine::setObjectOwnership(localization, QJSEngine::CppOwnership);
    return localization;
}

QVariantList WalletLocalization::languages() const
{
    QVariantList out;
    for (WalletLanguage language : WalletLanguages::all()) {
        out.append(QVariantMap{
            {QStringLiteral("code"), WalletLanguages::code(language)},
            {QStringLiteral("flag"), WalletLanguages::flag(language)},
            {QStringLiteral("name"), WalletLanguages::name(language)},
            {QStringLiteral("rtl"), WalletLanguages::isRTL(language)},
        });
    }
    return out;
}

void WalletLocalization::select(WalletLanguage language)
{
    if (language == m_language)
        return;
    m_defaults.setValue(kLanguageKey, WalletLanguages::code(language));
    m_language = language;
    Q_EMIT languageChanged();
}

void WalletLocalization::select(const QString &code)
{
    if (const auto language = WalletLanguages::fromCode(code))
        select(*language);
}

QString WalletLocalization::text(const QString &key, const QVariantList &arguments) const
{
    QStringList texts;
    texts.reserve(arguments.size());
    // An argument that has no text form becomes an empty string and keeps its place, so later
    // placeholders still match their arguments.
    for (const QVariant &argument : arguments)
        texts.append(argument.toString());
    return lookupText(key, texts);
}
