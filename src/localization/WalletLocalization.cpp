#include "localization/WalletLocalization.h"

#include "localization/L.h"

#include <QJSEngine>

WalletLocalization &WalletLocalization::instance()
{
    static WalletLocalization *localization = new WalletLocalization;
    return *localization;
}

WalletLocalization *WalletLocalization::create(QQmlEngine *, QJSEngine *)
{
    WalletLocalization *localization = &instance();
    QJSEngine::setObjectOwnership(localization, QJSEngine::CppOwnership);
    return localization;
}

QString WalletLocalization::text(const QString &key, const QVariantList &arguments) const
{
    QStringList texts;
    texts.reserve(arguments.size());
    for (const QVariant &argument : arguments)
        texts.append(argument.toString());
    return lookupText(key, texts);
}
