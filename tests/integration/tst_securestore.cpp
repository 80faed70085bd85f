/*
 * Checks that secrets written through SecureStore really land in the keyring, and that secrets
 * written by others can be read back. Each check pairs a SecureStore call with a look through a
 * second channel, either the secret-tool program or libsecret directly, so a value merely held in
 * memory would not pass. The tests share one keyring and run in declaration order, so each uses
 * its own account names, and the one that locks the collection has to stay last. Failures are
 * compared by the exact text of the WalletClientError thrown.
 */
#include "PrivateKeyring.h"
#include "TestMain.h"

#include "features/money/PaymentIntent.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <libsecret/secret.h>

using namespace Qt::StringLiterals;

// SecureStore on a real gnome-keyring (a private one: see PrivateKeyring.h),
// checked from outside with secret-tool.
class SecureStoreTest : public QObject
{
    Q_OBJECT

    static QString readText() { return u"Не удалось прочитать сохранённый вход. Данные не удалены. Проверьте доступ Dodazu к хранилищу паролей."_s; }
    // Differs from the read text, so a comparison also shows which of the two operations failed.
    static QString saveText() { return u"Не удалось сохранить вход на этом компьютере. Проверьте доступ к хранилищу паролей и попробуйте снова."_s; }

    // secret-tool with the given arguments; its output, or a null array when it failed.
    static QByteArray secretTool(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess tool;
        tool.start(u"secret-tool"_s, arguments);
        // The secret goes in on standard input. Closing the channel afterwards gives the tool its
        // end of input; a store would otherwise keep waiting for more until the timeout.
        tool.write(input);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return {};
        const QByteArray out = tool.readAllStandardOutput();
        // A successful store prints nothing, and empty output may arrive as a null array. Turning
        // it into an empty non-null one keeps isNull() meaning failure only.
        return out.isNull() ? QByteArray("") : out;
    }
    static QByteArray lookup(const QString &account)
    {
        return secretTool({u"lookup"_s, u"service"_s, u"com.velmorrant.wallet"_s, u"account"_s, account});
    }
    static int itemCount(const QString &account)
    {
        const QByteArray out = secretTool({u"search"_s, u"--all"_s, u"service"_s, u"com.velmorrant.wallet"_s, u"account"_s, account});
        // Each item found begins with a line opening with a bracket. The first has no newline
        // before it and is counted apart: two items give one "\n[" plus the leading one, so 2. A
        // failed search yields 0.
        return int(out.count("\n[")) + (out.startsWith('[') ? 1 : 0);
    }

    // Returns an empty string when nothing is thrown, so comparing with an expected text also
    // fails if the call succeeds. Other exception types pass through.
    template<typename F>
    static QString failureText(F &&call)
    {
        try {
            call();
        } catch (const WalletClientError &error) {
            return error.text();
        }
        return {};
    }

private Q_SLOTS:
    void saveReadReplaceDelete()
    {
        QVERIFY(!SecureStore::read(u"cloud"_s));
        SecureStore::save(u"token-1"_s, u"cloud"_s);
        QCOMPARE(SecureStore::read(u"cloud"_s), u"token-1"_s);
        QCOMPARE(lookup(u"cloud"_s), QByteArray("token-1"));

        SecureStore::save(u"токен-2"_s, u"cloud"_s, false);
        QCOMPARE(SecureStore::read(u"cloud"_s, false), u"токен-2"_s);
        QCOMPARE(QString::fromUtf8(lookup(u"cloud"_s)), u"токен-2"_s);
        // Still one item after two saves: the second replaced the first instead of adding a
        // duplicate.
        QCOMPARE(itemCount(u"cloud"_s), 1);

        SecureStore::remove(u"cloud"_s);
        QVERIFY(!SecureStore::read(u"cloud"_s));
        QVERIFY(lookup(u"cloud"_s).isEmpty());
        SecureStore::remove(u"cloud"_s); // missing: still done
    }

    void missingItemIsNone()
    {
        QVERIFY(!SecureStore::read(u"never-written"_s));
        QVERIFY(!SecureStore::read(u"never-written"_s, false));
    }

    void readsWhatSecretToolStored()
    {
        QVERIFY(!secretTool({u"store"_s, u"--label=outside"_s, u"service"_s, u"com.velmorrant.wallet"_s, u"account"_s, u"revocations"_s},
                            R"(["t-old"])").isNull());
        QCOMPARE(SecureStore::read(u"revocations"_s), uR"(["t-old"])"_s);
        // Another service's item of the same name is not ours.
        QVERIFY(!secretTool({u"store"_s, u"--label=other"_s, u"service"_s, u"com.example.other"_s, u"account"_s, u"other-item"_s}, "x").isNull());
        QVERIFY(!SecureStore::read(u"other-item"_s));
    }

    void invalidUtf8FailsAndStays()
    {
        // The explicit length keeps the trailing zero byte, which a plain C string would drop.
        // 0xff can't occur in valid UTF-8.
        QVERIFY(!secretTool({u"store"_s, u"--label=bytes"_s, u"service"_s, u"com.velmorrant.wallet"_s, u"account"_s, u"binary"_s},
                            QByteArray("\xff\xfe\x00", 3)).isNull());
        QCOMPARE(failureText([] { SecureStore::read(u"binary"_s); }), readText());
        QCOMPARE(itemCount(u"binary"_s), 1);
    }

    void paymentIntentsRoundTrip()
    {
        QMap<QString, PaymentIntent> map;
        map.insert(PaymentIntent::fingerprint(u"/v1/orders"_s, QJsonObject{{u"quoteId"_s, u"q-1"_s}}, u"u1"_s),
                   PaymentIntent{u"6F1D2B1C-0000-4000-8000-000000000001"_s, u"op-1"_s, uR"({"quoteId":"q-1"})"_s});
        PaymentIntent::save(map);
        QCOMPARE(PaymentIntent::load(), map);
        // Looks in the keyring itself, since load() alone would not show where the map was kept.
        QVERIFY(lookup(u"paymentIntents"_s).contains("op-1"));
    }

    // Last: it leaves the collection locked.
    void nonInteractiveNeverUnlocks()
    {
        // Saved while the collection is still open, so the later read fails because of the lock
        // and not because the item is missing.
        SecureStore::save(u"secret"_s, u"session-pin-u1"_s);
        GError *error = nullptr;
        SecretService *service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
        QVERIFY(service && !error);
        SecretCollection *collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        QVERIFY(collection && !error);
        GList *objects = g_list_append(nullptr, collection);
        QVERIFY(secret_service_lock_sync(service, objects, nullptr, nullptr, &error) > 0);
        // Frees only the list node; the collection is still needed below and is released at the
        // end.
        g_list_free(objects);
        QVERIFY(secret_collection_get_locked(collection));

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(failureText([] { SecureStore::read(u"session-pin-u1"_s, false); }), readText());
        QCOMPARE(failureText([] { SecureStore::save(u"other"_s, u"session-pin-u1"_s, false); }), saveText());
        // Answered, no prompt waited for: a prompt nobody answers would hold
        // each call until D-Bus gives up on it (25 s).
        qInfo("a locked keyring answered both calls in %lld ms", timer.elapsed());
        // The limit covers both calls together, so a single 25 s wait is enough to exceed it.
        QVERIFY(timer.elapsed() < 15000);
        QVERIFY(secret_collection_get_locked(collection)); // and still locked
        g_object_unref(collection);
        g_object_unref(service);
    }
};

static int runSecureStoreTest(int argc, char **argv)
{
    // Comes before the application and test objects, so no test touches a keyring until this has
    // returned.
    runInPrivateKeyring(argc, argv);
    QCoreApplication app(argc, argv);
    SecureStoreTest test;
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runSecureStoreTest)

#include "tst_securestore.moc"
