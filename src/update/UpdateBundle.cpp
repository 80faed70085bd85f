#include "update/UpdateBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateBundle {

namespace {

bool lstatIs(const QString &path, mode_t type, struct stat *out = nullptr)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (out)
        *out = st;
    return (st.st_mode & S_IFMT) == type;
}

} // namespace

std::optional<Info> read(const QString &path)
{
    if (path.isEmpty() || !lstatIs(path, S_IFDIR))
        return std::nullopt;
    const QString infoPath = path + u'/' + QLatin1StringView(infoFile);
    struct stat st {};
    if (!lstatIs(infoPath, S_IFREG, &st) || st.st_size > maxInfoSize)
        return std::nullopt;
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read at most the limit even when the file grew since the check.
    const QByteArray bytes = file.read(maxInfoSize + 1);
    if (bytes.size() > maxInfoSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value(u"identifier"_s).isString()
        || object.value(u"identifier"_s).toString() != QLatin1StringView(identifier))
        return std::nullopt;
    static const QRegularExpression digits(u"^[0-9]+\\z"_s);
    const QJsonValue build = object.value(u"build"_s);
    if (!build.isString() || !digits.match(build.toString()).hasMatch())
        return std::nullopt;
    return Info{object.value(u"version"_s).toString(), build.toString()};
}

std::optional<QString> locate(const QString &executablePath)
{
    const QFileInfo program(executablePath);
    const QString resolved = program.canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    const QString bin = QFileInfo(resolved).absolutePath();
    const QString bundle = QFileInfo(bin).absolutePath();
    if (QDir::cleanPath(bundle + u'/' + QLatin1StringView(executable)) != resolved)
        return std::nullopt;
    if (!read(bundle))
        return std::nullopt;
    const QString holder = QFileInfo(bundle).absolutePath();
    if (holder == bundle || ::access(QFile::encodeName(bundle).constData(), W_OK) != 0
        || ::access(QFile::encodeName(holder).constData(), W_OK) != 0)
        return std::nullopt;
    return bundle;
}

std::optional<QString> running()
{
    return locate(QCoreApplication::applicationFilePath());
}

} // namespace UpdateBundle
