#include "localization/L.h"

// Placeholder lookup until the translation tables arrive: fills {N} only.
QString lookupText(const QString &key, const QStringList &arguments)
{
    QString out = key;
    for (int i = 0; i < arguments.size(); ++i)
        out.replace(QStringLiteral("{%1}").arg(i), arguments.at(i));
    return out;
}
