/*
 * Tells whether a folder is an installed copy of this application and finds the bundle a program
 * runs from. read checks a folder's info file and yields its identity; contents leads from a
 * bundle's path, a folder or a link, to the folder with the files, and readInstalled joins the
 * two. locate goes the other way, from the executable up to its folder and, for a tree, back to
 * the link that names it. Whatever fails a check gives none rather than an error.
 */
#include "update/UpdateBundle.h"

#include "update/UpdateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateBundle {

namespace {

// Looks at the item itself, not at a link's target. out is filled whenever lstat succeeds, even if
// the type is another one.
bool lstatIs(const QString &path, mode_t type, struct stat *out = nullptr)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (out)
        *out = st;
    return (st.st_mode & S_IFMT) == type;
}

// ".<name>.build-<build>-<uuid>": name, greedy, up to the last ".build-".
const QRegularExpression &treePattern()
{
    // For ".x.build-7.build-12-<uuid>" the captured name is "x.build-7". Only lower-case hex
    // digits match, which is how QUuid writes them in newTreeName.
    static const QRegularExpression pattern(
        u"^\\.(.+)\\.build-[0-9]+-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"_s);
    return pattern;
}

} // namespace

QString newTreeName(const QString &name, const QString &build)
{
    return u'.' + name + u".build-"_s + build + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isTreeName(const QString &name, const QString &entry)
{
    const QRegularExpressionMatch match = treePattern().match(entry);
    return match.hasMatch() && match.captured(1) == name;
}

std::optional<QString> contents(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return path;
    if (!S_ISLNK(st.st_mode))
        return std::nullopt;
    const QFileInfo link(path);
    // The target as written: a name in the same folder.
    const QString name = UpdateFiles::linkTarget(path);
    // A target with a slash could lead out of the link's folder, and a tree named for another
    // bundle is not this one's. "/opt/w" may name ".w.build-12-<uuid>", which gives
    // "/opt/.w.build-12-<uuid>".
    if (name.isEmpty() || name.contains(u'/') || !isTreeName(link.fileName(), name))
        return std::nullopt;
    const QString tree = link.absolutePath() + u'/' + name;
    // The tree must be a real folder: a link to a further link is not followed.
    if (!lstatIs(tree, S_IFDIR))
        return std::nullopt;
    return tree;
}

std::optional<Info> readInstalled(const QString &path)
{
    // read refuses a link, so the bundle's path has to be resolved first.
    const auto folder = contents(path);
    return folder ? read(*folder) : std::nullopt;
}

std::optional<Info> read(const QString &path)
{
    if (path.isEmpty() || !lstatIs(path, S_IFDIR))
        return std::nullopt;
    const QString infoPath = path + u'/' + QLatin1StringView(infoFile);
    struct stat st {};
    // The type is checked before opening, so a link or a pipe under this name is not opened.
    if (!lstatIs(infoPath, S_IFREG, &st) || st.st_size > maxInfoSize)
        return std::nullopt;
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read at most the limit even when the file grew since the check.
    const QByteArray bytes = file.read(maxInfoSize + 1);
    // The limit is 65536 bytes and up to 65537 are asked for: the one extra byte shows that the
    // file is too long, where a cut-off text would otherwise be parsed.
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
    // The build has to be JSON text: "123" passes, the bare number 123 does not.
    if (!build.isString() || !digits.match(build.toString()).hasMatch())
        return std::nullopt;
    return Info{object.value(u"version"_s).toString(), build.toString()};
}

std::optional<QString> locate(const QString &executablePath)
{
    const QFileInfo program(executablePath);
    // Resolves links on the way, so a program started through an updated bundle's link is found in
    // its tree.
    const QString resolved = program.canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    const QString bin = QFileInfo(resolved).absolutePath();
    const QString folder = QFileInfo(bin).absolutePath();
    // Two steps up from "/opt/w/bin/<program>" give "/opt/w"; putting the fixed relative path back
    // must yield the same file, which rules out other names and layouts.
    if (QDir::cleanPath(folder + u'/' + QLatin1StringView(executable)) != resolved)
        return std::nullopt;
    if (!read(folder))
        return std::nullopt;
    const QString holder = QFileInfo(folder).absolutePath();
    // Only the root folder is its own parent, and it has no holder to swap a bundle in.
    if (holder == folder)
        return std::nullopt;
    QString bundle = folder;
    // A tree: the bundle is the link beside it that names it.
    if (const QRegularExpressionMatch tree = treePattern().match(QFileInfo(folder).fileName()); tree.hasMatch()) {
        bundle = holder + u'/' + tree.captured(1);
        // No contents also differs from folder, so a tree whose link is missing or names another
        // tree gives none.
        if (contents(bundle) != folder)
            return std::nullopt;
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0
        || ::access(QFile::encodeName(holder).constData(), W_OK) != 0)
        return std::nullopt;
    return bundle;
}

std::optional<QString> running()
{
    // Needs the QCoreApplication object to exist, as the path comes from it.
    return locate(QCoreApplication::applicationFilePath());
}

} // namespace UpdateBundle
