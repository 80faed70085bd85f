// ctest: run-serial
#include "DoubleClient.h"
#include "PrivateKeyring.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include "features/security/WalletAuthentication.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// The web sign-in in the real executable against the double: the browser is
// a file that records the start address; the callback arrives through a
// second launch, as from the desktop's URL handler; the token lands in the
// keyring, where secret-tool finds it.
class AppWebSignInTest : public QObject
{
    Q_OBJECT
    ServiceDouble service;

    // Each launch takes its environment from here. Given the same home, a second process shares
    // the configuration, cache and runtime directories of the first, and both talk to the same
    // double. The base URL is read from the service at call time, so the service must be started
    // before this is called.
    QProcessEnvironment environment(const QTemporaryDir &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        QDir().mkpath(home.filePath(u"runtime"_s));
        // The XDG rules want the runtime directory owned by the user with mode 0700, which mkpath
        // alone doesn't guarantee.
        QFile::setPermissions(home.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
        env.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, service.baseUrl());
        env.insert(u"WALLET_DEVELOPMENT_BROWSER_LOG"_s, home.filePath(u"browser.log"_s));
        return env;
    }
    // Runs the executable a second time with the address as its argument and returns its exit
    // code. A launch that can't start or outlasts 20 seconds gives -1, so comparing the result
    // with 0 catches both.
    int handOver(const QTemporaryDir &home, const QString &url)
    {
        QProcess second;
        second.setProcessEnvironment(environment(home));
        second.start(QStringLiteral(WALLET_APP_EXECUTABLE), {url});
        if (!second.waitForFinished(20000)) {
            second.kill();
            // Reaps the killed process, so that the QProcess isn't destroyed while its child still
            // runs.
            second.waitForFinished();
            return -1;
        }
        return second.exitCode();
    }
    QList<ServiceDouble::Request> exchanges()
    {
        QList<ServiceDouble::Request> out;
        for (const auto &request : service.requests()) {
            if (request.path == u"/auth/exchange"_s)
                out.append(request);
        }
        return out;
    }
    // An empty string means no token yet: secret-tool prints nothing when the entry is missing.
    // Callers can therefore poll this until it returns text.
    static QString keyringToken()
    {
        QProcess lookup;
        lookup.start(u"secret-tool"_s, {u"lookup"_s, u"service"_s, u"com.velmorrant.wallet"_s, u"account"_s, u"cloud"_s});
        lookup.waitForFinished(10000);
        return QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }

    void signsInThroughTheSystemBrowser()
    {
        service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"web-token"_s);
        QTemporaryDir home;
        QProcess app;
        QProcessEnvironment env = environment(home);
        // Set for the long-running launch only. The launches made by handOver build their
        // environment afresh and don't carry it.
        env.insert(u"WALLET_DEVELOPMENT_SIGN_IN"_s, u"google"_s);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(WALLET_APP_EXECUTABLE));
        QVERIFY(app.waitForStarted(10000));

        QFile log(home.filePath(u"browser.log"_s));
        // The file can exist before the address is written to it, so its size is checked as well.
        const bool opened = QTest::qWaitFor([&] { return log.exists() && log.size() > 0; }, 30000);
        QVERIFY2(opened, app.readAll().constData());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QUrl start(QString::fromUtf8(log.readAll()).trimmed(), QUrl::StrictMode);
        const auto items = QUrlQuery(start).queryItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].first, u"provider"_s);
        QCOMPARE(items[0].second, u"google"_s);
        QCOMPARE(items[1].first, u"challenge"_s);
        QCOMPARE(items[1].second.size(), 43);
        QCOMPARE(items[2].first, u"state"_s);
        QCOMPARE(items[2].second.size(), 43);
        QCOMPARE(start.toString(QUrl::RemoveQuery), service.baseUrl() + u"/api/auth/wallet/start.php"_s);

        DoubleClient client(service);
        // The test plays the browser here: it requests the recorded address itself and reads the
        // callback out of the redirect. The query goes out fully encoded, as it would on the wire.
        const DoubleClient::Answer page = client.send("GET", start.path() + u'?' + start.query(QUrl::FullyEncoded));
        QCOMPARE(page.status, 302);
        const QString callback = QString::fromUtf8(page.header("location"));
        const QString code = QUrlQuery(QUrl(callback)).queryItemValue(u"code"_s);
        // Each foreign address below carries the genuine code and differs from the callback in one
        // way: a wrong state, another host, or the state given twice.
        const QString state = items[2].second;
        // Foreign callbacks are handed over and ignored.
        for (const QString &foreign : {u"velmorrantwallet://oauth?code=%1&state=wrong"_s.arg(code),
                                       u"velmorrantwallet://elsewhere?code=%1&state=%2"_s.arg(code, state),
                                       u"velmorrantwallet://oauth?code=%1&state=%2&state=%2"_s.arg(code, state)})
            QCOMPARE(handOver(home, foreign), 0);
        // Nothing signals that an exchange was not made, so a wrongly accepted callback gets half
        // a second to show up in the log.
        QTest::qWait(500);
        QVERIFY(exchanges().isEmpty());

        // Coming after the foreign addresses, this also shows that they didn't use up the pending
        // sign-in.
        QCOMPARE(handOver(home, callback), 0);
        // The exchange issues a token of its own for the new session.
        QString token;
        // The lambda stores each reading in token, which therefore holds the found value once the
        // wait succeeds. The poll below needs it.
        QVERIFY(QTest::qWaitFor([&] { return !(token = keyringToken()).isEmpty(); }, 20000));
        const auto sent = exchanges();
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent[0].hasHeader(u"Authorization"_s));
        QCOMPARE(sent[0].header(u"X-Dodazu-Run-ID"_s).size(), 64);
        const QString verifier = sent[0].json().toObject().value(u"verifier"_s).toString();
        // Ties the exchange to the recorded start address: the verifier sent now must hash to the
        // challenge the browser was given.
        QCOMPARE(WalletAuthentication::challengeFor(verifier), items[1].second);
        // Signed in: the account's state is asked for with the new token.
        const bool polled = QTest::qWaitFor([&] {
            for (const auto &request : service.requests()) {
                if (request.path == u"/v1/state"_s && request.header(u"Authorization"_s) == u"Bearer "_s + token)
                    return true;
            }
            return false;
        }, 20000);
        QVERIFY(polled);

        // The application doesn't end by itself. If an earlier check fails and returns, the
        // QProcess destructor kills it instead.
        app.kill();
        app.waitForFinished(5000);
    }
};

static int runAppWebSignInTest(int argc, char **argv)
{
    // Keep this ahead of QGuiApplication: the keyring step takes argc and argv first, and the test
    // reads the keyring later.
    runInPrivateKeyring(argc, argv);
    QGuiApplication app(argc, argv);
    AppWebSignInTest test;
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runAppWebSignInTest)
#include "tst_appwebsignin.moc"
