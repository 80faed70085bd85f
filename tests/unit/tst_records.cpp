// Decoding and writing of the service's records: the strict rules on every
// record, byte-exact round trips, and the comparison the store publishes by.
#include "TestEnvironment.h"
#include "model/BalanceReturnIntent.h"
#include "model/WalletHistory.h"
#include "model/WalletSnapshot.h"
#include "model/WalletViewUpdates.h"

#include <QJsonDocument>
#include <QtTest>
#include <functional>

namespace {

QJsonObject object(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    Q_ASSERT(document.isObject());
    return document.object();
}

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

template<typename R>
QByteArray roundTrip(const QJsonValue &value)
{
    return Json::write(QJsonValue(R::fromJson(value).toJson()));
}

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
        a[index] = mutate(a.at(index), path, value);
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

const QStringList allRecords{"TransactionActivity", "CryptoAsset", "CryptoInvoice", "DepositQuote",
                             "CatalogueProduct", "WalletOperation", "Quote", "ReturnPart", "ReturnCancellation",
                             "BalanceReturn", "ReturnDestination", "ReturnOtherDestination", "ReturnOptions",
                             "SteamAccount", "WalletNotificationSummary", "WalletSnapshot", "WalletHistory",
                             "BalanceReturnIntent"};

} // namespace

class RecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    // Writing a decoded record gives exactly the sorted-key text of what was
    // read, with every member and with only the required ones.
    void roundTripIsByteExact_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("full");
        for (const QString &record : allRecords) {
            QTest::newRow(qPrintable(record + QStringLiteral(" full"))) << record << true;
            QTest::newRow(qPrintable(record + QStringLiteral(" required only"))) << record << false;
        }
    }
    void roundTripIsByteExact()
    {
        QFETCH(QString, record);
        QFETCH(bool, full);
        const QJsonObject input = full ? fixture(record) : requiredOnly(record);
        const QByteArray written = decodeAndWrite(record, input);
        QCOMPARE(written, Json::write(input));
        QCOMPARE(decodeAndWrite(record, Json::parse(written)), written);
    }

    // One change to a valid record: the answer decodes (and writes the
    // expected bytes) or fails as a whole.
    void decodingRules_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the member
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("writesLike"); // path removed: same bytes as without it

        const QJsonValue removed(QJsonValue::Undefined);
        const QJsonValue null(QJsonValue::Null);
        auto row = [](const char *name, const char *record, const char *path, const QJsonValue &value,
                      bool decodes, const char *writesLike = "") {
            QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(path) << value << decodes
                                << QString::fromLatin1(writesLike);
        };
        // Required members.
        row("required missing", "WalletOperation", "status", removed, false);
        row("required null", "WalletOperation", "status", null, false);
        row("required wrong type", "WalletOperation", "login", 42, false);
        row("flag as text", "Quote", "promo", "true", false);
        row("flag as number", "WalletSnapshot", "firstEligible", 1, false);
        row("snapshot without firstEligible", "WalletSnapshot", "firstEligible", removed, false);
        row("history without total", "WalletHistory", "total", removed, false);
        row("summary unread as text", "WalletNotificationSummary", "unread", "1", false);
        // Exact integers.
        row("integer 1500", "WalletSnapshot", "balance", 1500, true);
        row("integer 15.5", "WalletSnapshot", "balance", 15.5, false);
        row("integer as digit text", "WalletOperation", "amount", "1500", false);
        row("integer beyond 64 bits", "WalletSnapshot", "balance", 9.3e18, false);
        row("optional integer 1.5", "WalletOperation", "chargeAmount", 1.5, false);
        row("history page 1.5", "WalletHistory", "page", 1.5, false);
        row("decimals as text", "CryptoInvoice", "decimals", "6", false);
        // Times: whole and fractional seconds.
        row("time whole", "WalletSnapshot", "expires", 1702592000, true);
        row("time fraction", "WalletSnapshot", "expires", 1702592000.125, true);
        row("time as text", "WalletOperation", "created", "1700000000", false);
        row("return expires as integer", "BalanceReturn", "expires", 1700000600, true);
        // Optional members: missing and null are both absent.
        row("optional missing", "WalletSnapshot", "monthSpent", removed, true);
        row("optional null", "WalletSnapshot", "monthSpent", null, true, "monthSpent");
        row("optional record null", "WalletOperation", "crypto", null, true, "crypto");
        row("optional status null", "BalanceReturn", "status", null, true, "status");
        row("step time null", "TransactionActivity", "steps.1.at", null, true);
        row("step time null inside a snapshot", "WalletSnapshot", "transactions.0.activity.steps.0.at", null, true,
            "transactions.0.activity.steps.0.at");
        row("nextBefore-like optional wrong type", "WalletOperation", "deferred", "yes", false);
        // Unknown members are ignored.
        row("unknown member", "WalletSnapshot", "banner", "hello", true, "banner");
        row("unknown nested member", "WalletOperation", "product.sku", 7, true, "product.sku");
        // Nested records and list elements fail the whole answer.
        row("operation in list without status", "WalletSnapshot", "transactions.0.status", removed, false);
        row("login in list without created", "WalletSnapshot", "accounts.0.created", removed, false);
        row("product without quantity", "WalletOperation", "product.quantity", removed, false);
        row("invoice without state", "WalletOperation", "crypto.state", removed, false);
        row("activity without updatedAt", "WalletOperation", "activity.updatedAt", removed, false);
        row("history row without status", "WalletHistory", "rows.0.status", removed, false);
        row("asset without decimals", "DepositQuote", "alternatives.0.decimals", removed, false);
        row("return options without policy", "WalletSnapshot", "returnOptions.policy", removed, false);
        row("bad destination", "WalletSnapshot", "returnOptions.destinations.0.availableAmount", 1.5, false);
        row("empty parts", "BalanceReturn", "parts", QJsonArray(), true);
        row("parts missing", "BalanceReturn", "parts", removed, false);
        row("part without receiveDecimals", "BalanceReturn", "parts.0.receiveDecimals", removed, false);
        row("part receiveAmount as integer", "BalanceReturn", "parts.0.receiveAmount", 12345678, true);
        row("part receiveAmount with a point", "BalanceReturn", "parts.0.receiveAmount", "1.5", false);
        row("cancellation without canRequest", "BalanceReturn", "cancellation.canRequest", removed, false);
        row("cancellation without reason", "BalanceReturn", "cancellation.reason", removed, true);
        row("intent without key", "BalanceReturnIntent", "key", removed, false);
        row("intent quote without net", "BalanceReturnIntent", "quote.net", removed, false);
        row("not an object", "WalletSnapshot", "", QJsonArray(), false);
    }
    void decodingRules()
    {
        QFETCH(QString, record);
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QFETCH(QString, writesLike);

        QJsonValue input = path.isEmpty()
            ? value
            : mutate(fixture(record), path.split(u'.'), value.isUndefined() ? std::nullopt : std::optional(value));
        QByteArray written;
        bool ok = true;
        try {
            written = decodeAndWrite(record, input);
        } catch (const JsonDecodeError &) {
            ok = false;
        }
        QCOMPARE(ok, decodes);
        if (ok && !writesLike.isEmpty())
            QCOMPARE(written, Json::write(mutate(fixture(record), writesLike.split(u'.'), std::nullopt)));
    }

    void absentAndZeroWriteDifferently()
    {
        QJsonObject input = snapshotObject();
        input.remove(QStringLiteral("monthSpent"));
        const WalletSnapshot absent = WalletSnapshot::fromJson(input);
        input.insert(QStringLiteral("monthSpent"), QJsonValue::Null);
        const WalletSnapshot null = WalletSnapshot::fromJson(input);
        input.insert(QStringLiteral("monthSpent"), 0);
        const WalletSnapshot zero = WalletSnapshot::fromJson(input);
        QVERIFY(!absent.monthSpent);
        QCOMPARE(null, absent);
        QCOMPARE(zero.monthSpent, std::optional<qint64>(0));
        QVERIFY(!WalletViewUpdates::differs(null, absent));
        QVERIFY(WalletViewUpdates::differs(zero, absent));

        QJsonObject quote = object(quoteJson);
        quote.remove(QStringLiteral("deferred"));
        const Quote noDeferred = Quote::fromJson(quote);
        quote.insert(QStringLiteral("deferred"), false);
        QVERIFY(!noDeferred.deferred);
        QVERIFY(WalletViewUpdates::differs(Quote::fromJson(quote), noDeferred));
    }

    void emptySnapshot()
    {
        const WalletSnapshot &empty = WalletSnapshot::empty();
        QCOMPARE(Json::write(empty.toJson()),
                 QByteArray(R"({"accounts":[],"balance":0,"bonus":0,"dayUsed":0,"expires":0,"firstEligible":true,)"
                            R"("mode":"sandbox","periodUsed":0,"plan":"standard","transactions":[]})"));
        QCOMPARE(WalletSnapshot::fromJson(empty.toJson()), empty);
        QCOMPARE(empty.unreadNotifications(), 0);
    }

    // The store publishes only what differs: any field, however deep, counts;
    // equal values never do.
    void viewUpdatesCompareEveryField()
    {
        const WalletSnapshot shown = WalletSnapshot::fromJson(snapshotObject());
        QVERIFY(!WalletViewUpdates::differs(WalletSnapshot::fromJson(snapshotObject()), shown));

        WalletSnapshot fresh = shown;
        fresh.transactions[0].activity->steps[1].at = 1700000200;
        QVERIFY(WalletViewUpdates::differs(fresh, shown));
        fresh = shown;
        fresh.notificationSummary->unread = 3;
        QVERIFY(WalletViewUpdates::differs(fresh, shown));
        fresh = shown;
        fresh.balanceReturns->first().parts[0].receiveAmount = MoneyUnits{QStringLiteral("012345678")};
        QVERIFY(WalletViewUpdates::differs(fresh, shown));

        const WalletOperation operation = shown.transactions.first();
        std::optional<WalletOperation> none;
        QVERIFY(WalletViewUpdates::differs(std::optional(operation), none));
        QVERIFY(!WalletViewUpdates::differs(none, none));
        QVERIFY(!WalletViewUpdates::differs(std::optional(operation), std::optional(operation)));
    }

    void steamAccounts()
    {
        SteamAccount account = SteamAccount::fromJson(fixture(QStringLiteral("SteamAccount")));
        QVERIFY(account.isVerified());
        account.verified = 2;
        QVERIFY(!account.isVerified());
        SteamAccount renamed = account;
        renamed.name = QStringLiteral("Другой");
        QVERIFY(renamed != account);
        QVERIFY(qHash(renamed) != qHash(account));
    }

    void optionalAnswers()
    {
        QVERIFY(!decodeJson<std::optional<BalanceReturn>>("null"));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decodeJson<BalanceReturn>("null"));
        const WalletHistory page = decodeJson<WalletHistory>(R"({"rows":[],"total":0,"page":1})");
        QVERIFY(page.rows.isEmpty());
        QCOMPARE(page.page, 1);
    }

    // QML reads the snapshot and its operations through their properties.
    void gadgetProperties()
    {
        const WalletSnapshot snapshot = WalletSnapshot::fromJson(snapshotObject());
        const QVariant value = QVariant::fromValue(snapshot);
        const QMetaObject &meta = WalletSnapshot::staticMetaObject;
        auto read = [&](const QMetaObject &m, const void *gadget, const char *name) {
            return m.property(m.indexOfProperty(name)).readOnGadget(gadget);
        };
        QCOMPARE(read(meta, value.constData(), "balance").toLongLong(), 150000);
        QCOMPARE(read(meta, value.constData(), "unreadNotifications").toLongLong(), 2);
        QVERIFY(!read(meta, &WalletSnapshot::empty(), "balanceAvailable").isValid());
        const QVariantList transactions = read(meta, value.constData(), "transactions").toList();
        QCOMPARE(transactions.size(), 1);
        const QMetaObject &operationMeta = WalletOperation::staticMetaObject;
        QCOMPARE(read(operationMeta, transactions.first().constData(), "title").toString(), QStringLiteral("Пополнение Steam"));
        QCOMPARE(read(operationMeta, transactions.first().constData(), "queuePosition").toLongLong(), 3);
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
