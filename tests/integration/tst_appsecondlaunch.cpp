// ctest: run-serial
#include "PrivateKeyring.h"
#include "TestMain.h"

#include "app/WalletInstanceChannel.h"
#include "app/WalletInstanceLock.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The real executable with its own settings, caches and runtime folders.
// Without a runtime folder the lock goes to the caches.
QProcessEnvironment appEnvironment(const QTemporaryDir &home, bool runtime = true)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
    if (runtime) {
        QDir().mkpath(home.filePath(u"runtime"_s));
        QFile::setPermissions(home.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
    } else {
        environment.remove(u"XDG_RUNTIME_DIR"_s);
    }
    // Nothing listens there: the launches talk to no service at all.
    environment.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, u"http://127.0.0.1:9"_s);
    return environment;
}

QString lockFolder(const QTemporaryDir &home)
{
    return home.filePath(u"runtime/com.velmorrant.wallet"_s);
}

// Collects a running copy's messages (stderr) as they come.
struct RunningCopy {
    QProcess process;
    QString log;

    void start(const QTemporaryDir &home, const QStringList &arguments = {}, bool runtime = true)
    {
        process.setProcessEnvironment(appEnvironment(home, runtime));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { log += QString::fromLocal8Bit(process.readAllStandardError()); });
        process.start(QStringLiteral(WALLET_APP_EXECUTABLE), arguments);
    }
    bool waitForLine(const QString &text, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return log.contains(text); }, timeoutMs);
    }
    ~RunningCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A later launch, run to its end.
int launchAgain(const QTemporaryDir &home, const QStringList &arguments, QString *log = nullptr, bool runtime = true)
{
    QProcess second;
    second.setProcessEnvironment(appEnvironment(home, runtime));
    second.start(QStringLiteral(WALLET_APP_EXECUTABLE), arguments);
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    if (log)
        *log = QString::fromLocal8Bit(second.readAllStandardError());
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
}
} // namespace

// Two launches of the real executable: the second hands over to the first
// and leaves with status 0.
class AppSecondLaunchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchBringsTheFirstForward()
    {
        QTemporaryDir home;
        RunningCopy first;
        first.start(home);
        QVERIFY2(first.waitForLine(u"holds the instance lock"_s), qPrintable(first.log));
        QVERIFY(QTest::qWaitFor([&] { return first.log.contains(u"hears further launches"_s); }));

        QString secondLog;
        QCOMPARE(launchAgain(home, {}, &secondLog), 0);
        QVERIFY2(first.waitForLine(u"another launch asked for the window"_s), qPrintable(first.log));
        QVERIFY2(first.waitForLine(u"the window came forward"_s), qPrintable(first.log));
        // The second copy neither took the lock nor opened a window.
        QVERIFY2(!secondLog.contains(u"holds the instance lock"_s), qPrintable(secondLog));

        // Started by the desktop with a sign-in callback: the address
        // reaches the first copy's sign-in driver (its content is not logged).
        // No sign-in waits for it there: the window stays where it is.
        const QString callback = u"velmorrantwallet://oauth?code=abc123&state=s-1"_s;
        QCOMPARE(launchAgain(home, {callback}), 0);
        const QString delivered = u"a sign-in callback went to the sign-in driver, %1 bytes"_s.arg(callback.toUtf8().size());
        QVERIFY2(first.waitForLine(delivered), qPrintable(first.log));
        QVERIFY2(first.waitForLine(u"the window stays where it is"_s), qPrintable(first.log));
        QCOMPARE(first.log.count(u"the window came forward"_s), 1);
        QVERIFY(!first.log.contains(u"abc123"_s));

        // A link the program cannot read (a bar in its query, as browsers
        // pass it) is no plain launch either: the window stays where it is.
        QCOMPARE(launchAgain(home, {u"velmorrantwallet://oauth?code=abc|123&state=s-1"_s}), 0);
        QVERIFY2(QTest::qWaitFor([&] { return first.log.count(u"the window stays where it is"_s) == 2; }, 20000),
                 qPrintable(first.log));
        QVERIFY(!first.log.contains(u"a sign-in callback went to the sign-in driver, 47 bytes"_s));
        QCOMPARE(first.log.count(u"the window came forward"_s), 1);

        QCOMPARE(first.process.state(), QProcess::Running);
    }

    void secondLaunchHandsOverTheExactAddress()
    {
        // This test holds the lock and listens like a running copy would.
        QTemporaryDir home;
        WalletInstanceLock lock(lockFolder(home));
        QCOMPARE(lock.acquire(), WalletInstanceLock::Result::locked);
        WalletInstanceChannel channel(lockFolder(home));
        QVERIFY(channel.listen());
        QSignalSpy raised(&channel, &WalletInstanceChannel::activationRequested);
        QSignalSpy received(&channel, &WalletInstanceChannel::callbackReceived);

        const QString callback = u"velmorrantwallet://oauth?code=a%2Fb%20c&state=%D0%96-1"_s;
        QProcess second;
        second.setProcessEnvironment(appEnvironment(home));
        second.start(QStringLiteral(WALLET_APP_EXECUTABLE), {callback});
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(raised.size(), 1);
        QCOMPARE(received.first().first().toUrl().toEncoded(), QUrl(callback, QUrl::StrictMode).toEncoded());
    }

    void aCopyThatEndedLeavesNothingInTheWay()
    {
        QTemporaryDir home;
        {
            RunningCopy first;
            first.start(home);
            QVERIFY2(first.waitForLine(u"hears further launches"_s), qPrintable(first.log));
            // Killed: its lock dies with it, its socket file stays behind.
        }
        QVERIFY(QFile::exists(WalletInstanceChannel::socketPath(lockFolder(home))));
        RunningCopy next;
        next.start(home);
        QVERIFY2(next.waitForLine(u"hears further launches"_s), qPrintable(next.log));
        QCOMPARE(launchAgain(home, {}), 0);
        QVERIFY2(next.waitForLine(u"the window came forward"_s), qPrintable(next.log));
    }

    // A home folder so deep that a socket in its caches would not fit in a
    // socket address, and no runtime folder: the sign-in address still
    // reaches the running copy.
    void aLongHomeFolderStillHandsOver()
    {
        QTemporaryDir base;
        const QString deep = base.filePath(u"home-of-a-customer-with-a-rather-long-name/and/a/deeper/folder"_s);
        QVERIFY(QDir().mkpath(deep));
        QTemporaryDir home(deep + u"/XXXXXX"_s);
        const QString folder = home.filePath(u"cache/com.velmorrant.wallet/launch"_s);
        QVERIFY(WalletInstanceChannel::usesAbstractName(folder));

        RunningCopy first;
        first.start(home, {}, false);
        QVERIFY2(first.waitForLine(u"hears further launches"_s), qPrintable(first.log));
        QVERIFY(QFile::exists(folder + u"/instance.lock"_s));
        const QString callback = u"velmorrantwallet://oauth?code=abc123&state=s-1"_s;
        QString secondLog;
        QCOMPARE(launchAgain(home, {callback}, &secondLog, false), 0);
        QVERIFY2(first.waitForLine(u"a sign-in callback went to the sign-in driver"_s), qPrintable(first.log));
        QVERIFY2(!secondLog.contains(u"another copy is running"_s), qPrintable(secondLog));
    }

    // A launch meets a copy that is ending (its event loop is over, its
    // process not yet: it takes the connection and closes it without a
    // word), or one slow to answer while it holds the lock: the launch tries
    // again, and runs once the lock is free, or hands over once the holder
    // answers.
    void aLaunchThatMeetsAnEndingOrSlowCopyIsNotLost_data()
    {
        QTest::addColumn<bool>("ending");
        QTest::newRow("a copy that is ending") << true;
        QTest::newRow("a copy slow to answer") << false;
    }

    void aLaunchThatMeetsAnEndingOrSlowCopyIsNotLost()
    {
        QFETCH(bool, ending);
        QTemporaryDir home;
        appEnvironment(home); // makes the runtime folder
        auto lock = std::make_unique<WalletInstanceLock>(lockFolder(home));
        QCOMPARE(lock->acquire(), WalletInstanceLock::Result::locked);
        QLocalServer holder;
        QVERIFY(holder.listen(WalletInstanceChannel::socketPath(lockFolder(home))));
        int connections = 0;
        QList<QLocalSocket *> unanswered;
        connect(&holder, &QLocalServer::newConnection, &holder, [&] {
            while (QLocalSocket *socket = holder.nextPendingConnection()) {
                ++connections;
                if (ending) {
                    socket->abort();
                    holder.close();
                    lock.reset();
                } else if (connections > 1) {
                    socket->write("ok\n");
                    socket->flush();
                } else {
                    unanswered.append(socket);
                }
            }
        });
        RunningCopy second;
        second.start(home);
        if (ending) {
            QVERIFY2(second.waitForLine(u"hears further launches"_s, 60000), qPrintable(second.log));
            QVERIFY2(second.log.contains(u"the copy that held the instance lock has ended"_s), qPrintable(second.log));
            QCOMPARE(second.process.state(), QProcess::Running);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return second.process.state() == QProcess::NotRunning; }, 60000));
            QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
            QVERIFY2(second.process.exitCode() == 0, qPrintable(second.log));
            QCOMPARE(connections, 2);
        }
    }

    // The lock is held but nobody answers: by a holder that does not
    // listen, or one that takes the connection and says nothing. The
    // launch says so on stderr, names the undelivered sign-in address (not
    // its content) and ends with a failure.
    void anUnansweringHolderIsReported_data()
    {
        QTest::addColumn<bool>("listens");
        QTest::addColumn<QString>("why");
        QTest::newRow("not listening") << false << u"does not listen for other launches"_s;
        QTest::newRow("silent") << true << u"did not answer"_s;
    }
    void anUnansweringHolderIsReported()
    {
        QFETCH(bool, listens);
        QFETCH(QString, why);
        QTemporaryDir home;
        appEnvironment(home); // makes the runtime folder
        WalletInstanceLock lock(lockFolder(home));
        QCOMPARE(lock.acquire(), WalletInstanceLock::Result::locked);
        QLocalServer silent;
        if (listens)
            QVERIFY(silent.listen(WalletInstanceChannel::socketPath(lockFolder(home))));

        // Run beside this event loop, which the silent listener needs.
        QProcess second;
        second.setProcessEnvironment(appEnvironment(home));
        second.start(QStringLiteral(WALLET_APP_EXECUTABLE), {u"velmorrantwallet://oauth?code=abc123&state=s-1"_s});
        // A silent holder is tried again for a while: it may be ending.
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 90000));
        const QString log = QString::fromLocal8Bit(second.readAllStandardError());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(log.contains(u"another copy is running (it holds %1) but %2."_s.arg(lock.filePath(), why)), qPrintable(log));
        QVERIFY2(log.contains(u"The sign-in address given to this launch was not delivered"_s), qPrintable(log));
        QVERIFY2(!log.contains(u"abc123"_s), qPrintable(log));

        // Without an address it only says that the other copy did not answer.
        QString plainLog;
        if (!listens) {
            QCOMPARE(launchAgain(home, {}, &plainLog), 1);
            QVERIFY2(plainLog.contains(why), qPrintable(plainLog));
            QVERIFY(!plainLog.contains(u"sign-in"_s));
        }
    }
};

static int runAppSecondLaunchTest(int argc, char **argv)
{
    runInPrivateKeyring(argc, argv);
    QGuiApplication app(argc, argv);
    AppSecondLaunchTest test;
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runAppSecondLaunchTest)
#include "tst_appsecondlaunch.moc"
