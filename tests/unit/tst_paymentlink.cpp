// The allow-list of payment pages and the support links.
#include "TestEnvironment.h"
#include "TestMain.h"
#include "buildsettings.h"
#include "model/WalletPaymentLink.h"

#include <QUrlQuery>
#include <QTest>

namespace {
// Runs a table of links through WalletPaymentLink::url and checks that each is either refused or
// comes back as the exact encoded text in its row, then checks the host list and the support
// links. Qt Test calls allowList once for each row that allowList_data adds. Endpoint, mode and
// language are arguments of the call, so a row carries its whole setup. initTestCase runs first,
// and a failure there keeps the other tests from running.
const QString local = QStringLiteral("http://127.0.0.1:8787");
// A bare host name, so that rows can place it as the host, as a user part, in a query or at the
// start of a longer name.
const QString bank = QStringLiteral("securepay.tbank.ru");
} // namespace

class PaymentLinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
        // If this host left the list, the refusing rows below would still pass, but for the wrong
        // reason: port 8443, for one, would be refused for its unknown host.
        QVERIFY2(WalletPaymentLink::allowedHosts().contains(bank), "the table below assumes the default hosts");
    }

    void allowList_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<QString>("result"); // empty: refused

        const auto ru = WalletLanguage::ru;
        // Values must be streamed in the order and with the types of the columns above, which is
        // why mode is turned into a QString here.
        auto row = [](const char *name, const QString &link, const QString &endpoint, const char *mode,
                      WalletLanguage language, const QString &result) {
            QTest::newRow(name) << link << endpoint << QString::fromLatin1(mode) << language << result;
        };
        // The service's own checkout in the sandbox.
        row("relative own checkout, sandbox", "/checkout/op-1", local, "sandbox", ru, local + "/checkout/op-1?lang=ru");
        // Differs from the sandbox row above in mode alone. In live mode being the service's own
        // checkout is not enough; the link must also pass as a payment host.
        row("relative own checkout, live", "/checkout/op-1", local, "live", ru, "");
        row("mode compared exactly", "/checkout/op-1", local, "Sandbox", ru, "");
        // Both lang items go, x=1 stays, and the new lang is appended last: lang=en&x=1&lang=fr
        // becomes x=1&lang=ar.
        row("lang replaced, others kept in order", "/checkout/op-1?lang=en&x=1&lang=fr", local, "sandbox",
            WalletLanguage::ar, local + "/checkout/op-1?x=1&lang=ar");
        // %61 is the letter a, so names are matched in decoded form, while y=%20 must come back
        // still encoded.
        row("encoded lang name also replaced", "/checkout/op-1?l%61ng=en&y=%20", local, "sandbox", ru,
            local + "/checkout/op-1?y=%20&lang=ru");
        // The new query has to end up before the fragment, and the code written for this language
        // is id.
        row("fragment kept", "/checkout/op-1?lang=en#pay", local, "sandbox", WalletLanguage::indonesian,
            local + "/checkout/op-1?lang=id#pay");
        row("absolute own checkout", local + "/checkout/op-1", local, "sandbox", ru, local + "/checkout/op-1?lang=ru");
        row("https own checkout", "/checkout/x", "https://velmorrant.example", "sandbox", WalletLanguage::en,
            "https://velmorrant.example/checkout/x?lang=en");
        row("https own checkout, live", "/checkout/x", "https://velmorrant.example", "live", ru, "");
        row("http own checkout off loopback", "/checkout/x", "http://localhost:8787", "sandbox", ru, "");
        // The port is part of what makes a checkout the service's own: 9999 is not 8787, and with
        // no port http means 80.
        row("other port is not own", "http://127.0.0.1:9999/checkout/op-1", local, "sandbox", ru, "");
        row("no port is not own", "http://127.0.0.1/checkout/op-1", local, "sandbox", ru, "");
        row("checkout without slash", "/checkout", local, "sandbox", ru, "");
        // Together with the row above this fixes the prefix as /checkout/ with its closing slash.
        row("checkout path prefix only", "/checkouts/op-1", local, "sandbox", ru, "");
        // Resolved as a relative reference, this link would replace the endpoint's host with the
        // bank's. It must not give a link that way, nor as a path appended to the endpoint.
        row("double slash after endpoint", "//" + bank + "/x", local, "sandbox", ru, "");
        // Here the endpoint is itself a payment host. In live mode the link passes as such and
        // keeps lang=zz; in sandbox, the next row, the own-checkout rule takes precedence and sets
        // lang=ru.
        row("own host that is an allowed host, live", "/checkout/x?lang=zz", "https://" + bank, "live", ru,
            "https://" + bank + "/checkout/x?lang=zz");
        row("own host that is an allowed host, sandbox", "/checkout/x?lang=zz", "https://" + bank, "sandbox", ru,
            "https://" + bank + "/checkout/x?lang=ru");
        // Outside payment hosts.
        row("allowed host, no port", "https://" + bank + "/pay/1?lang=de&a=b", local, "live", ru,
            "https://" + bank + "/pay/1?lang=de&a=b");
        row("allowed host in sandbox untouched", "https://" + bank + "/pay/1?lang=de", local, "sandbox", ru,
            "https://" + bank + "/pay/1?lang=de");
        // 443 is the https default, so it is accepted, and the port stays in the result as it was
        // written.
        row("allowed host, port 443", "https://" + bank + ":443/pay/1", local, "live", ru, "https://" + bank + ":443/pay/1");
        row("allowed host, port 8443", "https://" + bank + ":8443/pay/1", local, "live", ru, "");
        row("allowed host over http", "http://" + bank + "/pay/1", local, "live", ru, "");
        // QUrl lowers the case of scheme and host while parsing, so refusing this row and the
        // mixed-case host below takes a look at the link's own text.
        row("scheme in capitals", "HTTPS://" + bank + "/pay/1", local, "live", ru, "");
        row("user part", "https://user@" + bank + "/pay/1", local, "live", ru, "");
        row("user and password", "https://user:secret@" + bank + "/pay/1", local, "live", ru, "");
        // The user name is empty here, so testing for a non-empty one would not catch the @ sign.
        row("empty user part", "https://@" + bank + "/pay/1", local, "live", ru, "");
        // Text before the @ is a user name; the host of this link is evil.example.
        row("allowed host as user part", "https://" + bank + "@evil.example/pay", local, "live", ru, "");
        row("host in other letter case", "https://SecurePay.tbank.ru/pay/1", local, "live", ru, "");
        row("allowed host as a prefix", "https://" + bank + ".evil.example/pay", local, "live", ru, "");
        row("allowed host in the query", "https://evil.example/?u=https://" + bank, local, "live", ru, "");
        row("unknown host", "https://pay.evil.example/x", local, "live", ru, "");
        row("empty link", "", local, "sandbox", ru, "");
        row("space in link", "https://" + bank + "/pay 1", local, "live", ru, "");
        row("not a URL", "ht tp://x", local, "live", ru, "");
        row("broken percent escape", "https://" + bank + "/pay%zz", local, "live", ru, "");
        // 99999 is above 65535, the highest port number.
        row("port out of range", "https://" + bank + ":99999/pay", local, "live", ru, "");
    }
    void allowList()
    {
        QFETCH(QString, link);
        QFETCH(QString, endpoint);
        QFETCH(QString, mode);
        QFETCH(WalletLanguage, language);
        QFETCH(QString, result);
        const std::optional<QUrl> url = WalletPaymentLink::url(link, endpoint, mode, language);
        // A refusal is compared as an empty string, matching the empty result column. FullyEncoded
        // keeps escapes such as %20, which the default formatting would show as a space.
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), result);
    }

    void theSevenHosts()
    {
        const QStringList &hosts = WalletPaymentLink::allowedHosts();
        // Fixes the size of the list, so adding or dropping a host needs a change here too.
        QCOMPARE(hosts.size(), 7);
        for (const QString &host : hosts) {
            const QString link = QStringLiteral("https://") + host + QStringLiteral("/pay?id=1");
            QVERIFY2(WalletPaymentLink::url(link, local, QStringLiteral("live"), WalletLanguage::ru), qPrintable(host));
        }
    }

    void supportLinks()
    {
        QCOMPARE(WalletSupport::telegramURL().toString(), QStringLiteral(WALLET_SUPPORT_CHAT_URL));
        QCOMPARE(WalletSupport::emailURL().toString(), QStringLiteral("mailto:") + QStringLiteral(WALLET_SUPPORT_EMAIL));

        // An id that tries to add items or cut the message stays inside it.
        const QString id = QStringLiteral("op 1&text=x#y");
        // The space, & and # each mean something in a URL unless they are escaped.
        const QUrl url = WalletSupport::transactionURL(id);
        QCOMPARE(url.host(), WalletSupport::telegramURL().host());
        QCOMPARE(url.path(), WalletSupport::telegramURL().path());
        // An unescaped # would start a fragment and cut the message at x; an unescaped & would
        // make text=x a second query item, which the count below rules out.
        QVERIFY(!url.hasFragment());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).first().first, QStringLiteral("text"));
        QCOMPARE(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
                 QStringLiteral("Здравствуйте! Нужна помощь с операцией Dodazu. ID транзакции: op 1&text=x#y. "
                                "Пожалуйста, проверьте её статус."));
    }
};

WALLET_TEST_GUILESS_MAIN(PaymentLinkTest)
#include "tst_paymentlink.moc"
