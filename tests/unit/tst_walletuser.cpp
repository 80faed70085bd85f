/*
 * Checks how account JSON becomes records, which title a record gets, and how that title reaches
 * QML. The table-driven tests pair a data function with a test body that runs once per row, while
 * the last test drives a live binding through the store. Expected titles are Russian literals, so
 * they rely on the language chosen before the first test runs.
 */
#include "StoreWriter.h"
#include "model/WalletCredentials.h"
#include "model/WalletUser.h"
#include "model/Json.h"

#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "store/WalletStore.h"

#include "TestMain.h"
#include "buildsettings.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <QTest>

using namespace Qt::StringLiterals;

// The account records: strict decoding and the derived title.
class WalletUserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Titles are read in the source language.
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(u"ru"_s);
    }

    // Rows vary one thing at a time: empty strings are accepted for name and email, but a missing
    // member, a null or a number sent as text is not.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("complete") << QByteArray(R"({"token":"t","expires":1800000000.5,"user":{"id":"u1","name":"Анна","email":"a@b.c"}})") << true;
        // An expiry without a fraction must decode just like the fractional one above.
        QTest::newRow("whole expiry") << QByteArray(R"({"token":"t","expires":1800000000,"user":{"id":"u1","name":"","email":""}})") << true;
        QTest::newRow("user without email") << QByteArray(R"({"token":"t","expires":1,"user":{"id":"u1","name":"x"}})") << false;
        QTest::newRow("null name") << QByteArray(R"({"token":"t","expires":1,"user":{"id":"u1","name":null,"email":""}})") << false;
        QTest::newRow("expiry as text") << QByteArray(R"({"token":"t","expires":"1","user":{"id":"u1","name":"","email":""}})") << false;
        QTest::newRow("no token") << QByteArray(R"({"expires":1,"user":{"id":"u1","name":"","email":""}})") << false;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        try {
            const auto credentials = decodeJson<WalletCredentials>(json);
            QVERIFY(decodes);
            // Reached only for rows that decode, so each of those must carry the id "u1".
            QCOMPARE(credentials.user.id, u"u1"_s);
        } catch (const JsonDecodeError &) {
            // Only the decoder's own error counts as a refusal; another exception type would
            // escape this handler and fail the test.
            QVERIFY(!decodes);
        }
    }

    void identityResponse()
    {
        // The unknown member "extra" must not stop decoding, whereas a missing "user" must.
        const auto identity = decodeJson<WalletIdentityResponse>(R"({"user":{"id":"u1","name":"","email":""},"extra":1})");
        QVERIFY(identity.user.identityHidden());
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decodeJson<WalletIdentityResponse>("{}"));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("title");
        const QString placeholder = u"id123@"_s + QStringLiteral(WALLET_SOCIAL_EMAIL_DOMAIN);
        QTest::newRow("nothing") << QString() << QString() << true << u"Аккаунт VELMORRANT"_s;
        // A single space is not empty, so the identity does not count as hidden, yet trimming
        // leaves nothing to show and the title falls back.
        QTest::newRow("blank name") << u" "_s << QString() << false << u"Аккаунт VELMORRANT"_s;
        QTest::newRow("name trimmed") << u"  Анна \n"_s << u"a@b.c"_s << false << u"Анна"_s;
        QTest::newRow("e-mail untrimmed") << QString() << u" a@b.c"_s << false << u" a@b.c"_s;
        QTest::newRow("placeholder e-mail") << QString() << placeholder << false << u"Аккаунт VELMORRANT"_s;
        // The domain has to match right after the "@": "x@not" plus the domain merely ends with
        // the same text and stays the title.
        QTest::newRow("look-alike domain") << QString() << u"x@not"_s + QStringLiteral(WALLET_SOCIAL_EMAIL_DOMAIN) << false
                                           << u"x@not"_s + QStringLiteral(WALLET_SOCIAL_EMAIL_DOMAIN);
    }

    void titles()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, hidden);
        QFETCH(QString, title);
        const WalletUser user{u"u1"_s, name, email};
        QCOMPARE(user.identityHidden(), hidden);
        QCOMPARE(user.accountTitle(), title);
    }

    // QML reads the signed-in account from the store, null while nobody is.
    void storeShowsTheUserToQml()
    {
        WarningGuard guard;
        WalletStore store;
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(import QtQml
import Wallet
QtObject { property string title: WalletStore.user ? WalletStore.user.accountTitle : "none" })",
                          QUrl());
        // Declared after the engine, so the object is destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("title").toString(), u"none"_s);
        StoreWriter(store).setUser(WalletUser{u"u1"_s, u"Анна"_s, QString()});
        // The same object is read again, so this passes only if the binding was re-evaluated when
        // the user changed.
        QCOMPARE(object->property("title").toString(), u"Анна"_s);
        StoreWriter(store).setUser(std::nullopt);
        QCOMPARE(object->property("title").toString(), u"none"_s);
        // Errors inside a QML binding surface as warnings, not as a failed create(), so they are
        // checked after the last change.
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

WALLET_TEST_MAIN(WalletUserTest)
#include "tst_walletuser.moc"
