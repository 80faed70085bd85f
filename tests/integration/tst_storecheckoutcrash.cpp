#include "PrivateKeyring.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "features/money/PaymentIntent.h"
#include "store/SecureStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// A purchase whose process dies between sending the order and reading the
// answer, on the real keyring of a private session: the next launch repeats
// it under the same idempotency key, and the service has made one order.
// The purchase runs in store-checkout-driver, a child process killed with
// SIGKILL while the double holds its answer.
class StoreCheckoutCrashTest : public QObject
{
    Q_OBJECT
    ServiceDouble service;

    QList<ServiceDouble::Request> orderPosts()
    {
        QList<ServiceDouble::Request> out;
        for (const auto &request : service.requests()) {
            if (request.method == u"POST"_s && request.path == u"/v1/orders"_s)
                out.append(request);
        }
        return out;
    }

    void startDriver(QProcess &driver, const QJsonObject &fields)
    {
        driver.setProgram(QStringLiteral(WALLET_CHECKOUT_DRIVER));
        driver.setArguments({service.baseUrl(), u"/v1/orders"_s, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))});
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start();
        QVERIFY(driver.waitForStarted(5000));
    }

    // The account's operations as the double holds them.
    QJsonArray operationsOnTheDouble()
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(service.baseUrl() + u"/v1/state?activities=1"_s));
        request.setRawHeader("Authorization", "Bearer token-1");
        request.setRawHeader("X-Dodazu-Run-ID", QByteArray(64, 'b'));
        QNetworkReply *reply = manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        const QJsonArray out = QJsonDocument::fromJson(reply->readAll()).object().value(u"transactions"_s).toArray();
        delete reply;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        // An account with a live wallet, signed in on this computer.
        service.control("POST", u"/__double/seed"_s,
                        QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, u"u1"_s},
                                                                          {u"name"_s, u"Анна"_s},
                                                                          {u"email"_s, u"anna@example.com"_s},
                                                                          {u"token"_s, u"token-1"_s}}}},
                                    {u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"preset"_s, u"new"_s}}}}}});
        service.addSteamQuotes(u"u1"_s, {u"q-crash"_s});
        SecureStore::save(u"token-1"_s, u"cloud"_s);
        UserDefaults::standard().setValue(u"cloudAccount"_s, true);
        UserDefaults::standard().setValue(u"receiptEmail"_s, u"anna@example.com"_s);
        UserDefaults::standard().sync();
    }

    void killedBetweenOrderAndAnswer()
    {
        const QJsonObject fields{{u"quoteId"_s, u"q-crash"_s}};
        // The double makes the order, then keeps its answer back.
        ServiceDouble::Answer held;
        held.path = u"/v1/orders"_s;
        held.method = u"POST"_s;
        held.hold = true;
        held.delayMs = 30000;
        held.times = 1;
        service.program(held);

        QProcess first;
        startDriver(first, fields);
        QTRY_COMPARE_WITH_TIMEOUT(orderPosts().size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(operationsOnTheDouble().size(), 1, WalletTestMain::waitMs);
        // The purchase was written down before the order left.
        const QMap<QString, PaymentIntent> prepared = PaymentIntent::load();
        QCOMPARE(prepared.size(), 1);
        QVERIFY(!prepared.first().operation);
        first.kill(); // SIGKILL
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QVERIFY(first.readAllStandardOutput().isEmpty());

        // The next launch: the customer buys the same again.
        QProcess second;
        startDriver(second, fields);
        QVERIFY(second.waitForFinished(30000));
        const QByteArray said = second.readAllStandardOutput().trimmed();
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(said.startsWith("payment "), said.constData());
        const QString shown = QString::fromUtf8(said.mid(8));

        const auto sent = orderPosts();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].body, sent[0].body); // the same key, the same body
        QVERIFY(!sent[0].json()[u"idempotency"_s].toString().isEmpty());
        const QJsonArray operations = operationsOnTheDouble();
        QCOMPARE(operations.size(), 1);
        QCOMPARE(operations[0][u"id"_s].toString(), shown);
        const QMap<QString, PaymentIntent> placed = PaymentIntent::load();
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed.first().operation, std::optional(shown));
        QCOMPARE(placed.first().key, prepared.first().key);
    }
};

static int runStoreCheckoutCrashTest(int argc, char **argv)
{
    runInPrivateKeyring(argc, argv);
    isolateUserDefaults();
    QCoreApplication app(argc, argv);
    StoreCheckoutCrashTest test;
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runStoreCheckoutCrashTest)

#include "tst_storecheckoutcrash.moc"
