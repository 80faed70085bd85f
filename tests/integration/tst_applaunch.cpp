// ctest: run-serial
#include "PrivateKeyring.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "store/SecureStore.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real executable under Xvfb against the service double, with a token in
// the keyring and "cloudAccount" in the defaults: it restores the session and
// polls.
class AppLaunchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The double must be listening before the test runs, since its baseUrl() goes into the
    // environment of the launched process.
    void initTestCase() { QVERIFY(service.start()); }

    // Prepares the double, the keyring and the defaults first, because the launched process reads
    // them on its own and can't be adjusted afterwards. All checks then come from the requests the
    // double recorded, the process state and its output.
    void restoresTheSessionAndKeepsPolling()
    {
        // The token here, the one saved in the keyring and the one in the Bearer checks below have
        // to be the same string.
        service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"launch-token"_s);
        // An order paid a moment ago and not settled yet: polling keeps the
        // quick pace, so the second poll comes within seconds.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        // The amounts agree with each other: 50000 plus the fee of 1000 gives the total of 51000.
        const QJsonObject pending{{u"id"_s, u"op1"_s},          {u"kind"_s, u"steam"_s},    {u"amount"_s, 50000},
                                  {u"total"_s, 51000},          {u"fee"_s, 1000},           {u"login"_s, u"gamer"_s},
                                  {u"plan"_s, u"standard"_s},   {u"status"_s, u"PAYMENT_PENDING"_s},
                                  {u"created"_s, now},          {u"paymentURL"_s, QString()}, {u"note"_s, QString()},
                                  {u"source"_s, u"wallet"_s},   {u"mode"_s, u"live"_s}};
        const QJsonObject state{{u"mode"_s, u"live"_s},        {u"paymentsAvailable"_s, true}, {u"balance"_s, 150000},
                                {u"bonus"_s, 0},               {u"plan"_s, u"standard"_s},     {u"expires"_s, 0},
                                {u"periodUsed"_s, 0},          {u"dayUsed"_s, 0},              {u"firstEligible"_s, false},
                                {u"accounts"_s, QJsonArray{}}, {u"transactions"_s, QJsonArray{pending}}};
        ServiceDouble::Answer answer;
        answer.path = u"/v1/state"_s;
        answer.method = u"GET"_s;
        answer.body = QJsonDocument(state).toJson(QJsonDocument::Compact);
        service.program(answer);

        // The keyring of this test (a private one) and defaults of its own.
        SecureStore::save(u"launch-token"_s, u"cloud"_s, true);
        // Declared before the processes, so it is destroyed after them: when a failed check
        // returns early, the folder is removed only once QProcess has ended the app.
        QTemporaryDir home;
        {
            // This path lies under the folder set as XDG_CONFIG_HOME below. The block writes the
            // file out and closes it before the app starts.
            UserDefaults defaults(home.filePath(u"config/com.velmorrant.wallet/defaults.conf"_s));
            defaults.setValue(u"cloudAccount"_s, true);
            defaults.sync();
        }
        // Starts from the test's own environment, so the display and session settings reach the
        // app. Both launches get this same environment, which lets the second one find the first.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        environment.insert(u"WALLET_DEVELOPMENT_SERVICE_BASE"_s, service.baseUrl());

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(WALLET_APP_EXECUTABLE));
        QVERIFY(app.waitForStarted(10000));

        // Reads the recorded requests anew on each call, so the count can grow while qWaitFor runs
        // the event loop. The path carries no query; the target checked below does.
        auto stateRequests = [&] {
            QList<ServiceDouble::Request> out;
            for (const auto &request : service.requests()) {
                if (request.path == u"/v1/state"_s)
                    out.append(request);
            }
            return out;
        };
        // Nothing brings a window forward here but a second launch (as the
        // desktop's launcher does): the store polls only once its window has
        // been activated.
        QVERIFY(QTest::qWaitFor([&] { return !stateRequests().isEmpty(); }, 30000));
        // Started only after the first poll, when the first copy is known to be up and signed in.
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(WALLET_APP_EXECUTABLE));
        QVERIFY(second.waitForFinished(20000));
        // The result is kept rather than checked at once, so that the app's output can be read and
        // shown if the second poll never came.
        const bool polledTwice = QTest::qWaitFor([&] { return stateRequests().size() >= 2; }, 30000);
        const QString output = QString::fromLocal8Bit(app.readAll());
        QVERIFY2(polledTwice, qPrintable(output));
        QCOMPARE(app.state(), QProcess::Running);

        const QList<ServiceDouble::Request> all = service.requests();
        const auto me = std::find_if(all.begin(), all.end(), [](const auto &r) { return r.path == u"/auth/me"_s; });
        QVERIFY(me != all.end());
        QCOMPARE(me->method, u"GET"_s);
        const QRegularExpression runId(u"^[0-9a-f]{64}$"_s);
        QCOMPARE(me->header(u"Authorization"_s), u"Bearer launch-token"_s);
        QVERIFY2(runId.match(me->header(u"X-Dodazu-Run-ID"_s)).hasMatch(), qPrintable(me->header(u"X-Dodazu-Run-ID"_s)));

        const QList<ServiceDouble::Request> states = stateRequests();
        for (const auto &request : states) {
            QCOMPARE(request.method, u"GET"_s);
            QCOMPARE(request.target, u"/v1/state?activities=1"_s);
            QCOMPARE(request.header(u"Authorization"_s), u"Bearer launch-token"_s);
            // One run id for the whole launch.
            QCOMPARE(request.header(u"X-Dodazu-Run-ID"_s), me->header(u"X-Dodazu-Run-ID"_s));
        }
        // The identity comes first, once.
        QVERIFY(me->at <= states.first().at);
        // Both launches use the same service address, so a count of 1 also shows that the second
        // launch restored no session of its own.
        QCOMPARE(std::count_if(all.begin(), all.end(), [](const auto &r) { return r.path == u"/auth/me"_s; }), 1);

        // The app would go on running by itself, so it is ended by force and then waited for.
        app.kill();
        app.waitForFinished(5000);
    }

private:
    ServiceDouble service;
};

static int runAppLaunchTest(int argc, char **argv)
{
    // Comes before the application object and the test, so the token is saved in the private
    // keyring and not in the user's own.
    runInPrivateKeyring(argc, argv);
    QGuiApplication app(argc, argv);
    AppLaunchTest test;
    // qExec returns the number of failed tests, so zero means success.
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runAppLaunchTest)
#include "tst_applaunch.moc"
