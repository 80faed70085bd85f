/*
 * Runs SecureStore, and the store's reader of queued revocations, against a backend held in
 * memory. The tests plant raw items or switch on a failure, call the static functions, and then
 * look at the backend's items directly to see what was kept. Each test starts with an empty
 * backend.
 */
#include "TestMain.h"

#include "model/Json.h"
#include "platform/SecretBackend.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// SecureStore's reading of backend answers and the store's reader of
// "revocations", on the in-memory backend. (tests/integration/tst_securestore
// covers the real keyring.)
class SecureStoreUnitTest : public QObject
{
    Q_OBJECT

    MemorySecretBackend m_keychain;

    // Returns the text of the error thrown, or an empty string when the call went through; other
    // exception types are not caught and would fail the test.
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
    void init()
    {
        // Assigning a new backend clears the items, the lock and a failure still waiting, while
        // the address given to SecureStore stays the same.
        m_keychain = MemorySecretBackend();
        SecureStore::setBackend(&m_keychain);
    }
    void cleanup() { SecureStore::setBackend(nullptr); }

    void failuresCarryTheirTexts()
    {
        // The byte 0xff never occurs in valid UTF-8, so the item exists but cannot be read as
        // text.
        m_keychain.items.insert(u"cloud"_s, QByteArray("\xff", 1));
        QCOMPARE(failureText([] { SecureStore::read(u"cloud"_s); }),
                 u"Не удалось прочитать сохранённый вход. Данные не удалены. Проверьте доступ Dodazu к хранилищу паролей."_s);
        QVERIFY(m_keychain.items.contains(u"cloud"_s));
        m_keychain.failNext = true;
        QCOMPARE(failureText([] { SecureStore::save(u"t"_s, u"cloud"_s); }),
                 u"Не удалось сохранить вход на этом компьютере. Проверьте доступ к хранилищу паролей и попробуйте снова."_s);
        // Read past SecureStore to show that the failed save left the old bytes untouched.
        QCOMPARE(m_keychain.items.value(u"cloud"_s), QByteArray("\xff", 1));
        m_keychain.failNext = true;
        QCOMPARE(failureText([] { SecureStore::remove(u"cloud"_s); }), u"Не удалось удалить сохранённую сессию Dodazu."_s);
    }

    void lockedKeychainRefusesOnlyNonInteractiveCalls()
    {
        m_keychain.items.insert(u"revocations"_s, "[]");
        m_keychain.locked = true;
        // The last argument says whether the call may be interactive; the same locked item is
        // refused with false and read with true.
        QVERIFY(!failureText([] { SecureStore::read(u"revocations"_s, false); }).isEmpty());
        QVERIFY(SecureStore::read(u"revocations"_s, true));
    }

    void pendingRevocations_data()
    {
        QTest::addColumn<QByteArray>("stored"); // null: no item
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("no item") << QByteArray() << QStringList() << false;
        QTest::newRow("empty list") << QByteArray("[]") << QStringList() << false;
        QTest::newRow("in order") << QByteArray(R"(["t2","t1"])") << QStringList{u"t2"_s, u"t1"_s} << false;
        QTest::newRow("not a list") << QByteArray(R"({"t":1})") << QStringList() << true;
        // The readable token is still returned, but the number makes the whole item count as
        // unreadable.
        QTest::newRow("a number inside") << QByteArray(R"(["t",1])") << QStringList{u"t"_s} << true;
        QTest::newRow("not JSON") << QByteArray("t1,t2") << QStringList() << true;
    }

    void pendingRevocations()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, tokens);
        QFETCH(bool, setAside);
        // A null array means no item at all, unlike "[]", which is a stored empty list.
        if (!stored.isNull())
            m_keychain.items.insert(u"revocations"_s, stored);
        // The expected warning has to appear, or Qt Test fails the row.
        if (setAside)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"set aside as revocations\\.unreadable-"_s));
        QCOMPARE(WalletStore::pendingRevocations(false), tokens);
        // An unreadable queue is kept under another name and replaced by
        // what still read; a readable one is left alone.
        QCOMPARE(m_keychain.items.size(), stored.isNull() ? 0 : setAside ? 2 : 1);
        if (setAside) {
            // For ["t",1] the queue is rewritten as ["t"], while the copy keeps the original
            // bytes.
            QCOMPARE(m_keychain.items.value(u"revocations"_s), Json::write(QJsonValue(QJsonArray::fromStringList(tokens))));
            for (auto it = m_keychain.items.cbegin(); it != m_keychain.items.cend(); ++it) {
                if (it.key() != u"revocations"_s)
                    QCOMPARE(it.value(), stored);
            }
            // A second read now finds a well-formed queue and gives the same tokens.
            QCOMPARE(WalletStore::pendingRevocations(false), tokens);
        }
    }

    void settingAsideNeverOverwrites()
    {
        // Two copies with the same time stamp would share a name, so the second one gets "-2"
        // added.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"set aside as x\\.unreadable-[0-9T]+Z$"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"set aside as x\\.unreadable-[0-9T]+Z-2$"_s));
        const QString first = SecureStore::setAside(u"x"_s, u"one"_s);
        const QString second = SecureStore::setAside(u"x"_s, u"two"_s);
        QVERIFY(first != second);
        QCOMPARE(SecureStore::read(first), std::optional(u"one"_s));
        QCOMPARE(SecureStore::read(second), std::optional(u"two"_s));
    }
};

WALLET_TEST_GUILESS_MAIN(SecureStoreUnitTest)
#include "tst_securestore.moc"
