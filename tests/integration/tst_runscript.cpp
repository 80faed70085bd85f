#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// `make run`'s script: the service double serves on the given port while the
// application runs, and is gone once the application has exited.
class RunScriptTest : public QObject
{
    Q_OBJECT

    static quint16 freePort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return 0;
        return probe.serverPort();
    }

    // An executable script standing in for the application.
    static bool writeScript(const QString &path, const QString &text)
    {
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly) || script.write(text.toUtf8()) < 0)
            return false;
        script.close();
        return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private Q_SLOTS:
    void doubleLivesAsLongAsTheApplication()
    {
        const quint16 port = freePort();
        QVERIFY(port);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Stands in for the application: asks the double for a page it
        // answers with its error object, and keeps the answer.
        const QString app = dir.filePath(u"app"_s);
        const QString answer = dir.filePath(u"answer"_s);
        QVERIFY(writeScript(app, QStringLiteral("#!/bin/bash\n"
                                                "exec 3<>/dev/tcp/127.0.0.1/%1 || exit 1\n"
                                                "printf 'GET /no-such-page HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\n\\r\\n' >&3\n"
                                                "cat <&3 > '%2'\n")
                                     .arg(port)
                                     .arg(answer)));

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"WALLET_APP"_s, app);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QStringLiteral(WALLET_SOURCE_DIR "/scripts/run.sh"), {QStringLiteral(WALLET_BINARY_DIR), QString::number(port)});
        QVERIFY(run.waitForFinished(20000));
        QCOMPARE(run.exitCode(), 0);

        QFile received(answer);
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QByteArray text = received.readAll();
        QVERIFY2(text.startsWith("HTTP/1.1 404") && text.contains(R"("code":"not_found")"), text.constData());

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(2000));
    }

    // With the port held by something else the double cannot start, and the
    // application is not started against a stranger.
    void portTakenStopsTheRun()
    {
        QTcpServer stranger;
        QVERIFY(stranger.listen(QHostAddress::LocalHost));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString app = dir.filePath(u"app"_s);
        const QString started = dir.filePath(u"started"_s);
        QVERIFY(writeScript(app, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(started)));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"WALLET_APP"_s, app);
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(WALLET_SOURCE_DIR "/scripts/run.sh"), {QStringLiteral(WALLET_BINARY_DIR), QString::number(stranger.serverPort())});
        QVERIFY(run.waitForFinished(20000));
        QVERIFY(run.exitCode() != 0);
        QVERIFY(run.readAllStandardError().contains("did not start"));
        QVERIFY(!QFile::exists(started));
    }
};

WALLET_TEST_GUILESS_MAIN(RunScriptTest)
#include "tst_runscript.moc"
