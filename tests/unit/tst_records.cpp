// Decoding and writing of the service's records: the strict rules on every
// record, byte-exact round trips, and the comparison the store publishes by.
#include "RecordFixtures.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "features/money/BalanceReturnIntent.h"
#include "model/WalletHistory.h"
#include "model/WalletSnapshot.h"
#include "model/WalletViewUpdates.h"

#include <QTest>

using namespace RecordFixtures;

// Takes fixture JSON for the service's records through decoding and writing, and checks the bytes,
// the refusals and the comparison of decoded values. Two tests are driven by tables: one sends
// each record through a round trip, the other makes one change to a valid record and states
// whether it still decodes. The remaining tests decode into the typed records and look at members,
// equality, hashes and the properties read by name. Numbers and texts expected there, such as a
// balance of 150000, come from RecordFixtures and have to change together with it.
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
        // The required-only row shows that absent members stay absent: a default written in their
        // place would change the bytes.
        for (const QString &record : allRecords()) {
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
        // The expected text is written straight from the input without decoding it, so a member
        // the decoder drops or the writer adds shows up as a difference.
        QCOMPARE(written, Json::write(input));
        // The first pass started from a JSON object built in memory; this one starts from text and
        // so takes in the parser as well.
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
        // When this is empty, as in most rows that decode, the bytes written are not checked.
        QTest::addColumn<QString>("writesLike"); // path removed: same bytes as without it

        // Removal needs a marker of its own, because null is a real JSON value that the rows also
        // put into members.
        const QJsonValue removed(QJsonValue::Undefined);
        const QJsonValue null(QJsonValue::Null);
        auto row = [](const char *name, const char *record, const char *path, const QJsonValue &value,
                      bool decodes, const char *writesLike = "") {
            QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(path) << value << decodes
                                << QString::fromLatin1(writesLike);
        };
        // Required members.
        row("required missing", "WalletOperation", "status", removed, false);
        // Null counts as absent for an optional member, and so it fails a required one.
        row("required null", "WalletOperation", "status", null, false);
        row("required wrong type", "WalletOperation", "login", 42, false);
        // Nothing is converted between kinds: the text "true" and the number 1 are both refused as
        // flags.
        row("flag as text", "Quote", "promo", "true", false);
        row("flag as number", "WalletSnapshot", "firstEligible", 1, false);
        row("snapshot without firstEligible", "WalletSnapshot", "firstEligible", removed, false);
        row("history without total", "WalletHistory", "total", removed, false);
        row("summary unread as text", "WalletNotificationSummary", "unread", "1", false);
        // Exact integers.
        row("integer 1500", "WalletSnapshot", "balance", 1500, true);
        row("integer 15.5", "WalletSnapshot", "balance", 15.5, false);
        row("integer as digit text", "WalletOperation", "amount", "1500", false);
        // The largest signed 64-bit integer is about 9.22e18. 9.3e18 fits a double but not that
        // range, so it must be refused before any conversion to an integer.
        row("integer beyond 64 bits", "WalletSnapshot", "balance", 9.3e18, false);
        // Being optional excuses a missing or null member, not one with a bad value; that still
        // fails the whole record.
        row("optional integer 1.5", "WalletOperation", "chargeAmount", 1.5, false);
        row("history page 1.5", "WalletHistory", "page", 1.5, false);
        row("decimals as text", "CryptoInvoice", "decimals", "6", false);
        // Times: whole and fractional seconds.
        row("time whole", "WalletSnapshot", "expires", 1702592000, true);
        // The same member accepts a fraction here, while balance, an integer, refuses 15.5 above.
        row("time fraction", "WalletSnapshot", "expires", 1702592000.125, true);
        row("time as text", "WalletOperation", "created", "1700000000", false);
        row("return expires as integer", "BalanceReturn", "expires", 1700000600, true);
        // Optional members: missing and null are both absent.
        row("optional missing", "WalletSnapshot", "monthSpent", removed, true);
        // Null is read as absent and then not written at all, so the output equals the fixture
        // without monthSpent.
        row("optional null", "WalletSnapshot", "monthSpent", null, true, "monthSpent");
        row("optional record null", "WalletOperation", "crypto", null, true, "crypto");
        row("optional status null", "BalanceReturn", "status", null, true, "status");
        row("step time null", "TransactionActivity", "steps.1.at", null, true);
        // The same rule reached through two lists and a nested record; numbers in a path are list
        // positions.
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
        // An empty list is a valid value for a required list, but leaving the member out, as in
        // the next row, is not.
        row("empty parts", "BalanceReturn", "parts", QJsonArray(), true);
        row("parts missing", "BalanceReturn", "parts", removed, false);
        row("part without receiveDecimals", "BalanceReturn", "parts.0.receiveDecimals", removed, false);
        // This amount may arrive as a JSON integer, but text with a decimal point is refused. It
        // follows different rules from the plain integer members above.
        row("part receiveAmount as integer", "BalanceReturn", "parts.0.receiveAmount", 12345678, true);
        row("part receiveAmount with a point", "BalanceReturn", "parts.0.receiveAmount", "1.5", false);
        row("cancellation without canRequest", "BalanceReturn", "cancellation.canRequest", removed, false);
        // Within one nested record canRequest is required and reason is optional.
        row("cancellation without reason", "BalanceReturn", "cancellation.reason", removed, true);
        row("intent without key", "BalanceReturnIntent", "key", removed, false);
        row("intent quote without net", "BalanceReturnIntent", "quote.net", removed, false);
        // The empty path makes the value stand for the whole answer instead of one member of it.
        row("not an object", "WalletSnapshot", "", QJsonArray(), false);
    }
    void decodingRules()
    {
        QFETCH(QString, record);
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QFETCH(QString, writesLike);

        // An undefined value becomes nullopt, which tells mutate to remove the member; null is
        // passed on and stored as null.
        QJsonValue input = path.isEmpty()
            ? value
            : mutate(fixture(record), path.split(u'.'), value.isUndefined() ? std::nullopt : std::optional(value));
        QByteArray written;
        bool ok = true;
        try {
            written = decodeAndWrite(record, input);
        } catch (const JsonDecodeError &) {
            // Only JsonDecodeError counts as a refusal. Another exception leaves the test function
            // and fails the row, even one that expects a refusal.
            ok = false;
        }
        QCOMPARE(ok, decodes);
        // The reference is the untouched fixture with the named path taken out. For an unknown
        // member such as banner, this shows that it leaves no trace in the output.
        if (ok && !writesLike.isEmpty())
            QCOMPARE(written, Json::write(mutate(fixture(record), writesLike.split(u'.'), std::nullopt)));
    }

    // Missing and null must give equal records, while an explicit zero or false is a value of its
    // own that the comparison has to notice.
    void absentAndZeroWriteDifferently()
    {
        QJsonObject input = fixture(QStringLiteral("WalletSnapshot"));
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

        QJsonObject quote = fixture(QStringLiteral("Quote"));
        quote.remove(QStringLiteral("deferred"));
        const Quote noDeferred = Quote::fromJson(quote);
        quote.insert(QStringLiteral("deferred"), false);
        QVERIFY(!noDeferred.deferred);
        // The same distinction for a flag: deferred set to false differs from no deferred at all.
        QVERIFY(WalletViewUpdates::differs(Quote::fromJson(quote), noDeferred));
    }

    void emptySnapshot()
    {
        const WalletSnapshot &empty = WalletSnapshot::empty();
        // Optional members without a value have no key here, and the keys come in sorted order, so
        // a new required member changes this text.
        QCOMPARE(Json::write(empty.toJson()),
                 QByteArray(R"({"accounts":[],"balance":0,"bonus":0,"dayUsed":0,"expires":0,"firstEligible":true,)"
                            R"("mode":"sandbox","periodUsed":0,"plan":"standard","transactions":[]})"));
        QCOMPARE(WalletSnapshot::fromJson(empty.toJson()), empty);
        // The text above has no notification summary, so the count has to fall back to 0 when
        // there is none.
        QCOMPARE(empty.unreadNotifications(), 0);
    }

    // The store publishes only what differs: any field, however deep, counts;
    // equal values never do.
    void viewUpdatesCompareEveryField()
    {
        const WalletSnapshot shown = WalletSnapshot::fromJson(fixture(QStringLiteral("WalletSnapshot")));
        // The fixture is decoded a second time so that two separately built records are compared,
        // not a record and its copy.
        QVERIFY(!WalletViewUpdates::differs(WalletSnapshot::fromJson(fixture(QStringLiteral("WalletSnapshot"))), shown));

        WalletSnapshot fresh = shown;
        // Changes one time inside a list, inside an optional activity, inside another list. The
        // fixture needs a first operation with an activity of at least two steps.
        fresh.transactions[0].activity->steps[1].at = 1700000200;
        QVERIFY(WalletViewUpdates::differs(fresh, shown));
        // Starting again from shown leaves one change per check; otherwise the earlier difference
        // would hide a field that is not compared.
        fresh = shown;
        fresh.notificationSummary->unread = 3;
        QVERIFY(WalletViewUpdates::differs(fresh, shown));
        fresh = shown;
        fresh.balanceReturns->first().parts[0].receiveAmount = MoneyUnits{QStringLiteral("012345678")};
        QVERIFY(WalletViewUpdates::differs(fresh, shown));

        // Equal members write equal bytes, the signed zero included, so the
        // comparison may skip the writing when the records are equal.
        fresh = shown;
        // -0.0 == 0.0 holds in floating point, yet the two can print differently. The records
        // count as equal, so the bytes compared below must be equal too.
        fresh.expires = -0.0;
        WalletSnapshot zero = shown;
        zero.expires = 0.0;
        QVERIFY(!WalletViewUpdates::differs(fresh, zero));
        QCOMPARE(Json::write(fresh.toJson()), Json::write(zero.toJson()));

        const WalletOperation operation = shown.transactions.first();
        std::optional<WalletOperation> none;
        // For optional records, one side being empty is a difference and both being empty is not.
        QVERIFY(WalletViewUpdates::differs(std::optional(operation), none));
        QVERIFY(!WalletViewUpdates::differs(none, none));
        QVERIFY(!WalletViewUpdates::differs(std::optional(operation), std::optional(operation)));
    }

    void steamAccounts()
    {
        SteamAccount account = SteamAccount::fromJson(fixture(QStringLiteral("SteamAccount")));
        QVERIFY(account.isVerified());
        // verified is not read as a plain flag: 2 is nonzero and still does not count as verified.
        account.verified = 2;
        QVERIFY(!account.isVerified());
        SteamAccount renamed = account;
        renamed.name = QStringLiteral("Другой");
        QVERIFY(renamed != account);
        // Unequal values may share a hash in general, but this pair would share one for certain if
        // the name were left out of it.
        QVERIFY(qHash(renamed) != qHash(account));
    }

    void optionalAnswers()
    {
        // A null answer is valid where the caller asks for an optional record and gives an empty
        // one; the next line shows the same text refused for a plain record.
        QVERIFY(!decodeJson<std::optional<BalanceReturn>>("null"));
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, decodeJson<BalanceReturn>("null"));
        const WalletHistory page = decodeJson<WalletHistory>(R"({"rows":[],"total":0,"page":1})");
        QVERIFY(page.rows.isEmpty());
        QCOMPARE(page.page, 1);
    }

    // QML reads the snapshot and its operations through their properties.
    void gadgetProperties()
    {
        const WalletSnapshot snapshot = WalletSnapshot::fromJson(fixture(QStringLiteral("WalletSnapshot")));
        const QVariant value = QVariant::fromValue(snapshot);
        const QMetaObject &meta = WalletSnapshot::staticMetaObject;
        // readOnGadget takes an untyped pointer, so the meta-object passed in must belong to the
        // type that the pointer really points to.
        auto read = [&](const QMetaObject &m, const void *gadget, const char *name) {
            return m.property(m.indexOfProperty(name)).readOnGadget(gadget);
        };
        QCOMPARE(read(meta, value.constData(), "balance").toLongLong(), 150000);
        QCOMPARE(read(meta, value.constData(), "unreadNotifications").toLongLong(), 2);
        // An absent amount has to read as an invalid QVariant, which QML sees as undefined, and
        // not as 0.
        QVERIFY(!read(meta, &WalletSnapshot::empty(), "balanceAvailable").isValid());
        const QVariantList transactions = read(meta, value.constData(), "transactions").toList();
        QCOMPARE(transactions.size(), 1);
        const QMetaObject &operationMeta = WalletOperation::staticMetaObject;
        // Each list entry is a QVariant holding a WalletOperation, so its data is read with that
        // type's meta-object and not the snapshot's.
        QCOMPARE(read(operationMeta, transactions.first().constData(), "title").toString(), QStringLiteral("Пополнение Steam"));
        QCOMPARE(read(operationMeta, transactions.first().constData(), "queuePosition").toLongLong(), 3);
    }
};

WALLET_TEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
