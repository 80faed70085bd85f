#pragma once

#include "localization/WalletLanguage.h"

#include <QLocale>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class UserDefaults;

// The shared holder of the interface language, for C++ and QML. A choice is
// stored under "wallet.language" before the change is published, so every
// text redrawn on languageChanged() already finds the new language.
// QML reads texts through the L singleton: L.t("Выберите язык").
class WalletLocalization : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current language's code ("ru", "en", "id" ...).
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool isRTL READ isRTL NOTIFY languageChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY languageChanged)
    // The formatting locale: the code, "zh_Hans" for Chinese, "uz_Latn" for Uzbek.
    Q_PROPERTY(QString localeIdentifier READ localeIdentifier NOTIFY languageChanged)
    Q_PROPERTY(QLocale locale READ locale NOTIFY languageChanged)
    Q_PROPERTY(QString flag READ flag NOTIFY languageChanged)
    Q_PROPERTY(QString name READ name NOTIFY languageChanged)
    // Every language in chooser order: [{code, flag, name, rtl}].
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
public:
    // defaults: where a choice is stored; preferences: the system's ordered
    // preferred languages, used while nothing valid is stored. Writes nothing.
    WalletLocalization(UserDefaults &defaults, const QStringList &preferences, QObject *parent = nullptr);

    // The process's holder: the standard defaults and the system's languages.
    static WalletLocalization &instance();
    static WalletLocalization *create(QQmlEngine *, QJSEngine *);

    WalletLanguage current() const { return m_language; }
    QString language() const { return WalletLanguages::code(m_language); }
    bool isRTL() const { return WalletLanguages::isRTL(m_language); }
    Qt::LayoutDirection layoutDirection() const { return isRTL() ? Qt::RightToLeft : Qt::LeftToRight; }
    QString localeIdentifier() const { return WalletLanguages::localeIdentifier(m_language); }
    QLocale locale() const { return QLocale(localeIdentifier()); }
    QString flag() const { return WalletLanguages::flag(m_language); }
    QString name() const { return WalletLanguages::name(m_language); }
    QVariantList languages() const;

    // Does nothing for the current language; otherwise stores the code, then
    // publishes the change (one languageChanged()).
    void select(WalletLanguage language);
    // The same by code; an unknown code is ignored.
    Q_INVOKABLE void select(const QString &code);

    // The lookup for QML; arguments are turned into text.
    Q_INVOKABLE QString text(const QString &key, const QVariantList &arguments = {}) const;

Q_SIGNALS:
    void languageChanged();

private:
    UserDefaults &m_defaults;
    WalletLanguage m_language;
};
