/*
 * Looks texts up in the interface language, asked for anew on each call.
 */
#include "localization/L.h"

#include "localization/WalletLanguage.h"
#include "localization/WalletStrings.h"

QString lookupText(const QString &key, const QStringList &arguments)
{
    return WalletStrings::text(key, WalletLanguages::current(), arguments);
}
