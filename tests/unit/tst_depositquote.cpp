// The check of a plan paid in crypto, and asset tickers.
#include "TestMain.h"

#include "model/CryptoRecords.h"

#include <QTest>

namespace {
// The moment at which liteQuote runs out; the rows place now either one second before it or
// exactly on it.
constexpr double expires = 1'800'000'600.0;

// A quote that passes for the plan "lite". The rows start from it and spoil one thing at a time,
// so a refusal can be traced to a single field.
DepositQuote liteQuote()
{
    DepositQuote q;
    q.id = QStringLiteral("q-1");
    q.kind = QStringLiteral("crypto_subscription");
    q.amount = 9900;
    // The total has to equal the amount, and the service fee has to be zero.
    q.total = 9900;
    q.serviceFee = 0;
    q.expires = expires;
    q.payCurrency = QStringLiteral("usdttrc20");
    q.chargeCurrency = QStringLiteral("USD");
    q.chargeAmount = 1;
    return q;
}
} // namespace

class DepositQuoteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The change column is a key for the if-chain in validSubscription, and an empty one leaves
    // the quote as built. A key that matches no branch also changes nothing, so a new key needs a
    // branch of its own.
    void validSubscription_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("valid");
        const double before = expires - 1;
        QTest::newRow("lite, a second before expiry") << "lite" << "" << before << true;
        // The end is exclusive: at now == expires the quote is no longer valid.
        QTest::newRow("at the expiry moment") << "lite" << "" << expires << false;
        // The price is tied to the plan. 9900 fits lite and 24900 fits ultra, and neither passes
        // for the other.
        QTest::newRow("ultra priced as lite") << "ultra" << "" << before << false;
        QTest::newRow("ultra at its price") << "ultra" << "ultra price" << before << true;
        QTest::newRow("lite priced as ultra") << "lite" << "ultra price" << before << false;
        // Plan names are matched exactly, so "Lite" is an unknown plan.
        QTest::newRow("plan with capital") << "Lite" << "" << before << false;
        QTest::newRow("plan standard") << "standard" << "" << before << false;
        QTest::newRow("deposit kind") << "lite" << "kind" << before << false;
        QTest::newRow("total above amount") << "lite" << "total" << before << false;
        // The amount and total still agree here, so it is the fee of 100 alone that causes the
        // refusal.
        QTest::newRow("service fee") << "lite" << "fee" << before << false;
        // A charge amount of zero is refused just like a missing one.
        QTest::newRow("charge amount 0") << "lite" << "charge 0" << before << false;
        QTest::newRow("no charge amount") << "lite" << "no charge" << before << false;
        QTest::newRow("no charge currency") << "lite" << "no charge currency" << before << false;
        QTest::newRow("charge currency lower case") << "lite" << "usd" << before << false;
        // "USDTTRC20" differs from the requested "usdttrc20" in case alone, and that is enough to
        // refuse it.
        QTest::newRow("pay currency other case") << "lite" << "pay case" << before << false;
        QTest::newRow("no pay currency") << "lite" << "no pay" << before << false;
        QTest::newRow("other fields ignored") << "lite" << "others" << before << true;
    }
    void validSubscription()
    {
        QFETCH(QString, plan);
        QFETCH(QString, change);
        QFETCH(double, now);
        DepositQuote q = liteQuote();
        // Both values move together; changing one alone would fail the comparison of total with
        // amount and hide the price rule.
        if (change == QLatin1String("ultra price"))
            q.amount = q.total = 24900;
        else if (change == QLatin1String("kind"))
            q.kind = QStringLiteral("wallet_deposit");
        else if (change == QLatin1String("total"))
            q.total = 10000;
        else if (change == QLatin1String("fee"))
            q.serviceFee = 100;
        else if (change == QLatin1String("charge 0"))
            q.chargeAmount = 0;
        else if (change == QLatin1String("no charge"))
            q.chargeAmount.reset();
        else if (change == QLatin1String("no charge currency"))
            q.chargeCurrency.reset();
        else if (change == QLatin1String("usd"))
            q.chargeCurrency = QStringLiteral("usd");
        else if (change == QLatin1String("pay case"))
            q.payCurrency = QStringLiteral("USDTTRC20");
        else if (change == QLatin1String("no pay"))
            q.payCurrency.reset();
        else if (change == QLatin1String("others")) {
            // These fields have no say in the result, so the quote stays valid with all four
            // changed at once.
            q.id.clear();
            q.payable = false;
            q.belowMinimum = true;
            q.network = QStringLiteral("nowhere");
        }
        // The second argument is the pay currency that the quote is held against.
        QTEST(q.validSubscription(plan, QStringLiteral("usdttrc20"), now), "valid");
    }

    void tickers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("ticker");
        QTest::newRow("usdt with network") << "usdttrc20" << "USDT";
        // What follows a known prefix is dropped unread, so "usdtxyz" and "usdttrc20" give the
        // same ticker.
        QTest::newRow("usdt anything") << "usdtxyz" << "USDT";
        QTest::newRow("usdc") << "usdcerc20" << "USDC";
        QTest::newRow("eth and more") << "ethbase" << "ETH";
        QTest::newRow("bnb") << "bnbbsc" << "BNB";
        // Prefixes are looked for in lower case. "USDTtrc20" has none, so the whole code is put in
        // upper case, as "btc" is.
        QTest::newRow("upper-case prefix is no prefix") << "USDTtrc20" << "USDTTRC20";
        QTest::newRow("no prefix") << "btc" << "BTC";
        QTest::newRow("empty") << "" << "";
    }
    void tickers()
    {
        QFETCH(QString, code);
        QTEST(CryptoAsset::symbol(code), "ticker");
    }
};

WALLET_TEST_GUILESS_MAIN(DepositQuoteTest)
#include "tst_depositquote.moc"
