#include "update/BundleSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace BundleSwap {

namespace {

QString sibling(const QString &bundle, const QString &kind)
{
    const QFileInfo info(bundle);
    return info.absolutePath() + u"/."_s + info.fileName() + u'.' + kind + u'-'
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString lastError(const char *what)
{
    return QString::fromLatin1(what) + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString stagingPathFor(const QString &bundle)
{
    return sibling(bundle, u"staging"_s);
}

bool exchange(const QString &staging, const QString &bundle, QString *error)
{
    const QByteArray from = QFile::encodeName(staging);
    const QByteArray to = QFile::encodeName(bundle);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        if (error)
            *error = lastError("exchange");
        return false;
    }
    // No atomic exchange here: move the old tree aside, the new one in, and
    // put the old one back when the second step fails.
    const QByteArray aside = QFile::encodeName(sibling(bundle, u"old"_s));
    if (::rename(to.constData(), aside.constData()) != 0) {
        if (error)
            *error = lastError("rename");
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        if (error)
            *error = lastError("rename");
        ::rename(aside.constData(), to.constData());
        return false;
    }
    ::rename(aside.constData(), from.constData());
    return true;
}

void removeTree(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

void removeLeftovers(const QString &bundle)
{
    const QFileInfo info(bundle);
    const QString prefix = u'.' + info.fileName() + u'.';
    const QDir holder(info.absolutePath());
    for (const QString &name : holder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(prefix + u"staging-"_s) || name.startsWith(prefix + u"old-"_s))
            removeTree(holder.filePath(name));
    }
}

} // namespace BundleSwap
