// The records of the service with every member filled in, as the service
// sends them, and helpers to decode, write and change them by name.
#include "RecordFixtures.h"

#include "features/money/BalanceReturnIntent.h"
#include "model/WalletHistory.h"
#include "model/WalletSnapshot.h"

#include <QHash>
#include <QJsonDocument>
#include <functional>

namespace RecordFixtures {

QJsonObject object(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    Q_ASSERT(document.isObject());
    return document.object();
}

namespace {

// Every record with every member present, values as the service sends them.
const char *const activityJson = R"({"code":"payment","updatedAt":1700000100.5,"steps":[
    {"code":"requested","state":"done","at":1700000000},{"code":"payment","state":"current"}]})";
const char *const cryptoAssetJson = R"({"code":"usdttrc20","name":"Tether","network":"TRON","decimals":6})";
const char *const invoiceJson = R"({"currency":"usdttrc20","name":"Tether","network":"TRON","address":"TXyz",
    "amount":"12.345678","decimals":6,"state":"waiting"})";
const char *const depositQuoteJson = R"({"id":"q1","kind":"wallet_deposit","amount":100000,"total":101000,
    "serviceFee":1000,"expires":1700000600,"chargeAmount":1150,"chargeCurrency":"USD","payCurrency":"usdttrc20",
    "network":"TRON","estimatedCryptoAmount":"11.5","method":"crypto","inputAmount":"1000","inputCurrency":"RUB",
    "payable":true,"belowMinimum":false,"minimumCryptoAmount":"5","minimumWalletAmount":50000,
    "alternatives":[{"code":"btc","name":"Bitcoin","network":"BTC","decimals":8}]})";
const char *const productJson = R"({"name":"Steam Gift Card 500","family":"gift-cards","region":"RU","quantity":1})";
const char *const quoteJson = R"({"id":"q-7","login":"gabe","amount":100000,"fee":5000,"bonusUsed":0,"total":105000,
    "method":"sbp","promo":true,"promoCode":"SPRING","expires":1700000600.25,"mode":"live","deferred":false})";
const char *const returnPartJson = R"({"operation":"op-1","channel":"crypto","gross":100000,"fee":1000,"net":99000,
    "receiveAmount":"12345678","receiveCurrency":"USDT","receiveDecimals":6,"processorFee":"1000000",
    "processorFeeCurrency":"USDT","network":"TRON","address":"TXyz","state":"SENT","adapterState":"AWAITING_AUTH"})";
const char *const cancellationJson = R"({"requested":true,"completed":false,"canRequest":false,"reason":"payout started"})";
const char *const destinationJson = R"({"id":"7d0f2c1e-8a51-4c36-9a77-1f5f8f0b9e21","channel":"crypto",
    "availableAmount":50000,"created":1700000000,"currency":"USDT","network":"TRON","label":"USDT TRC-20"})";
const char *const otherDestinationJson = R"({"id":"tbank-card","available":false,"reason":"limit"})";

QJsonObject balanceReturnObject()
{
    QJsonObject o = object(R"({"id":"r-1","amount":100000,"serviceFee":1000,"net":99000,"expires":1700000600,
        "created":1700000000,"status":"SUCCEEDED"})");
    o.insert(QStringLiteral("parts"), QJsonArray{object(returnPartJson)});
    o.insert(QStringLiteral("activity"), object(activityJson));
    o.insert(QStringLiteral("cancellation"), object(cancellationJson));
    return o;
}

QJsonObject operationObject()
{
    QJsonObject o = object(R"({"id":"op-1","kind":"steam","amount":100000,"total":105000,"fee":5000,"login":"gabe",
        "plan":"","status":"PAID","created":1700000000.75,"paymentURL":"/checkout/op-1","note":"",
        "source":"sbp","mode":"live","chargeAmount":1150,"chargeCurrency":"USD","deferred":true,"queuePosition":3,
        "paidAt":1700000100,"supportAvailable":false,"canCancel":true,"canCancelQueued":true,
        "cancellationStatus":"NONE"})");
    o.insert(QStringLiteral("crypto"), object(invoiceJson));
    o.insert(QStringLiteral("activity"), object(activityJson));
    o.insert(QStringLiteral("product"), object(productJson));
    return o;
}

QJsonObject returnOptionsObject()
{
    return QJsonObject{{QStringLiteral("destinations"), QJsonArray{object(destinationJson)}},
                       {QStringLiteral("otherDestinations"), QJsonArray{object(otherDestinationJson)}},
                       {QStringLiteral("policy"), QStringLiteral("Возврат — на исходный способ оплаты.")}};
}

QJsonObject snapshotObject()
{
    QJsonObject o = object(R"({"paymentsAvailable":true,"deferredAvailable":true,"steamMaxMinor":1500000,
        "balanceAvailable":120000,"balancePending":30000,"bonusPaymentsAvailable":false,
        "walletSubscriptionAvailable":true,"stripeAvailable":true,"stripeDepositsAvailable":true,
        "walletServiceFeeBps":100,"cryptoAvailable":true,"returnsAvailable":true,"returnableBalance":100000,
        "notificationSummary":{"unread":2},"mode":"live","balance":150000,"bonus":500,"plan":"lite",
        "expires":1702592000,"periodUsed":250000,"dayUsed":50000,"firstEligible":false,"monthSpent":350000,
        "accounts":[{"login":"gabe","name":"Основной","verified":1,"created":1690000000}]})");
    o.insert(QStringLiteral("cryptoAssets"), QJsonArray{object(cryptoAssetJson)});
    o.insert(QStringLiteral("returnCryptoAssets"), QJsonArray{object(cryptoAssetJson)});
    o.insert(QStringLiteral("balanceReturns"), QJsonArray{balanceReturnObject()});
    o.insert(QStringLiteral("returnOptions"), returnOptionsObject());
    o.insert(QStringLiteral("transactions"), QJsonArray{operationObject()});
    return o;
}

} // namespace

QJsonObject fixture(const QString &record)
{
    static const QHash<QString, std::function<QJsonObject()>> fixtures{
        {"TransactionActivity", [] { return object(activityJson); }},
        {"CryptoAsset", [] { return object(cryptoAssetJson); }},
        {"CryptoInvoice", [] { return object(invoiceJson); }},
        {"DepositQuote", [] { return object(depositQuoteJson); }},
        {"CatalogueProduct", [] { return object(productJson); }},
        {"WalletOperation", operationObject},
        {"Quote", [] { return object(quoteJson); }},
        {"ReturnPart", [] { return object(returnPartJson); }},
        {"ReturnCancellation", [] { return object(cancellationJson); }},
        {"BalanceReturn", balanceReturnObject},
        {"ReturnDestination", [] { return object(destinationJson); }},
        {"ReturnOtherDestination", [] { return object(otherDestinationJson); }},
        {"ReturnOptions", returnOptionsObject},
        {"SteamAccount", [] { return object(R"({"login":"gabe","name":"Основной","verified":1,"created":1690000000})"); }},
        {"WalletNotificationSummary", [] { return object(R"({"unread":0})"); }},
        {"WalletSnapshot", snapshotObject},
        {"WalletHistory", [] { return QJsonObject{{"rows", QJsonArray{operationObject()}}, {"total", 250}, {"page", 2}}; }},
        {"BalanceReturnIntent", [] {
             return QJsonObject{{"key", "0b6c9a1e-3f57-4d6a-8f0e-9d3c2b1a0f4e"}, {"quote", balanceReturnObject()}, {"destination", "auto"}};
         }},
    };
    return fixtures.value(record)();
}

namespace {
template<typename R>
QByteArray roundTrip(const QJsonValue &value)
{
    return Json::write(QJsonValue(R::fromJson(value).toJson()));
}
} // namespace

// Decodes value as the named record and writes it back (throws on failure).
QByteArray decodeAndWrite(const QString &record, const QJsonValue &value)
{
    static const QHash<QString, std::function<QByteArray(const QJsonValue &)>> decoders{
        {"TransactionActivity", roundTrip<TransactionActivity>},
        {"CryptoAsset", roundTrip<CryptoAsset>},
        {"CryptoInvoice", roundTrip<CryptoInvoice>},
        {"DepositQuote", roundTrip<DepositQuote>},
        {"CatalogueProduct", roundTrip<CatalogueProduct>},
        {"WalletOperation", roundTrip<WalletOperation>},
        {"Quote", roundTrip<Quote>},
        {"ReturnPart", roundTrip<ReturnPart>},
        {"ReturnCancellation", roundTrip<ReturnCancellation>},
        {"BalanceReturn", roundTrip<BalanceReturn>},
        {"ReturnDestination", roundTrip<ReturnDestination>},
        {"ReturnOtherDestination", roundTrip<ReturnOtherDestination>},
        {"ReturnOptions", roundTrip<ReturnOptions>},
        {"SteamAccount", roundTrip<SteamAccount>},
        {"WalletNotificationSummary", roundTrip<WalletNotificationSummary>},
        {"WalletSnapshot", roundTrip<WalletSnapshot>},
        {"WalletHistory", roundTrip<WalletHistory>},
        {"BalanceReturnIntent", roundTrip<BalanceReturnIntent>},
    };
    Q_ASSERT(decoders.contains(record));
    return decoders.value(record)(value);
}

// value at path ("transactions.0.status") replaced, or removed when absent.
QJsonValue mutate(const QJsonValue &root, QStringList path, const std::optional<QJsonValue> &value)
{
    const QString head = path.takeFirst();
    if (root.isArray()) {
        QJsonArray a = root.toArray();
        const int index = head.toInt();
        if (!path.isEmpty())
            a[index] = mutate(a.at(index), path, value);
        else if (value)
            a[index] = *value;
        else
            a.removeAt(index);
        return a;
    }
    QJsonObject o = root.toObject();
    if (path.isEmpty()) {
        if (value)
            o.insert(head, *value);
        else
            o.remove(head);
    } else {
        o.insert(head, mutate(o.value(head), path, value));
    }
    return o;
}

// Only the required members of the records that have optional ones.
QJsonObject requiredOnly(const QString &record)
{
    QJsonObject o = fixture(record);
    static const QHash<QString, QStringList> optional{
        {"DepositQuote", {"chargeAmount", "chargeCurrency", "payCurrency", "network", "estimatedCryptoAmount", "method",
                          "inputAmount", "inputCurrency", "payable", "belowMinimum", "minimumCryptoAmount",
                          "minimumWalletAmount", "alternatives"}},
        {"WalletOperation", {"chargeAmount", "chargeCurrency", "crypto", "deferred", "queuePosition", "paidAt",
                             "supportAvailable", "activity", "canCancel", "canCancelQueued", "cancellationStatus", "product"}},
        {"Quote", {"promoCode", "deferred"}},
        {"ReturnPart", {"network", "address", "state", "adapterState"}},
        {"ReturnCancellation", {"reason"}},
        {"BalanceReturn", {"expires", "created", "status", "activity", "cancellation"}},
        {"ReturnDestination", {"created", "network", "label"}},
        {"ReturnOtherDestination", {"reason"}},
        {"WalletSnapshot", {"paymentsAvailable", "deferredAvailable", "steamMaxMinor", "balanceAvailable",
                            "balancePending", "bonusPaymentsAvailable", "walletSubscriptionAvailable", "stripeAvailable",
                            "stripeDepositsAvailable", "walletServiceFeeBps", "cryptoAvailable", "cryptoAssets",
                            "returnsAvailable", "returnableBalance", "balanceReturns", "returnCryptoAssets",
                            "returnOptions", "notificationSummary", "monthSpent"}},
        {"BalanceReturnIntent", {"destination"}},
    };
    for (const QString &key : optional.value(record))
        o.remove(key);
    return o;
}

const QStringList &allRecords()
{
    static const QStringList records{"TransactionActivity", "CryptoAsset", "CryptoInvoice", "DepositQuote",
                             "CatalogueProduct", "WalletOperation", "Quote", "ReturnPart", "ReturnCancellation",
                             "BalanceReturn", "ReturnDestination", "ReturnOtherDestination", "ReturnOptions",
                             "SteamAccount", "WalletNotificationSummary", "WalletSnapshot", "WalletHistory",
                             "BalanceReturnIntent"};
    return records;
}


} // namespace RecordFixtures
