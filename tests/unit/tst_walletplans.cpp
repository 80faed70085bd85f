// The plan rules: card titles and availability, the checkout's method and
// order fields, the plan figures, and the strict reading of the comparison
// and the feedback receipt.
#include "TestMain.h"

#include "features/plans/WalletPlans.h"
#include "localization/L.h"
#include "model/PlanRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// Mostly data-driven: a _data function lists the cases of a rule and the function of the same name
// runs once for each row. The expected values are written out in the rows, so a changed rule shows
// up as a named row.
class WalletPlansTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The title depends on the two plans alone: the customer's own plan is marked as theirs,
    // standard is otherwise the default, and any other plan offers to connect. Whether the card
    // can be pressed is decided separately, from the plans and the three flags.
    void cards_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("customerPlan");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        // The expected titles go through the same lookup as the code under test, so the rows hold
        // in whatever language is in force.
        const QString yours = L("Ваш тариф");
        const QString standard = L("По умолчанию");
        const QString lite = L("Подключить {0}", u"Lite"_s);
        QTest::newRow("own standard") << u"standard"_s << u"standard"_s << false << true << true << yours << false;
        QTest::newRow("lite for standard") << u"lite"_s << u"standard"_s << false << true << true << lite << true;
        // Standard is not something to buy, so a lite customer gets a card that cannot be pressed.
        QTest::newRow("standard for lite") << u"standard"_s << u"lite"_s << false << true << true << standard << false;
        QTest::newRow("own lite") << u"lite"_s << u"lite"_s << false << true << true << yours << false;
        // A running paid plan blocks the other paid one, though the title still offers it.
        QTest::newRow("ultra while lite runs") << u"ultra"_s << u"lite"_s << false << true << true
                                               << L("Подключить {0}", u"Ultra"_s) << false;
        QTest::newRow("busy") << u"lite"_s << u"standard"_s << true << true << true << lite << false;
        QTest::newRow("payments off") << u"lite"_s << u"standard"_s << false << true << false << lite << false;
        // Switched-off payments hold back a signed-in customer only; signed out, the card stays
        // pressable.
        QTest::newRow("signed out, payments off") << u"lite"_s << u"standard"_s << false << false << false << lite << true;
    }

    void cards()
    {
        QFETCH(QString, plan);
        QFETCH(QString, customerPlan);
        QFETCH(bool, busy);
        QFETCH(bool, signedIn);
        QFETCH(bool, payments);
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        // The display name is built from the plan id, "lite" to "Lite", which is the form the
        // expected titles contain.
        const QString name = WalletPlans::capitalized(plan);
        QCOMPARE(WalletPlans::cardTitle(plan, customerPlan, name), title);
        QCOMPARE(WalletPlans::cardEnabled(plan, customerPlan, busy, signedIn, payments), enabled);
    }

    void figures()
    {
        QCOMPARE(WalletPlans::price(u"lite"_s), 9900);
        QCOMPARE(WalletPlans::price(u"ultra"_s), 24900);
        QCOMPARE(WalletPlans::periodLimit(u"lite"_s), 1'000'000);
        QCOMPARE(WalletPlans::periodLimit(u"ultra"_s), 10'000'000);
        // The text shows a hundredth of the stored limit, grouped in threes: 1'000'000 becomes 10
        // 000.
        QCOMPARE(WalletPlans::periodLimitText(u"lite"_s), u"10 000"_s);
        QCOMPARE(WalletPlans::periodLimitText(u"ultra"_s), u"100 000"_s);
        const QList<PlanOffer> offers = WalletPlans::offers();
        QCOMPARE(offers.size(), 3);
        // Offers are checked by position, so their order matters: Lite is second, and the third is
        // the single featured one.
        QCOMPARE(offers[1].name, u"Lite"_s);
        QCOMPARE(offers[2].perks.size(), 4);
        QVERIFY(offers[2].featured && !offers[0].featured && !offers[1].featured);
    }

    // The balance is used when it is asked for and explicitly allowed; otherwise the picked method
    // counts. A picked "stripe" in turn needs its own explicit permission and falls back to "sbp".
    void method_data()
    {
        QTest::addColumn<bool>("fromWallet");
        QTest::addColumn<QVariant>("walletAllowed"); // invalid: absent
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QVariant>("stripeAllowed");
        QTest::addColumn<QString>("method");
        QTest::newRow("balance") << true << QVariant(true) << u"crypto"_s << QVariant() << u"wallet"_s;
        // The picked method is still passed along when paying from the balance, so there is
        // something to fall back to.
        QTest::newRow("balance no longer allowed") << true << QVariant(false) << u"crypto"_s << QVariant() << u"crypto"_s;
        QTest::newRow("balance absent") << true << QVariant() << u"sbp"_s << QVariant() << u"sbp"_s;
        QTest::newRow("stripe allowed") << false << QVariant(true) << u"stripe"_s << QVariant(true) << u"stripe"_s;
        QTest::newRow("stripe closed") << false << QVariant(true) << u"stripe"_s << QVariant(false) << u"sbp"_s;
        // An absent permission counts as a refusal, just like false.
        QTest::newRow("stripe absent") << false << QVariant() << u"stripe"_s << QVariant() << u"sbp"_s;
    }

    void method()
    {
        QFETCH(bool, fromWallet);
        QFETCH(QVariant, walletAllowed);
        QFETCH(QString, picked);
        QFETCH(QVariant, stripeAllowed);
        QFETCH(QString, method);
        // Keeps absent apart from false. A plain toBool() would turn an invalid variant into
        // false, and the "absent" rows would repeat the "not allowed" ones.
        const auto flag = [](const QVariant &v) { return v.isValid() ? std::optional<bool>(v.toBool()) : std::nullopt; };
        QCOMPARE(WalletPlans::checkoutMethod(fromWallet, flag(walletAllowed), picked, flag(stripeAllowed)), method);
    }

    void orderFields()
    {
        // Paying from the balance drops the currency and the quote even though both are given. The
        // parentheses around the expected object keep the macro from splitting it at its commas.
        QCOMPARE(WalletPlans::orderFields(u"lite"_s, u"wallet"_s, u"btc"_s, u"q"_s),
                 (QJsonObject{{u"plan"_s, u"lite"_s}, {u"method"_s, u"wallet"_s}}));
        // An empty currency is still sent, while a missing quote leaves its member out altogether.
        QCOMPARE(WalletPlans::orderFields(u"ultra"_s, u"crypto"_s, QString(), std::nullopt),
                 (QJsonObject{{u"plan"_s, u"ultra"_s}, {u"method"_s, u"crypto"_s}, {u"payCurrency"_s, QString()}}));
        QCOMPARE(WalletPlans::orderFields(u"ultra"_s, u"crypto"_s, u"btc"_s, u"q-1"_s),
                 (QJsonObject{{u"plan"_s, u"ultra"_s}, {u"method"_s, u"crypto"_s}, {u"payCurrency"_s, u"btc"_s}, {u"quoteId"_s, u"q-1"_s}}));
    }

    // Reading is strict: a missing member or one of the wrong JSON type makes the whole record
    // fail, and no default is put in its place.
    void records_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("benefits"); // else a receipt
        QTest::addColumn<bool>("reads");
        const QByteArray row = R"({"plan":"lite","fee":190,"bonus":0,"subscription":9900,"total":20090,"promo":false,"available":true})";
        QTest::newRow("rows") << QByteArray(R"({"rows":[)" + row + "]}") << true << true;
        // A missing list is an error, not an empty comparison.
        QTest::newRow("no rows") << QByteArray("{}") << true << false;
        // Text that looks like a number is not converted.
        QTest::newRow("fee as text") << QByteArray(R"({"rows":[{"plan":"lite","fee":"190","bonus":0,"subscription":0,"total":0,"promo":false,"available":true}]})")
                                     << true << false;
        QTest::newRow("no available") << QByteArray(R"({"rows":[{"plan":"lite","fee":1,"bonus":0,"subscription":0,"total":0,"promo":false}]})")
                                      << true << false;
        QTest::newRow("receipt") << QByteArray(R"({"id":"DZ-1","status":"queued"})") << false << true;
        QTest::newRow("receipt without status") << QByteArray(R"({"id":"DZ-1"})") << false << false;
        QTest::newRow("numeric id") << QByteArray(R"({"id":1,"status":"QUEUED"})") << false << false;
    }

    void records()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, benefits);
        QFETCH(bool, reads);
        bool read = true;
        // Only a decoding error counts as "does not read"; any other exception escapes and fails
        // the test.
        try {
            if (benefits)
                decodeJson<PlanBenefits>(json);
            else
                decodeJson<FeedbackReceipt>(json);
        } catch (const JsonDecodeError &) {
            read = false;
        }
        QCOMPARE(read, reads);
        // Strictness belongs to the record itself: wrapped in an optional, a JSON null reads as no
        // value and throws nothing.
        QVERIFY(!decodeJson<std::optional<PlanBenefits>>("null").has_value());
    }
};

WALLET_TEST_MAIN(WalletPlansTest)
#include "tst_walletplans.moc"
