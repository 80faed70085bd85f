// ctest: timeout 900
#include "PrivateDisplay.h"
#include "TestMain.h"
#include "UpdateTestSupport.h"

#include "update/bundle/ReleaseArchive.h"
#include "update/offer/BundleUpdateEngine.h"
#include "update/trial/TrialWords.h"

#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"
#include "update/bundle/UpdateBundle.h"
#include "update/trial/UpdateNetwork.h"
#include "update/trial/UpdateRelaunch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Environment = QList<std::pair<QString, QString>>;

namespace {

// Release 102's programs that pass every check of the archive and cannot
// run at all.
const QByteArray notAProgram = "not a program\n";

// The update driver with a library it needs renamed: an ELF the dynamic
// loader refuses before main().
QByteArray missingLibraryProgram()
{
    QFile file(QStringLiteral(WALLET_UPDATE_DRIVER));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray program = file.readAll();
    const QByteArray needed("libQCoro6Core.so.0", 19);
    if (!program.contains(needed))
        return {};
    return program.replace(needed, QByteArray("libQCoro6Gone.so.0", 19));
}

// The processes whose program lies under folder.
QList<int> runningFrom(const QString &folder)
{
    QList<int> found;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (isPid && QFile::symLinkTarget(u"/proc/"_s + entry + u"/exe"_s).startsWith(folder + u'/'))
            found.append(pid);
    }
    return found;
}

// The feed the application reads when it is tried as a release (the
// double's, over HTTPS), and the authority it trusts for it.
QString g_applicationFeed;
QString g_applicationAuthority;

// The environment of the application run in folder: its own settings,
// caches, data and runtime folders, and no service at all.
QProcessEnvironment applicationEnvironment(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, folder + u"/config"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, folder + u"/cache"_s);
    environment.insert(u"XDG_DATA_HOME"_s, folder + u"/data"_s);
    QDir().mkpath(folder + u"/runtime"_s);
    QFile::setPermissions(folder + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_s, folder + u"/runtime"_s);
    // Nothing listens there.
    environment.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, u"http://127.0.0.1:9"_s);
    // Tried as a release: the releases' key, and the double's feed, which a
    // build on trial must read itself to be accepted.
    environment.insert(u"WALLET_DEVELOPMENT_UPDATE_KEY"_s, testPublicKey());
    environment.insert(u"WALLET_DEVELOPMENT_UPDATE_FEED"_s, g_applicationFeed);
    environment.insert(u"WALLET_DEVELOPMENT_UPDATE_CA"_s, g_applicationAuthority);
    return environment;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a program said without the phases (and the failures) of the first
// check of build's updater on trial: whether a build that fails or is stopped
// got as far as that check, or through it, depends on how fast the computer is.
QStringList withoutChecksOf(const QString &build, const QStringList &lines)
{
    QStringList kept;
    bool trial = false;
    for (const QString &line : lines) {
        if (line.startsWith(u"build "_s))
            trial = line == u"build "_s + build;
        if (!(trial && (line.startsWith(u"phase "_s) || line.startsWith(u"failure "_s))))
            kept.append(line);
    }
    return kept;
}

QString withoutChecksOf(const QString &build, const QByteArray &said)
{
    return withoutChecksOf(build, QString::fromUtf8(said).split(u'\n')).join(u'\n');
}

// The state with entry added, sorted.
QStringList withEntry(QStringList state, const QString &entry)
{
    state.append(entry);
    state.sort();
    return state;
}

// The tree of build in the bundle Wallet in holder ("" when there is none).
QString treeIn(const QString &holder, const QString &build)
{
    const QString builds = holder + u"/Wallet/builds"_s;
    const QString name = QDir(builds).entryList({build + u"-*"_s}, QDir::Dirs).value(0);
    return name.isEmpty() ? QString() : builds + u'/' + name;
}

// A TCP port on this computer whose connections a thread of its own hands
// on, one by one, until it goes.
class LoopbackPort
{
public:
    ~LoopbackPort()
    {
        stop();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // Listens on port, or on any free one for 0; false when it cannot.
    bool listen(quint16 port)
    {
        if (m_listener < 0)
            m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }

    quint16 port() const { return m_port; }

    // Each connection goes to take (which owns it) on the port's thread.
    void accept(std::function<void(int client)> take)
    {
        m_accepting = std::thread([this, take = std::move(take)] {
            while (!m_stop) {
                pollfd waiting {m_listener, POLLIN, 0};
                if (::poll(&waiting, 1, 100) != 1)
                    continue;
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    take(client);
            }
        });
    }

    void stop()
    {
        m_stop = true;
        if (m_accepting.joinable())
            m_accepting.join();
    }
    bool stopping() const { return m_stop; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic_bool m_stop = false;
    std::thread m_accepting;
};

// An X display reached the way ssh's X11 forwarding offers one: a TCP port
// at 127.0.0.1:6000+n that passes a client on to the real server (a private
// Xvfb that itself asks for the cookie) only when the client shows the
// session's cookie, and closes any other connection at once without a byte.
class ForwardedDisplay
{
public:
    ~ForwardedDisplay()
    {
        m_port.stop();
        for (std::thread &relay : m_relays)
            relay.join();
    }

    // The cookie file is written into folder; false when anything fails.
    bool start(const QString &folder)
    {
        m_cookie = QByteArray(16, '\0');
        for (char &byte : m_cookie)
            byte = char(QRandomGenerator::global()->bounded(256));
        m_authority = folder + u"/Xauthority"_s;
        // One entry for every display (FamilyWild, no number).
        QByteArray entry;
        const auto field = [&entry](const QByteArray &bytes) {
            entry.append(char(bytes.size() >> 8)).append(char(bytes.size() & 0xff)).append(bytes);
        };
        entry.append("\xff\xff", 2);
        field({});
        field({});
        field("MIT-MAGIC-COOKIE-1");
        field(m_cookie);
        QFile file(m_authority);
        if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size())
            return false;
        file.close();
        if (!m_server.start(640, 480, m_authority))
            return false;
        for (int number = 40; number < 100 && m_name.isEmpty(); ++number) {
            if (m_port.listen(quint16(6000 + number)))
                m_name = u"127.0.0.1:%1"_s.arg(number);
        }
        if (m_name.isEmpty())
            return false;
        m_port.accept([this](int client) { m_relays.emplace_back([this, client] { relay(client); }); });
        return true;
    }

    // DISPLAY and XAUTHORITY of the session.
    QString name() const { return m_name; }
    QString authority() const { return m_authority; }

private:
    static bool readExactly(int socket, char *into, size_t size)
    {
        size_t got = 0;
        while (got < size) {
            const ssize_t now = ::recv(socket, into + got, size - got, 0);
            if (now <= 0)
                return false;
            got += size_t(now);
        }
        return true;
    }

    void relay(int client)
    {
        char head[12];
        QByteArray setup;
        int server = -1;
        if (readExactly(client, head, sizeof head)) {
            const bool little = head[0] == 'l';
            const auto word = [&](int at) {
                const auto a = quint8(head[at]);
                const auto b = quint8(head[at + 1]);
                return little ? a | b << 8 : a << 8 | b;
            };
            const int nameSize = word(6);
            const int dataSize = word(8);
            QByteArray rest((nameSize + 3) / 4 * 4 + (dataSize + 3) / 4 * 4, '\0');
            if (readExactly(client, rest.data(), size_t(rest.size()))
                && rest.mid((nameSize + 3) / 4 * 4, dataSize) == m_cookie) {
                setup = QByteArray(head, sizeof head) + rest;
                const QByteArray path = "/tmp/.X11-unix/X" + m_server.name().mid(1).toLatin1();
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                    || ::send(server, setup.constData(), size_t(setup.size()), MSG_NOSIGNAL) != setup.size()) {
                    ::close(server);
                    server = -1;
                }
            }
        }
        // Without the cookie: closed, not a byte said.
        while (server >= 0 && !m_port.stopping()) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(ends, 2, 100) <= 0)
                continue;
            bool open = true;
            for (int i = 0; i < 2 && open; ++i) {
                if (!ends[i].revents)
                    continue;
                char bytes[4096];
                const ssize_t got = ::recv(ends[i].fd, bytes, sizeof bytes, 0);
                open = got > 0 && ::send(ends[1 - i].fd, bytes, size_t(got), MSG_NOSIGNAL) == got;
            }
            if (!open)
                break;
        }
        if (server >= 0)
            ::close(server);
        ::close(client);
    }

    PrivateDisplay m_server;
    QByteArray m_cookie;
    QString m_authority;
    QString m_name;
    LoopbackPort m_port;
    std::vector<std::thread> m_relays;
};

// A feed out of reach that counts its tries: a port on this computer that
// takes each connection and closes it, before a byte of TLS: at once, or,
// holding, when the test says.
class ClosingPort
{
public:
    ~ClosingPort()
    {
        m_port.stop();
        closeHeld();
    }

    bool start(bool holding = false)
    {
        m_holding = holding;
        if (!m_port.listen(0))
            return false;
        m_port.accept([this](int client) {
            ++m_tries;
            const std::lock_guard guard(m_mutex);
            if (m_holding)
                m_held.push_back(client);
            else
                ::close(client);
        });
        return true;
    }

    // Closes the connections it holds, and from now on every one at once.
    void closeHeld()
    {
        const std::lock_guard guard(m_mutex);
        m_holding = false;
        for (const int client : std::exchange(m_held, {}))
            ::close(client);
    }

    QString feed() const { return u"https://127.0.0.1:%1/updates.xml"_s.arg(m_port.port()); }
    int tries() const { return m_tries; }

private:
    std::atomic_int m_tries = 0;
    std::mutex m_mutex;
    bool m_holding = false;
    std::vector<int> m_held;
    LoopbackPort m_port;
};

// A network path that changes under the programs: a port on this computer
// that hands each connection on to the port it leads to when the connection
// comes (the service, or a captive portal that answers with a certificate of
// its own), once it has closed the first ones it was told to drop.
class SwitchingRelay
{
public:
    ~SwitchingRelay()
    {
        m_port.stop();
        m_stop = true;
        for (std::thread &relay : m_relays)
            relay.join();
    }

    bool start(quint16 to, int drop = 0)
    {
        m_to = to;
        m_drop = drop;
        if (!m_port.listen(0))
            return false;
        m_port.accept([this](int client) {
            ++m_connections;
            if (m_drop > 0) {
                --m_drop;
                ::close(client);
                return;
            }
            m_relays.emplace_back([this, client, to = quint16(m_to)] { relay(client, to); });
        });
        return true;
    }

    // Connections from now on lead to port to.
    void leadTo(quint16 to) { m_to = to; }
    QString feed() const { return u"https://127.0.0.1:%1/updates.xml"_s.arg(m_port.port()); }
    // The connections it was asked for, dropped ones too.
    int connections() const { return m_connections; }

private:
    void relay(int client, quint16 to)
    {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(to);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool open = ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        while (open && !m_stop) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(ends, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!ends[i].revents)
                    continue;
                char bytes[4096];
                const ssize_t got = ::recv(ends[i].fd, bytes, sizeof bytes, 0);
                open = got > 0 && ::send(ends[1 - i].fd, bytes, size_t(got), MSG_NOSIGNAL) == got;
            }
        }
        ::close(server);
        ::close(client);
    }

    LoopbackPort m_port;
    std::atomic<quint16> m_to = 0;
    std::atomic_int m_drop = 0;
    std::atomic_int m_connections = 0;
    std::atomic_bool m_stop = false;
    std::vector<std::thread> m_relays;
};

} // namespace

// A bundle that updates itself end to end: the program of a bundle at build
// 100 (tests/tools/update_driver.cpp) checks the double over HTTPS, places
// the signed release 101 in the bundle's builds/ and relaunches into its trial,
// watching the new program started from its own tree. The bundle's path
// names build 100 until 101 is accepted (its launch ended, then it ran on or
// quit normally); then the path names 101 and the old tree goes. A build
// that fails its trial in any way goes, build 100 runs again at once with the
// notice, and the failed build is not offered again. A trial cut short (the
// supervisor killed) leaves build 100 at the path and is tried again at the
// next start. A second start during a trial hands over to it; a folder that
// others may write is refused before anything is read.
class UpdateInstallTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TestTls m_tls;
    UpdateDouble m_double;
    QString m_updates;
    FeedRelease m_release;
    QMap<QString, QByteArray> m_newTree;
    int m_case = 0;

    struct Install {
        QString folder;
        QString holder;
        QString bundle;
    };

    // A bundle at build 100, as installed.
    Install freshInstall(int fillers = 300)
    {
        Install install;
        install.folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        install.holder = install.folder + u"/installed"_s;
        install.bundle = install.holder + u"/Wallet"_s;
        QDir().mkpath(install.holder);
        makeBundle(install.bundle, u"1.0.0"_s, u"100"_s, fillers);
        QDir().mkpath(install.folder + u"/data"_s);
        return install;
    }

    // Release 102, as programs that fail their trial are published.
    FeedRelease publishBroken(const QByteArray &program = {})
    {
        const FeedRelease broken = publishRelease(m_updates, m_double.origin(), u"1.0.2"_s, u"102"_s,
                                                  bundleEntries(u"1.0.2"_s, u"102"_s, u"com.velmorrant.wallet"_s, program));
        writeFeed(m_updates, {broken});
        return broken;
    }

    // The settings in extra come last: they may stand in for any of the
    // install's (another runtime folder, for one).
    void prepare(QProcess &process, const Install &install, const Environment &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A new build is accepted soon after its launch unless a test says;
        // a build that does not answer by a minute later hangs.
        environment.insert(u"WALLET_RELAUNCH_TRIAL_MS"_s, u"300"_s);
        environment.insert(u"WALLET_RELAUNCH_ANSWER_MS"_s, u"60000"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, install.folder + u"/config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, install.folder + u"/data"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, install.folder + u"/cache"_s);
        // The instance lock of the install's own.
        QDir().mkpath(install.folder + u"/runtime"_s);
        QFile::setPermissions(install.folder + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_s, install.folder + u"/runtime"_s);
        environment.insert(u"WALLET_TEST_UPDATE_FEED"_s, m_double.origin() + u"/updates.xml"_s);
        environment.insert(u"WALLET_TEST_UPDATE_ORIGIN"_s, m_double.origin());
        environment.insert(u"WALLET_TEST_UPDATE_KEY"_s, testPublicKey());
        environment.insert(u"WALLET_TEST_UPDATE_CA"_s, m_tls.authority);
        for (const auto &[name, value] : extra)
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
        process.setProgram(install.bundle + u"/bin/velmorrant-wallet"_s);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A group of its own: a relaunch's supervisor and the program it
        // watches are killed together, as by a power cut.
        process.setChildProcessModifier([] { ::setsid(); });
    }

    static void killAll(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning)
            ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
    }

    QStringList run(const Install &install, const Environment &extra = {}, int *code = nullptr)
    {
        QProcess process;
        prepare(process, install, extra);
        process.start();
        if (!process.waitForFinished(120000))
            killAll(process);
        if (code)
            *code = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Reads the output of a running program until a line says `line`.
    static bool readUntil(QProcess &process, const QByteArray &line, QByteArray &seen, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        process.waitForStarted(60000);
        while (!seen.contains(line) && process.state() == QProcess::Running && timer.elapsed() < timeoutMs) {
            if (process.waitForReadyRead(50))
                seen += process.readAllStandardOutput();
        }
        seen += process.readAllStandardOutput();
        return seen.contains(line);
    }

    // Build 101, started on trial by the test's word, tries nothing: a file
    // of the customer's in the bundle's folder keeps it from updating there,
    // and goes once it has said so. Gives the pid of build 101, or 0.
    static pid_t triedNothing(QProcess &process, const Install &install, QByteArray &seen)
    {
        if (!readUntil(process, "build 101\n", seen))
            return 0;
        const QString notes = install.bundle + u"/notes.txt"_s;
        {
            QFile file(notes);
            if (!file.open(QIODevice::WriteOnly) || file.write("mine\n") != 5)
                return 0;
        }
        const pid_t build = runningFrom(treeIn(install.holder, u"101"_s)).value(0);
        if (build <= 0 || ::kill(build, SIGUSR1) != 0 || !readUntil(process, "tried nothing", seen))
            return 0;
        return QFile::remove(notes) ? build : 0;
    }

    static QByteArray defaultsOf(const Install &install)
    {
        return contentsOf(install.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s);
    }

    static const QStringList &installing()
    {
        static const QStringList lines{u"build 100"_s, u"phase checking"_s, u"phase available"_s, u"phase downloading"_s,
                                       u"phase verifying"_s, u"phase ready"_s, u"phase installing"_s, u"relaunch"_s};
        return lines;
    }

    // Build 100 again, from the bundle's path, in the process started first:
    // it shows why instead of checking.
    static const QStringList &backAfter102()
    {
        static const QStringList lines = backAfter(u"102"_s, u"did not start"_s);
        return lines;
    }

    static QStringList backAfter(const QString &build, const QString &why)
    {
        return {u"build 100"_s, u"phase failed"_s, u"failure build "_s + build + u' ' + why + u"; the previous build is back"_s,
                u"relaunch failed"_s};
    }

    // The public key of a pair other than the one releases are signed with.
    QString otherPublicKey()
    {
        const QString secret = m_dir.path() + u"/other-key.secret"_s;
        const QString key = m_dir.path() + u"/other-key.public"_s;
        if (!QFileInfo::exists(key)
            && QProcess::execute(QStringLiteral(WALLET_UPDATE_SIGN), {u"keygen"_s, secret, key}) != 0)
            return {};
        return QString::fromLatin1(contentsOf(key).trimmed());
    }

    // The application itself as build 100 in place in the bundle, and as
    // build 101 in a tree beside it.
    struct ApplicationBundle {
        QString folder;
        QString holder;
        QString bundle;
        QString tree; // of build 101
    };

    ApplicationBundle applicationBundle()
    {
        ApplicationBundle made;
        made.folder = m_dir.path() + u"/application-%1"_s.arg(++m_case);
        made.holder = made.folder + u"/installed"_s;
        made.bundle = made.holder + u"/Wallet"_s;
        if (!makeBundle(made.bundle, u"1.0.0"_s, u"100"_s))
            return {};
        const QString previous = QFileInfo(inPlace(made.bundle)).canonicalFilePath();
        made.tree = addTree(made.bundle, u"1.0.1"_s, u"101"_s);
        if (made.tree.isEmpty())
            return {};
        for (const QString &root : {previous, made.tree}) {
            if (!QFile::remove(root + u"/bin/velmorrant-wallet"_s)
                || !QFile::copy(QStringLiteral(WALLET_APP_EXECUTABLE), root + u"/bin/velmorrant-wallet"_s))
                return {};
        }
        // Kept for its trial as the installer keeps it: the release 101
        // signed, read from the double's feed (applicationEnvironment).
        const QString kept = made.folder + u"/cache/com.velmorrant.wallet/Trial/build-101"_s;
        const QString archive = m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s;
        QDir().mkpath(QFileInfo(kept).path());
        QFile digest(kept + u".sha256"_s), signature(kept + u".signature"_s), feed(kept + u".feed"_s);
        if (!QFile::copy(archive, kept + u".tar.zst"_s) || !digest.open(QIODevice::WriteOnly)
            || !signature.open(QIODevice::WriteOnly) || !feed.open(QIODevice::WriteOnly))
            return {};
        digest.write(QCryptographicHash::hash(contentsOf(archive), QCryptographicHash::Sha256).toHex());
        signature.write(m_release.signature.toLatin1());
        feed.write(applicationEnvironment(made.folder).value(u"WALLET_DEVELOPMENT_UPDATE_FEED"_s).toUtf8());
        return made;
    }

    // The application at the bundle's path as the supervisor of build 101's
    // trial, its output (the new build's too) merged; false when it did not
    // start.
    // With handsLock, it holds the instance lock of the application's
    // session from its start, handed down as an install hands it down.
    static bool startSupervisor(QProcess &supervisor, const ApplicationBundle &application, QProcessEnvironment environment,
                                bool handsLock = false)
    {
        environment.insert(u"WALLET_RELAUNCH_TRIAL"_s, application.tree);
        WalletInstanceLock lock(application.folder + u"/runtime/com.velmorrant.wallet"_s);
        if (handsLock) {
            if (lock.acquire() != WalletInstanceLock::Result::locked)
                return false;
            environment.insert(u"WALLET_RELAUNCH_LOCK"_s, QString::number(lock.descriptor()));
        }
        supervisor.setProcessEnvironment(environment);
        supervisor.setProcessChannelMode(QProcess::MergedChannels);
        const int handed = lock.descriptor();
        supervisor.setChildProcessModifier([handed] {
            ::setsid();
            if (handed >= 0)
                ::fcntl(handed, F_SETFD, 0);
        });
        supervisor.start(application.bundle + u"/bin/velmorrant-wallet"_s);
        // This test's descriptor closes with lock: the supervisor's holds it.
        return supervisor.waitForStarted(30000);
    }

    // The application as the supervisor of build 101's trial on display (an
    // X11 one), its trial not over before the test acts, however slow the
    // computer; false when it did not start or did not get as far as
    // listening for further launches.
    static bool superviseOn(QProcess &supervisor, const ApplicationBundle &application, const QString &display,
                            QByteArray &said)
    {
        QProcessEnvironment environment = applicationEnvironment(application.folder);
        environment.insert(u"DISPLAY"_s, display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"WALLET_RELAUNCH_TRIAL_MS"_s, u"600000"_s);
        return startSupervisor(supervisor, application, environment) && saw(supervisor, said, "hears further launches");
    }

    // Reads what process says until it has said text.
    static bool saw(QProcess &process, QByteArray &said, const QByteArray &text)
    {
        return QTest::qWaitFor([&] { return (said += process.readAll()).contains(text); }, 60000) || said.contains(text);
    }

    // Reads what the supervisor says until it has said failed and build 100
    // has started in its place (its own start, listening for further
    // launches).
    static bool previousRunsAfter(QProcess &supervisor, QByteArray &said, const QByteArray &failed)
    {
        if (!saw(supervisor, said, failed))
            return false;
        return QTest::qWaitFor(
            [&] {
                said += supervisor.readAll();
                return said.indexOf("hears further launches", said.indexOf(failed)) >= 0;
            },
            60000);
    }

    static xcb_atom_t atomNamed(xcb_connection_t *x11, const QByteArray &name)
    {
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            x11, xcb_intern_atom(x11, 0, quint16(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        return found;
    }

    // The top-level window of the program with pid on the display x11 is
    // connected to, once it has one (XCB_NONE after a minute).
    static xcb_window_t windowOf(xcb_connection_t *x11, int pid)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
        const xcb_atom_t pidAtom = atomNamed(x11, "_NET_WM_PID");
        xcb_window_t window = XCB_NONE;
        (void)QTest::qWaitFor(
            [&] {
                xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x11, xcb_query_tree(x11, root), nullptr);
                if (!tree)
                    return false;
                const xcb_window_t *children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree) && window == XCB_NONE; ++i) {
                    xcb_get_property_reply_t *owner = xcb_get_property_reply(
                        x11, xcb_get_property(x11, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
                    if (owner && xcb_get_property_value_length(owner) == 4
                        && *static_cast<const quint32 *>(xcb_get_property_value(owner)) == quint32(pid))
                        window = children[i];
                    std::free(owner);
                }
                std::free(tree);
                return window != XCB_NONE;
            },
            60000);
        return window;
    }

    // Closes the window of the program with pid on this session's display
    // as the customer does through the desktop (the window manager's
    // WM_DELETE_WINDOW); false when it has none.
    static bool closeWindowOf(int pid)
    {
        if (pid <= 0)
            return false;
        xcb_connection_t *x11 = xcb_connect(nullptr, nullptr);
        const auto disconnect = qScopeGuard([x11] { xcb_disconnect(x11); });
        if (xcb_connection_has_error(x11))
            return false;
        const xcb_window_t window = windowOf(x11, pid);
        if (window == XCB_NONE)
            return false;
        // Shown: a window not yet shown takes no close (a loaded computer
        // shows it some time after it is made).
        const bool shown = QTest::qWaitFor(
            [&] {
                xcb_get_window_attributes_reply_t *attributes
                    = xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, window), nullptr);
                const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                return viewable;
            },
            60000);
        if (!shown)
            return false;
        xcb_client_message_event_t close {};
        close.response_type = XCB_CLIENT_MESSAGE;
        close.format = 32;
        close.window = window;
        close.type = atomNamed(x11, "WM_PROTOCOLS");
        close.data.data32[0] = atomNamed(x11, "WM_DELETE_WINDOW");
        close.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x11, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&close));
        return xcb_flush(x11) > 0;
    }

    // Closes the window of the program running from tree as closeWindowOf()
    // does, and again every few seconds until the program has ended: a close
    // that lands early, while the program makes its window anew on a loaded
    // computer, is lost, and the customer closes the window again.
    static bool closeUntilEnded(const QString &tree)
    {
        QElapsedTimer since;
        return QTest::qWaitFor(
            [&] {
                const int program = runningFrom(tree).value(0);
                if (program <= 0)
                    return true;
                if (!since.isValid() || since.elapsed() > 3000) {
                    closeWindowOf(program);
                    since.start();
                }
                return false;
            },
            60000);
    }

    // Starts build 100 with settings, its output (build 101's, and its own as
    // the supervisor of 101's trial, begun at the first start and resumed
    // after) merged into seen; once 101 runs, the feed answers 503 and 101's
    // launch ends. Gives 101's pid, or 0.
    pid_t startOfflineTrial(QProcess &process, const Install &install, const Environment &settings, bool first,
                            QByteArray &seen)
    {
        prepare(process, install, settings + Environment{{u"WALLET_TEST_UPDATE_INSTALLS"_s, first ? u"1"_s : u"0"_s}});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        if (!readUntil(process, "build 101\n", seen))
            return 0;
        m_double.answerWith(u"/updates.xml"_s, 503);
        m_double.clearRequests();
        const pid_t build = pid_t(runningFrom(treeIn(install.holder, u"101"_s)).value(0));
        return build > 0 && ::kill(build, SIGUSR1) == 0 ? build : 0;
    }

    static QStringList onTrialAt100()
    {
        return {u"Wallet/builds/100-*=100"_s, u"Wallet/builds/101-*=101"_s, u"Wallet/builds/current -> 100-*"_s};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tls.make(m_dir.path()));
        // The test's own calls to the double (its control interface) trust it too.
        m_tls.trustAuthority();
        m_updates = m_dir.path() + u"/updates"_s;
        QVERIFY(writeFeed(m_updates, {}));
        QVERIFY(m_double.start(m_updates, m_tls));
        g_applicationFeed = m_double.origin() + u"/updates.xml"_s;
        g_applicationAuthority = m_tls.authority;

        // Release 101: the same program, other fillers.
        QList<ArchiveEntry> entries = bundleEntries(u"1.0.1"_s, u"101"_s);
        entries.append({"share/filler/", ArchiveEntry::folder, {}, {}, 0755});
        for (int i = 0; i < 300; ++i)
            entries.append({"share/filler/" + QByteArray::number(i) + ".txt", ArchiveEntry::file, "new " + QByteArray::number(i), {}, 0644});
        m_release = publishRelease(m_updates, m_double.origin(), u"1.0.1"_s, u"101"_s, entries);
        QVERIFY(!m_release.signature.isEmpty());
        QVERIFY(writeFeed(m_updates, {m_release}));
        // What an installed 101 looks like.
        const QString reference = m_dir.path() + u"/reference"_s;
        QDir().mkpath(reference);
        QString error;
        QVERIFY2(ReleaseArchive::unpack(ReleaseArchive::Archive(m_updates + u"/downloads/VELMORRANT-Dodazu-1.0.1-x86_64.tar.zst"_s), reference, {}, {}, &error),
                 qPrintable(error));
        m_newTree = treeManifest(reference);
    }

    void cleanup()
    {
        writeFeed(m_updates, {m_release});
    }

    void aSignedNewerReleaseIsTriedThenPutInPlace()
    {
        const Install install = freshInstall();
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList output = run(install);
        // The new program, watched by the old one in the same process; its
        // updater starts once it is accepted.
        QCOMPARE(output, installing() + QStringList({u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        // The old bundle is kept as the backup of build 100.
        QCOMPARE(treeManifest(install.folder + u"/data/com.velmorrant.wallet/UpdateBackups/build-100"_s), oldTree);
        QCOMPARE(folderEntries(install.folder + u"/cache/com.velmorrant.wallet/Updates"_s), QStringList());
    }

    // The bundle is one folder: moved into another folder (one rename, as a
    // drag in the file manager or `mv` makes it) or copied with `cp -a`
    // after an accepted update or a failed trial, it starts there with the
    // build in place, <bundle>/bundle.json names that build, and nothing of
    // it is left behind; a copy is whole without its original.
    void theBundleMovesAndCopiesWhole_data()
    {
        QTest::addColumn<bool>("fails");  // the release's trial fails
        QTest::addColumn<bool>("copied"); // cp -a, then the original goes
        QTest::newRow("moved after an accepted update") << false << false;
        QTest::newRow("copied after an accepted update") << false << true;
        QTest::newRow("moved after a failed trial") << true << false;
        QTest::newRow("copied after a failed trial") << true << true;
    }

    void theBundleMovesAndCopiesWhole()
    {
        QFETCH(bool, fails);
        QFETCH(bool, copied);
        if (fails)
            publishBroken();
        const QString build = fails ? u"100"_s : u"101"_s;
        const Install install = freshInstall(20);
        const QStringList updated = run(install, {{u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s}});
        QVERIFY2(updated.contains(fails ? u"relaunch failed"_s : u"accepted"_s), qPrintable(updated.join(u'|')));
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(install.holder).isEmpty(); }, 30000));

        Install moved = install;
        moved.holder = install.folder + u"/elsewhere"_s;
        moved.bundle = moved.holder + u"/Wallet"_s;
        QVERIFY(QDir().mkpath(moved.holder));
        if (copied) {
            QCOMPARE(QProcess::execute(u"cp"_s, {u"-a"_s, install.bundle, moved.bundle}), 0);
            QVERIFY(QDir(install.bundle).removeRecursively());
        } else {
            QCOMPARE(::rename(QFile::encodeName(install.bundle).constData(), QFile::encodeName(moved.bundle).constData()), 0);
        }
        QCOMPARE(folderEntries(install.holder), QStringList());
        QCOMPARE(QJsonDocument::fromJson(contentsOf(moved.bundle + u"/bundle.json"_s)).object().value(u"build"_s).toString(), build);
        QCOMPARE(run(moved, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build "_s + build, u"phase checking"_s, u"phase current"_s}));
        QCOMPARE(holderState(moved.holder), installedAt(build));
        QCOMPARE(folderEntries(install.holder), QStringList());
    }

    // The bundle is moved into another folder while a new build is on trial
    // (once its first check has ended, or before its launch has): the verdict
    // is carried out where the bundle is then (the supervisor follows it by
    // the lock it holds on its folder): an accepted build is put in place
    // there, and after a failure the previous build runs again from there;
    // nothing is left in the old folder.
    void aTrialOutlastsAMoveOfItsBundle_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("accepted") << false;
        QTest::newRow("failed") << true;
    }

    void aTrialOutlastsAMoveOfItsBundle()
    {
        QFETCH(bool, fails);
        const Install install = freshInstall(20);
        // Accepted 5 s after its check: the test moves the bundle between the two.
        Environment settings{{u"WALLET_TEST_UPDATE_HOLD"_s, u"1"_s}, {u"WALLET_RELAUNCH_TRIAL_MS"_s, u"5000"_s}};
        if (fails)
            settings += Environment{{u"WALLET_TEST_UPDATE_LAUNCH"_s, u"signal"_s},
                                    {u"WALLET_TEST_UPDATE_BREAK"_s, u"101"_s},
                                    {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"launch"_s},
                                    {u"WALLET_TEST_UPDATE_CRASH_MS"_s, u"300"_s}};
        QProcess process;
        prepare(process, install, settings);
        process.start();
        const auto stop = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, fails ? "build 101\n" : "build 101\nphase checking\nphase current\n", seen), seen.constData());
        const int trial = runningFrom(treeIn(install.holder, u"101"_s)).value(0);
        QVERIFY(trial > 0);
        const QString moved = install.folder + u"/elsewhere"_s;
        QVERIFY(QDir().mkpath(moved));
        QCOMPARE(::rename(QFile::encodeName(install.bundle).constData(), QFile::encodeName(moved + u"/Wallet"_s).constData()), 0);
        if (fails)
            QCOMPARE(::kill(pid_t(trial), SIGUSR1), 0);
        const QString build = fails ? u"100"_s : u"101"_s;
        QVERIFY2(readUntil(process, fails ? "relaunch failed\n" : "accepted\n", seen), seen.constData());
        // The build that runs, from the bundle's new place; the tree that
        // went is removed by that start's clean-up.
        QVERIFY2(QTest::qWaitFor([&] { return holderState(moved) == installedAt(build); }, 60000),
                 qPrintable(holderState(moved).join(u'|')));
        // The previous build in the supervisor's process; or the supervisor
        // and the build it accepted.
        QCOMPARE(runningFrom(moved).size(), fails ? 1 : 2);
        QCOMPARE(folderEntries(install.holder), QStringList());
        QCOMPARE(defaultsOf(install).contains("failedBuild=101"), fails);
    }

    void thePathNamesThePreviousBuildUntilTheNewOneIsAccepted_data()
    {
        QTest::addColumn<bool>("quits");
        QTest::newRow("the new build runs on") << false;
        QTest::newRow("the customer quit the new build after its launch and first check") << true;
    }

    void thePathNamesThePreviousBuildUntilTheNewOneIsAccepted()
    {
        QFETCH(bool, quits);
        const Install install = freshInstall(300);
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList before = holderState(install.holder);
        QProcess process;
        // The new build's launch ends when this test says.
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_HOLD"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"signal"_s},
                 {u"WALLET_TEST_UPDATE_QUIT"_s, quits ? u"checked"_s : QString()}});
        process.start();
        const auto stop = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        // On trial: build 100 at the path, 101 beside it.
        QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
        QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
        const QList<int> trial = runningFrom(treeIn(install.holder, u"101"_s));
        QCOMPARE(trial.size(), 1);
        QCOMPARE(runningFrom(install.holder).size(), 2); // the supervisor and the new build
        QCOMPARE(::kill(trial.value(0), SIGUSR1), 0);
        if (!quits) {
            QVERIFY2(readUntil(process, "phase checking\nphase current\naccepted\n", seen), seen.constData());
        } else {
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
        }
        // Accepted: the path names 101, and the old tree is gone.
        QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        killAll(process);
        QCOMPARE(run(install), (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s}));
    }

    void aBuildThatFailsItsTrialGivesWayToThePreviousOne_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("breakAt");
        QTest::addColumn<bool>("started"); // it says its build
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("trial");
        // Without a program of its own, release 102 is the update driver
        // told to break as that build. The trial would accept it only after
        // 10 min unless a row says: a failure is never waited out.
        QTest::newRow("cannot start: a library is missing") << missingLibraryProgram() << QString() << false << QString() << QString();
        QTest::newRow("not a program") << notAProgram << QString() << false << QString() << QString();
        QTest::newRow("exits with 1 at once") << QByteArray() << u"start"_s << false << QString() << QString();
        QTest::newRow("draws and crashes before its launch ends") << QByteArray() << u"frame"_s << true << QString() << QString();
        QTest::newRow("ends its launch and crashes 3 s later") << QByteArray() << u"launch"_s << true << QString() << QString();
        QTest::newRow("never ends its launch") << QByteArray() << u"never"_s << true << u"1500"_s << QString();
        // No word from its event loop after its launch: a hang is no
        // acceptance (within the trial and as long again, 5 s at least; here
        // half a second).
        QTest::newRow("stops after its launch ended") << QByteArray() << u"stop"_s << true << QString() << u"500"_s;
        QTest::newRow("its event loop blocks after its launch ended") << QByteArray() << u"block"_s << true << QString() << u"500"_s;
        // Nobody else can run while the supervisor holds the instance lock.
        QTest::newRow("says another copy runs while its supervisor holds the lock")
            << QByteArray() << u"handover"_s << false << QString() << QString();
    }

    void aBuildThatFailsItsTrialGivesWayToThePreviousOne()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, breakAt);
        QFETCH(bool, started);
        QFETCH(QString, limit);
        QFETCH(QString, trial);
        QVERIFY(breakAt.isEmpty() != program.isEmpty());
        publishBroken(program);
        const Install install = freshInstall(20);
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList before = holderState(install.holder);
        const Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                                   {u"WALLET_RELAUNCH_TRIAL_MS"_s, trial.isEmpty() ? u"600000"_s : trial},
                                   {u"WALLET_RELAUNCH_ANSWER_MS"_s, trial.isEmpty() ? u"600000"_s : trial},
                                   {u"WALLET_RELAUNCH_LIMIT_MS"_s, limit},
                                   {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                                   {u"WALLET_TEST_UPDATE_BREAK_AT"_s, breakAt}};
        int code = 0;
        // Had the trial waited for its time, run() would have given up first.
        const QStringList output = withoutChecksOf(u"102"_s, run(install, settings, &code));
        QCOMPARE(output, installing() + (started ? QStringList{u"build 102"_s} : QStringList()) + backAfter102());
        QCOMPARE(code, 1);
        // It was ended (a stopped program only by SIGKILL).
        QCOMPARE(runningFrom(install.holder), QList<int>());
        // The path never left build 100, and the new tree is gone.
        QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
        QCOMPARE(holderState(install.holder), before);
        // The next run is not offered 102 again.
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
        // A newer one is.
        writeFeed(m_updates, {m_release, publishRelease(m_updates, m_double.origin(), u"1.0.3"_s, u"103"_s,
                                                          bundleEntries(u"1.0.3"_s, u"103"_s))});
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase available"_s}));
    }

    // A stop is no failure: the session ends, a task manager ends the new
    // build, or the customer quits on its launch screen. Nothing is
    // recorded, the new tree stays, nothing starts by itself, and the next
    // start tries the build again.
    void aStopLeavesTheTrialUndecided_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("SIGTERM to the new build before its launch ends") << u"term build"_s;
        QTest::newRow("SIGKILL to the new build before its launch ends") << u"kill build"_s;
        // The end of a session stops every process, one after the other: the
        // supervisor may hear its own stop after its program has ended.
        QTest::newRow("SIGTERM to the new build, then to the supervisor") << u"term build, then supervisor"_s;
        QTest::newRow("SIGHUP to the supervisor and the new build at once") << u"hup group"_s;
        QTest::newRow("a quit the customer asked for on the launch screen") << u"quit"_s;
        // The stop passed on does not end it (stuck in the kernel, say): it
        // is killed a while after, a stop all the same.
        QTest::newRow("SIGTERM to the supervisor, the new build deaf to it") << u"term supervisor, deaf build"_s;
    }

    void aStopLeavesTheTrialUndecided()
    {
        QFETCH(QString, stop);
        const Install install = freshInstall(20);
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList before = holderState(install.holder);
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 // On its launch screen until stopped.
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"0"_s},
                 {u"WALLET_TEST_UPDATE_QUIT"_s, stop == u"quit"_s ? u"asked"_s : QString()},
                 {u"WALLET_TEST_UPDATE_DEAF"_s, stop.endsWith(u"deaf build"_s) ? u"1"_s : QString()}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        // Its id stays with the test once it has ended (QProcess forgets it).
        const pid_t supervisor = pid_t(process.processId());
        QVERIFY(supervisor > 0);
        const QString tree = treeIn(install.holder, u"101"_s);
        if (stop != u"quit"_s) {
            QCOMPARE(runningFrom(tree).size(), 1);
            const int signal = stop.startsWith(u"term"_s) ? SIGTERM : stop.startsWith(u"hup"_s) ? SIGHUP : SIGKILL;
            if (stop.endsWith(u"group"_s)) {
                ::kill(-supervisor, signal);
            } else if (stop.startsWith(u"term supervisor"_s)) {
                ::kill(supervisor, signal);
            } else {
                const int build = runningFrom(tree).value(0);
                QVERIFY(build > 0);
                ::kill(pid_t(build), signal);
                if (stop.endsWith(u"supervisor"_s)) {
                    // Once the supervisor has reaped its program.
                    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(u"/proc/%1"_s.arg(build)); }, 30000));
                    ::kill(supervisor, signal);
                }
            }
        }
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(60000));
        seen += process.readAllStandardOutput();
        // Nothing ran after it: build 100 did not come back.
        QVERIFY2(withoutChecksOf(u"101"_s, seen).endsWith(u"relaunch\nbuild 101\n"_s), seen.constData());
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(install.holder).isEmpty(); }, 30000));
        QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
        QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
        QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
        if (stop.endsWith(u"deaf build"_s))
            QVERIFY2(defaultsOf(install).contains("stoppedTrials=101:1"), defaultsOf(install).constData());

        // The next start tries it and accepts it.
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        QVERIFY(!defaultsOf(install).contains("stoppedTrials"));
    }

    // A build stopped before its launch ended in three trials in a row fails
    // at the next start, so that no loop of trials keeps the customer
    // without a program: a quit before its launch ended counts too, whoever
    // asked for it (nothing usable ran).
    void threeTrialsStoppedBeforeTheirLaunchEndedFailTheBuild_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("ended by SIGTERM") << u"killed"_s;
        QTest::newRow("quit as the customer asked") << u"asked"_s;
    }

    void threeTrialsStoppedBeforeTheirLaunchEndedFailTheBuild()
    {
        QFETCH(QString, stop);
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        const Environment quits{{u"WALLET_TEST_UPDATE_QUIT"_s, stop}, {u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}};
        QCOMPARE(run(install, quits), installing() + QStringList{u"build 102"_s});
        for (int again = 0; again < 2; ++again)
            QCOMPARE(run(install, quits), QStringList{u"build 102"_s});
        QCOMPARE(holderState(install.holder), withTree(before, u"102"_s));
        // The fourth start does not try it: build 100 runs and says why.
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}), backAfter102());
        QCOMPARE(holderState(install.holder), before);
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
    }

    // The new build's updater starts during its trial and makes its first
    // check, which the service answers only after the build's own trial
    // time: the build is not accepted before that check has ended, and an
    // updater that crashes, hangs or exits with 1 there fails the trial like
    // any other fault: build 100 is back with the notice, and 102 is not
    // offered again.
    void theTrialCoversTheUpdatersFirstCheck_data()
    {
        QTest::addColumn<QString>("breakAt");
        QTest::newRow("its updater crashes at its first check") << u"check"_s;
        QTest::newRow("its event loop hangs after its first check") << u"hang"_s;
        QTest::newRow("it exits with 1 after its first check") << u"fail"_s;
    }

    void theTrialCoversTheUpdatersFirstCheck()
    {
        QFETCH(QString, breakAt);
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        QProcess process;
        // A build that does not answer 5 s after its check hangs. It waits
        // for this test's word before its updater starts.
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                 {u"WALLET_RELAUNCH_TRIAL_MS"_s, u"300"_s},
                 {u"WALLET_RELAUNCH_ANSWER_MS"_s, u"5000"_s},
                 {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_AT"_s, breakAt}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 102\n", seen), seen.constData());
        // A gate of this row's own: one opened stays open.
        const QString gate = u"first check, "_s + breakAt;
        m_double.holdNext(u"/updates.xml"_s, gate);
        m_double.clearRequests();
        const auto open = qScopeGuard([this, gate] { m_double.openGate(gate); });
        const int build = runningFrom(treeIn(install.holder, u"102"_s)).value(0);
        QVERIFY(build > 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        QVERIFY(QTest::qWaitFor([&] { return m_double.requestedPaths().contains(u"/updates.xml"_s); }, 60000));
        // Past its trial time (its launch has ended), still checking.
        QTest::qWait(1000);
        m_double.openGate(gate);
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        const QStringList trial{u"build 102"_s, u"phase checking"_s, u"phase current"_s};
        QCOMPARE(QString::fromUtf8(seen).split(u'\n', Qt::SkipEmptyParts), installing() + trial + backAfter102());
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(runningFrom(install.holder), QList<int>());
        QCOMPARE(holderState(install.holder), before);
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
    }

    // The trial proves the new build's update path before it accepts it:
    // its updater reads the feed the previous build read, and its own key
    // verifies the archive it was installed from. A build without a key,
    // with another key, or that cannot read the feed fails, build 100 runs
    // again, and its sheet says the new build could not have updated itself.
    // Whose fault a feed not read is, the network at one moment tells:
    // build 100 reads the feed itself once build 102's tries have failed, and
    // asks it to read again right after a read of its own that succeeds. A
    // feed out of reach for build 102's tries only (a 503 while the service
    // restarts, a network that comes up late; at its own address too) fails
    // nothing: it reads when asked, and is accepted. A feed build 100 reads
    // before and after build 102 fails to read it is the new build's fault:
    // its own address out of reach (its connection closed at once here), an
    // answer that is no feed. A feed neither reads (5xx, 429, a 403, a portal
    // that breaks TLS for both) proves nothing and fails nothing: the build is
    // not accepted on the network's excuse, the trial stays open, and the
    // customer's quit meanwhile is no stop. A build without a TLS backend says
    // so itself, and fails whatever the network does. A connection that broke
    // once is tried again at any address. With the kept release gone or
    // changed nothing is proved: build 100 runs again, nothing recorded, and
    // 102 is offered again; kept without its SHA-256 (an earlier
    // installer's), the key still proves it, and a key that does not verify
    // it proves nothing. A build that looks for its kept release in the
    // wrong place, which build 100 finds whole, fails.
    void aBuildThatCouldNotUpdateItselfFailsItsTrial_data()
    {
        QTest::addColumn<QString>("key");  // "none", "other", or the releases' own
        QTest::addColumn<QString>("feed"); // "unreadable", "another address" (out of reach), "dropped elsewhere" (its
                                           // first connection closed there; "dropped elsewhere thrice": its tries'),
                                           // a status the double answers where build 100 read it ("503 thrice": to
                                           // build 102's tries only), "portal" (TLS broken there), "no TLS" (its own;
                                           // "no TLS, 503": the double answers 503 to build 100 too), the kept
                                           // release "gone", "changed" (a byte of it), "undigested" (without its
                                           // SHA-256) or "sought elsewhere" (by build 102), or as it was
        QTest::addColumn<QString>("why");  // of the failure; "" for accepted, "nothing" for nothing proved, "open"
                                           // for nothing decided
        const QString keyFault = u"cannot verify releases with its key"_s;
        const QString feedFault = u"cannot read the update feed"_s;
        QTest::newRow("no release key") << u"none"_s << QString() << keyFault;
        QTest::newRow("another release key") << u"other"_s << QString() << keyFault;
        QTest::newRow("a feed it cannot read") << QString() << u"unreadable"_s << feedFault;
        QTest::newRow("a feed out of reach for its tries only") << QString() << u"503 thrice"_s << QString();
        QTest::newRow("a feed out of reach for its tries only at another address")
            << QString() << u"dropped elsewhere thrice"_s << QString();
        QTest::newRow("a feed out of reach for both builds") << QString() << u"503"_s << u"open"_s;
        QTest::newRow("a feed answering too many requests to both builds") << QString() << u"429"_s << u"open"_s;
        QTest::newRow("a feed out of reach at another address") << QString() << u"another address"_s << feedFault;
        QTest::newRow("a feed out of reach and another key") << u"other"_s << u"503"_s << keyFault;
        QTest::newRow("a feed answering 403 to both builds") << QString() << u"403"_s << u"open"_s;
        QTest::newRow("a portal that breaks TLS for both builds") << QString() << u"portal"_s << u"open"_s;
        QTest::newRow("no TLS backend of its own") << QString() << u"no TLS"_s << feedFault;
        QTest::newRow("no TLS backend of its own, the feed out of reach for the previous build too")
            << QString() << u"no TLS, 503"_s << feedFault;
        QTest::newRow("a connection dropped once at another address") << QString() << u"dropped elsewhere"_s << QString();
        QTest::newRow("its kept release sought in the wrong place") << QString() << u"sought elsewhere"_s << keyFault;
        QTest::newRow("its kept release without its digest") << QString() << u"undigested"_s << QString();
        QTest::newRow("its kept release without its digest, another key") << u"other"_s << u"undigested"_s << u"nothing"_s;
        QTest::newRow("its kept release gone, another key") << u"other"_s << u"gone"_s << u"nothing"_s;
        QTest::newRow("its kept release changed") << QString() << u"changed"_s << u"nothing"_s;
    }

    void aBuildThatCouldNotUpdateItselfFailsItsTrial()
    {
        QFETCH(QString, key);
        QFETCH(QString, feed);
        QFETCH(QString, why);
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        // Its updater starts on this test's word, once build 100's check is over.
        Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                             {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                             {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                             {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"path"_s}};
        if (!key.isEmpty())
            settings.append({u"WALLET_TEST_UPDATE_BREAK_KEY"_s, key == u"none"_s ? QString() : otherPublicKey()});
        // The customer quits a build whose trial stays open.
        if (why == u"open"_s)
            settings.append({u"WALLET_TEST_UPDATE_QUIT"_s, u"signal"_s});
        // An answer that is no feed (the release's archive), or a port that
        // closes every connection at once.
        ClosingPort away;
        // The feed both builds read, through a path the portal takes over
        // once build 102 runs.
        SwitchingRelay path;
        TestTls portalTls;
        UpdateDouble portal;
        if (feed == u"portal"_s) {
            const QString portalFolder = m_dir.path() + u"/portal-%1"_s.arg(++m_case);
            QVERIFY(QDir().mkpath(portalFolder));
            QVERIFY(portalTls.make(portalFolder));
            QVERIFY(portal.start(m_updates, portalTls));
            QVERIFY(path.start(quint16(m_double.port())));
            settings.append({u"WALLET_TEST_UPDATE_FEED"_s, path.feed()});
        } else if (feed.startsWith(u"no TLS"_s)) {
            settings.append({u"WALLET_TEST_UPDATE_BREAK_TLS"_s, u"1"_s});
        } else if (feed.startsWith(u"dropped elsewhere"_s)) {
            QVERIFY(path.start(quint16(m_double.port()), feed.endsWith(u"thrice"_s) ? UpdateNetwork::feedTries : 1));
            settings.append({u"WALLET_TEST_UPDATE_BREAK_FEED"_s, path.feed()});
        } else if (feed == u"sought elsewhere"_s) {
            settings.append({u"WALLET_TEST_UPDATE_BREAK_KEPT"_s, u"1"_s});
        } else if (feed == u"unreadable"_s) {
            settings.append({u"WALLET_TEST_UPDATE_BREAK_FEED"_s,
                             m_double.origin() + u"/downloads/VELMORRANT-Dodazu-1.0.2-x86_64.tar.zst"_s});
        } else if (feed == u"another address"_s) {
            QVERIFY(away.start());
            settings.append({u"WALLET_TEST_UPDATE_BREAK_FEED"_s, away.feed()});
        }
        QProcess process;
        prepare(process, install, settings);
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 102\n", seen), seen.constData());
        const int status = feed.section(u' ', 0, 0).toInt();
        if (status)
            m_double.answerWith(u"/updates.xml"_s, status, feed.endsWith(u"thrice"_s) ? UpdateNetwork::feedTries : -1);
        // Only build 100 reads the double, which answers it 503.
        if (feed == u"no TLS, 503"_s)
            m_double.answerWith(u"/updates.xml"_s, 503);
        if (feed == u"portal"_s)
            path.leadTo(quint16(portal.port()));
        const auto answered = qScopeGuard([this] { m_double.clearAnswers(); });
        m_double.clearRequests();
        const QString kept = install.folder + u"/cache/com.velmorrant.wallet/Trial"_s;
        if (feed == u"gone"_s)
            QVERIFY(QDir(kept).removeRecursively());
        if (feed == u"undigested"_s)
            QVERIFY(QFile::remove(kept + u"/build-102.sha256"_s));
        if (feed == u"changed"_s) {
            QFile archive(kept + u"/build-102.tar.zst"_s);
            QVERIFY(archive.open(QIODevice::ReadWrite));
            QVERIFY(archive.seek(archive.size() / 2));
            const char byte = archive.read(1).at(0);
            QVERIFY(archive.seek(archive.size() / 2));
            QCOMPARE(archive.write(QByteArray(1, char(byte ^ 0x55))), 1);
        }
        const int build = runningFrom(treeIn(install.holder, u"102"_s)).value(0);
        QVERIFY(build > 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        if (why == u"open"_s) {
            // Both builds tried it (build 102 as often as build 100 after its
            // last try), and neither read it: the customer quits meanwhile.
            const auto tries = [&] {
                return feed == u"portal"_s ? path.connections() : int(m_double.requestedPaths().count(u"/updates.xml"_s));
            };
            QVERIFY(QTest::qWaitFor([&] { return tries() >= 2 * UpdateNetwork::feedTries; }, 60000));
            QCOMPARE(::kill(pid_t(build), SIGUSR2), 0);
        }
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        const QStringList output = withoutChecksOf(u"102"_s, QString::fromUtf8(seen).split(u'\n', Qt::SkipEmptyParts));
        if (why == u"open"_s) {
            // Neither accepted nor failed: the tree stays for the next start,
            // with what was kept for its trial, and the quit is no stop.
            QCOMPARE(output, installing() + QStringList{u"build 102"_s});
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(holderState(install.holder), withTree(before, u"102"_s));
            const QByteArray defaults = defaultsOf(install);
            QVERIFY2(!defaults.contains("failedBuild") && !defaults.contains("stoppedTrials"), defaults.constData());
            QVERIFY(QFileInfo::exists(install.folder + u"/cache/com.velmorrant.wallet/Trial/build-102.tar.zst"_s));
            return;
        }
        if (why.isEmpty()) {
            QCOMPARE(output, installing() + QStringList({u"build 102"_s, u"accepted"_s}));
            // Its tries, one of build 100's that read the feed, then the
            // read build 102 was asked for.
            if (status)
                QCOMPARE(m_double.requestedPaths().count(u"/updates.xml"_s), UpdateNetwork::feedTries + 2);
            // Its first connection there was closed: tried again; its tries'
            // all: read when asked.
            if (feed.startsWith(u"dropped elsewhere"_s))
                QCOMPARE(path.connections(), feed.endsWith(u"thrice"_s) ? UpdateNetwork::feedTries + 1 : 2);
            QCOMPARE(holderState(install.holder), installedAt(u"102"_s));
            QVERIFY(!QFileInfo::exists(install.folder + u"/cache/com.velmorrant.wallet/Trial"_s));
            QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
            // Back on the service's network, the next release is offered.
            m_double.clearAnswers();
            path.leadTo(quint16(m_double.port()));
            const FeedRelease next = publishRelease(m_updates, m_double.origin(), u"1.0.3"_s, u"103"_s,
                                                    bundleEntries(u"1.0.3"_s, u"103"_s));
            QVERIFY(writeFeed(m_updates, {next}));
            QCOMPARE(run(install, settings + Environment{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                     (QStringList{u"build 102"_s, u"phase checking"_s, u"phase available"_s}));
            return;
        }
        if (why == u"nothing"_s) {
            // Build 100 runs again, and 102 is offered to it again.
            const QStringList offered{u"build 100"_s, u"phase checking"_s, u"phase available"_s};
            QCOMPARE(output, installing() + QStringList{u"build 102"_s} + offered);
            QCOMPARE(holderState(install.holder), before);
            QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
            QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}), offered);
            return;
        }
        QCOMPARE(output, installing() + QStringList{u"build 102"_s} + backAfter(u"102"_s, why));
        QCOMPARE(process.exitCode(), 1);
        // A feed out of reach is tried again at its own address too, and
        // again when asked, once build 100 had read its own.
        if (feed == u"another address"_s)
            QCOMPARE(away.tries(), 2 * UpdateNetwork::feedTries);
        QCOMPARE(runningFrom(install.holder), QList<int>());
        QCOMPARE(holderState(install.holder), before);
        QVERIFY(defaultsOf(install).contains("failedBuild=102"));
        // What was kept for the trial went with its verdict.
        QVERIFY(!QFileInfo::exists(install.folder + u"/cache/com.velmorrant.wallet/Trial"_s));
    }

    // The network goes while the new build reads its feed at its own
    // address (its first connection there held, then every one closed):
    // build 100's read, made once the new build's last try has failed, meets
    // a 503 at each of its tries. Nothing is proved against the new build,
    // nor for it: the trial stays open, and the customer's quit meanwhile
    // leaves it for the next start, nothing recorded and no stop counted.
    void theNetworkGoneDuringTheNewBuildsReadDecidesNothing()
    {
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        ClosingPort away;
        QVERIFY(away.start(true));
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                 {u"WALLET_TEST_UPDATE_QUIT"_s, u"signal"_s},
                 {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"path"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_FEED"_s, away.feed()}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 102\n", seen), seen.constData());
        const auto answered = qScopeGuard([this] { m_double.clearAnswers(); });
        m_double.clearRequests();
        const int build = runningFrom(treeIn(install.holder, u"102"_s)).value(0);
        QVERIFY(build > 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        // Its first try is on its way: then the network goes.
        QVERIFY(QTest::qWaitFor([&] { return away.tries() == 1; }, 60000));
        m_double.answerWith(u"/updates.xml"_s, 503);
        away.closeHeld();
        // Build 100 read at each of its tries, after build 102's last.
        QVERIFY(QTest::qWaitFor(
            [&] { return m_double.requestedPaths().count(u"/updates.xml"_s) == UpdateNetwork::feedTries; }, 60000));
        QCOMPARE(away.tries(), UpdateNetwork::feedTries);
        QCOMPARE(::kill(pid_t(build), SIGUSR2), 0);
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        QCOMPARE(withoutChecksOf(u"102"_s, QString::fromUtf8(seen).split(u'\n', Qt::SkipEmptyParts)),
                 installing() + QStringList{u"build 102"_s});
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(holderState(install.holder), withTree(before, u"102"_s));
        const QByteArray defaults = defaultsOf(install);
        QVERIFY2(!defaults.contains("failedBuild") && !defaults.contains("stoppedTrials"), defaults.constData());
    }

    // A launch that never ends is the build's own fault, whatever its feed:
    // the feed out of reach for both builds (build 102's read fails at its
    // own address, build 100's meets a 503), the question of its feed stays
    // open, and yet the limit of its launch holds: its own reads are the
    // service's time, but build 100's reads and the pauses between rounds do
    // not hold its launch off. It fails, and build 100 runs again.
    void aLaunchThatNeverEndsFailsWhileItsFeedIsUndecided()
    {
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        ClosingPort away;
        QVERIFY(away.start());
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"0"_s},
                 {u"WALLET_RELAUNCH_LIMIT_MS"_s, u"8000"_s},
                 {u"WALLET_RELAUNCH_ROUND_MS"_s, u"100"_s},
                 {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"path"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_FEED"_s, away.feed()}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 102\n", seen), seen.constData());
        m_double.answerWith(u"/updates.xml"_s, 503);
        const auto answered = qScopeGuard([this] { m_double.clearAnswers(); });
        // Build 100's control reads take 4 s each: the limit is past before
        // the question stays open (had it waited, it would never end).
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        QCOMPARE(withoutChecksOf(u"102"_s, QString::fromUtf8(seen).split(u'\n', Qt::SkipEmptyParts)),
                 installing() + QStringList{u"build 102"_s} + backAfter102());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(away.tries() > 0);
        QCOMPARE(runningFrom(install.holder), QList<int>());
        QCOMPARE(holderState(install.holder), before);
        QVERIFY(defaultsOf(install).contains("failedBuild=102"));
    }

    // A trial offline from its start to its end: neither build reads the
    // feed. Build 100 reads it after each of build 101's reads fails, asks
    // it again a while after, and after as many rounds as a start allows
    // leaves the trial open: build 101 runs on, neither accepted on the
    // network's excuse nor failed. The customer's quit is no stop, the tree
    // stays, and the next start tries it again, offline too; after as many
    // starts as a trial may take, it is left unproved (build 100 runs and
    // says so, nothing is recorded), and offered again once the feed reads.
    void aTrialOfflineFromStartToEndStaysOpen()
    {
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        const Environment settings{{u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                                   {u"WALLET_TEST_UPDATE_QUIT"_s, u"signal"_s},
                                   {u"WALLET_RELAUNCH_ROUND_MS"_s, u"100"_s}};
        const auto answered = qScopeGuard([this] { m_double.clearAnswers(); });
        for (int start = 1; start <= UpdateRelaunch::trialStartsLimit; ++start) {
            QProcess process;
            const auto end = qScopeGuard([&process] { killAll(process); });
            QByteArray seen;
            const pid_t build = startOfflineTrial(process, install, settings, start == 1, seen);
            QVERIFY2(build > 0, seen.constData());
            if (start == 1) {
                // Every round of this start.
                QVERIFY2(readUntil(process, "stays open for the next start", seen), seen.constData());
                QCOMPARE(m_double.requestedPaths().count(u"/updates.xml"_s), 2 * TrialWords::feedRounds * UpdateNetwork::feedTries);
                QCOMPARE(runningFrom(treeIn(install.holder, u"101"_s)), QList<int>{build});
            } else {
                // Build 100's read has begun after build 101's tries.
                QVERIFY(QTest::qWaitFor(
                    [&] { return m_double.requestedPaths().count(u"/updates.xml"_s) > UpdateNetwork::feedTries; }, 60000));
            }
            QCOMPARE(::kill(pid_t(build), SIGUSR2), 0);
            QVERIFY(process.waitForFinished(60000));
            seen += process.readAll();
            QCOMPARE(process.exitCode(), 0);
            QVERIFY2(!seen.contains("accepted\n") && !seen.contains("build 100\nphase failed"), seen.constData());
            QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
            const QByteArray defaults = defaultsOf(install);
            QVERIFY2(!defaults.contains("failedBuild") && !defaults.contains("stoppedTrials")
                         && defaults.contains("trialStarts=101:" + QByteArray::number(start)),
                     defaults.constData());
        }
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase failed"_s,
                              u"failure build 101 was not accepted in the starts of its trial; the previous build is back"_s,
                              u"relaunch undecided"_s}));
        QCOMPARE(holderState(install.holder), before);
        const QByteArray defaults = defaultsOf(install);
        QVERIFY2(!defaults.contains("failedBuild") && !defaults.contains("trialStarts"), defaults.constData());
        m_double.clearAnswers();
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase available"_s}));
    }

    // The session ends while build 101 is on trial (here its launch screen
    // is closed), and at the next login the session manager starts the
    // program by the command it saved: the tree's own path, with
    // "-session". That is a start of the bundle: build 100 at the bundle's
    // path takes it, the trial goes on, counted, and 101 is accepted and put
    // in place with its updater.
    void aStartByATreesOwnPathIsAStartOfItsBundle()
    {
        const Install install = freshInstall(20);
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_QUIT"_s, u"asked"_s}}),
                 installing() + QStringList{u"build 101"_s});
        QVERIFY2(defaultsOf(install).contains("trialStarts=101:1"), defaultsOf(install).constData());
        const QString tree = treeIn(install.holder, u"101"_s);
        QVERIFY(!tree.isEmpty());
        QProcess process;
        prepare(process, install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}});
        process.setProgram(tree + u"/bin/velmorrant-wallet"_s);
        process.setArguments({u"-session"_s, u"10d2c0ffee_1700000000"_s});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        QVERIFY2(!defaultsOf(install).contains("trialStarts"), defaultsOf(install).constData());
    }

    // Offline for days, the customer's sessions end one after the other
    // while neither build reads the feed (the session's stop reaches every
    // process, or the supervisor alone): each session's end finds build 101
    // answering, is none of its doing, and counts nothing. Three in a row do
    // not fail it; once online, the next start proves and accepts it.
    void sessionsEndedWhileTheFeedIsOutOfReachFailNothing_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("group");
        QTest::newRow("SIGTERM to every process of the session") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP to the supervisor") << int(SIGHUP) << false;
    }

    void sessionsEndedWhileTheFeedIsOutOfReachFailNothing()
    {
        QFETCH(int, signal);
        QFETCH(bool, group);
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        const Environment settings{{u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s}, {u"WALLET_RELAUNCH_ROUND_MS"_s, u"100"_s}};
        const auto answered = qScopeGuard([this] { m_double.clearAnswers(); });
        for (int session = 1; session <= UpdateRelaunch::stopsBeforeFailure; ++session) {
            QProcess process;
            const auto end = qScopeGuard([&process] { killAll(process); });
            QByteArray seen;
            QVERIFY2(startOfflineTrial(process, install, settings, session == 1, seen) > 0, seen.constData());
            const pid_t supervisor = pid_t(process.processId());
            // Build 100's own read has begun after build 101's tries: the
            // question of its feed is open.
            QVERIFY(QTest::qWaitFor(
                [&] { return m_double.requestedPaths().count(u"/updates.xml"_s) > UpdateNetwork::feedTries; }, 60000));
            QCOMPARE(::kill(group ? -supervisor : supervisor, signal), 0);
            QVERIFY(process.waitForFinished(60000));
            seen += process.readAll();
            QVERIFY2(!seen.contains("accepted\n") && !seen.contains("build 100\nphase failed"), seen.constData());
            QVERIFY(QTest::qWaitFor([&] { return runningFrom(install.holder).isEmpty(); }, 30000));
            QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
            const QByteArray defaults = defaultsOf(install);
            QVERIFY2(!defaults.contains("failedBuild") && !defaults.contains("stoppedTrials")
                         && defaults.contains("trialStarts=101:" + QByteArray::number(session)),
                     defaults.constData());
        }
        m_double.clearAnswers();
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // The release a new build is tried with is kept for its trial before it
    // is installed: when it cannot be kept, the install fails, and build 100
    // stays as it was.
    void aReleaseThatCannotBeKeptForItsTrialIsNotInstalled()
    {
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        QDir().mkpath(install.folder + u"/cache/com.velmorrant.wallet"_s);
        QFile blocking(install.folder + u"/cache/com.velmorrant.wallet/Trial"_s);
        QVERIFY(blocking.open(QIODevice::WriteOnly));
        blocking.close();
        const QStringList output = run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}});
        const QStringList failed{u"phase failed"_s, u"failure install: cannot keep the release for the new build's trial"_s};
        QCOMPARE(output, installing().mid(0, installing().size() - 1) + failed);
        // Its tree was set aside; the next start removes it.
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase available"_s}));
        QCOMPARE(holderState(install.holder), before);
    }

    // A quit before the launch ended counts as a stop: a build stuck on its
    // launch screen that the customer closes three times fails at the next
    // start, and build 100 runs. A quit while the launch waits for the
    // service (here, the feed), or after the launch during the updater's
    // first check, is not counted: after three such quits the build is tried
    // again, and accepted. But every trial ends: quit so at every one of as
    // many starts as a trial may take, the build is left unproved at the
    // next start (build 100 runs and says so, nothing is recorded against
    // the build, and it is offered again).
    void aQuitBeforeTheLaunchEndedIsAStop_data()
    {
        QTest::addColumn<QString>("launch");
        QTest::addColumn<int>("quits");
        QTest::addColumn<QString>("outcome"); // "failed", "accepted", "unproved"
        const int stops = UpdateRelaunch::stopsBeforeFailure;
        const int limit = UpdateRelaunch::trialStartsLimit;
        QTest::newRow("stuck on its launch screen") << u"stuck"_s << stops << u"failed"_s;
        QTest::newRow("its launch waits for a slow service") << u"slow service"_s << stops << u"accepted"_s;
        QTest::newRow("its first check is slow after its launch") << u"slow check"_s << stops << u"accepted"_s;
        QTest::newRow("its launch waits for a slow service at every start") << u"slow service"_s << limit << u"unproved"_s;
        QTest::newRow("its first check is slow at every start") << u"slow check"_s << limit << u"unproved"_s;
    }

    void aQuitBeforeTheLaunchEndedIsAStop()
    {
        QFETCH(QString, launch);
        QFETCH(int, quits);
        QFETCH(QString, outcome);
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        const bool stuck = launch == u"stuck"_s;
        for (int round = 0; round < quits; ++round) {
            QProcess process;
            // A slow build waits for this test's word before its updater
            // starts; the stuck one never ends its launch.
            prepare(process, install,
                    {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                     {u"WALLET_TEST_UPDATE_QUIT"_s, u"signal"_s},
                     {u"WALLET_TEST_UPDATE_LAUNCH"_s, stuck ? u"0"_s : u"prompt"_s},
                     {u"WALLET_TEST_UPDATE_LAUNCH_AFTER_CHECK"_s, launch == u"slow service"_s ? u"1"_s : QString()}});
            process.start();
            const auto end = qScopeGuard([&process] { killAll(process); });
            QByteArray seen;
            QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
            const int build = runningFrom(treeIn(install.holder, u"101"_s)).value(0);
            QVERIFY(build > 0);
            // Of this row's own: one opened stays open.
            const QString gate = QString::fromLatin1(QTest::currentDataTag()) + u", quit %1"_s.arg(round);
            const auto open = qScopeGuard([this, gate] { m_double.openGate(gate); });
            if (stuck) {
                // Its check has ended: it waits for nothing but itself.
                QVERIFY2(readUntil(process, "phase current\n", seen), seen.constData());
            } else {
                m_double.holdNext(u"/updates.xml"_s, gate);
                m_double.clearRequests();
                QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
                QVERIFY(QTest::qWaitFor([&] { return m_double.requestedPaths().contains(u"/updates.xml"_s); }, 60000));
            }
            QCOMPARE(::kill(pid_t(build), SIGUSR2), 0);
            QVERIFY(process.waitForFinished(60000));
            seen += process.readAllStandardOutput();
            QCOMPARE(process.exitCode(), 0);
            QVERIFY2(withoutChecksOf(u"101"_s, seen).endsWith(u"build 101\n"_s), seen.constData());
            QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
        }
        const QStringList next = run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}});
        if (outcome == u"failed"_s) {
            QCOMPARE(next, backAfter(u"101"_s, u"did not start"_s));
            QCOMPARE(holderState(install.holder), before);
        } else if (outcome == u"accepted"_s) {
            QCOMPARE(next, (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
            QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        } else {
            QCOMPARE(next, (QStringList{u"build 100"_s, u"phase failed"_s,
                                        u"failure build 101 was not accepted in the starts of its trial; the previous build is back"_s,
                                        u"relaunch undecided"_s}));
            QCOMPARE(holderState(install.holder), before);
            const QByteArray defaults = defaultsOf(install);
            QVERIFY2(!defaults.contains("failedBuild") && !defaults.contains("stoppedTrials") && !defaults.contains("trialStarts"),
                     defaults.constData());
            QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                     (QStringList{u"build 100"_s, u"phase checking"_s, u"phase available"_s}));
        }
    }

    // Its event loop ends before it is accepted and nobody asked it to quit
    // (its code quits once its first check has ended): the build's own
    // fault, whatever it proved. It fails at once, the first time, and
    // build 100 runs again with the notice.
    void aBuildThatQuitsByItselfFailsAtOnce()
    {
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        int code = 0;
        const QStringList output = run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_QUIT"_s, u"1"_s}}, &code);
        QCOMPARE(output, installing() + QStringList({u"build 101"_s, u"phase checking"_s, u"phase current"_s})
                             + backAfter(u"101"_s, u"did not start"_s));
        QCOMPARE(code, 1);
        QCOMPARE(holderState(install.holder), before);
        QVERIFY(defaultsOf(install).contains("failedBuild=101"));
    }

    // A build that says the bundle's folder keeps it from updating there
    // proves nothing by saying so: build 100 looks at the folder itself. One
    // it finds clean makes the refusal the build's own (its check of the
    // folder is wrong, and it would never update itself): it fails, and
    // build 100 runs again with the notice. One that does hold other files
    // (put there during the trial) keeps the build from being put in place
    // and fails nothing: the tree stays, and build 100 runs and says why.
    void aBuildThatRefusesItsFolderIsJudgedByThePreviousBuild_data()
    {
        QTest::addColumn<bool>("clean");
        QTest::newRow("a clean folder it takes for one holding other files") << true;
        QTest::newRow("a file put in the bundle's folder during its trial") << false;
    }

    void aBuildThatRefusesItsFolderIsJudgedByThePreviousBuild()
    {
        QFETCH(bool, clean);
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        QProcess process;
        // Its updater starts on this test's word.
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                 {u"WALLET_TEST_UPDATE_BREAK"_s, clean ? u"101"_s : QString()},
                 {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"path"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_FOLDER"_s, u"1"_s}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        const QString notes = install.bundle + u"/notes.txt"_s;
        if (!clean) {
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine\n") == 5);
        }
        const int build = runningFrom(treeIn(install.holder, u"101"_s)).value(0);
        QVERIFY(build > 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        const QStringList output = QString::fromUtf8(seen).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(output.mid(0, installing().size() + 1) == installing() + QStringList{u"build 101"_s}, seen.constData());
        QVERIFY2(!output.contains(u"accepted"_s), seen.constData());
        if (clean) {
            // Ended as soon as the previous build disagreed, whatever it had said.
            const QStringList back = backAfter(u"101"_s, u"refuses a folder it could update in"_s);
            QVERIFY2(output.mid(output.size() - back.size()) == back, seen.constData());
            QCOMPARE(holderState(install.holder), before);
            QVERIFY(defaultsOf(install).contains("failedBuild=101"));
            return;
        }
        const QStringList back{u"build 100"_s, u"other files"_s, u"phase failed"_s, u"failure this copy cannot update itself"_s};
        QVERIFY2(output.mid(output.size() - back.size() - 1, back.size()) == back, seen.constData());
        QCOMPARE(holderState(install.holder), withEntry(withTree(before, u"101"_s), u"Wallet/notes.txt"_s));
        QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
    }

    // A build that tried nothing, as a file in the bundle's folder kept it
    // from updating there (build 100 finds the file too), proved nothing it
    // could update by: it is not put in place, even when the file is gone by
    // the time it is accepted (here the customer quits it after its launch
    // and its first check). Its tree stays, nothing is recorded against it,
    // and the next start tries it again in the clean folder, where it proves
    // its update path and is put in place.
    void aBuildThatTriedNothingIsNotPutInPlace()
    {
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        QProcess process;
        // Its updater starts on this test's word, and the customer quits it
        // on another; it is not accepted by running on meanwhile.
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                 {u"WALLET_TEST_UPDATE_QUIT"_s, u"signal"_s},
                 {u"WALLET_RELAUNCH_TRIAL_MS"_s, u"600000"_s}});
        // What build 100 says as the supervisor too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        const pid_t build = triedNothing(process, install, seen);
        QVERIFY2(build > 0, seen.constData());
        QCOMPARE(::kill(pid_t(build), SIGUSR2), 0);
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
        QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // An accepted build that cannot be put in place for now (here it tried
    // nothing, a file in the bundle's folder keeping it from updating there,
    // gone by the time it is accepted) is put off, and build 100 runs again:
    // the tree stays beside the bundle for a later start, with what was kept
    // for its trial, whatever build 100 clears at its own start, so that
    // nothing is fetched again. That later start tries it and puts it in
    // place. Meanwhile build 100 is not offered it again, also when the
    // bundle was moved before the trial was put off (its tree is found by its
    // name where the bundle is now).
    void aTrialPutOffKeepsItsTree_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("in its place") << false;
        QTest::newRow("the bundle moved before it was put off") << true;
    }

    void aTrialPutOffKeepsItsTree()
    {
        QFETCH(bool, moved);
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        QProcess process;
        prepare(process, install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s}});
        // What build 100 says as the supervisor too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        const pid_t build = triedNothing(process, install, seen);
        QVERIFY2(build > 0, seen.constData());
        const QString elsewhere = install.folder + u"/elsewhere"_s;
        if (moved) {
            QVERIFY(QDir().mkpath(elsewhere));
            QCOMPARE(::rename(QFile::encodeName(install.bundle).constData(),
                              QFile::encodeName(elsewhere + u"/Wallet"_s).constData()),
                     0);
        }
        // It runs on, is accepted and put off; build 100 runs, checks and
        // ends.
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAll();
        const qsizetype putOff = seen.indexOf("cannot be put in place now");
        // It is not offered to build 100 meanwhile: its tree waits.
        QVERIFY2(putOff > 0 && seen.indexOf("build 100\nphase checking\nphase current\n", putOff) > 0, seen.constData());
        if (moved) {
            QCOMPARE(holderState(elsewhere), withTree(before, u"101"_s));
            QCOMPARE(::rename(QFile::encodeName(elsewhere + u"/Wallet"_s).constData(),
                              QFile::encodeName(install.bundle).constData()),
                     0);
        }
        QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
        QVERIFY(QFileInfo::exists(install.folder + u"/cache/com.velmorrant.wallet/Trial/build-101.tar.zst"_s));
        QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // While the supervisor finishes its verdict with its program ended
    // (here build 102 failed to read its feed, asked to, between two of
    // build 100's reads that read it, and the customer quit it while the
    // second still runs), a start from the menu is told to wait, however
    // long that takes: it does not give up, and once the lock is free (the
    // verdict given, build 100 back and gone) it runs.
    void aStartWhileTheSupervisorFinishesItsVerdictWaitsAndRuns()
    {
        publishBroken();
        const Install install = freshInstall(20);
        ClosingPort away;
        QVERIFY(away.start());
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                 {u"WALLET_TEST_UPDATE_QUIT"_s, u"signal"_s},
                 {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"path"_s},
                 {u"WALLET_TEST_UPDATE_BREAK_FEED"_s, away.feed()}});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 102\n", seen), seen.constData());
        const QString gate = u"the supervisor's second read"_s;
        const auto open = qScopeGuard([this, gate] { m_double.openGate(gate); });
        m_double.clearRequests();
        const int build = runningFrom(treeIn(install.holder, u"102"_s)).value(0);
        QVERIFY(build > 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        // Asked once build 100 read the feed: its reads again; build 100's
        // next read waits at the double.
        QVERIFY2(readUntil(process, "is asked to read it again", seen), seen.constData());
        m_double.holdNext(u"/updates.xml"_s, gate);
        QVERIFY(QTest::qWaitFor([&] { return m_double.requestedPaths().count(u"/updates.xml"_s) == 2; }, 60000));
        QCOMPARE(::kill(pid_t(build), SIGUSR2), 0);
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(treeIn(install.holder, u"102"_s)).isEmpty(); }, 30000));
        // The application started from the menu, as the same user's session.
        QProcessEnvironment environment = applicationEnvironment(install.folder + u"/second"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, install.folder + u"/runtime"_s);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setChildProcessModifier([] { ::setsid(); });
        second.start(QStringLiteral(WALLET_APP_EXECUTABLE));
        const auto stopSecond = qScopeGuard([&second] { killAll(second); });
        QVERIFY2(readUntil(process, "asked to wait for the instance lock", seen), seen.constData());
        // Past the time a launch gives a copy that does not listen.
        QTest::qWait(WalletInstanceChannel::messageTimeoutMs + 1000);
        QCOMPARE(second.state(), QProcess::Running);
        m_double.openGate(gate);
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAll();
        QVERIFY2(seen.contains("failed to read it at its own address: its own fault"), seen.constData());
        QByteArray heard;
        QVERIFY2(saw(second, heard, "hears further launches"), heard.constData());
    }

    // The new build on trial starts with the environment a start of its own
    // gets, not with what the previous build chose for itself (its rendering
    // setup): otherwise a release that chooses otherwise would be tried with
    // the old choice and first run with its own after acceptance.
    void theTrialStartsWithTheSessionsEnvironment()
    {
        const Install install = freshInstall(20);
        QProcess process;
        prepare(process, install, {{u"WALLET_TEST_UPDATE_SHOW_ENV"_s, u"LP_NUM_THREADS"_s}});
        QProcessEnvironment environment = process.processEnvironment();
        environment.remove(u"LP_NUM_THREADS"_s);
        process.setProcessEnvironment(environment);
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QVERIFY(process.waitForFinished(120000));
        const QStringList first{u"build 100"_s, u"LP_NUM_THREADS unset"_s};
        const QStringList trial{u"build 101"_s, u"LP_NUM_THREADS unset"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s};
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 first + installing().mid(1) + trial);
    }

    // What an earlier trial of a build left counted (its tree gone another
    // way: removed by hand, or its supervisor killed as that trial ended)
    // counts nothing against a new install of the same build: its trial
    // starts anew, and it is accepted.
    void anInstallCountsItsTrialAnew_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("as many stops as fail a build")
            << "wallet.update.stoppedTrials=101:" + QByteArray::number(UpdateRelaunch::stopsBeforeFailure);
        QTest::newRow("as many starts as a trial may take")
            << "wallet.update.trialStarts=101:" + QByteArray::number(UpdateRelaunch::trialStartsLimit);
    }

    void anInstallCountsItsTrialAnew()
    {
        QFETCH(QByteArray, left);
        const Install install = freshInstall(20);
        QVERIFY(QDir().mkpath(install.folder + u"/config/com.velmorrant.wallet"_s));
        QFile defaults(install.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s);
        QVERIFY(defaults.open(QIODevice::WriteOnly) && defaults.write("[General]\n" + left + '\n') > 0);
        defaults.close();
        QCOMPARE(run(install),
                 installing() + QStringList({u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // The supervisor cannot keep its count of stopped trials (the user
    // defaults cannot be written: a full disk, a file that cannot be
    // written): a build stopped at every start would be tried at every
    // start, so it is not tried; build 100 runs, and 101 is offered again.
    void aTrialThatCannotBeCountedIsNotStarted()
    {
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        // Nothing can be written where the defaults file would be.
        QVERIFY(QDir().mkpath(install.folder + u"/config/com.velmorrant.wallet/defaults.conf/x"_s));
        const QStringList again{u"build 100"_s, u"phase checking"_s, u"phase available"_s};
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}}), installing() + again);
        QCOMPARE(runningFrom(install.holder), QList<int>());
        // Its tree was cleared away as one of no use: the download is all
        // that is lost, and 101 is offered again.
        QCOMPARE(holderState(install.holder), before);
    }

    // The new build's launch ends only once its first check of the feed has
    // ended (as the application's ends once its store has heard the
    // service), and the service holds that check far past the limit of the
    // launch: time spent waiting for the service is not the build's, so it
    // is accepted once the answer comes.
    void aLaunchHeldByASlowServiceIsAccepted()
    {
        const Install install = freshInstall(20);
        const int limitMs = 8000;
        QProcess process;
        // The new build waits for this test's word before its updater starts
        // (as for the customer's: not counted).
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"prompt"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH_AFTER_CHECK"_s, u"1"_s},
                 {u"WALLET_RELAUNCH_LIMIT_MS"_s, QString::number(limitMs)}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        m_double.holdNext(u"/updates.xml"_s, u"slow service"_s);
        m_double.clearRequests();
        const auto open = qScopeGuard([this] { m_double.openGate(u"slow service"_s); });
        const int build = runningFrom(treeIn(install.holder, u"101"_s)).value(0);
        QVERIFY(build > 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        QVERIFY(QTest::qWaitFor([&] { return m_double.requestedPaths().contains(u"/updates.xml"_s); }, 60000));
        // Held past the limit, by far.
        QTest::qWait(limitMs + 2000);
        seen += process.readAllStandardOutput();
        QVERIFY2(process.state() == QProcess::Running && seen.endsWith("build 101\nphase checking\n"), seen.constData());
        m_double.openGate(u"slow service"_s);
        QVERIFY2(readUntil(process, "accepted\n", seen), seen.constData());
        QVERIFY2(seen.endsWith("build 101\nphase checking\nphase current\naccepted\n"), seen.constData());
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // The session is frozen (Ctrl+Z stops the supervisor and the new build
    // together; a paused virtual machine) for longer than the launch may
    // take. Woken, the supervisor does not judge the build by the time it
    // did not run itself: the build ends its launch and is accepted.
    void aSupervisorFrozenPastTheLimitDoesNotFailTheBuild()
    {
        const Install install = freshInstall(20);
        // Far more than the new build takes to say its build (its launch
        // then waits for this test's signal, counted).
        const int limitMs = 20000;
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"signal"_s},
                 {u"WALLET_RELAUNCH_LIMIT_MS"_s, QString::number(limitMs)}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        const auto supervisor = pid_t(process.processId());
        const int build = runningFrom(treeIn(install.holder, u"101"_s)).value(0);
        QVERIFY(supervisor > 0 && build > 0);
        QCOMPARE(::kill(-supervisor, SIGSTOP), 0);
        QTest::qWait(limitMs + 2000);
        // The supervisor wakes first, its limit long past, the build still
        // stopped; a moment later the build too, and its launch ends.
        QCOMPARE(::kill(supervisor, SIGCONT), 0);
        QTest::qWait(1000);
        QCOMPARE(::kill(-supervisor, SIGCONT), 0);
        QCOMPARE(::kill(pid_t(build), SIGUSR1), 0);
        QVERIFY2(readUntil(process, "accepted\n", seen), seen.constData());
        QVERIFY2(seen.endsWith("build 101\nphase checking\nphase current\naccepted\n"), seen.constData());
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // The session is frozen early in a launch that is work, not a wait (the
    // build goes on with it once woken): the supervisor gives back all the
    // time the freeze took, not merely the few seconds an answer takes.
    void aLaunchFrozenOnItsWayGetsItsTimeBack()
    {
        const Install install = freshInstall(20);
        QProcess process;
        // Its launch works 6 s of the 12 s it may take, and is frozen for
        // 12 s on its way: given back only an answer's time (3 s), it would
        // run out.
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_LAUNCH_WORK_MS"_s, u"6000"_s},
                 {u"WALLET_RELAUNCH_LIMIT_MS"_s, u"12000"_s},
                 {u"WALLET_RELAUNCH_ANSWER_MS"_s, u"3000"_s}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        const auto supervisor = pid_t(process.processId());
        QVERIFY(supervisor > 0);
        QCOMPARE(::kill(-supervisor, SIGSTOP), 0);
        QTest::qWait(12000);
        QCOMPARE(::kill(-supervisor, SIGCONT), 0);
        QVERIFY2(readUntil(process, "accepted\n", seen), seen.constData());
        QVERIFY2(seen.endsWith("build 101\nphase checking\nphase current\naccepted\n"), seen.constData());
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // The display is forwarded as ssh does it: a connection that does not
    // show the session's cookie is closed without a byte. The supervisor
    // checks the display as a client of the session, with its cookie: the
    // display is there, so a build that fails is failed, and build 100 runs
    // again with the notice.
    void theDisplayIsCheckedWithTheSessionsCookie()
    {
        publishBroken();
        const Install install = freshInstall(20);
        ForwardedDisplay display;
        QVERIFY(display.start(install.folder));
        const QStringList before = holderState(install.holder);
        int code = 0;
        const QStringList output = run(install,
                                       {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                                        {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                                        {u"QT_QPA_PLATFORM"_s, u"xcb"_s},
                                        {u"DISPLAY"_s, display.name()},
                                        {u"XAUTHORITY"_s, display.authority()}},
                                       &code);
        QCOMPARE(output, installing() + backAfter102());
        QCOMPARE(code, 1);
        QCOMPARE(holderState(install.holder), before);
    }

    // Three trials of build 102 stopped in a row, then a start: the
    // customer has just started the program, so the build fails there and
    // build 100 runs with the notice, whatever the display check would say
    // (a forwarded display may refuse it) and wherever its messages go.
    void threeStopsThenAStartRunThePreviousBuild_data()
    {
        QTest::addColumn<bool>("displayGone");
        QTest::addColumn<bool>("pipeGone");
        QTest::newRow("a display the check cannot reach") << true << false;
        QTest::newRow("its messages go to a pipe nobody reads") << false << true;
    }

    void threeStopsThenAStartRunThePreviousBuild()
    {
        QFETCH(bool, displayGone);
        QFETCH(bool, pipeGone);
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        const Environment quits{{u"WALLET_TEST_UPDATE_QUIT"_s, u"killed"_s}, {u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}};
        QCOMPARE(run(install, quits), installing() + QStringList{u"build 102"_s});
        for (int again = 0; again < 2; ++again)
            QCOMPARE(run(install, quits), QStringList{u"build 102"_s});
        // Nothing answers there.
        const Environment start{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s},
                                {u"QT_QPA_PLATFORM"_s, u"xcb"_s},
                                {u"DISPLAY"_s, displayGone ? u":4099"_s : qEnvironmentVariable("DISPLAY")}};
        int pipeEnds[2] = {-1, -1};
        QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
        ::close(pipeEnds[0]);
        const auto closePipe = qScopeGuard([&] { ::close(pipeEnds[1]); });
        QProcess process;
        prepare(process, install, start);
        const int stderrEnd = pipeGone ? pipeEnds[1] : -1;
        process.setChildProcessModifier([stderrEnd] {
            ::setsid();
            if (stderrEnd >= 0)
                ::dup2(stderrEnd, STDERR_FILENO);
        });
        process.start();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), backAfter102());
        QCOMPARE(holderState(install.holder), before);
        QVERIFY(defaultsOf(install).contains("failedBuild=102"));
    }

    // The accepted build cannot be put in place (the bundle's path cannot
    // change, as for a mount point): build 100 keeps its place and runs again
    // with its updater, the sheet says why, and build 101 is not tried at
    // the next start or offered again.
    void aBuildThatCannotBePutInPlaceGivesWayToThePreviousOne()
    {
        const Install install = freshInstall(20);
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList before = holderState(install.holder);
        int code = 0;
        const Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_UNPLACED"_s, u"1"_s}};
        const QStringList back{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"build 100"_s, u"phase failed"_s,
                               u"failure build 101 could not be put in place; the previous build is back"_s,
                               u"relaunch failed"_s};
        QCOMPARE(run(install, settings, &code), installing() + back);
        QCOMPARE(code, 1);
        QCOMPARE(runningFrom(install.holder), QList<int>());
        QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
        QCOMPARE(holderState(install.holder), before);
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
    }

    // Putting the accepted build in place fails for a reason that passes:
    // nothing is recorded against the build. A file put in the bundle's
    // folder meanwhile: build 100 runs again and its sheet says why it
    // cannot update; the tree stays, and the trial is not counted as a stop
    // (none of the build's doing: three such in a row fail nothing). Once
    // the file is gone the next start tries 101 again and puts it in place.
    // Another copy put a newer build in place meanwhile: 101 goes, and the
    // newer build runs as ever.
    void aBuildThatCannotBePutInPlaceForNowIsNotFailed_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<int>("putOffs");
        QTest::newRow("a file lands in the bundle's folder") << false << 1;
        QTest::newRow("a file lands in the bundle's folder at trial after trial")
            << false << UpdateRelaunch::stopsBeforeFailure;
        QTest::newRow("a newer build is put in place") << true << 1;
    }

    void aBuildThatCannotBePutInPlaceForNowIsNotFailed()
    {
        QFETCH(bool, newer);
        QFETCH(int, putOffs);
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        const QString written = install.bundle + (newer ? u"/bundle.json"_s : u"/notes.txt"_s);
        QByteArray text = "mine\n";
        if (newer) {
            QJsonObject info = QJsonDocument::fromJson(contentsOf(written)).object();
            info[u"build"_s] = u"105"_s;
            text = QJsonDocument(info).toJson();
        }
        const QStringList trial{u"build 101"_s, u"phase checking"_s, u"phase current"_s};
        for (int putOff = 0; putOff < putOffs; ++putOff) {
            const Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, putOff == 0 ? u"1"_s : u"0"_s},
                                       {u"WALLET_TEST_UPDATE_COMMIT_WRITE"_s, written},
                                       {u"WALLET_TEST_UPDATE_COMMIT_TEXT"_s, QString::fromUtf8(text)}};
            const QStringList output = run(install, settings);
            const QStringList started = putOff == 0 ? installing() + trial : trial;
            QCOMPARE(runningFrom(install.holder), QList<int>());
            QVERIFY2(!defaultsOf(install).contains("failedBuild"), defaultsOf(install).constData());
            if (newer) {
                QCOMPARE(output, started + QStringList({u"build 105"_s, u"phase checking"_s, u"phase current"_s}));
                QCOMPARE(treeIn(install.holder, u"101"_s), QString());
                QVERIFY(!defaultsOf(install).contains("stoppedTrials"));
                return;
            }
            QCOMPARE(output, started
                         + QStringList({u"build 100"_s, u"other files"_s, u"phase failed"_s,
                                        u"failure this copy cannot update itself"_s,
                                        u"sheet Dodazu doesn't update itself in this folder: it holds other files "
                                        u"besides Dodazu, and an update could affect them. Install Dodazu in a "
                                        u"separate folder that holds nothing else, and updates will work."_s}));
            QCOMPARE(holderState(install.holder), withEntry(withTree(before, u"101"_s), u"Wallet/notes.txt"_s));
            const QByteArray defaults = defaultsOf(install);
            QVERIFY2(!defaults.contains("stoppedTrials") && defaults.contains("trialStarts=101:" + QByteArray::number(putOff + 1)),
                     defaults.constData());
            QVERIFY(QFile::remove(written));
        }
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}), trial + QStringList{u"accepted"_s});
        QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // A build that hangs after its launch ended, and that the customer
    // force-quits (a desktop sends SIGKILL to a window that does not answer)
    // before its supervisor gives up on it, then starts again: each stop
    // counts, launch or not, and the third start after the third stop fails
    // the build and runs build 100 with the notice.
    void aBuildForceQuitAfterItsLaunchFailsAtTheThirdStop()
    {
        publishBroken();
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        // It stops itself (SIGSTOP) as soon as its launch has ended; its
        // supervisor would wait a minute for its word.
        const Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                                   {u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                                   {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"stop"_s}};
        for (int start = 0; start < 3; ++start) {
            QProcess process;
            prepare(process, install, settings);
            process.start();
            const auto end = qScopeGuard([&process] { killAll(process); });
            QByteArray seen;
            QVERIFY2(readUntil(process, "build 102\n", seen), seen.constData());
            const int build = runningFrom(treeIn(install.holder, u"102"_s)).value(0);
            QVERIFY(build > 0);
            const auto stopped = [build] {
                const QList<QByteArray> fields = contentsOf(u"/proc/%1/stat"_s.arg(build)).split(' ');
                return fields.value(2) == "T";
            };
            QVERIFY(QTest::qWaitFor(stopped, 60000));
            ::kill(pid_t(build), SIGKILL);
            QVERIFY(process.waitForFinished(60000));
            seen += process.readAllStandardOutput();
            // A stop: nothing else ran, and the tree stays.
            QVERIFY2(withoutChecksOf(u"102"_s, seen).endsWith(u"build 102\n"_s), seen.constData());
            QCOMPARE(holderState(install.holder), withTree(before, u"102"_s));
            QVERIFY(!defaultsOf(install).contains("failedBuild"));
            QVERIFY2(defaultsOf(install).contains("stoppedTrials=102:" + QByteArray::number(start + 1)), defaultsOf(install).constData());
        }
        QCOMPARE(run(install, settings), backAfter102());
        QCOMPARE(holderState(install.holder), before);
        QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                 (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
    }

    // The new build's launch waits for the keyring's unlock prompt longer
    // than the launch may take: that time is the customer's, not the
    // build's. Once the prompt is answered the launch ends and the build is
    // accepted.
    void aLaunchThatWaitsForTheKeyringsPromptIsNotFailed()
    {
        KeyringPrompt keyring;
        QVERIFY(keyring.start(u"cloud"_s, "a token"));
        const Install install = freshInstall(20);
        // Far more than the new build's launch takes but for the prompt.
        const int limitMs = 30000;
        QProcess process;
        prepare(process, install,
                {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s},
                 {u"WALLET_TEST_UPDATE_KEYRING"_s, u"1"_s},
                 {u"WALLET_RELAUNCH_LIMIT_MS"_s, QString::number(limitMs)},
                 {u"DBUS_SESSION_BUS_ADDRESS"_s, keyring.busAddress()}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        // Its supervisor's count began before that line.
        QElapsedTimer onTrial;
        onTrial.start();
        QVERIFY(keyring.waitForPrompt(60000));
        QTest::qWait(int(qMax<qint64>(0, limitMs + 2000 - onTrial.elapsed())));
        QVERIFY2(process.state() == QProcess::Running && !(seen += process.readAllStandardOutput()).contains("failed"),
                 seen.constData());
        QVERIFY(keyring.answer(60000));
        QVERIFY(process.waitForFinished(120000));
        seen += process.readAllStandardOutput();
        QCOMPARE(QString::fromUtf8(seen).split(u'\n', Qt::SkipEmptyParts),
                 installing() + QStringList({u"build 101"_s, u"keyring a token"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
    }

    // Copies of the program that another runtime folder keeps from seeing the
    // instance lock (a second session of the same user, su, a session
    // without one) start while the new build is on trial. They run the build
    // at the bundle's path; none sets the tree on trial aside or tries it a
    // second time, and the trial ends in its acceptance.
    void startsUnderOtherRuntimeFoldersLeaveTheTrialAlone()
    {
        const Install install = freshInstall(20);
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList before = holderState(install.holder);
        QProcess process;
        // The new build's launch ends when this test says.
        prepare(process, install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_LAUNCH"_s, u"signal"_s}});
        process.start();
        const auto end = qScopeGuard([&process] { killAll(process); });
        QByteArray seen;
        QVERIFY2(readUntil(process, "build 101\n", seen), seen.constData());
        const QString tree = treeIn(install.holder, u"101"_s);
        for (const QString &runtime : {u"runtime-a"_s, u"runtime-b"_s}) {
            const QString folder = install.folder + u'/' + runtime;
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Its updater starts, clears what it may in the bundle, and
            // is offered build 101 (which it leaves).
            QCOMPARE(run(install, {{u"XDG_RUNTIME_DIR"_s, folder}, {u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                     (QStringList{u"build 100"_s, u"phase checking"_s, u"phase available"_s}));
            QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
            QCOMPARE(holderState(install.holder), withTree(before, u"101"_s));
            QCOMPARE(runningFrom(tree).size(), 1);
        }
        QCOMPARE(::kill(runningFrom(tree).value(0), SIGUSR1), 0);
        QVERIFY2(readUntil(process, "phase checking\nphase current\naccepted\n", seen), seen.constData());
        QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        killAll(process);
        QCOMPARE(run(install, {{u"XDG_RUNTIME_DIR"_s, install.folder + u"/runtime-a"_s}}),
                 (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s}));
    }

    // Killed while the new build is put in place: the bundle starts whatever
    // the point, and names one build or the other.
    void killedWhileTheBuildIsPutInPlace_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<QString>("build"); // the bundle names it after the kill
        QTest::newRow("just before the switch") << u"swap"_s << u"100"_s;
        QTest::newRow("just after the switch") << u"swapped"_s << u"101"_s;
    }

    void killedWhileTheBuildIsPutInPlace()
    {
        QFETCH(QString, killAt);
        QFETCH(QString, build);
        const Install install = freshInstall(20);
        const Environment settings{{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}};
        run(install, settings + Environment{{u"WALLET_TEST_UPDATE_KILL_AT"_s, killAt}});
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(install.holder).isEmpty(); }, 30000));
        QCOMPARE(UpdateBundle::readInstalled(install.bundle).value_or(UpdateBundle::Info{}).build, build);
        // It starts (a trial cut short first), and ends where an update can
        // take it.
        const QStringList output = run(install, settings);
        QVERIFY2(output.value(0).startsWith(u"build "_s), qPrintable(output.join(u'|')));
        QVERIFY2(output.endsWith(u"phase current"_s) || output.endsWith(u"accepted"_s), qPrintable(output.join(u'|')));
        QVERIFY(output.contains(u"phase current"_s));
        QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        // What was kept for its trial goes too, killed before it went or
        // not: no trial needs it now.
        QCOMPARE(folderEntries(install.folder + u"/cache/com.velmorrant.wallet/Trial"_s), QStringList());
    }

    // The supervisor is killed while the new build is on trial (its program
    // ends with it): build 100 stays at the path, and its next start tries
    // the new build again.
    void aTrialCutShortIsTriedAgainAtTheNextStart_data()
    {
        QTest::addColumn<bool>("breaks");
        QTest::addColumn<bool>("failedBefore"); // 101 failed here before, then 102 (its tree stayed)
        QTest::newRow("a good build") << false << false;
        QTest::newRow("a build that crashes after its launch") << true << false;
        QTest::newRow("a build that failed here before another") << false << true;
    }

    void aTrialCutShortIsTriedAgainAtTheNextStart()
    {
        QFETCH(bool, breaks);
        QFETCH(bool, failedBefore);
        const FeedRelease release = breaks ? publishBroken() : m_release;
        const QString build = release.build;
        const Install install = freshInstall(20);
        const auto oldTree = treeManifest(inPlace(install.bundle));
        const QStringList before = holderState(install.holder);
        const Environment settings{{u"WALLET_TEST_UPDATE_BREAK"_s, u"102"_s},
                                   {u"WALLET_TEST_UPDATE_BREAK_AT"_s, u"launch"_s},
                                   {u"WALLET_TEST_UPDATE_CRASH_MS"_s, u"300"_s},
                                   {u"WALLET_RELAUNCH_TRIAL_MS"_s, u"2000"_s},
                                   {u"WALLET_TEST_UPDATE_INSTALLS"_s, u"1"_s}};
        QProcess process;
        prepare(process, install, settings + Environment{{u"WALLET_RELAUNCH_TRIAL_MS"_s, u"60000"_s}, {u"WALLET_TEST_UPDATE_CRASH_MS"_s, u"60000"_s}});
        process.start();
        // Kept from the start: processId() is 0 once it has ended, and
        // kill(0) would reach this test's own process group.
        const auto supervisor = pid_t(process.processId());
        QVERIFY(supervisor > 0);
        QByteArray seen;
        const bool onTrial = readUntil(process, "build " + build.toLatin1() + '\n', seen);
        const QList<int> running = runningFrom(install.holder);
        // The supervisor alone, as a kill would.
        ::kill(supervisor, SIGKILL);
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(onTrial, seen.constData());
        QCOMPARE(running.size(), 2);
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(install.holder).isEmpty(); }, 30000));
        QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
        QCOMPARE(holderState(install.holder), withTree(before, build));
        if (failedBefore) {
            // Its tree was left as a failed build's (not removed); a later
            // build failed since, and the supervisor recorded that one last.
            QFile defaults(install.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s);
            QVERIFY(defaults.open(QIODevice::Append));
            QVERIFY(defaults.write("wallet.update.failedBuilds=" + build.toLatin1() + "\nwallet.update.failedBuild=102\n") > 0);
        }

        // The bundle's own program, as the menu entry starts it.
        QStringList output = run(install, settings);
        if (failedBefore) {
            // Not tried again: gone as a tree of no use, and not offered.
            QCOMPARE(output, (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
            QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
            QVERIFY(QTest::qWaitFor([&] { return holderState(install.holder) == before; }, 30000));
        } else if (breaks) {
            QCOMPARE(withoutChecksOf(u"102"_s, output), QStringList{u"build 102"_s} + backAfter102());
            QCOMPARE(treeManifest(inPlace(install.bundle)), oldTree);
            QCOMPARE(holderState(install.holder), before);
            QCOMPARE(run(install, {{u"WALLET_TEST_UPDATE_INSTALLS"_s, u"0"_s}}),
                     (QStringList{u"build 100"_s, u"phase checking"_s, u"phase current"_s}));
        } else {
            QCOMPARE(output, (QStringList{u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
            QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
            QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        }
    }

    void anInstallIntoAFolderOthersMayWriteIsRefused()
    {
        const Install install = freshInstall(20);
        const QStringList before = holderState(install.holder);
        QCOMPARE(::chmod(QFile::encodeName(install.bundle).constData(), 01777), 0);
        const auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(install.bundle).constData(), 0755); });
        m_double.clearRequests();
        QCOMPARE(run(install), (QStringList{u"build 100"_s, u"shared folder"_s}));
        // Not even the feed was read.
        QCOMPARE(m_double.requestedPaths(), QStringList());
        QCOMPARE(holderState(install.holder), before);
    }

    // The bundle's folder shared with other files (installed with
    // `cmake --install --prefix ~/opt`, or a folder that holds other things;
    // or written through a link to its tree in place): nothing is read,
    // moved or copied, and the update sheet says why.
    void aBundleFolderThatHoldsOtherFilesIsNotUpdated_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("notes beside the program") << u"notes.txt"_s;
        QTest::newRow("another program's folder") << u"other-program/bin/tool"_s;
        QTest::newRow("a file in a folder of the release, through its link") << u"share/filler/mine.txt"_s;
        QTest::newRow("an empty folder") << u"projects/"_s;
        QTest::newRow("a file beside the builds") << u"builds/notes.txt"_s;
    }

    void aBundleFolderThatHoldsOtherFilesIsNotUpdated()
    {
        QFETCH(QString, other);
        const Install install = freshInstall(20);
        const QString path = install.bundle + u'/' + other;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (other.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine\n") == 5);
        }
        const QStringList before = holderState(install.holder);
        const auto tree = treeManifest(inPlace(install.bundle));
        m_double.clearRequests();
        QCOMPARE(run(install), (QStringList{u"build 100"_s, u"other files"_s, u"phase failed"_s,
                                            u"failure this copy cannot update itself"_s,
                                            u"sheet Dodazu doesn't update itself in this folder: it holds other files "
                                            u"besides Dodazu, and an update could affect them. Install Dodazu in a "
                                            u"separate folder that holds nothing else, and updates will work."_s}));
        QCOMPARE(m_double.requestedPaths(), QStringList());
        QCOMPARE(holderState(install.holder), before);
        QCOMPARE(treeManifest(inPlace(install.bundle)), tree);
        QVERIFY(!QFileInfo::exists(install.folder + u"/data/com.velmorrant.wallet/UpdateBackups"_s));
    }

    // A bundle.json an earlier release wrote, without the list of its files:
    // a folder that holds only what such a release installed is updated in
    // place; anything more keeps it as it is.
    void aBundleWithoutTheListOfItsFiles_data()
    {
        QTest::addColumn<bool>("more");
        QTest::newRow("only what a release installed") << false;
        QTest::newRow("a folder no release installed") << true;
    }

    void aBundleWithoutTheListOfItsFiles()
    {
        QFETCH(bool, more);
        const Install install = freshInstall(0);
        QVERIFY(more || QDir(inPlace(install.bundle) + u"/share"_s).removeRecursively());
        QFile info(install.bundle + u"/bundle.json"_s);
        QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        info.write(R"({"identifier":"com.velmorrant.wallet","version":"1.0.0","build":"100"})");
        info.close();
        const QStringList before = holderState(install.holder);
        const auto tree = treeManifest(inPlace(install.bundle));
        const QStringList output = run(install);
        if (more) {
            QCOMPARE(output.mid(0, 2), (QStringList{u"build 100"_s, u"other files"_s}));
            QCOMPARE(holderState(install.holder), before);
            QCOMPARE(treeManifest(inPlace(install.bundle)), tree);
        } else {
            QCOMPARE(output, installing() + QStringList({u"build 101"_s, u"phase checking"_s, u"phase current"_s, u"accepted"_s}));
            QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
            QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        }
    }

    // The application itself as the new build 101 on trial, under the
    // supervision of the application at the bundle's path (build 100), with
    // no service at all: its launch waits for the keyring's unlock prompt
    // (which holds it as long as this test wants), a second start from the
    // bundle's path meanwhile hands over to it, and once the prompt is
    // answered its launch ends and it is accepted.
    void theApplicationEndsItsLaunchAndIsAccepted()
    {
        const ApplicationBundle application = applicationBundle();
        QVERIFY(!application.tree.isEmpty());
        KeyringPrompt keyring;
        QVERIFY(keyring.start(u"cloud"_s, "a token"));
        QDir().mkpath(application.folder + u"/config/com.velmorrant.wallet"_s);
        QFile defaults(application.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s);
        QVERIFY(defaults.open(QIODevice::WriteOnly) && defaults.write("[General]\ncloudAccount=true\n") > 0);
        defaults.close();
        QProcessEnvironment environment = applicationEnvironment(application.folder);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, keyring.busAddress());
        environment.insert(u"WALLET_RELAUNCH_TRIAL_MS"_s, u"300"_s);
        environment.insert(u"WALLET_RELAUNCH_ANSWER_MS"_s, u"60000"_s);
        environment.insert(u"WALLET_RELAUNCH_LIMIT_MS"_s, u"60000"_s);
        QProcess supervisor;
        QVERIFY(startSupervisor(supervisor, application, environment));
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        QByteArray said;
        QVERIFY2(saw(supervisor, said, "hears further launches"), said.constData());
        QVERIFY2(keyring.waitForPrompt(60000), said.constData());
        QCOMPARE(holderState(application.holder), onTrialAt100());
        // A second start from the menu runs build 100 from the path: it
        // hands over to the build on trial and leaves.
        QProcess second;
        second.setProcessEnvironment(applicationEnvironment(application.folder));
        second.start(application.bundle + u"/bin/velmorrant-wallet"_s);
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(saw(supervisor, said, "another launch asked for the window"), said.constData());
        QCOMPARE(holderState(application.holder), onTrialAt100());
        // Accepted once its launch has ended and it has run on; the old tree goes.
        QVERIFY(keyring.answer(60000));
        const bool accepted = QTest::qWaitFor([&] { return holderState(application.holder) == installedAt(u"101"_s); }, 60000);
        QVERIFY2(accepted, qPrintable(holderState(application.holder).join(u'|') + u'\n' + QString::fromLocal8Bit(said + supervisor.readAll())));
        QCOMPARE(supervisor.state(), QProcess::Running);
        // A stop for the supervisor goes on to the application, and the
        // supervisor ends as it ends.
        ::kill(pid_t(supervisor.processId()), SIGTERM);
        QVERIFY(supervisor.waitForFinished(60000));
        said += supervisor.readAll();
        QVERIFY2(!said.contains("relaunch:"), said.constData());
        QCOMPARE(holderState(application.holder), installedAt(u"101"_s));
    }

    // The session ends and takes the display of the application on trial
    // first: X11 ends it with 1 before any signal comes. That is no fault of
    // the build's: nothing is recorded, the new tree stays, nothing starts
    // on the display that is gone, and the next start tries the build again.
    void aProgramWhoseDisplayGoesAwayIsStopped()
    {
        const ApplicationBundle application = applicationBundle();
        QVERIFY(!application.tree.isEmpty());
        auto display = std::make_unique<PrivateDisplay>();
        QVERIFY(display->start(800, 600));
        QProcess supervisor;
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        QByteArray said;
        QVERIFY2(superviseOn(supervisor, application, display->name(), said), said.constData());
        display.reset();
        QVERIFY(supervisor.waitForFinished(60000));
        said += supervisor.readAll();
        QVERIFY2(said.contains("it is tried again at the next start") && !said.contains("runs again"), said.constData());
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(application.holder).isEmpty(); }, 30000));
        QCOMPARE(holderState(application.holder), onTrialAt100());
        QVERIFY(!contentsOf(application.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s).contains("failedBuild"));

        // The next start, on a display that answers, tries it and accepts it.
        QProcessEnvironment again = applicationEnvironment(application.folder);
        again.insert(u"WALLET_RELAUNCH_TRIAL_MS"_s, u"300"_s);
        again.insert(u"WALLET_RELAUNCH_ANSWER_MS"_s, u"60000"_s);
        QProcess next;
        next.setProcessEnvironment(again);
        next.setProcessChannelMode(QProcess::MergedChannels);
        next.setChildProcessModifier([] { ::setsid(); });
        next.start(application.bundle + u"/bin/velmorrant-wallet"_s);
        const auto stopNext = qScopeGuard([&next] { killAll(next); });
        const bool accepted = QTest::qWaitFor([&] { return holderState(application.holder) == installedAt(u"101"_s); }, 60000);
        QVERIFY2(accepted, qPrintable(holderState(application.holder).join(u'|') + u'\n' + QString::fromLocal8Bit(next.readAll())));
    }

    // The application on trial ends its event loop while its first check
    // waits for the feed. When the desktop closed its window (the window
    // manager's request, as its close button or Alt+F4 sends it) the customer
    // asked: a quit in a wait, which leaves the trial for the next start and
    // records nothing. When its own code closed its window or quit, nobody
    // asked: the build's own fault, which fails it at once, and build 100
    // runs again.
    void anEndNobodyAskedForFailsTheApplication_data()
    {
        QTest::addColumn<QString>("end"); // "desktop", or WALLET_DEVELOPMENT_CLOSE_BY_CODE's
        QTest::newRow("the desktop closes its window") << u"desktop"_s;
        QTest::newRow("its own code closes its window") << u"window"_s;
        QTest::newRow("its own code quits") << u"quit"_s;
    }

    void anEndNobodyAskedForFailsTheApplication()
    {
        QFETCH(QString, end);
        const ApplicationBundle application = applicationBundle();
        QVERIFY(!application.tree.isEmpty());
        // A feed that takes each connection and answers nothing: the first
        // check waits.
        ClosingPort silent;
        QVERIFY(silent.start(true));
        QProcessEnvironment environment = applicationEnvironment(application.folder);
        environment.insert(u"WALLET_DEVELOPMENT_UPDATE_FEED"_s, silent.feed());
        environment.insert(u"WALLET_RELAUNCH_TRIAL_MS"_s, u"600000"_s);
        if (end != u"desktop"_s)
            environment.insert(u"WALLET_DEVELOPMENT_CLOSE_BY_CODE"_s, end);
        QProcess supervisor;
        QVERIFY(startSupervisor(supervisor, application, environment));
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        QByteArray said;
        if (end == u"desktop"_s) {
            QVERIFY(QTest::qWaitFor([&] { return silent.tries() > 0; }, 60000));
            QVERIFY(closeUntilEnded(application.tree));
            // It may have ended while the closes waited (waitForFinished()
            // is false for a process already seen to end).
            QVERIFY(supervisor.state() == QProcess::NotRunning || supervisor.waitForFinished(60000));
            said += supervisor.readAll();
            QVERIFY2(said.contains("was quit while it waited") && !said.contains("runs again"), said.constData());
            QCOMPARE(holderState(application.holder), onTrialAt100());
            QVERIFY(!contentsOf(application.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s).contains("failedBuild"));
            return;
        }
        // Build 100 runs in its place, and 101 is not tried again.
        QVERIFY2(previousRunsAfter(supervisor, said, "nobody having asked it to quit; the previous build runs again"),
                 said.constData());
        QVERIFY(contentsOf(application.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s).contains("failedBuild=101"));
    }

    // The application on trial cannot read its feed, and the supervisor
    // (build 100) reads the feed it read itself, which takes its time; the
    // customer closes the window meanwhile, and starts the application again
    // from the menu: that start runs the program (here the trial, tried
    // again), rather than giving up on a copy that holds the lock and
    // listens to nobody.
    void aStartFromTheMenuWhileTheSupervisorReadsTheFeedRuns()
    {
        const ApplicationBundle application = applicationBundle();
        QVERIFY(!application.tree.isEmpty());
        // Build 101's feed closes every connection at once; build 100's read
        // of the feed it read takes each connection and answers nothing.
        ClosingPort closing;
        QVERIFY(closing.start());
        ClosingPort held;
        QVERIFY(held.start(true));
        QFile kept(application.folder + u"/cache/com.velmorrant.wallet/Trial/build-101.feed"_s);
        QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate) && kept.write(held.feed().toUtf8()) > 0);
        kept.close();
        QProcessEnvironment environment = applicationEnvironment(application.folder);
        environment.insert(u"WALLET_DEVELOPMENT_UPDATE_FEED"_s, closing.feed());
        environment.insert(u"WALLET_RELAUNCH_TRIAL_MS"_s, u"600000"_s);
        QProcess supervisor;
        QVERIFY(startSupervisor(supervisor, application, environment, true));
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        QVERIFY(QTest::qWaitFor([&] { return held.tries() > 0; }, 60000));
        QVERIFY(closeUntilEnded(application.tree));
        QProcess second;
        second.setProcessEnvironment(applicationEnvironment(application.folder));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.setChildProcessModifier([] { ::setsid(); });
        second.start(application.bundle + u"/bin/velmorrant-wallet"_s);
        const auto stopSecond = qScopeGuard([&second] { killAll(second); });
        QByteArray heard;
        QVERIFY2(saw(second, heard, "hears further launches"), heard.constData());
        QVERIFY2(!heard.contains("does not listen"), heard.constData());
        // Its quit was the customer's, while its feed was undecided: the
        // trial is left for that start, and build 100 did not come back.
        QByteArray said;
        QVERIFY2(saw(supervisor, said, "was quit while it waited"), said.constData());
        QVERIFY2(!said.contains("runs again"), said.constData());
    }

    // A window manager's kill-client (xkill) closes the application's
    // display connection while the display runs on: Qt ends it with 1. That
    // is a force quit, not a fault: the trial is left undecided and counted
    // as a stop, nothing starts, and build 100 does not come back.
    void aDisplayConnectionClosedByTheDisplayIsAStop()
    {
        const ApplicationBundle application = applicationBundle();
        QVERIFY(!application.tree.isEmpty());
        PrivateDisplay display;
        QVERIFY(display.start(800, 600));
        QProcess supervisor;
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        QByteArray said;
        QVERIFY2(superviseOn(supervisor, application, display.name(), said), said.constData());
        const int build = runningFrom(application.tree).value(0);
        QVERIFY(build > 0);
        // The client of a window of the build's, killed as xkill does.
        xcb_connection_t *x11 = xcb_connect(display.name().toLatin1().constData(), nullptr);
        const auto disconnect = qScopeGuard([x11] { xcb_disconnect(x11); });
        QVERIFY(!xcb_connection_has_error(x11));
        const xcb_window_t window = windowOf(x11, build);
        QVERIFY(window != XCB_NONE);
        xcb_generic_error_t *refused = xcb_request_check(x11, xcb_kill_client_checked(x11, window));
        QVERIFY(!refused);
        // Its end, and why, as the supervisor says.
        const bool ended = supervisor.waitForFinished(60000);
        said += supervisor.readAll();
        QVERIFY2(ended, said.constData());
        QVERIFY2(said.contains("lost its display connection") && !said.contains("runs again"), said.constData());
        QVERIFY(QTest::qWaitFor([&] { return runningFrom(application.holder).isEmpty(); }, 30000));
        QCOMPARE(holderState(application.holder), onTrialAt100());
        const QByteArray defaults = contentsOf(application.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s);
        QVERIFY2(!defaults.contains("failedBuild") && defaults.contains("stoppedTrials"), defaults.constData());
    }

    // A build whose window never becomes visible draws nothing and cannot be
    // seen: its launch does not end, it is not accepted, and build 100 runs
    // again with the notice.
    void aWindowNeverShownIsNotAccepted()
    {
        const ApplicationBundle application = applicationBundle();
        QVERIFY(!application.tree.isEmpty());
        QProcessEnvironment environment = applicationEnvironment(application.folder);
        environment.insert(u"WALLET_DEVELOPMENT_UNSHOWN_WINDOW"_s, u"1"_s);
        // Time enough for a launch to end without a window that can be seen
        // (its store's start and 3 s more); this build never ends it.
        environment.insert(u"WALLET_RELAUNCH_LIMIT_MS"_s, u"12000"_s);
        QProcess supervisor;
        QVERIFY(startSupervisor(supervisor, application, environment));
        const auto stop = qScopeGuard([&supervisor] { killAll(supervisor); });
        QByteArray said;
        // Build 100 runs in its place: its own start, with the tree of 101 gone.
        QVERIFY2(previousRunsAfter(supervisor, said, "build 101 did not end its launch in time; the previous build runs again"),
                 said.constData());
        // Its tree was set aside at once, and that start's clean-up removes it.
        QVERIFY(!holderState(application.holder).join(u'|').contains(u"build-101"_s));
        const bool cleared = QTest::qWaitFor([&] { return holderState(application.holder) == installedAt(u"100"_s); }, 60000);
        QVERIFY2(cleared, qPrintable(holderState(application.holder).join(u'|')));
        QVERIFY(contentsOf(application.folder + u"/config/com.velmorrant.wallet/defaults.conf"_s).contains("failedBuild=101"));
    }

    // The build on trial finds another copy running (here, this test holds
    // the lock and answers as one): it hands over and leaves with its own
    // status, which is no failure. Nothing is recorded, nothing goes back,
    // and the trial waits for the next start.
    void aBuildOnTrialThatFindsAnotherCopyRunningHandsOver()
    {
        const QString folder = m_dir.path() + u"/application-%1"_s.arg(++m_case);
        const QString holder = folder + u"/installed"_s;
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(makeBundle(bundle, u"1.0.0"_s, u"100"_s));
        const QString tree = addTree(bundle, u"1.0.1"_s, u"101"_s);
        QVERIFY(!tree.isEmpty());
        QVERIFY(QFile::remove(tree + u"/bin/velmorrant-wallet"_s));
        QVERIFY(QFile::copy(QStringLiteral(WALLET_APP_EXECUTABLE), tree + u"/bin/velmorrant-wallet"_s));
        const QProcessEnvironment environment = applicationEnvironment(folder);
        const QString lockFolder = folder + u"/runtime/com.velmorrant.wallet"_s;
        WalletInstanceLock lock(lockFolder);
        QCOMPARE(lock.acquire(), WalletInstanceLock::Result::locked);
        WalletInstanceChannel channel(lockFolder);
        QVERIFY(channel.listen());
        QSignalSpy asked(&channel, &WalletInstanceChannel::activationRequested);

        QProcess supervisor;
        QProcessEnvironment trial = environment;
        trial.insert(u"WALLET_RELAUNCH_TRIAL"_s, tree);
        supervisor.setProcessEnvironment(trial);
        supervisor.setProcessChannelMode(QProcess::MergedChannels);
        supervisor.start(bundle + u"/bin/velmorrant-wallet"_s);
        QVERIFY(QTest::qWaitFor([&] { return supervisor.state() == QProcess::NotRunning; }, 30000));
        const QByteArray said = supervisor.readAll();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(supervisor.exitCode(), UpdateRelaunch::handedOverStatus);
        QVERIFY2(said.contains("found another copy running"), said.constData());
        QCOMPARE(holderState(holder), withTree(installedAt(u"100"_s), u"101"_s));
        QVERIFY(!contentsOf(folder + u"/config/com.velmorrant.wallet/defaults.conf"_s).contains("failedBuild"));
    }

    void killedWhileItUpdatesLeavesOneWholeBundle()
    {
        QMap<QString, QByteArray> oldTree;
        int sawOld = 0;
        int sawNew = 0;
        // Kills at delays after the install begins, and at two points that
        // land on either side of the switch however slow the machine: while
        // the new build is on trial (its launch held until the kill), and
        // once it has heard it is accepted.
        struct Kill {
            QByteArray line;
            int delayUs = 0;
            bool held = false;
        };
        QList<Kill> kills;
        for (const int delayUs : {0, 5000, 50000, 200000, 400000, 600000, 800000, 1000000, 1300000, 1700000})
            kills.append({"phase installing\n", delayUs});
        kills.append({"relaunch\nbuild 101\n", 0, true});
        kills.append({"accepted\n", 0});
        for (const auto &[line, delayUs, held] : kills) {
            const Install install = freshInstall();
            if (oldTree.isEmpty())
                oldTree = treeManifest(inPlace(install.bundle));
            QProcess process;
            prepare(process, install,
                    {{u"WALLET_TEST_UPDATE_HOLD"_s, u"1"_s}, {u"WALLET_TEST_UPDATE_LAUNCH"_s, held ? u"signal"_s : QString()}});
            process.start();
            QVERIFY(process.waitForStarted(30000));
            QByteArray seen;
            QVERIFY2(readUntil(process, line, seen), seen.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            killAll(process);

            const auto tree = treeManifest(inPlace(install.bundle));
            QVERIFY2(tree == oldTree || tree == m_newTree, qPrintable(u"a mixed bundle after %1 µs"_s.arg(delayUs)));
            (tree == oldTree ? sawOld : sawNew)++;

            // Whichever it is, it starts, clears what the kill left beside
            // it and ends at build 101.
            const QStringList output = run(install);
            QVERIFY2(output.contains(u"build 101"_s) && output.contains(u"phase current"_s)
                         && (output.last() == u"phase current"_s || output.last() == u"accepted"_s),
                     qPrintable(output.join(u'|')));
            QCOMPARE(treeManifest(inPlace(install.bundle)), m_newTree);
            QCOMPARE(holderState(install.holder), installedAt(u"101"_s));
        }
        qInfo("killed before the new build was in place %d times, after it %d times", sawOld, sawNew);
        QVERIFY(sawOld > 0);
        QVERIFY(sawNew > 0);
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateInstallTest)
#include "tst_updateinstall.moc"
