/*
 * Pins down the money rules by calling them directly with fixed values. For the quote checks,
 * answer() builds a quote that agrees with itself and each table row changes it or the inputs, so
 * a refusal points to one rule. The other tests compare amount texts, choice lists and breakdown
 * maps, and one drives the deposit form through a fixed sequence of changes against a store filled
 * by hand. In that sequence each step starts from the state the step before left, so its order
 * matters. A last test checks the pixels of the QR code.
 */
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "features/money/BalanceReturnRules.h"
#include "features/money/CryptoAssetChoices.h"
#include "features/money/DepositRules.h"
#include "features/money/DepositSheetModel.h"
#include "localization/L.h"
#include "store/WalletStore.h"
#include "ui/kit/QrCode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace DepositRules;

namespace {
// A fixed moment handed to verify(), so expiry results do not depend on the clock of the machine.
constexpr double now = 1'800'000'000.0;

// Builds a quote that passes the checks for the same amount and method. Amounts are in hundredths
// of a rouble, so 100000 stands for an input of "1000". Methods other than sbp get a charge of
// 1200 US cents, and crypto also gets a coin to pay with.
DepositQuote answer(qint64 amount, const QString &method = u"sbp"_s)
{
    DepositQuote q;
    q.kind = u"wallet_deposit"_s;
    q.amount = amount;
    // One percent, rounded half up in integers: 10049 gives 10099 / 100 = 100, and 10050 gives
    // 10100 / 100 = 101.
    q.serviceFee = (amount + 50) / 100;
    q.total = amount + q.serviceFee;
    q.expires = now + 300;
    q.method = method;
    // The division drops the hundredths, so a row with a broken amount must set inputAmount
    // itself: 10049 would otherwise be echoed as "100".
    q.inputAmount = QString::number(amount / 100);
    q.inputCurrency = u"RUB"_s;
    q.payable = true;
    if (method != u"sbp"_s) {
        q.chargeCurrency = u"USD"_s;
        q.chargeAmount = 1200;
    }
    if (method == u"crypto"_s)
        q.payCurrency = u"usdttrc20"_s;
    return q;
}

// The defaults describe a rouble deposit by sbp without a coin, so a row names only what differs.
Inputs inputs(const QString &amount, const QString &denomination = u"RUB"_s, const QString &method = u"sbp"_s,
              const QString &coin = QString())
{
    return Inputs{amount, denomination, method, coin};
}

QJsonObject asset(const QString &code, const QString &name, const QString &network, int decimals)
{
    return {{u"code"_s, code}, {u"name"_s, name}, {u"network"_s, network}, {u"decimals"_s, decimals}};
}
} // namespace

// Lets the test table carry these types in its columns. The macro has to stand outside any
// namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(DepositQuote)
Q_DECLARE_METATYPE(DepositRules::Inputs)

// The deposit and return rules in tables: the checks of every preview and
// quote, the choices offered, the texts of amounts, and the form's change
// rules.
class MoneyRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other test functions, so the settings are already isolated
    // when the form model is created.
    void initTestCase() { isolateUserDefaults(); }

    // isQuote tells a binding quote from a preview: the same answer may pass as one and fail as
    // the other, as the rows about id and payable show.
    void checksOfAnswers_data()
    {
        QTest::addColumn<DepositQuote>("quote");
        QTest::addColumn<Inputs>("in");
        QTest::addColumn<bool>("isQuote");
        QTest::addColumn<bool>("accepted");
        const QString uuid = u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s;
        // Takes the quote by value, so a change made for one row does not leak into base or into
        // later rows.
        const auto with = [](DepositQuote q, auto change) { change(q); return q; };
        const DepositQuote base = answer(100000);

        QTest::newRow("preview as asked") << base << inputs(u"1000"_s) << false << true;
        QTest::newRow("10049 needs fee 100") << with(answer(10049), [](DepositQuote &q) { q.inputAmount = u"100.49"_s; })
                                             << inputs(u"100.49"_s) << false << true;
        QTest::newRow("10050 needs fee 101") << with(answer(10050), [](DepositQuote &q) { q.inputAmount = u"100.5"_s; })
                                             << inputs(u"100.5"_s) << false << true;
        // Fee and total move together, so the total still equals amount plus fee and only the fee
        // rule can refuse the row. The next row breaks only the sum.
        QTest::newRow("fee off by one") << with(base, [](DepositQuote &q) { q.serviceFee += 1; q.total += 1; }) << inputs(u"1000"_s) << false << false;
        QTest::newRow("total off") << with(base, [](DepositQuote &q) { q.total += 1; }) << inputs(u"1000"_s) << false << false;
        // Fee and echoed input agree here (10049 / 100 = 100), so the refusal comes from the
        // amount being too small. The two rows after it show that the upper limit of 1500000 is
        // itself still allowed.
        QTest::newRow("9999") << with(answer(9999), [](DepositQuote &q) { q.inputAmount = u"99.99"_s; }) << inputs(u"99.99"_s) << false << false;
        QTest::newRow("1500000") << answer(1500000) << inputs(u"15000"_s) << false << true;
        QTest::newRow("1500001") << with(answer(1500001), [](DepositQuote &q) { q.inputAmount = u"15000.01"_s; })
                                 << inputs(u"15000.01"_s) << false << false;
        // An answer must expire strictly later than now; equality already counts as expired.
        QTest::newRow("expires now") << with(base, [](DepositQuote &q) { q.expires = now; }) << inputs(u"1000"_s) << false << false;
        QTest::newRow("other kind") << with(base, [](DepositQuote &q) { q.kind = u"crypto_subscription"_s; }) << inputs(u"1000"_s) << false << false;
        QTest::newRow("other method") << base << inputs(u"1000"_s, u"RUB"_s, u"stripe"_s) << false << false;
        // A missing payable is refused even for a preview, whereas an explicit false is accepted
        // there and refused only for a quote.
        QTest::newRow("no payable") << with(base, [](DepositQuote &q) { q.payable.reset(); }) << inputs(u"1000"_s) << false << false;
        // The echo matches the typed "1000", but the amount is 99999 and not 100000. For roubles
        // the two must agree to the last hundredth.
        QTest::newRow("rouble amount differs") << with(answer(99999), [](DepositQuote &q) { q.inputAmount = u"1000"_s; })
                                               << inputs(u"1000"_s) << false << false;
        QTest::newRow("stripe in EUR") << with(answer(100000, u"stripe"_s), [](DepositQuote &q) { q.chargeCurrency = u"EUR"_s; })
                                       << inputs(u"1000"_s, u"RUB"_s, u"stripe"_s) << false << false;
        QTest::newRow("stripe 0 cents") << with(answer(100000, u"stripe"_s), [](DepositQuote &q) { q.chargeAmount = 0; })
                                        << inputs(u"1000"_s, u"RUB"_s, u"stripe"_s) << false << false;
        QTest::newRow("stripe no charge") << with(answer(100000, u"stripe"_s), [](DepositQuote &q) { q.chargeAmount.reset(); })
                                          << inputs(u"1000"_s, u"RUB"_s, u"stripe"_s) << false << false;
        QTest::newRow("crypto coin") << answer(100000, u"crypto"_s) << inputs(u"1000"_s, u"RUB"_s, u"crypto"_s, u"usdttrc20"_s) << false << true;
        QTest::newRow("crypto other coin") << answer(100000, u"crypto"_s) << inputs(u"1000"_s, u"RUB"_s, u"crypto"_s, u"btc"_s) << false << false;
        // The echo is compared as text with the canonical input: "10.50" is the same number as
        // "10.5" and is still refused.
        QTest::newRow("10.5 USD echoed as 10.50")
            << with(answer(100000), [](DepositQuote &q) { q.inputAmount = u"10.50"_s; q.inputCurrency = u"USD"_s; })
            << inputs(u"10.5"_s, u"USD"_s) << false << false;
        // For an input in dollars the rouble amount cannot be derived from the typed number, so
        // 95000 against "10.5" is no contradiction.
        QTest::newRow("USD not compared in roubles")
            << with(answer(95000), [](DepositQuote &q) { q.inputAmount = u"10.5"_s; q.inputCurrency = u"USD"_s; })
            << inputs(u"10.5"_s, u"USD"_s) << false << true;
        QTest::newRow("preview with id") << with(base, [&](DepositQuote &q) { q.id = uuid; }) << inputs(u"1000"_s) << false << false;
        QTest::newRow("quote with uuid") << with(base, [&](DepositQuote &q) { q.id = uuid; }) << inputs(u"1000"_s) << true << true;
        QTest::newRow("quote without id") << base << inputs(u"1000"_s) << true << false;
        // The id must be the bare form of the UUID; the braces that QUuid::toString() adds by
        // default make it invalid.
        QTest::newRow("quote with braces") << with(base, [&](DepositQuote &q) { q.id = u'{' + uuid + u'}'; }) << inputs(u"1000"_s) << true << false;
        QTest::newRow("quote not payable") << with(base, [&](DepositQuote &q) { q.id = uuid; q.payable = false; }) << inputs(u"1000"_s) << true << false;
        QTest::newRow("preview not payable") << with(base, [](DepositQuote &q) { q.payable = false; }) << inputs(u"1000"_s) << false << true;
    }
    void checksOfAnswers()
    {
        QFETCH(DepositQuote, quote);
        QFETCH(Inputs, in);
        QFETCH(bool, isQuote);
        QFETCH(bool, accepted);
        // The empty asset list is enough because the rows are denominated in RUB or USD; the coin
        // in the crypto rows is only what is paid with. A row whose input is not valid stops here
        // and never reaches verify().
        const std::optional<QString> canonical = input(in, {});
        QVERIFY(canonical);
        QCOMPARE(verify(quote, *canonical, in, isQuote, now), accepted);
    }

    // A decimal comma is accepted and becomes a point. Fiat refuses a third decimal, while a coin
    // is limited by the decimals of its own asset, here 8 for btc.
    void typedAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("denomination");
        QTest::addColumn<QString>("canonical"); // empty: no valid input
        QTest::newRow("10,5 USD") << u"10,5"_s << u"USD"_s << u"10.5"_s;
        QTest::newRow("3 decimals fiat") << u"1.234"_s << u"USD"_s << QString();
        QTest::newRow("btc 8 decimals") << u"0.00012345"_s << u"btc"_s << u"0.00012345"_s;
        QTest::newRow("btc 9 decimals") << u"0.000123456"_s << u"btc"_s << QString();
        QTest::newRow("zero") << u"0"_s << u"RUB"_s << QString();
        QTest::newRow("letters") << u"10a"_s << u"RUB"_s << QString();
    }
    void typedAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, denomination);
        QFETCH(QString, canonical);
        const QList<CryptoAsset> assets{CryptoAsset{u"btc"_s, u"Bitcoin"_s, u"Bitcoin"_s, 8}};
        const auto result = input(inputs(typed, denomination, u"crypto"_s, u"btc"_s), assets);
        // Refused input comes back as an empty optional and is turned into an empty string to
        // match the table column.
        QCOMPARE(result.value_or(QString()), canonical);
    }

    // plainRoubles drops needless zeros, so 100050 is "1000.5" while 100005 keeps its inner zero
    // as "1000.05". usdCents keeps two decimals, as the ".80" shows. The last value is too large
    // for a double to hold exactly, so a detour through floating point would change its digits.
    void amountTexts()
    {
        QCOMPARE(plainRoubles(100000), u"1000"_s);
        QCOMPARE(plainRoubles(100050), u"1000.5"_s);
        QCOMPARE(plainRoubles(100005), u"1000.05"_s);
        QCOMPARE(plainRoubles(5), u"0.05"_s);
        QCOMPARE(usdCents(123456), u"1234.56"_s);
        QCOMPARE(usdCents(5), u"0.05"_s);
        QCOMPARE(usdCents(922337203685477580), u"9223372036854775.80"_s);
    }

    void currencyChoicesFollowModeAndMethod()
    {
        const QList<CryptoAsset> assets{CryptoAsset{u"usdttrc20"_s, u"Tether USD"_s, u"TRON"_s, 6}};
        // Paying by sbp leaves roubles as the single choice even when the flag is true.
        QCOMPARE(currencyChoices(true, inputs(u"1"_s), assets), (QList<GlassChoice>{{u"RUB"_s, u"RUB · ₽"_s, QString()}}));
        QCOMPARE(currencyChoices(true, inputs(u"1"_s, u"RUB"_s, u"stripe"_s), assets).size(), 11);
        // With the flag false the list shrinks to one entry for stripe as well.
        QCOMPARE(currencyChoices(false, inputs(u"1"_s, u"RUB"_s, u"stripe"_s), assets).size(), 1);
        const auto crypto = currencyChoices(true, inputs(u"1"_s, u"RUB"_s, u"crypto"_s, u"usdttrc20"_s), assets);
        // One more than for stripe: the selected coin comes first, labelled by its ticker without
        // the network.
        QCOMPARE(crypto.size(), 12);
        QCOMPARE(crypto.first(), (GlassChoice{u"usdttrc20"_s, u"USDT"_s, QString()}));
        // The canonical "10.5" is what gets sent, not the typed "10,5" that the inputs still hold.
        // The coin is sent for crypto; for sbp the member is left out altogether.
        QCOMPARE(payload(u"10.5"_s, inputs(u"10,5"_s, u"USD"_s, u"crypto"_s, u"btc"_s)),
                 (QJsonObject{{u"inputAmount"_s, u"10.5"_s}, {u"inputCurrency"_s, u"USD"_s}, {u"method"_s, u"crypto"_s}, {u"payCurrency"_s, u"btc"_s}}));
        QVERIFY(!payload(u"1"_s, inputs(u"1"_s)).contains(u"payCurrency"_s));
    }

    // The charge is the last row and exists only when chargeAmount is set: four rows with it,
    // three without. An estimate needs both the estimated amount and the pay currency; either one
    // missing leaves the text empty.
    void breakdownOfADepositQuote()
    {
        DepositQuote q = answer(100000, u"stripe"_s);
        q.chargeAmount = 123456;
        QVariantMap shown = breakdown(q);
        QCOMPARE(shown.value(u"rows"_s).toList().size(), 4);
        QCOMPARE(shown.value(u"rows"_s).toList().last().toMap().value(u"value"_s).toString(), u"1234.56"_s);
        QVERIFY(shown.value(u"estimate"_s).toString().isEmpty());
        q.estimatedCryptoAmount = u"12.5"_s; // without a pay currency: the general note
        QVERIFY(breakdown(q).value(u"estimate"_s).toString().isEmpty());
        q.payCurrency = u"usdtbsc"_s;
        QCOMPARE(breakdown(q).value(u"estimate"_s).toString(), L("Ориентировочно: {0}", u"12.5 USDT · "_s));
        q.chargeAmount.reset();
        QCOMPARE(breakdown(q).value(u"rows"_s).toList().size(), 3);
    }

    // A label joins the ticker and the asset name, with the network as detail: usdttrc20 is shown
    // as USDT. settled() keeps a selection that is still in the list, falls back to the first
    // entry otherwise, and returns an empty string for an empty list.
    void assetChoicesAndTheirSettledSelection()
    {
        const QList<CryptoAsset> assets{CryptoAsset{u"usdttrc20"_s, u"Tether USD"_s, u"TRON"_s, 6},
                                        CryptoAsset{u"doge"_s, u"Dogecoin"_s, u"Dogecoin"_s, 8}};
        const auto choices = assetChoices(assets);
        QCOMPARE(choices[0], (GlassChoice{u"usdttrc20"_s, u"USDT · Tether USD"_s, u"TRON"_s}));
        QCOMPARE(choices[1], (GlassChoice{u"doge"_s, u"DOGE · Dogecoin"_s, u"Dogecoin"_s}));
        const QVariantList list = GlassChoice::toVariantList(choices);
        QCOMPARE(CryptoAssetChoices::settled(list, u"doge"_s), u"doge"_s);
        QCOMPARE(CryptoAssetChoices::settled(list, u"btc"_s), u"usdttrc20"_s);
        QCOMPARE(CryptoAssetChoices::settled({}, u"btc"_s), QString());
    }

    void returnDestinationsAndRoutes()
    {
        // Of the four destinations only the first can be offered. The second has an id that is no
        // UUID, the third uses the channel bank, and the last has nothing available.
        const ReturnOptions options = ReturnOptions::fromJson(QJsonObject{
            {u"destinations"_s,
             QJsonArray{
                 QJsonObject{{u"id"_s, u"00000000-0000-4000-8000-000000000501"_s}, {u"channel"_s, u"sbp"_s}, {u"availableAmount"_s, 500000}, {u"currency"_s, u"RUB"_s}},
                 QJsonObject{{u"id"_s, u"not-a-uuid"_s}, {u"channel"_s, u"sbp"_s}, {u"availableAmount"_s, 500000}, {u"currency"_s, u"RUB"_s}},
                 QJsonObject{{u"id"_s, u"00000000-0000-4000-8000-000000000502"_s}, {u"channel"_s, u"bank"_s}, {u"availableAmount"_s, 500000}, {u"currency"_s, u"RUB"_s}},
                 QJsonObject{{u"id"_s, u"00000000-0000-4000-8000-000000000503"_s}, {u"channel"_s, u"crypto"_s}, {u"availableAmount"_s, 0}, {u"currency"_s, u"btc"_s}},
             }},
            {u"otherDestinations"_s,
             QJsonArray{QJsonObject{{u"id"_s, u"tbank-card"_s}, {u"available"_s, false}, {u"reason"_s, u"Причина"_s}},
                        QJsonObject{{u"id"_s, u"stripe-card"_s}, {u"available"_s, true}},
                        QJsonObject{{u"id"_s, u"paypal"_s}, {u"available"_s, false}}}},
            {u"policy"_s, QString()}});
        const auto choices = BalanceReturnRules::destinationChoices(options);
        // The automatic choice comes first, without a detail text, followed by the one usable
        // destination.
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices[0].id, u"auto"_s);
        QVERIFY(choices[0].detail.isEmpty());
        QCOMPARE(choices[1].id, u"00000000-0000-4000-8000-000000000501"_s);
        // With no options at all a single choice still remains, so the list is never empty for the
        // form.
        QCOMPARE(BalanceReturnRules::destinationChoices(std::nullopt).size(), 1);
        // Three routes go in, differing in id, availability and whether a reason is given, and one
        // is shown.
        QCOMPARE(BalanceReturnRules::otherRoutes(options).size(), 1);
    }

    void returnBreakdownAndCancellation()
    {
        // The parts add up to the whole: 100000 + 200000 gross is 300000, fees of 1000 + 2000 are
        // 3000, and 99000 + 198000 net is 297000. Received amounts are strings in the smallest
        // unit of their currency.
        BalanceReturn item = BalanceReturn::fromJson(QJsonDocument::fromJson(R"({"id":"r1","amount":300000,"serviceFee":3000,"net":297000,
            "parts":[{"operation":"a","channel":"crypto","gross":100000,"fee":1000,"net":99000,"receiveAmount":"10890000","receiveCurrency":"usdt",
                      "receiveDecimals":6,"processorFee":"1000000","processorFeeCurrency":"usdt","network":"TRON","address":"TQ5"},
                     {"operation":"b","channel":"stripe","gross":200000,"fee":2000,"net":198000,"receiveAmount":"1610","receiveCurrency":"USD",
                      "receiveDecimals":2,"processorFee":"35","processorFeeCurrency":"USD"}],
            "expires":1})").object());
        QVariantMap shown = BalanceReturnRules::breakdown(item);
        QCOMPARE(shown.value(u"rows"_s).toList()[0].toMap().value(u"title"_s).toString(), L("Спишем с Dodazu"));
        const QVariantList parts = shown.value(u"parts"_s).toList();
        QCOMPARE(parts[0].toMap().value(u"label"_s).toString(), u"USDT · TRON"_s);
        // 10890000 with 6 decimals is 10.89, and the fee of 1000000 is 1; trailing zeros are
        // dropped in both.
        QCOMPARE(parts[0].toMap().value(u"amount"_s).toString(), u"10.89 USDT"_s);
        QCOMPARE(parts[0].toMap().value(u"fee"_s).toString(), L("Комиссия сети: {0}", u"1 USDT"_s));
        QCOMPARE(parts[1].toMap().value(u"label"_s).toString(), u"Stripe · USD"_s);
        QVERIFY(parts[1].toMap().value(u"address"_s).toString().isEmpty());
        // The stripe part carries a processor fee of 35 in the data, yet no fee text is shown for
        // it; the crypto part does show one.
        QVERIFY(parts[1].toMap().value(u"fee"_s).toString().isEmpty());

        // The first row's title depends on the status: one wording while there is none, another
        // once the return is being processed.
        item.status = u"PROCESSING"_s;
        QCOMPARE(BalanceReturnRules::breakdown(item).value(u"rows"_s).toList()[0].toMap().value(u"title"_s).toString(), L("Сумма заявки"));
        QVERIFY(!BalanceReturnRules::cancellable(item));
        // A return in PROCESSING becomes cancellable only through this data. Clearing the status
        // keeps it cancellable, but FAILED rules it out even though the same data is still set.
        item.cancellation = ReturnCancellation{false, false, true, std::nullopt};
        QVERIFY(BalanceReturnRules::cancellable(item));
        item.status.reset();
        QVERIFY(BalanceReturnRules::cancellable(item));
        item.status = u"FAILED"_s;
        QVERIFY(!BalanceReturnRules::cancellable(item));
    }

    void depositFormChangeRules()
    {
        // Declared before the model so that it is destroyed after it.
        WalletStore store;
        const QJsonArray assets{asset(u"usdttrc20"_s, u"Tether USD"_s, u"TRON"_s, 6), asset(u"btc"_s, u"Bitcoin"_s, u"Bitcoin"_s, 8)};
        // Replaces the whole snapshot and varies only whether stripe deposits are offered. The
        // body goes through JSON text and fromJson, so the parsing of the state takes part in the
        // test.
        const auto publish = [&](bool stripe) {
            store.setSnapshot(WalletSnapshot::fromJson(QJsonDocument::fromJson(StoreRig::stateBody(
                {{u"walletServiceFeeBps"_s, 100}, {u"stripeDepositsAvailable"_s, stripe}, {u"cryptoAvailable"_s, true},
                 {u"cryptoAssets"_s, assets}})).object()));
        };
        publish(true);
        DepositSheetModel vm;
        // Opening fills in the amount "1000" and starts a check at once, before anything is typed;
        // close() at the end must stop it.
        vm.open();
        QCOMPARE(vm.amount(), u"1000"_s);
        QCOMPARE(vm.mainTitle(), L("Рассчитать сумму"));
        QVERIFY(vm.checking());

        // The rule behind the following steps: an amount survives a change of method only while
        // its currency is offered by the new method. Otherwise the currency returns to RUB and the
        // amount is emptied, because the same digits would mean a different sum.
        vm.setMethod(u"stripe"_s);
        vm.chooseCurrency(u"USD"_s);
        QCOMPARE(vm.amount(), QString()); // a new currency empties the amount
        vm.setAmount(u"20"_s);
        vm.setMethod(u"crypto"_s); // USD stays with crypto
        QCOMPARE(vm.denomination(), u"USD"_s);
        QCOMPARE(vm.amount(), u"20"_s);
        // Choosing the coin first makes btc the coin the form pays with; only then is it picked as
        // the currency of the amount.
        vm.setCoin(u"btc"_s);
        vm.chooseCurrency(u"btc"_s);
        vm.setAmount(u"0.001"_s);
        vm.setCoin(u"usdttrc20"_s); // the amount was in the old coin
        QCOMPARE(vm.denomination(), u"RUB"_s);
        QCOMPARE(vm.amount(), QString());
        vm.chooseCurrency(u"usdttrc20"_s);
        vm.setAmount(u"15"_s);
        vm.setMethod(u"stripe"_s); // a coin amount cannot be paid by card
        QCOMPARE(vm.denomination(), u"RUB"_s);
        vm.chooseCurrency(u"USD"_s);
        vm.setAmount(u"20"_s);
        // sbp offers roubles alone, so the dollar amount cannot be kept, unlike in the earlier
        // change from stripe to crypto.
        vm.setMethod(u"sbp"_s);
        QCOMPARE(vm.denomination(), u"RUB"_s);
        QCOMPARE(vm.amount(), QString());

        vm.setMethod(u"stripe"_s);
        // The open form must react to a new snapshot by itself: the method it was using is gone,
        // so it moves to sbp. Nothing has been typed since the amount was emptied, and the main
        // button is disabled.
        publish(false); // Stripe deposits stopped
        QCOMPARE(vm.method(), u"sbp"_s);
        QVERIFY(!vm.mainEnabled());
        vm.close();
        QVERIFY(!vm.checking());
    }

    void qrCodeIsCrispBlackOnWhite()
    {
        // modules() draws one pixel per module plus the quiet zone on each side. A version 3
        // symbol is 17 + 4 × 3 = 29 modules wide; at level M it holds 42 bytes and version 2 only
        // 26, so 34 bytes need version 3.
        const QImage symbol = QrCode::modules(u"TQ5NkN8d1xT7b3cWZ9uP3rM6yH2fK4sJ8e"_s);
        QVERIFY(!symbol.isNull());
        QCOMPARE(symbol.width(), 29 + 2 * QrCode::quietZone); // 34 bytes: version 3 at level M
        QCOMPARE(symbol.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(symbol.pixelColor(QrCode::quietZone, QrCode::quietZone), QColor(Qt::black)); // a finder's corner
        // Enlarging must repeat whole modules. Smooth scaling would leave grey pixels along the
        // edges, and any value other than 0 or 255 fails here.
        const QImage big = QrCode::render(u"x"_s, 4);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                QVERIFY(qGray(big.pixel(x, y)) == 0 || qGray(big.pixel(x, y)) == 255);
        // Empty text gives a null image, so a caller can tell that there is nothing to draw.
        QVERIFY(QrCode::modules(QString()).isNull());
    }
};

WALLET_TEST_MAIN(MoneyRulesTest)
#include "tst_moneyrules.moc"
