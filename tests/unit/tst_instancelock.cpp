#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Result = WalletInstanceLock::Result;

namespace {
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Sets the umask for one scope.
struct Umask {
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};
} // namespace

// The single-instance lock and the channel a second launch talks through.
class InstanceLockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void takesTheLockInPrivateFolders_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 0") << 0;
        QTest::newRow("umask 077") << 077;
    }
    void takesTheLockInPrivateFolders()
    {
        QFETCH(int, mask);
        QTemporaryDir root;
        const Umask umask(mode_t(mask & 0777));
        const QString folder = root.path() + u"/cache/com.velmorrant.wallet/launch"_s;
        WalletInstanceLock lock(folder);
        QCOMPARE(lock.descriptor(), -1);
        QVERIFY(!QFile::exists(folder)); // nothing touched before acquire()

        QCOMPARE(lock.acquire(), Result::locked);
        QVERIFY(lock.descriptor() >= 0);
        // Every folder made on the way is the owner's alone, the file too.
        QCOMPARE(modeOf(root.path() + u"/cache"_s), mode_t(0700));
        QCOMPARE(modeOf(root.path() + u"/cache/com.velmorrant.wallet"_s), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(lock.filePath()), mode_t(0600 & ~mask));
        QCOMPARE(QFileInfo(lock.filePath()).size(), 0);

        // Asking again keeps the one descriptor.
        const int descriptor = lock.descriptor();
        QCOMPARE(lock.acquire(), Result::locked);
        QCOMPARE(lock.descriptor(), descriptor);
        QVERIFY(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    }

    void leavesAnExistingFolderAsItIs()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        QVERIFY(QDir().mkdir(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::locked);
        QCOMPARE(modeOf(folder), mode_t(0755));
    }

    void aLockHeldElsewhereIsReportedAsSuch()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        // Another process takes the lock and holds it until told to go.
        int ready[2], release[2];
        QVERIFY(::pipe(ready) == 0 && ::pipe(release) == 0);
        QVERIFY(WalletInstanceLock::makePrivateFolder(folder));
        const QByteArray lockFile = QFile::encodeName(folder + u"/instance.lock"_s);
        const pid_t child = ::fork();
        if (child == 0) {
            // Plain system calls only between fork and _exit.
            const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT, 0600);
            const char state = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            char go;
            (void)!::read(release[0], &go, 1);
            ::_exit(0);
        }
        char state = 0;
        QCOMPARE(::read(ready[0], &state, 1), ssize_t(1));
        QCOMPARE(state, 'y');

        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::heldElsewhere);
        QCOMPARE(lock.descriptor(), -1);
        QCOMPARE(lock.acquire(), Result::heldElsewhere);

        // The lock dies with its process, whatever the file left behind.
        (void)!::write(release[1], "x", 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        QVERIFY(QFile::exists(lock.filePath()));
        QCOMPARE(lock.acquire(), Result::locked);
    }

    void destroyingTheLockReleasesIt()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        {
            WalletInstanceLock first(folder);
            QCOMPARE(first.acquire(), Result::locked);
            WalletInstanceLock second(folder);
            QCOMPARE(second.acquire(), Result::heldElsewhere);
        }
        WalletInstanceLock again(folder);
        QCOMPARE(again.acquire(), Result::locked);
    }

    void refusesWhatItCannotTrust_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("symbolic link in place of the file") << u"symlink"_s;
        QTest::newRow("dangling symbolic link") << u"dangling"_s;
        QTest::newRow("a file where the folder goes") << u"file-folder"_s;
        QTest::newRow("a file where a parent folder goes") << u"file-parent"_s;
        QTest::newRow("a folder in place of the file") << u"folder-file"_s;
    }
    void refusesWhatItCannotTrust()
    {
        QFETCH(QString, setup);
        QTemporaryDir root;
        QString folder = root.path() + u"/launch"_s;
        const QString target = root.path() + u"/elsewhere"_s;
        auto touch = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly);
        };
        if (setup == u"symlink"_s || setup == u"dangling"_s) {
            QVERIFY(QDir().mkdir(folder));
            if (setup == u"symlink"_s)
                QVERIFY(touch(target));
            QVERIFY(QFile::link(target, folder + u"/instance.lock"_s));
        } else if (setup == u"file-folder"_s) {
            QVERIFY(touch(folder));
        } else if (setup == u"file-parent"_s) {
            QVERIFY(touch(root.path() + u"/cache"_s));
            folder = root.path() + u"/cache/com.velmorrant.wallet/launch"_s;
        } else {
            QVERIFY(QDir().mkpath(folder + u"/instance.lock"_s));
        }
        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::failed);
        QCOMPARE(lock.descriptor(), -1);
        // The link was not followed: nothing was made at its target.
        if (setup == u"dangling"_s)
            QVERIFY(!QFile::exists(target));
    }

    void channelHandsOverTheCallback()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::locked);
        // A socket file left by a copy that ended is taken over.
        QVERIFY(touchSocketFile(WalletInstanceChannel::socketPath(folder)));
        WalletInstanceChannel channel(folder);
        QVERIFY(channel.listen());
        QSignalSpy raised(&channel, &WalletInstanceChannel::activationRequested);
        QSignalSpy received(&channel, &WalletInstanceChannel::callbackReceived);

        const QUrl callback(u"velmorrantwallet://oauth?code=a%20b&state=xyz"_s);
        bool answered = false;
        WalletInstanceChannel::Message message;
        message.callback = callback;
        message.activationToken = u"token-1"_s;
        // The second launch blocks while it waits for the answer; run it
        // beside this event loop.
        auto sender = QThread::create([&] { answered = WalletInstanceChannel::send(folder, message); });
        sender->start();
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(sender->wait(5000));
        delete sender;
        QVERIFY(answered);
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().first().toString(), u"token-1"_s);
        QCOMPARE(received.first().first().toUrl(), callback);
        QCOMPARE(received.first().first().toUrl().toEncoded(), callback.toEncoded());
        QCOMPARE(modeOf(WalletInstanceChannel::socketPath(folder)) & 077, mode_t(0));
    }

    void channelWithoutListenerGivesUp()
    {
        QTemporaryDir root;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!WalletInstanceChannel::send(root.path(), {}, 300));
        QVERIFY(timer.elapsed() < 3000);
    }

    void channelDropsOversizedOrMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("not JSON") << QByteArray("hello\n");
        QTest::newRow("no activate member") << QByteArray("{\"callback\":\"velmorrantwallet://oauth\"}\n");
        QTest::newRow("too long") << QByteArray(WalletInstanceChannel::maximumMessage + 10, 'a');
    }
    void channelDropsOversizedOrMalformedMessages()
    {
        QFETCH(QByteArray, payload);
        QTemporaryDir root;
        WalletInstanceChannel channel(root.path());
        QVERIFY(channel.listen());
        QSignalSpy raised(&channel, &WalletInstanceChannel::activationRequested);
        QLocalSocket socket;
        socket.connectToServer(channel.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(payload);
        socket.flush();
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(raised.size(), 0);
    }

    void decodesOnlyWhatItExpects_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("token");
        QTest::newRow("plain activation") << QByteArray("{\"activate\":true}") << true << QString() << QString();
        QTest::newRow("callback") << QByteArray("{\"activate\":true,\"callback\":\"velmorrantwallet://oauth?state=s\"}") << true
                                  << u"velmorrantwallet://oauth?state=s"_s << QString();
        QTest::newRow("other scheme dropped") << QByteArray("{\"activate\":true,\"callback\":\"https://evil.example/\"}") << true
                                              << QString() << QString();
        QTest::newRow("file address dropped") << QByteArray("{\"activate\":true,\"callback\":\"file:///etc/passwd\"}") << true
                                              << QString() << QString();
        QTest::newRow("token with a space dropped") << QByteArray("{\"activate\":true,\"activationToken\":\"a b\"}") << true
                                                    << QString() << QString();
        QTest::newRow("token kept") << QByteArray("{\"activate\":true,\"activationToken\":\"abc_123\"}") << true << QString()
                                    << u"abc_123"_s;
        QTest::newRow("activate false") << QByteArray("{\"activate\":false}") << false << QString() << QString();
        QTest::newRow("array") << QByteArray("[]") << false << QString() << QString();
    }
    void decodesOnlyWhatItExpects()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(QString, callback);
        QFETCH(QString, token);
        const auto message = WalletInstanceChannel::decode(data);
        QCOMPARE(message.has_value(), accepted);
        if (!message)
            return;
        QCOMPARE(message->callback ? message->callback->toString() : QString(), callback);
        QCOMPARE(message->activationToken, token);
    }

    void findsTheCallbackAmongArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("callback");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("the callback") << QStringList{u"velmorrantwallet://oauth?state=1"_s} << u"velmorrantwallet://oauth?state=1"_s;
        QTest::newRow("upper-case scheme") << QStringList{u"VelmorrantWallet://oauth?state=1"_s} << u"velmorrantwallet://oauth?state=1"_s;
        QTest::newRow("other arguments skipped") << QStringList{u"--flag"_s, u"https://x.example"_s, u"velmorrantwallet://oauth"_s}
                                                 << u"velmorrantwallet://oauth"_s;
        QTest::newRow("invalid address") << QStringList{u"velmorrantwallet://oa uth%zz"_s} << QString();
    }
    void findsTheCallbackAmongArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, callback);
        const auto url = WalletInstanceChannel::callbackArgument(arguments);
        QCOMPARE(url ? url->toString() : QString(), callback);
    }

private:
    static bool touchSocketFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
};

QTEST_GUILESS_MAIN(InstanceLockTest)
#include "tst_instancelock.moc"
