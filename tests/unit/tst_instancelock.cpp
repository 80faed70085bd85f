/*
 * Runs the single-instance lock and its local channel against real folders, files, sockets and a
 * forked process, and checks the result each call reports along with what is left on disk. Tests
 * that touch the disk make their own temporary folder, so they share no files, though the umask
 * and the environment belong to the whole process and are written back by scope objects. The lock
 * comes first where a test uses both, since acquire() also makes the folder the socket goes in.
 * The sending side blocks, so where a listener here must react, it runs in a second thread while
 * this one keeps its event loop turning. Data functions fill the rows that the test of the same
 * name fetches.
 */
#include "TestMain.h"

#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"

#include <QFile>
#include <QLocalServer>
#include <QScopeGuard>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Result = WalletInstanceLock::Result;
using Delivery = WalletInstanceChannel::Delivery;
// Lets a Delivery travel inside a QVariant, which is how a test data column carries its values
// from addColumn() to QFETCH.
Q_DECLARE_METATYPE(WalletInstanceChannel::Delivery)

namespace {
// Uses lstat(), so a symbolic link reports its own mode and not that of its target. A path that
// cannot be read gives 0, which makes a comparison with 0700 fail for a missing folder.
mode_t linkModeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Keeps the permission, set-id and sticky bits and drops the file type: a folder's st_mode of
    // 040700 becomes 0700.
    return info.st_mode & 07777;
}

// Sets the umask for one scope.
struct Umask {
    // umask() sets the new mask and returns the old one in the same call, so there is no separate
    // way to read it first.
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
        // The masks are octal. With 0 nothing is filtered, so a folder that still comes out as
        // 0700 got that mode from the lock and not from the environment.
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 0") << 0;
        QTest::newRow("umask 077") << 077;
    }
    void takesTheLockInPrivateFolders()
    {
        QFETCH(int, mask);
        QTemporaryDir root;
        // A failed QCOMPARE returns from the function at once, so a scope object has to put the
        // umask back. It is declared after root and so destroyed before it: the folder is removed
        // under the old mask.
        const Umask umask(mode_t(mask & 0777));
        const QString folder = root.path() + u"/cache/com.velmorrant.wallet/launch"_s;
        WalletInstanceLock lock(folder);
        // -1 means that no lock is held. The constructor only notes the folder; opening and
        // locking wait for acquire().
        QCOMPARE(lock.descriptor(), -1);
        QVERIFY(!QFile::exists(folder)); // nothing touched before acquire()

        QCOMPARE(lock.acquire(), Result::locked);
        QVERIFY(lock.descriptor() >= 0);
        // Every folder made on the way is the owner's alone, the file too.
        QCOMPARE(linkModeOf(root.path() + u"/cache"_s), mode_t(0700));
        QCOMPARE(linkModeOf(root.path() + u"/cache/com.velmorrant.wallet"_s), mode_t(0700));
        QCOMPARE(linkModeOf(folder), mode_t(0700));
        // None of the masks touches the owner's read and write bits, so the expected mode is the
        // same in each row: 0600 & ~022 and 0600 & ~077 are both 0600.
        QCOMPARE(linkModeOf(lock.filePath()), mode_t(0600 & ~mask));
        // An empty file: the lock lies on the open descriptor, and nothing is written that a later
        // launch would have to read or clean up.
        QCOMPARE(QFileInfo(lock.filePath()).size(), 0);

        // Asking again keeps the one descriptor.
        const int descriptor = lock.descriptor();
        QCOMPARE(lock.acquire(), Result::locked);
        QCOMPARE(lock.descriptor(), descriptor);
        // Close-on-exec keeps a program started from here from inheriting the descriptor, which
        // would hold the lock for as long as that program ran.
        QVERIFY(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    }

    // The lock folder also holds the socket later launches hand their
    // sign-in address to: one that is not this user's alone is refused as
    // it is, not repaired.
    void refusesAFolderThatIsNotPrivate_data()
    {
        // setup is either an octal mode written as text or one of the words "link" and "owner".
        // problem is the exact wording expected back, without the folder's path.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("problem");
        QTest::newRow("readable by others") << u"0755"_s << u"is open to others (mode 0755)"_s;
        QTest::newRow("writable by the group") << u"0770"_s << u"is open to others (mode 0770)"_s;
        QTest::newRow("a link to a private folder") << u"link"_s << u"is a symbolic link"_s;
        QTest::newRow("another user's") << u"owner"_s << u"belongs to user 65534"_s;
    }
    void refusesAFolderThatIsNotPrivate()
    {
        QFETCH(QString, setup);
        QFETCH(QString, problem);
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        const QByteArray native = QFile::encodeName(folder);
        // The folder behind the link is itself private (0700), which leaves the link as the only
        // ground for refusing it.
        if (setup == u"link"_s) {
            QVERIFY(QDir().mkdir(root.path() + u"/private"_s));
            ::chmod(QFile::encodeName(root.path() + u"/private"_s).constData(), 0700);
            QVERIFY(QFile::link(root.path() + u"/private"_s, folder));
        } else {
            QVERIFY(QDir().mkdir(folder));
            // The mode is set by chmod() because the one mkdir() gives is filtered by the umask.
            // Base 8 turns the text "0755" into the mode 0755. The "owner" row uses 0700, so that
            // only the ownership is wrong.
            QVERIFY(::chmod(native.constData(), setup == u"owner"_s ? 0700 : setup.toUInt(nullptr, 8)) == 0);
            if (setup == u"owner"_s && ::chown(native.constData(), 65534, 65534) != 0)
                QSKIP("giving a folder to another user needs root");
        }
        // Taken with lstat(), so in the link row the comparison further down is about the link
        // itself and would notice it being replaced by a folder.
        struct stat before {};
        QVERIFY(::lstat(native.constData(), &before) == 0);

        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::failed);
        QCOMPARE(lock.descriptor(), -1);
        // acquire() wraps the bare reason in a sentence with the path, as in "the folder
        // /tmp/x/launch is open to others (mode 0755)", while privateFolderProblem() returns the
        // reason alone.
        QCOMPARE(lock.problem(), u"the folder %1 %2"_s.arg(folder, problem));
        QCOMPARE(WalletInstanceLock::privateFolderProblem(folder), problem);
        // Left as it was, and nothing made in it.
        struct stat after {};
        QVERIFY(::lstat(native.constData(), &after) == 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QVERIFY(!QFileInfo::exists(folder + u"/instance.lock"_s));
        QVERIFY(!QFileInfo::exists(root.path() + u"/private/instance.lock"_s));
    }

    // The runtime folder when it can be trusted, else the caches.
    void choosesTheRuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // "<tmp>" is the test's own folder
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("used");
        // used tells whether the runtime folder is chosen. The "relative" row names "run", which
        // does exist in the temporary folder, but a path that is not absolute is turned down all
        // the same.
        QTest::newRow("private") << u"<tmp>/run"_s << 0700 << true;
        QTest::newRow("written with a trailing slash") << u"<tmp>/run/"_s << 0700 << true;
        QTest::newRow("open to others") << u"<tmp>/run"_s << 0755 << false;
        QTest::newRow("missing") << u"<tmp>/gone"_s << 0700 << false;
        QTest::newRow("relative") << u"run"_s << 0700 << false;
        QTest::newRow("unset") << QString() << 0700 << false;
    }
    void choosesTheRuntimeFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        QFETCH(bool, used);
        QTemporaryDir root;
        QVERIFY(QDir().mkdir(root.path() + u"/run"_s));
        ::chmod(QFile::encodeName(root.path() + u"/run"_s).constData(), mode_t(mode));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        // Environment variables belong to the whole process, and a failed check leaves the
        // function early, so a guard writes the saved values back whichever way it ends.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", saved);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        // Points the fallback into the temporary folder too; otherwise the rows that fall back
        // would make folders in the real cache of whoever runs the tests.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.path() + u"/cache"_s));
        // Only the "unset" row holds a null string. The others get "<tmp>" replaced by the real
        // path, which is not known when the rows are written.
        if (runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QString(runtime).replace(u"<tmp>"_s, root.path())));

        // The two places differ in depth: the fallback has one more level, "launch". The row with
        // a trailing slash expects the same text as the plain one, so no double slash may be left
        // in the path.
        const QString expected = used ? root.path() + u"/run/com.velmorrant.wallet"_s
                                      : root.path() + u"/cache/com.velmorrant.wallet/launch"_s;
        QCOMPARE(WalletInstanceLock::defaultDirectory(), expected);
        QCOMPARE(WalletInstanceLock::runtimeDirectory().isEmpty(), !used);
        // The choice is also put to use: the lock must be obtainable there, and the folder it
        // makes must be private in both places.
        WalletInstanceLock lock(WalletInstanceLock::defaultDirectory());
        QCOMPARE(lock.acquire(), Result::locked);
        QCOMPARE(linkModeOf(expected), mode_t(0700));
    }

    // Two pipes keep the processes in step: the child reports over ready once it has tried the
    // lock, then blocks on release until the parent lets it go.
    void aLockHeldElsewhereIsReportedAsSuch()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        // Another process takes the lock and holds it until told to go.
        int ready[2], release[2];
        QVERIFY(::pipe(ready) == 0 && ::pipe(release) == 0);
        // The folder must exist before the fork: the child's open() can create the file but not
        // the folder above it.
        QVERIFY(WalletInstanceLock::makePrivateFolder(folder));
        // Encoded before the fork as well, because building the string allocates memory, which is
        // not among the things the child may do.
        const QByteArray lockFile = QFile::encodeName(folder + u"/instance.lock"_s);
        const pid_t child = ::fork();
        if (child == 0) {
            // Plain system calls only between fork and _exit.
            const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT, 0600);
            // Says 'y' only if both the open and the lock succeeded. LOCK_NB makes a lock that is
            // already taken fail at once, where the child would otherwise block and leave the
            // parent waiting for its byte.
            const char state = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            char go;
            (void)!::read(release[0], &go, 1);
            ::_exit(0);
        }
        // This read blocks until the child has reported, so the lock is surely held when acquire()
        // is tried below. Without it the parent could win the race.
        char state = 0;
        QCOMPARE(::read(ready[0], &state, 1), ssize_t(1));
        QCOMPARE(state, 'y');

        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::heldElsewhere);
        QCOMPARE(lock.descriptor(), -1);
        // A refused attempt leaves the object usable: it can be asked again, and it succeeds
        // further down once the holder has gone.
        QCOMPARE(lock.acquire(), Result::heldElsewhere);

        // The lock dies with its process, whatever the file left behind.
        (void)!::write(release[1], "x", 1);
        // Once waitpid() returns the child has ended and the kernel has closed its descriptors.
        // Trying the lock straight after the write could still find it held.
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        // The file outlives its holder, so its presence says nothing about whether the lock is
        // taken.
        QVERIFY(QFile::exists(lock.filePath()));
        QCOMPARE(lock.acquire(), Result::locked);
    }

    // Both locks live in one process and the second is still refused, so the lock belongs to the
    // opened file and not to the process. When the block ends, second goes first and then first,
    // which frees the lock.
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

    // A relaunch after an update hands the lock down: the program it
    // starts takes over the descriptor that holds it, and keeps it held
    // once the one that handed it down has gone. A descriptor of another
    // file is not taken (and is closed).
    void takesOverALockHandedDown()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        int handedDown = -1;
        {
            WalletInstanceLock before(folder);
            QCOMPARE(before.acquire(), Result::locked);
            // The duplicate shares one open file with the original, and an flock() lock lasts
            // until the last such descriptor is closed. So the lock outlives before, provided its
            // destructor only closes: an explicit unlock would free it for the duplicate too. The
            // 3 asks for a number above the standard streams.
            handedDown = ::fcntl(before.descriptor(), F_DUPFD_CLOEXEC, 3);
            QVERIFY(handedDown >= 0);
        }
        // A descriptor of the temporary folder itself: valid and open, but not of the lock file.
        const int foreign = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(foreign >= 0);
        // adoptInherited() is static and is called before the lock object that is to use the
        // descriptor exists. With a foreign descriptor acquire() is left to open the lock file
        // itself, and meets the lock handedDown still holds.
        WalletInstanceLock::adoptInherited(foreign);
        WalletInstanceLock stranger(folder);
        QCOMPARE(stranger.acquire(), Result::heldElsewhere);
        // fcntl() fails with -1 on a number that is no longer open.
        QCOMPARE(::fcntl(foreign, F_GETFD), -1);

        WalletInstanceLock::adoptInherited(handedDown);
        WalletInstanceLock after(folder);
        QCOMPARE(after.acquire(), Result::locked);
        // The same number shows that the descriptor was taken over. Opening the file anew would
        // have been refused, as it was for stranger.
        QCOMPARE(after.descriptor(), handedDown);
        // The handed-down descriptor serves one lock only; the next one opens the file for itself
        // and is refused like any other copy.
        WalletInstanceLock second(folder);
        QCOMPARE(second.acquire(), Result::heldElsewhere);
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
        // Opening for writing creates the file, and the QFile closes it on return, so what stays
        // is an empty file with no descriptor open on it.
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
            // The folder is moved below the plain file just made at "cache", so creating the
            // parent folders runs into that file.
            folder = root.path() + u"/cache/com.velmorrant.wallet/launch"_s;
        } else {
            // Makes the lock folder and, in the same call, a folder at the very path where the
            // lock file goes.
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
        // The spies are attached before anything is sent, so no signal can be missed. One message
        // gives two of them: a request to come to the front, carrying the activation token, and
        // the callback address.
        QSignalSpy raised(&channel, &WalletInstanceChannel::activationRequested);
        QSignalSpy received(&channel, &WalletInstanceChannel::callbackReceived);

        // The address has an escaped space. toString() would hide a change in escaping, so the
        // encoded forms are compared below as well.
        const QUrl callback(u"velmorrantwallet://oauth?code=a%20b&state=xyz"_s);
        WalletInstanceChannel::Message message;
        message.callback = callback;
        message.activationToken = u"token-1"_s;
        QCOMPARE(sendBeside(folder, message, received), Delivery::delivered);
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().first().toString(), u"token-1"_s);
        QCOMPARE(received.first().first().toUrl(), callback);
        QCOMPARE(received.first().first().toUrl().toEncoded(), callback.toEncoded());
        // Only the bits of the group and of others have to be clear; what the owner may do is left
        // open.
        QCOMPARE(linkModeOf(WalletInstanceChannel::socketPath(folder)) & 077, mode_t(0));
    }

    // A holder that runs no program now (an update's supervisor finishing
    // its verdict) answers "wait": nothing is taken from the launch, which
    // waits for the lock past its own time while the holder asks it to, and
    // goes on as the one copy once the lock is free.
    void aHolderThatAsksToWaitIsWaitedFor()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        // On the heap, so that the lock can be released in the middle of the test by reset() while
        // a launch is waiting for it.
        auto held = std::make_unique<WalletInstanceLock>(folder);
        QCOMPARE(held->acquire(), Result::locked);
        WalletInstanceChannel holder(folder);
        // Set before listen(), so that no connection can be accepted while the holder would still
        // give the ordinary answer.
        holder.setWaiting(true);
        QVERIFY(holder.listen());
        QSignalSpy raised(&holder, &WalletInstanceChannel::activationRequested);
        QSignalSpy received(&holder, &WalletInstanceChannel::callbackReceived);
        WalletInstanceChannel::Message message;
        message.callback = QUrl(u"velmorrantwallet://oauth?code=1&state=s"_s);
        // Written by one thread and read by another, hence atomic. It starts with a value other
        // than the expected one, so a send that never stored its result is noticed.
        std::atomic<Delivery> told = Delivery::noAnswer;
        // A direct call would block this thread, and with it the event loop that holder needs to
        // answer. The QTRY macro below keeps that loop running.
        auto asking = QThread::create([&] { told = WalletInstanceChannel::send(folder, message); });
        asking->start();
        QTRY_VERIFY_WITH_TIMEOUT(asking->isFinished(), WalletTestMain::waitMs);
        delete asking;
        QCOMPARE(told.load(), Delivery::holderWaits);

        WalletInstanceLock second(folder);
        std::atomic<Delivery> delivery = Delivery::noAnswer;
        auto sender = QThread::create([&] {
            // Besides the message, handOver() gets a way to try the lock, and lockTaken means that
            // this attempt succeeded. Its own time is 300 ms, so the 1200 ms wait below is four
            // times as long.
            delivery = WalletInstanceChannel::handOver(folder, message, [&] { return second.acquire() == Result::locked; }, 300);
        });
        sender->start();
        // The thread refers to locals of this function. A failed check returns early, so the guard
        // waits for the thread before those locals go; it is declared after them and therefore
        // runs first.
        const auto joined = qScopeGuard([sender] {
            sender->wait(WalletTestMain::waitMs);
            delete sender;
        });
        // Several times its own time, told to wait all along.
        QTest::qWait(1200);
        QVERIFY(sender->isRunning());
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), WalletTestMain::waitMs);
        QCOMPARE(delivery.load(), Delivery::lockTaken);
        QVERIFY(second.descriptor() >= 0);
        // Two launches spoke to the holder with a callback in hand, and neither may show up as a
        // signal: the message stays with the launch.
        QCOMPARE(raised.size(), 0);
        QCOMPARE(received.size(), 0);
    }

    // A holder that takes a launch's connection and closes it without a
    // word is ending (its event loop is over, its process not yet), and one
    // that gives no answer in time may be slow: the launch tries again while
    // the lock is held, and runs once it is free, or hands over once the
    // holder answers. One that never answers is given up, in bounded time.
    void aHolderThatIsEndingOrSlowIsTriedAgain_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<Delivery>("delivery");
        QTest::newRow("closes without a word, then ends") << u"ending"_s << Delivery::lockTaken;
        // Its lock goes with its process, past the time a launch waits for a
        // holder never heard to listen.
        QTest::newRow("closes without a word, ends a while later") << u"ending late"_s << Delivery::lockTaken;
        QTest::newRow("answers the second connection") << u"slow"_s << Delivery::delivered;
        QTest::newRow("never answers") << u"silent"_s << Delivery::noAnswer;
    }

    void aHolderThatIsEndingOrSlowIsTriedAgain()
    {
        QFETCH(QString, holder);
        QFETCH(Delivery, delivery);
        // Passed to handOver() as its time and also used to place the late release: the lock goes
        // after 2000 + 1000 = 3000 ms, a second later than that time.
        const int timeoutMs = 2000;
        QTemporaryDir root;
        const QString folder = root.path() + u"/launch"_s;
        auto held = std::make_unique<WalletInstanceLock>(folder);
        QCOMPARE(held->acquire(), Result::locked);
        // A bare server plays the holder, so that each row can decide what happens to a
        // connection. It is declared after held and destroyed before it, and the timer below,
        // bound to the server, cannot fire once held is gone.
        QLocalServer server;
        QVERIFY(server.listen(WalletInstanceChannel::socketPath(folder)));
        int connections = 0;
        QList<QLocalSocket *> kept;
        connect(&server, &QLocalServer::newConnection, &server, [&] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                ++connections;
                if (holder.startsWith(u"ending"_s)) {
                    // abort() drops the connection without a byte of answer, and closing the
                    // server leaves later attempts with nobody to reach. From then on only the
                    // lock can tell the launch how things stand.
                    socket->abort();
                    server.close();
                    if (holder == u"ending late"_s)
                        QTimer::singleShot(timeoutMs + 1000, &server, [&held] { held.reset(); });
                    else
                        held.reset();
                } else if (holder == u"slow"_s && connections > 1) {
                    // The first connection was left without an answer, so this one is the retry.
                    // The line "ok" is what the sender counts as delivered.
                    socket->write("ok\n");
                    socket->flush();
                } else {
                    // The socket stays open and silent, which the sender can only notice by its
                    // own time running out. It is a child of the server and goes with it.
                    kept.append(socket);
                }
            }
        });
        WalletInstanceLock second(folder);
        // Starts with a value that no row expects, so the comparison cannot pass by accident.
        std::atomic<Delivery> told = Delivery::nobodyListening;
        auto sender = QThread::create([&] {
            told = WalletInstanceChannel::handOver(folder, {}, [&] { return second.acquire() == Result::locked; }, timeoutMs);
        });
        sender->start();
        QTRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), WalletTestMain::waitMs);
        delete sender;
        QCOMPARE(told.load(), delivery);
        // The lock and the answer must agree: a launch that handed over, or gave up, must not hold
        // the lock as well.
        QCOMPARE(second.descriptor() >= 0, delivery == Delivery::lockTaken);
        // A second connection proves the retry. The "ending" rows are left out because their
        // server closes after the first.
        if (!holder.startsWith(u"ending"_s))
            QVERIFY(connections > 1);
    }

    void channelWithoutListenerGivesUp()
    {
        QTemporaryDir root;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(WalletInstanceChannel::send(root.path(), {}, 300), Delivery::nobodyListening);
        qInfo("nobody listening: said in %lld ms", timer.elapsed());
        // The bound is the general test limit and not the 300 ms given to send(), so this catches
        // a hang and does not measure precision.
        QVERIFY(timer.elapsed() < WalletTestMain::waitMs); // no hang
    }

    // A listener that takes the connection and never answers: the sender
    // gives up when its time is over and says so.
    void channelWithSilentListenerGivesUp()
    {
        QTemporaryDir root;
        QLocalServer silent;
        QVERIFY(silent.listen(WalletInstanceChannel::socketPath(root.path())));
        QSignalSpy connected(&silent, &QLocalServer::newConnection);
        // No atomic is needed here: the value is read only after wait() has returned, when the
        // thread has finished writing it.
        WalletInstanceChannel::Delivery delivery = Delivery::delivered;
        auto sender = QThread::create([&] { delivery = WalletInstanceChannel::send(root.path(), {}, 600); });
        sender->start();
        // Runs the event loop until the connection has come in, which separates this case from one
        // where nobody listens. After that this thread can simply block in wait(), as no answer is
        // due from it.
        QTRY_COMPARE(connected.size(), 1);
        QVERIFY(sender->wait(WalletTestMain::waitMs));
        delete sender;
        QCOMPARE(delivery, Delivery::noAnswer);
    }

    // A folder deep enough that "instance.socket" in it does not fit in a
    // socket address (108 bytes): the channel is reached by a name in the
    // abstract namespace instead, one per folder.
    void longFolderStillHandsOver()
    {
        QTemporaryDir root;
        // Long enough whatever the temporary folder is called: 1 + 60 characters, 36 for the rest
        // of the folder and 16 for "/instance.socket" make 113 before its path is counted.
        const QString folder = root.path() + u"/"_s + QString(60, u'h') + u"/.cache/com.velmorrant.wallet/launch"_s;
        QVERIFY(QFile::encodeName(WalletInstanceChannel::socketPath(folder)).size() >= 108);
        QVERIFY(WalletInstanceChannel::usesAbstractName(folder));
        QVERIFY(!WalletInstanceChannel::usesAbstractName(root.path()));
        QCOMPARE(WalletInstanceChannel::serverName(root.path()), WalletInstanceChannel::socketPath(root.path()));
        // Folders that differ in one character must get different names, or a launch for one would
        // reach the copy that holds the other.
        QVERIFY(WalletInstanceChannel::serverName(folder) != WalletInstanceChannel::serverName(folder + u"2"_s));

        WalletInstanceLock lock(folder);
        QCOMPARE(lock.acquire(), Result::locked);
        WalletInstanceChannel channel(folder);
        QVERIFY2(channel.listen(), qPrintable(channel.errorString()));
        QSignalSpy received(&channel, &WalletInstanceChannel::callbackReceived);
        WalletInstanceChannel::Message message;
        message.callback = QUrl(u"velmorrantwallet://oauth?code=1&state=s"_s);
        QCOMPARE(sendBeside(folder, message, received), Delivery::delivered);
        QCOMPARE(received.first().first().toUrl(), *message.callback);
        // Another folder's name is not this one's.
        QCOMPARE(WalletInstanceChannel::send(folder + u"2"_s, message, 300), Delivery::nobodyListening);
        // An abstract name has no file in the file system, so nothing may appear at the path that
        // was too long.
        QVERIFY(!QFileInfo::exists(WalletInstanceChannel::socketPath(folder)));
    }

    void channelDropsOversizedOrMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("not JSON") << QByteArray("hello\n");
        QTest::newRow("no activate member") << QByteArray("{\"callback\":\"velmorrantwallet://oauth\"}\n");
        // Has no line end, unlike the other rows, so the channel has to stop at its size limit and
        // cannot wait for the line to be complete.
        QTest::newRow("too long") << QByteArray(WalletInstanceChannel::maximumMessage + 10, 'a');
    }
    void channelDropsOversizedOrMalformedMessages()
    {
        QFETCH(QByteArray, payload);
        QTemporaryDir root;
        WalletInstanceChannel channel(root.path());
        QVERIFY(channel.listen());
        QSignalSpy raised(&channel, &WalletInstanceChannel::activationRequested);
        // A plain socket is used because send() builds its own well-formed message and could not
        // produce these payloads.
        QLocalSocket socket;
        socket.connectToServer(channel.socketPath());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(payload);
        socket.flush();
        // Both ends live in this thread, and the QTRY macro runs the event loop for them. The test
        // never closes the socket, so reaching this state means that the channel did.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(raised.size(), 0);
    }

    void decodesOnlyWhatItExpects_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("token");
        QTest::newRow("plain activation") << QByteArray("{\"activate\":true}") << true << QString() << false << QString();
        // link is expected to be true although the data has no such member: a callback by itself
        // counts as a link.
        QTest::newRow("callback") << QByteArray("{\"activate\":true,\"callback\":\"velmorrantwallet://oauth?state=s\"}") << true
                                  << u"velmorrantwallet://oauth?state=s"_s << true << QString();
        // A dropped address still leaves link set, so the receiver can tell a launch with an
        // unusable link from a plain one.
        QTest::newRow("other scheme dropped") << QByteArray("{\"activate\":true,\"callback\":\"https://evil.example/\"}") << true
                                              << QString() << true << QString();
        QTest::newRow("file address dropped") << QByteArray("{\"activate\":true,\"callback\":\"file:///etc/passwd\"}") << true
                                              << QString() << true << QString();
        QTest::newRow("a link that did not read") << QByteArray("{\"activate\":true,\"link\":true}") << true << QString() << true
                                                  << QString();
        QTest::newRow("token with a space dropped") << QByteArray("{\"activate\":true,\"activationToken\":\"a b\"}") << true
                                                    << QString() << false << QString();
        QTest::newRow("token kept") << QByteArray("{\"activate\":true,\"activationToken\":\"abc_123\"}") << true << QString()
                                    << false << u"abc_123"_s;
        QTest::newRow("activate false") << QByteArray("{\"activate\":false}") << false << QString() << false << QString();
        QTest::newRow("array") << QByteArray("[]") << false << QString() << false << QString();
    }
    void decodesOnlyWhatItExpects()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(QString, callback);
        QFETCH(bool, link);
        QFETCH(QString, token);
        const auto message = WalletInstanceChannel::decode(data);
        QCOMPARE(message.has_value(), accepted);
        // A rejected message has no fields to compare; the remaining columns of those rows are
        // only there to fill them.
        if (!message)
            return;
        QCOMPARE(message->callback ? message->callback->toString() : QString(), callback);
        QCOMPARE(message->link, link);
        QCOMPARE(message->activationToken, token);
    }

    // What a launch hands over, and that it arrives as it left: a link that
    // does not read (as browsers pass them) or of another scheme is no
    // callback, but no plain launch either.
    void findsTheCallbackAmongArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<bool>("link");
        QTest::newRow("none") << QStringList() << QString() << false;
        QTest::newRow("an empty one") << QStringList{QString()} << QString() << false;
        QTest::newRow("the callback") << QStringList{u"velmorrantwallet://oauth?state=1"_s} << u"velmorrantwallet://oauth?state=1"_s
                                      << true;
        // QUrl turns the scheme to lower case while parsing, so the address matches and comes out
        // in that form.
        QTest::newRow("upper-case scheme") << QStringList{u"VelmorrantWallet://oauth?state=1"_s}
                                           << u"velmorrantwallet://oauth?state=1"_s << true;
        // The https address comes first and is passed over, so the search goes on to a usable
        // callback. Alone, as in the last row, such an address only sets link.
        QTest::newRow("other arguments skipped") << QStringList{u"--flag"_s, u"https://x.example"_s, u"velmorrantwallet://oauth"_s}
                                                 << u"velmorrantwallet://oauth"_s << true;
        QTest::newRow("invalid address") << QStringList{u"velmorrantwallet://oa uth%zz"_s} << QString() << true;
        QTest::newRow("a bar in the query") << QStringList{u"velmorrantwallet://oauth?code=1|2&state=s"_s} << QString() << true;
        QTest::newRow("a stray percent") << QStringList{u"velmorrantwallet://oauth?code=%zz&state=s"_s} << QString() << true;
        QTest::newRow("another scheme") << QStringList{u"https://velmorrant.example/oauth?state=s"_s} << QString() << true;
    }
    void findsTheCallbackAmongArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, callback);
        QFETCH(bool, link);
        const auto url = WalletInstanceChannel::callbackArgument(arguments);
        QCOMPARE(url ? url->toString() : QString(), callback);
        const WalletInstanceChannel::Message message = WalletInstanceChannel::launchMessage(arguments);
        QCOMPARE(message.callback ? message.callback->toString() : QString(), callback);
        QCOMPARE(message.link, link);
        // Sends the message through both halves of the wire format. In the rows without a
        // callback, link is all that tells them from a plain launch, so it must survive the trip.
        const auto arrived = WalletInstanceChannel::decode(WalletInstanceChannel::encode(message));
        QVERIFY(arrived);
        QCOMPARE(arrived->callback, message.callback);
        QCOMPARE(arrived->link, link);
    }

private:
    // The second launch blocks while it waits for the answer; it runs beside
    // this event loop until spy (of the listening side) has seen the message.
    static WalletInstanceChannel::Delivery sendBeside(const QString &folder, const WalletInstanceChannel::Message &message,
                                                      QSignalSpy &spy)
    {
        WalletInstanceChannel::Delivery delivery = Delivery::nobodyListening;
        auto sender = QThread::create([&] { delivery = WalletInstanceChannel::send(folder, message); });
        sender->start();
        // Waits on the spy and not on the thread, because the listener does its part only while
        // this event loop runs.
        const bool seen = QTest::qWaitFor([&] { return spy.size() > 0; }, WalletTestMain::waitMs);
        // The event loop stands still during this wait, so an answer not yet sent by then would
        // stay unsent. Once the thread has ended, delivery can be read without a race.
        sender->wait(10000);
        delete sender;
        // If the signal never came, the result is nobodyListening whatever the sender reported, so
        // a caller expecting delivered fails.
        return seen ? delivery : Delivery::nobodyListening;
    }

    // Leaves an ordinary empty file where the socket goes, not a real socket. It returns false if
    // the folder is missing, so the lock has to be acquired first.
    static bool touchSocketFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
};

WALLET_TEST_GUILESS_MAIN(InstanceLockTest)
#include "tst_instancelock.moc"
