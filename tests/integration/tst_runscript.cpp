#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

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
        QFile script(app);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/bash\n"
                                    "exec 3<>/dev/tcp/127.0.0.1/%1 || exit 1\n"
                                    "printf 'GET /no-such-page HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\n\\r\\n' >&3\n"
                                    "cat <&3 > '%2'\n")
                         .arg(port)
                         .arg(answer)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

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
};

QTEST_GUILESS_MAIN(RunScriptTest)
#include "tst_runscript.moc"
