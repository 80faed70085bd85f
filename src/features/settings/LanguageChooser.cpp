/*
 * Presents the shared or given WalletLocalization as a trigger and a grid of languages, keeping
 * only the open flag for itself. Flag, name and cells are read from the localization on demand,
 * and its languageChanged signal is passed on as changed() so that bound views read them again.
 * Opening and closing go through setShown().
 */
#include "features/settings/LanguageChooser.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"

#include <QVariantMap>

LanguageChooser::LanguageChooser(QObject *parent)
    : LanguageChooser(nullptr, parent)
{
}

LanguageChooser::LanguageChooser(WalletLocalization *localization, QObject *parent)
    : QObject(parent)
    , m_localization(localization ? localization : &WalletLocalization::instance())
{
    connect(m_localization, &WalletLocalization::languageChanged, this, &LanguageChooser::changed);
}

QString LanguageChooser::flag() const
{
    return m_localization->flag();
}

QString LanguageChooser::name() const
{
    return m_localization->name();
}

QString LanguageChooser::accessibilityLabel() const
{
    return WalletStrings::text(Lraw("Язык"), m_localization->current()) + QStringLiteral(": ") + name();
}

QVariantList LanguageChooser::languages() const
{
    const WalletLanguage current = m_localization->current();
    QVariantList out;
    for (WalletLanguage language : WalletLanguages::all()) {
        out.append(QVariantMap{
            {QStringLiteral("code"), WalletLanguages::code(language)},
            {QStringLiteral("flag"), WalletLanguages::flag(language)},
            {QStringLiteral("name"), WalletLanguages::name(language)},
            {QStringLiteral("selected"), language == current},
        });
    }
    return out;
}

void LanguageChooser::setShown(bool shown)
{
    // Setting the same value emits nothing, so dismissing a chooser that is already closed is
    // silent.
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void LanguageChooser::toggle()
{
    setShown(!m_shown);
}

void LanguageChooser::dismiss()
{
    setShown(false);
}

void LanguageChooser::choose(const QString &code)
{
    // The language is selected first and the grid is closed afterwards, even when the pressed cell
    // was already the current language.
    m_localization->select(code);
    setShown(false);
}
