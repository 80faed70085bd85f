/*
 * Finds the one folder that resource files are read from: candidates() lists the places, locate()
 * tests them in order, and directory() keeps the answer.
 */
#include "localization/WalletResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace WalletResources {

QStringList candidates(const QString &applicationDir)
{
    QStringList out;
    if (!applicationDir.isEmpty()) {
        const QDir dir(applicationDir);
        out.append(QDir::cleanPath(dir.filePath(QStringLiteral("resources"))));
        // For an executable in /opt/app/bin, cleanPath resolves the ".." to
        // /opt/app/share/velmorrant-wallet/resources.
        out.append(QDir::cleanPath(dir.filePath(QStringLiteral("../share/velmorrant-wallet/resources"))));
    }
    out.append(QStringLiteral(":/resources"));
    return out;
}

QString locate(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate + QStringLiteral("/Localization.json")).isFile())
            return candidate;
    }
    return {};
}

QString directory()
{
    // Static initialisation is thread-safe: concurrent first callers wait.
    static const QString folder = [] {
        // applicationDirPath() needs the application object. A first call made before it exists
        // considers only the compiled-in copy, and that result stays.
        const QString applicationDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        return locate(candidates(applicationDir));
    }();
    return folder;
}

QString path(const QString &name)
{
    const QString folder = directory();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

} // namespace WalletResources
