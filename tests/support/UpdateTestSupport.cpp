#include "UpdateTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTimer>

#include "update/bundle/UpdateBundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool runOpenssl(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"openssl"_s, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool TestTls::make(const QString &folder)
{
    authority = folder + u"/ca.pem"_s;
    certificate = folder + u"/server.pem"_s;
    key = folder + u"/server.key"_s;
    const QString extensions = folder + u"/server.ext"_s;
    return writeFile(extensions, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                 "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
        && runOpenssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s,
                       u"-nodes"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s, u"2"_s,
                       u"-subj"_s, u"/CN=Wallet Test Authority"_s},
                      folder)
        && runOpenssl({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s, u"-nodes"_s,
                       u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s},
                      folder)
        && runOpenssl({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s,
                       u"ca.key"_s, u"-CAcreateserial"_s, u"-out"_s, u"server.pem"_s, u"-days"_s, u"2"_s,
                       u"-extfile"_s, u"server.ext"_s},
                      folder);
}

void TestTls::trustAuthority() const
{
    auto configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(authority));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

UpdateDouble::~UpdateDouble()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool UpdateDouble::start(const QString &updatesFolder, const TestTls &tls)
{
    m_process.setProgram(QStringLiteral(WALLET_SERVICE_DOUBLE));
    m_process.setArguments({u"--port"_s, u"0"_s, u"--updates"_s, updatesFolder, u"--tls"_s, tls.certificate, tls.key});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(60000))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray line;
    while (timer.elapsed() < 60000) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(200))
            continue;
        line = m_process.readLine();
        if (line.startsWith("listening ")) {
            m_port = line.mid(10).trimmed().toInt();
            return m_port > 0;
        }
    }
    return false;
}

QString UpdateDouble::origin() const
{
    return u"https://127.0.0.1:%1"_s.arg(m_port);
}

QByteArray UpdateDouble::control(const QByteArray &method, const QString &path, const QByteArray &sent)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(origin() + path));
    if (!sent.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    QNetworkReply *reply = sent.isEmpty() ? network.sendCustomRequest(request, method)
                                          : network.sendCustomRequest(request, method, sent);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError)
        qWarning("double control %s: %s", qPrintable(path), qPrintable(reply->errorString()));
    delete reply;
    return body;
}

void UpdateDouble::holdNext(const QString &path, const QString &gate)
{
    const QJsonObject spec{{u"path"_s, path}, {u"method"_s, u"GET"_s}, {u"hold"_s, true}, {u"gate"_s, gate},
                           {u"delayMs"_s, 600000}, {u"times"_s, 1}};
    control("POST", u"/__double/answers"_s, QJsonDocument(spec).toJson(QJsonDocument::Compact));
}

void UpdateDouble::answerWith(const QString &path, int status, int times)
{
    const QJsonObject spec{{u"path"_s, path}, {u"method"_s, u"GET"_s}, {u"status"_s, status}, {u"times"_s, times}};
    control("POST", u"/__double/answers"_s, QJsonDocument(spec).toJson(QJsonDocument::Compact));
}

void UpdateDouble::clearAnswers()
{
    control("DELETE", u"/__double/answers"_s);
}

void UpdateDouble::openGate(const QString &gate)
{
    control("POST", u"/__double/gates"_s, QJsonDocument(QJsonObject{{u"open"_s, gate}}).toJson(QJsonDocument::Compact));
}

QStringList UpdateDouble::requestedPaths()
{
    QStringList paths;
    for (const QJsonValue &entry : QJsonDocument::fromJson(control("GET", u"/__double/requests"_s)).array())
        paths.append(entry.toObject().value(u"path"_s).toString());
    return paths;
}

void UpdateDouble::clearRequests()
{
    control("DELETE", u"/__double/requests"_s);
}

bool writeArchive(const QString &path, const QList<ArchiveEntry> &entries)
{
    archive *writer = archive_write_new();
    archive_write_add_filter_zstd(writer);
    archive_write_set_format_pax_restricted(writer);
    bool ok = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const ArchiveEntry &item : entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.constData());
        archive_entry_set_mtime(entry, 1'800'000'000, 0);
        switch (item.kind) {
        case ArchiveEntry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.data.size());
            break;
        case ArchiveEntry::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.target.constData());
            break;
        case ArchiveEntry::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.target.constData());
            break;
        case ArchiveEntry::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdevmajor(entry, 1);
            archive_entry_set_rdevminor(entry, 3);
            break;
        case ArchiveEntry::pipe:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_entry_set_perm(entry, mode_t(item.mode));
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        if (ok && item.kind == ArchiveEntry::file && !item.data.isEmpty())
            ok = archive_write_data(writer, item.data.constData(), size_t(item.data.size())) == item.data.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

QList<ArchiveEntry> bundleEntries(const QString &version, const QString &build, const QString &identifier,
                                  const QByteArray &program)
{
    const QByteArray info = QJsonDocument(QJsonObject{{u"identifier"_s, identifier},
                                                      {u"version"_s, version},
                                                      {u"build"_s, build}})
                                .toJson(QJsonDocument::Compact);
    return {
        {"bundle.json", ArchiveEntry::file, info, {}, 0644},
        {"bin/", ArchiveEntry::folder, {}, {}, 0755},
        {"bin/velmorrant-wallet", ArchiveEntry::file,
         program.isEmpty() ? readFile(QStringLiteral(WALLET_UPDATE_DRIVER)) : program, {}, 0755},
    };
}

QString testPublicKey()
{
    return QString::fromLatin1(readFile(QStringLiteral(WALLET_UPDATE_TEST_KEYS "/update-test-key.public")).trimmed());
}

QString signWithTestKey(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral(WALLET_UPDATE_SIGN),
                  {u"sign"_s, QStringLiteral(WALLET_UPDATE_TEST_KEYS "/update-test-key.secret"), path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromLatin1(process.readAllStandardOutput().trimmed());
}

QByteArray feedXml(const QList<FeedRelease> &releases)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<updates>\n";
    for (const FeedRelease &release : releases) {
        xml += "  <release version=\"" + release.version.toUtf8() + "\" build=\"" + release.build.toUtf8() + '"';
        if (release.informationOnly) {
            xml += " informationOnly=\"true\"";
        } else {
            xml += " url=\"" + release.url.toHtmlEscaped().toUtf8() + "\" length=\"" + QByteArray::number(release.length)
                + "\" signature=\"" + release.signature.toUtf8() + '"';
        }
        xml += "/>\n";
    }
    return xml + "</updates>\n";
}

QList<ArchiveEntry> listFiles(QList<ArchiveEntry> entries)
{
    QJsonArray files;
    for (const ArchiveEntry &entry : std::as_const(entries)) {
        const QByteArray name = entry.name.startsWith("./") ? entry.name.mid(2) : entry.name;
        if (!name.isEmpty() && name != "bundle.json")
            files.append(QString::fromUtf8(name));
    }
    for (ArchiveEntry &entry : entries) {
        QJsonObject info = QJsonDocument::fromJson(entry.data).object();
        if (entry.name == "bundle.json" && !info.isEmpty() && !info.contains(u"files"_s)) {
            info.insert(u"files"_s, files);
            entry.data = QJsonDocument(info).toJson(QJsonDocument::Compact);
        }
    }
    return entries;
}

FeedRelease publishRelease(const QString &updates, const QString &origin, const QString &version,
                           const QString &build, const QList<ArchiveEntry> &given)
{
    // As a release is made: bundle.json lists what it installs.
    const QList<ArchiveEntry> entries = listFiles(given);
    const QString name = u"VELMORRANT-Dodazu-"_s + version + u"-x86_64.tar.zst"_s;
    QDir().mkpath(updates + u"/downloads"_s);
    const QString path = updates + u"/downloads/"_s + name;
    FeedRelease release;
    if (!writeArchive(path, entries))
        return release;
    release.version = version;
    release.build = build;
    release.url = origin + u"/downloads/"_s + name;
    release.length = quint64(QFileInfo(path).size());
    release.signature = signWithTestKey(path);
    return release;
}

bool writeFeed(const QString &updates, const QList<FeedRelease> &releases)
{
    QDir().mkpath(updates);
    return writeFile(updates + u"/updates.xml"_s, feedXml(releases));
}

bool makeTree(const QString &path, const QString &version, const QString &build, int fillers)
{
    if (!QDir().mkpath(path + u"/bin"_s) || !QDir().mkpath(path + u"/share/filler"_s))
        return false;
    const QString program = path + u"/bin/velmorrant-wallet"_s;
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(WALLET_UPDATE_DRIVER), program) || ::chmod(QFile::encodeName(program).constData(), 0755) != 0)
        return false;
    QJsonArray files{u"bin/velmorrant-wallet"_s, u"share/filler/"_s};
    for (int i = 0; i < fillers; ++i)
        files.append(u"share/filler/%1.txt"_s.arg(i));
    const QByteArray info = QJsonDocument(QJsonObject{{u"identifier"_s, u"com.velmorrant.wallet"_s},
                                                      {u"version"_s, version},
                                                      {u"build"_s, build},
                                                      {u"files"_s, files}})
                                .toJson(QJsonDocument::Compact);
    if (!writeFile(path + u"/bundle.json"_s, info))
        return false;
    for (int i = 0; i < fillers; ++i) {
        if (!writeFile(path + u"/share/filler/%1.txt"_s.arg(i), "filler " + build.toUtf8() + ' ' + QByteArray::number(i)))
            return false;
    }
    return true;
}

QString addTree(const QString &bundle, const QString &version, const QString &build, int fillers)
{
    const QString tree = bundle + u"/builds/"_s + UpdateBundle::newTreeName(build);
    return makeTree(tree, version, build, fillers) ? tree : QString();
}

bool makeBundle(const QString &path, const QString &version, const QString &build, int fillers)
{
    const QString tree = addTree(path, version, build, fillers);
    if (tree.isEmpty() || !QFile::link(QFileInfo(tree).fileName(), path + u"/builds/current"_s))
        return false;
    for (const QString &entry : {u"bin"_s, u"bundle.json"_s, u"share"_s}) {
        if (!QFile::link(u"builds/current/"_s + entry, path + u'/' + entry))
            return false;
    }
    return true;
}

QString inPlace(const QString &bundle)
{
    return bundle + u"/builds/current"_s;
}

namespace {

QString linkTargetOf(const QString &path)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    target.truncate(qMax<ssize_t>(length, 0));
    return QFile::decodeName(target);
}

// The entries of folder as holderState() shows them, prefix before each.
void describeEntries(const QString &folder, const QString &prefix, QStringList &state)
{
    static const QRegularExpression uuid(u"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"_s);
    for (const QString &name : folderEntries(folder)) {
        const QString path = folder + u'/' + name;
        QString shown = prefix + QString(name).replace(uuid, u"*"_s);
        const QFileInfo info(path);
        if (info.isSymLink()) {
            const QString target = linkTargetOf(path);
            // A bundle's own link to the entry of its tree in place.
            if (target == u"builds/current/"_s + name && info.exists())
                continue;
            shown += u" -> "_s + QString(target).replace(uuid, u"*"_s);
        } else if (info.isDir() && QFileInfo(path + u"/builds"_s).isDir() && !QFileInfo(path + u"/builds"_s).isSymLink()) {
            describeEntries(path, shown + u'/', state);
            continue;
        } else if (name == u"builds"_s && !prefix.isEmpty() && info.isDir()) {
            describeEntries(path, shown + u'/', state);
            continue;
        } else if (const auto identity = UpdateBundle::read(path)) {
            shown += u'=' + identity->build;
        }
        state.append(shown);
    }
}

} // namespace

QStringList holderState(const QString &holder)
{
    QStringList state;
    describeEntries(holder, QString(), state);
    state.sort();
    return state;
}

QStringList installedAt(const QString &build)
{
    return {u"Wallet/builds/"_s + build + u"-*="_s + build, u"Wallet/builds/current -> "_s + build + u"-*"_s};
}

QStringList withTree(QStringList state, const QString &build)
{
    state.append(u"Wallet/builds/"_s + build + u"-*="_s + build);
    state.sort();
    return state;
}

QMap<QString, QByteArray> treeManifest(const QString &root)
{
    QMap<QString, QByteArray> manifest;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray description = QByteArray::number(st.st_mode, 8);
        if (S_ISREG(st.st_mode))
            description += ' ' + QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        else if (S_ISLNK(st.st_mode))
            description += " -> " + QFile::encodeName(QFile::symLinkTarget(path));
        manifest.insert(QDir(root).relativeFilePath(path), description);
    }
    return manifest;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {

// A session bus that starts no service of its own.
const char *const privateBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void endKeyringProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(30000);
}

} // namespace

KeyringPrompt::~KeyringPrompt()
{
    endKeyringProcess(m_keyring);
    endKeyringProcess(m_bus);
}

bool KeyringPrompt::start(const QString &account, const QByteArray &secret)
{
    QTemporaryFile config;
    if (!config.open() || config.write(privateBusConfig) < 0 || !config.flush())
        return false;
    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bus.start(u"dbus-daemon"_s, {u"--config-file"_s, config.fileName(), u"--nofork"_s, u"--print-address"_s});
    QElapsedTimer timer;
    timer.start();
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && timer.elapsed() < 30000)
        m_bus.waitForReadyRead(200);
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    if (m_address.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(QStringLiteral(WALLET_SECRET_PROMPT_DOUBLE), {account, QString::fromUtf8(secret)});
    return waitFor("ready\n", 30000);
}

bool KeyringPrompt::waitForPrompt(int timeoutMs)
{
    return waitFor("prompting\n", timeoutMs);
}

bool KeyringPrompt::answer(int timeoutMs)
{
    m_keyring.write("\n");
    return waitFor("unlocked\n", timeoutMs);
}

bool KeyringPrompt::waitFor(const QByteArray &line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_said.contains(line) && m_keyring.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        if (m_keyring.waitForReadyRead(100))
            m_said += m_keyring.readAllStandardOutput();
    }
    m_said += m_keyring.readAllStandardOutput();
    return m_said.contains(line);
}
