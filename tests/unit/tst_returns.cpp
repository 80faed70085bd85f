// Balance returns: destination titles, the quote check, the status sentence
// and the intents kept in the keychain.
#include "FailingWrites.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "features/money/BalanceReturnIntent.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/BalanceReturnRules.h"
#include "model/ReturnOptions.h"
#include "platform/SecretBackend.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

namespace {

// The fixed present for the quote checks. Quotes expire 60 seconds after it and validQuote()
// receives it as an argument, so the rows do not depend on the clock.
constexpr double kReturnsNow = 1'800'000'000.0;
// Holds letters in lower case on purpose of the rows: the one that passes uuid.toUpper() needs a
// value that changes with case.
const QString uuid = QStringLiteral("7d0f2c1e-8a51-4c36-9a77-1f5f8f0b9e21");

// Derives net and receiveAmount from gross and fee, so a part is consistent in itself: part("op",
// 100, 1) has net 99 and receiveAmount "99". A row that needs an inconsistent part has to change
// the fields afterwards.
ReturnPart part(const QString &operation, qint64 gross, qint64 fee)
{
    ReturnPart p;
    p.operation = operation;
    p.channel = QStringLiteral("sbp");
    p.gross = gross;
    p.fee = fee;
    p.net = gross - fee;
    p.receiveAmount = MoneyUnits{QString::number(gross - fee)};
    p.receiveCurrency = QStringLiteral("RUB");
    p.receiveDecimals = 2;
    p.processorFee = MoneyUnits{QStringLiteral("0")};
    p.processorFeeCurrency = QStringLiteral("RUB");
    return p;
}

// A quote that passes every rule: fee 1 % half up, split over `parts` parts.
BalanceReturn quote(qint64 amount, int parts = 1, const QString &operation = QStringLiteral("op-1"))
{
    BalanceReturn q;
    q.id = QStringLiteral("rq-1");
    q.amount = amount;
    // Whole-number rounding with halves going up: 149 gives 199 / 100 = 1, while 150 gives 200 /
    // 100 = 2.
    q.serviceFee = (amount + 50) / 100;
    q.net = amount - q.serviceFee;
    q.expires = kReturnsNow + 60;
    // The last part takes whatever is left, so the parts add up to the amount and the fee even
    // when the division leaves a remainder. For 1000 in 3 parts the gross values are 333, 333 and
    // 334, and the fee of 10 splits into 3, 3 and 4.
    qint64 grossLeft = amount, feeLeft = q.serviceFee;
    for (int i = 0; i < parts; ++i) {
        const bool last = i == parts - 1;
        const qint64 gross = last ? grossLeft : amount / parts;
        const qint64 fee = last ? feeLeft : q.serviceFee / parts;
        q.parts.append(part(operation, gross, fee));
        grossLeft -= gross;
        feeLeft -= fee;
    }
    return q;
}

// Builds a record for the statusText() rows. A null status leaves the field as quote() left it,
// and an empty string in adapterStates adds a part whose adapterState is not set, which lets a row
// place a part without a state before one that has it. With no adapterStates the record has no
// parts, since those from quote() are cleared first.
BalanceReturn withStatus(const char *status, std::optional<ReturnCancellation> cancellation,
                         QStringList adapterStates = {})
{
    BalanceReturn r = quote(10000);
    r.parts.clear();
    if (status)
        r.status = QString::fromLatin1(status);
    r.cancellation = cancellation;
    for (const QString &state : adapterStates) {
        ReturnPart p = part(QStringLiteral("op"), 100, 1);
        if (!state.isEmpty())
            p.adapterState = state;
        r.parts.append(p);
    }
    return r;
}

ReturnCancellation cancellation(bool requested, bool completed)
{
    return ReturnCancellation{requested, completed, false, std::nullopt};
}

} // namespace

// Qt Test pairs the slots by name: it calls X_data() to fill the table, then X() once for each
// row. The column names and types in addColumn() must match those in QFETCH and QTEST, or the
// fetch fails at run time rather than when compiling.
class ReturnsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other slots. The expected texts rely on it: they are in
    // Russian, and the dates in the titles are Moscow dates.
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
        setTestTimeZone("Europe/Moscow");
    }

    void destinationTitles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<std::optional<double>>("created");
        QTest::addColumn<std::optional<QString>>("network");
        QTest::addColumn<QString>("title");
        const std::optional<double> noDate;
        // This moment is 22:13:20 UTC on 14 November 2023, which is already 01:13:20 on the 15th
        // in Moscow. In UTC the rows with a date would expect the 14th.
        const std::optional<double> nov15(1700000000);
        const std::optional<QString> tron(QStringLiteral("TRON"));
        const std::optional<QString> noNetwork;
        // The space before the last word is the narrow no-break space U+202F, spelled by its code
        // because it looks like an ordinary space in the source.
        const QString date = QStringLiteral("15 нояб. 2023") + QChar(0x202F) + QStringLiteral("г.");
        QTest::newRow("sbp without date") << "ru" << "sbp" << noDate << tron << "Исходный платёж Т-Банка";
        QTest::newRow("sbp with date") << "ru" << "sbp" << nov15 << tron << "Исходный платёж Т-Банка · " + date;
        QTest::newRow("stripe in any language") << "en" << "stripe" << noDate << noNetwork << "Stripe · USD";
        QTest::newRow("stripe with date") << "ru" << "stripe" << nov15 << tron << "Stripe · USD · " + date;
        QTest::newRow("crypto, date, network") << "ru" << "crypto" << nov15 << tron << "Криптовалюта · " + date + " · TRON";
        QTest::newRow("crypto with empty network") << "ru" << "crypto" << nov15 << std::optional<QString>("")
                                                   << "Криптовалюта · " + date;
        // A channel that is not known gets the same words as crypto but not the network, even
        // though the row supplies one.
        QTest::newRow("unknown channel never shows network") << "ru" << "paypal" << nov15 << tron << "Криптовалюта · " + date;
        // A time of 0 or below counts as no date, so the title goes straight on to the network
        // instead of showing a day in 1970.
        QTest::newRow("created 0") << "ru" << "crypto" << std::optional(0.0) << tron << "Криптовалюта · TRON";
        QTest::newRow("created negative") << "ru" << "sbp" << std::optional(-5.0) << noNetwork << "Исходный платёж Т-Банка";
        // 253402300800 is the first second of year 10000 in UTC and gives no date. One second
        // less, in the next row, is still accepted and shows a day in year 10000, so the limit
        // applies to the UTC seconds and not to the local year.
        QTest::newRow("created after 9999") << "ru" << "sbp" << std::optional(253402300800.0) << noNetwork << "Исходный платёж Т-Банка";
        QTest::newRow("last second of 9999") << "ru" << "stripe" << std::optional(253402300799.0) << noNetwork
                                             << "Stripe · USD · 1 янв. 10000" + QString(QChar(0x202F)) + "г."; // 03:00 in Moscow
        QTest::newRow("chinese date") << "zh" << "stripe" << nov15 << noNetwork << "Stripe · USD · 2023年11月15日";
        QTest::newRow("uzbek date") << "uz" << "stripe" << nov15 << noNetwork << "Stripe · USD · 15-noy, 2023";
    }
    void destinationTitles()
    {
        QFETCH(QString, language);
        QFETCH(QString, channel);
        QFETCH(std::optional<double>, created);
        QFETCH(std::optional<QString>, network);
        setInterfaceLanguage(language);
        // The currency and the last text are the same in all rows. The Stripe titles say USD
        // although the record says RUB, and the last text appears in no expected title, so a title
        // built from either field would fail.
        ReturnDestination d{uuid, channel, 5000, created, QStringLiteral("RUB"), network, QStringLiteral("мой банк")};
        QTEST(d.title(), "title");
        // The language outlives this call, and the later slots compare Russian texts, so it is put
        // back after each row.
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    void otherDestinationTitles()
    {
        QCOMPARE((ReturnOtherDestination{QStringLiteral("tbank-card"), true, {}}).title(), QStringLiteral("Другая карта Т-Банка"));
        QCOMPARE((ReturnOtherDestination{QStringLiteral("stripe-card"), true, {}}).title(), QStringLiteral("Другая карта Stripe"));
        QCOMPARE((ReturnOtherDestination{QStringLiteral("crypto-transfer"), false, {}}).title(), QStringLiteral("Перевод в криптовалюте"));
        // The identifier is matched with its case. One that does not match gives an empty title
        // instead of some general wording.
        QCOMPARE((ReturnOtherDestination{QStringLiteral("TBANK-CARD"), true, {}}).title(), QString());
    }

    void quoteCheck_data()
    {
        QTest::addColumn<BalanceReturn>("quote");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("valid");
        const QString automatic = QStringLiteral("auto");

        // Both ends of the range, 100 and 1500000, are allowed. The two rows one step outside use
        // quotes that quote() keeps consistent, so it is the amount that decides: 99 still has fee
        // 1 and net 98.
        QTest::newRow("smallest amount") << quote(100) << qint64(100) << automatic << true;
        QTest::newRow("largest amount") << quote(1500000) << qint64(1500000) << automatic << true;
        QTest::newRow("below the range") << quote(99) << qint64(99) << automatic << false;
        QTest::newRow("above the range") << quote(1500001) << qint64(1500001) << automatic << false;
        QTest::newRow("other amount than asked") << quote(1000) << qint64(2000) << automatic << false;
        BalanceReturn q = quote(150);
        // Confirms that the helper gives the rounded-up fee before the lines below lower it to 1.
        // Net and the part are rebuilt to match (150 - 1 = 149), so the sums agree and only the
        // rounding is wrong.
        QCOMPARE(q.serviceFee, 2);
        q.serviceFee = 1;
        q.net = 149;
        q.parts[0] = part(QStringLiteral("op-1"), 150, 1);
        QTest::newRow("fee not rounded up at 150") << q << qint64(150) << automatic << false;
        QTest::newRow("fee 1 at 149") << quote(149) << qint64(149) << automatic << true;
        q = quote(1000);
        q.net = 991;
        QTest::newRow("net not amount less fee") << q << qint64(1000) << automatic << false;
        q = quote(1000);
        q.expires.reset();
        QTest::newRow("no expiry") << q << qint64(1000) << automatic << false;
        q = quote(1000);
        // Expiry has to lie strictly after the present moment; a quote that ends exactly now is
        // refused.
        q.expires = kReturnsNow;
        QTest::newRow("expires now") << q << qint64(1000) << automatic << false;
        // Destinations.
        q = quote(1000, 2);
        // With "auto" the parts may come from different operations. With a uuid as destination,
        // the rows below accept parts that carry that same uuid and refuse a part that names
        // another operation.
        q.parts[1].operation = QStringLiteral("op-2");
        QTest::newRow("auto with mixed sources") << q << qint64(1000) << automatic << true;
        QTest::newRow("Auto is not auto") << quote(1000) << qint64(1000) << QStringLiteral("Auto") << false;
        QTest::newRow("uuid destination") << quote(1000, 2, uuid) << qint64(1000) << uuid << true;
        QTest::newRow("uuid in capitals, parts in small letters") << quote(1000, 1, uuid) << qint64(1000) << uuid.toUpper() << false;
        QTest::newRow("part through another source") << quote(1000, 1, QStringLiteral("op-1")) << qint64(1000) << uuid << false;
        // The part does name this destination, so matching alone is not enough: the destination
        // must itself be a uuid or exactly "auto".
        QTest::newRow("destination not a uuid") << quote(1000, 1, QStringLiteral("op-1")) << qint64(1000) << QStringLiteral("op-1") << false;
        // Parts.
        q = quote(1000);
        q.parts.clear();
        QTest::newRow("no parts") << q << qint64(1000) << automatic << false;
        // The most parts a quote may have. This row and the next both use parts of 10000 with a
        // fee of 100, so the count is what separates them.
        QTest::newRow("32 parts") << quote(320000, 32) << qint64(320000) << automatic << true;
        QTest::newRow("33 parts") << quote(330000, 33) << qint64(330000) << automatic << false;
        q = quote(1000, 2);
        // The totals still hold (0 + 1000 and 0 + 10), so the refusal comes from the empty part
        // and not from the sums.
        q.parts[0] = part(QStringLiteral("op-1"), 0, 0);
        q.parts[1] = part(QStringLiteral("op-1"), 1000, 10);
        QTest::newRow("part with gross 0") << q << qint64(1000) << automatic << false;
        q = quote(100);
        q.parts[0] = part(QStringLiteral("op-1"), 1, 1);
        QTest::newRow("part fee equals gross") << q << qint64(100) << automatic << false;
        q = quote(1000, 2);
        q.parts[0].fee = -1;
        q.parts[0].net += 1;
        q.parts[1].fee += 1;
        q.parts[1].net -= 1;
        QTest::newRow("negative part fee") << q << qint64(1000) << automatic << false;
        q = quote(1000);
        // Here gross and fee still add up to 1000 and 10; what fails is the part's own net, 989
        // instead of 1000 - 10 = 990.
        q.parts[0].net -= 1;
        QTest::newRow("part net off") << q << qint64(1000) << automatic << false;
        q = quote(1000);
        // The part is consistent in itself (999 - 10 = 989) and its fee matches the whole fee, but
        // the gross values must add up to the full 1000.
        q.parts[0] = part(QStringLiteral("op-1"), 999, 10);
        q.net = 990;
        QTest::newRow("parts a kopeck short") << q << qint64(1000) << automatic << false;
        q = quote(1000, 2);
        // The gross values add up to 1000 and each part is consistent, yet the fees give 4 + 4 = 8
        // where the quote charges 10.
        q.parts[0] = part(QStringLiteral("op-1"), 500, 4);
        q.parts[1] = part(QStringLiteral("op-1"), 500, 4);
        QTest::newRow("part fees short of the fee") << q << qint64(1000) << automatic << false;
        q = quote(1000);
        q.parts[0].gross = 2000;
        q.parts[0].net = 1990;
        QTest::newRow("part above the amount") << q << qint64(1000) << automatic << false;
    }
    void quoteCheck()
    {
        QFETCH(BalanceReturn, quote);
        QFETCH(qint64, amount);
        QFETCH(QString, destination);
        QTEST(quote.validQuote(amount, destination, kReturnsNow), "valid");
    }

    void statusText_data()
    {
        QTest::addColumn<BalanceReturn>("record");
        QTest::addColumn<QString>("text");
        const std::optional<ReturnCancellation> none;
        const auto requested = std::optional(cancellation(true, false));
        const auto completed = std::optional(cancellation(false, true));
        const auto both = std::optional(cancellation(true, true));
        const auto neither = std::optional(cancellation(false, false));
        const QString partial = QStringLiteral("Часть возвратов выполнена. Проверьте каналы возврата.");
        const QString cancelled = QStringLiteral("Возврат отменён. Средства восстановлены в Dodazu.");
        const QString cancelAwaitsStripe = QStringLiteral("Отмена ожидает подтверждения Stripe. Средства остаются в резерве.");
        const QString cancelRequested = QStringLiteral("Отмена запрошена. Средства вернутся в Dodazu после подтверждения, что выплата не выполнена.");
        const QString approval = QStringLiteral("Возврат ожидает одобрения в Stripe.");
        const QString reserve = QStringLiteral("Возврат ожидает резерва. Повторный запрос не нужен.");
        const QString provider = QStringLiteral("Возврат ожидает подтверждения провайдера. Повторный запрос не нужен.");
        const QString succeeded = QStringLiteral("Возврат подтверждён");
        const QString failed = QStringLiteral("Возврат не выполнен. Средства восстановлены в Dodazu.");
        const QString review = QStringLiteral("Возврат требует сверки. Повторный запрос не нужен.");
        const QString processing = QStringLiteral("Возврат обрабатывается. Повторный запрос не нужен.");

        // The rows fix an order of precedence. PARTIAL comes first, then a completed cancellation
        // unless the status is SUCCEEDED. A requested cancellation decides while the status is
        // unset or REVIEW. After that a part that is waiting outranks SUCCEEDED and FAILED, with
        // approval before reserve. Only then does the status speak for itself, and anything
        // unrecognised reads as processing. Changing the order of the checks in statusText()
        // changes what these mixed records say.
        QTest::newRow("partial beats a completed cancellation") << withStatus("PARTIAL", completed) << partial;
        QTest::newRow("no status, completed cancellation") << withStatus(nullptr, completed) << cancelled;
        QTest::newRow("failed, completed cancellation") << withStatus("FAILED", completed) << cancelled;
        QTest::newRow("succeeded ignores its cancellation") << withStatus("SUCCEEDED", both) << succeeded;
        // The approval state is on the second part, so all parts have to be looked at before the
        // wording for a requested cancellation is chosen.
        QTest::newRow("cancel requested, awaiting approval")
            << withStatus(nullptr, requested, {"AWAITING_RESERVE", "AWAITING_APPROVAL"}) << cancelAwaitsStripe;
        QTest::newRow("cancel requested") << withStatus("REVIEW", requested, {"AWAITING_RESERVE"}) << cancelRequested;
        QTest::newRow("failed, cancel requested") << withStatus("FAILED", requested) << failed;
        // The same record as the row above plus one waiting part: the waiting part wins over
        // FAILED, and the requested cancellation still has no say.
        QTest::newRow("failed, cancel requested, awaiting reserve")
            << withStatus("FAILED", requested, {"AWAITING_RESERVE"}) << reserve;
        QTest::newRow("cancellation that neither asked nor took effect")
            << withStatus(nullptr, neither, {"AWAITING_AUTH"}) << provider;
        QTest::newRow("approval anywhere beats reserve") << withStatus(nullptr, none, {"AWAITING_RESERVE", "AWAITING_APPROVAL"}) << approval;
        QTest::newRow("awaiting verification") << withStatus(nullptr, none, {"", "AWAITING_VERIFICATION"}) << provider;
        QTest::newRow("succeeded, part awaiting auth") << withStatus("SUCCEEDED", none, {"AWAITING_AUTH"}) << provider;
        // Adapter states are matched with their case, so this one does not count as waiting and
        // the status decides. The status is matched the same way, as the row with "succeeded"
        // shows.
        QTest::newRow("adapter state in small letters") << withStatus("SUCCEEDED", none, {"awaiting_auth"}) << succeeded;
        QTest::newRow("succeeded") << withStatus("SUCCEEDED", none) << succeeded;
        QTest::newRow("failed") << withStatus("FAILED", none) << failed;
        QTest::newRow("review") << withStatus("REVIEW", none) << review;
        QTest::newRow("succeeded in small letters") << withStatus("succeeded", none) << processing;
        QTest::newRow("no parts, no status") << withStatus(nullptr, none) << processing;
    }
    void statusText()
    {
        QFETCH(BalanceReturn, record);
        QTEST(record.statusText(), "text");
    }

    void intents()
    {
        MemorySecretBackend backend;
        SecureStore::setBackend(&backend);
        // One keychain item holds the intents of all owners as a JSON object with the owner as
        // key. Saving or removing one is therefore a change to a shared text, which is why the
        // checks below look at the other owner after each step.
        const QString item = QStringLiteral("balanceReturnIntents");
        BalanceReturnIntent a{QStringLiteral("0b6c9a1e-3f57-4d6a-8f0e-9d3c2b1a0f4e"), quote(1000, 2, uuid), uuid, std::nullopt, std::nullopt, std::nullopt};
        // An amount with leading zeros and a network on only one of the two parts must come back
        // equal after saving and loading.
        a.quote.parts[0].receiveAmount = MoneyUnits{QStringLiteral("000990")};
        a.quote.parts[0].network = QStringLiteral("TRON");
        a.at = 1'800'000'000;
        const BalanceReturnIntent b{QStringLiteral("5f1d7b0c-2e9a-4a61-b3c8-6d4e2f1a9b70"), quote(5000), std::nullopt, 1'800'000'060.5, std::nullopt, std::nullopt};

        // Removing from a missing item creates it.
        BalanceReturnIntent::save(std::nullopt, QStringLiteral("user-a"));
        QCOMPARE(backend.items.value(item), QByteArray("{}"));

        BalanceReturnIntent::save(a, QStringLiteral("user-a"));
        QCOMPARE(BalanceReturnIntent::load(QStringLiteral("user-a")), std::optional(a));
        QVERIFY(!BalanceReturnIntent::load(QStringLiteral("user-b")));
        // Loading for an empty owner quietly gives nothing, whereas saving for one throws, as
        // checked further down.
        QVERIFY(!BalanceReturnIntent::load(QString()));

        BalanceReturnIntent::save(b, QStringLiteral("user-b"));
        QCOMPARE(BalanceReturnIntent::load(QStringLiteral("user-a")), std::optional(a));
        const std::optional<BalanceReturnIntent> loadedB = BalanceReturnIntent::load(QStringLiteral("user-b"));
        QCOMPARE(loadedB, std::optional(b));
        QVERIFY(!loadedB->destination);
        // A destination that is not set is left out of the JSON, not written as null.
        QVERIFY(!backend.items.value(item).contains("destination\":null"));
        // An item an older program wrote with its count of "not now"
        // answers reads as the intent, and is written back without it.
        QByteArray counted = backend.items.value(item);
        counted.replace(R"("key":"5f1d7b0c)", R"("tryLater":2,"key":"5f1d7b0c)");
        // The replacement depends on the exact compact text and on the key of b. If it found
        // nothing to replace, the checks after it would pass without testing anything, so this
        // makes sure it took effect.
        QVERIFY(counted.contains("tryLater"));
        backend.items.insert(item, counted);
        QCOMPARE(BalanceReturnIntent::load(QStringLiteral("user-b")), std::optional(b));
        BalanceReturnIntent::save(b, QStringLiteral("user-b"));
        QVERIFY(!backend.items.value(item).contains("tryLater"));

        BalanceReturnIntent::save(std::nullopt, QStringLiteral("user-a"));
        QVERIFY(!BalanceReturnIntent::load(QStringLiteral("user-a")));
        QCOMPARE(BalanceReturnIntent::load(QStringLiteral("user-b")), std::optional(b));
        BalanceReturnIntent::save(std::nullopt, QStringLiteral("user-b"));
        QCOMPARE(backend.items.value(item), QByteArray("{}"));

        // An empty owner is refused before anything is read or written.
        backend.items.insert(item, "not json");
        // The wording of the error is compared as well, which QVERIFY_THROWS_EXCEPTION alone does
        // not do.
        try {
            BalanceReturnIntent::save(a, QString());
            QFAIL("saved for nobody");
        } catch (const WalletClientError &e) {
            QCOMPARE(e.text(), QStringLiteral("Войдите в свой Dodazu"));
        }
        // A damaged item blocks nothing for good: it is set aside once, what
        // still reads is kept, and each owner who lost a return is told
        // (the reader, when nothing of the item reads).
        QVERIFY(!BalanceReturnIntent::load(QStringLiteral("user-a")));
        QCOMPARE(backend.items.value(item), QByteArray("{}"));
        // Counts the copies by the start of their names, so the checks do not depend on how the
        // names end. The total grows by one for each repair: 1 after the load above, 2 after the
        // partly readable item below.
        const auto setAside = [&backend, &item] {
            int count = 0;
            for (auto it = backend.items.cbegin(); it != backend.items.cend(); ++it)
                count += it.key().startsWith(item + QStringLiteral(".unreadable-")) ? 1 : 0;
            return count;
        };
        QCOMPARE(setAside(), 1);
        QCOMPARE(DoubtOutcomes::of(QStringLiteral("user-a")).size(), 1);
        QCOMPARE(DoubtOutcomes::of(QStringLiteral("user-a")).first().result, QString::fromLatin1(DoubtOutcome::damaged));
        // A mixed item: the record of user-d does not read, that of user-b does. The save for
        // user-a has to repair it first, then add its own intent, so b survives, a is stored and
        // only the loss of user-d is told.
        QJsonObject partly = QJsonDocument::fromJson(R"({"user-d":{"quote":{"id":"x","amount":1,"serviceFee":0,"net":1,"parts":[]}}})").object();
        partly.insert(QStringLiteral("user-b"), b.toJson());
        backend.items.insert(item, QJsonDocument(partly).toJson(QJsonDocument::Compact));
        BalanceReturnIntent::save(a, QStringLiteral("user-a"));
        QCOMPARE(BalanceReturnIntent::load(QStringLiteral("user-b")), std::optional(b));
        QCOMPARE(BalanceReturnIntent::load(QStringLiteral("user-a")), std::optional(a));
        QCOMPARE(setAside(), 2);
        QCOMPARE(DoubtOutcomes::of(QStringLiteral("user-d")).size(), 1);
        QVERIFY(DoubtOutcomes::of(QStringLiteral("user-b")).isEmpty());

        // Keychain failures reach the caller; nothing is written.
        backend.items.insert(item, "{}");
        backend.failNext = true;
        QVERIFY_THROWS_EXCEPTION(WalletClientError, BalanceReturnIntent::save(a, QStringLiteral("user-a")));
        QCOMPARE(backend.items.value(item), QByteArray("{}"));
        // The backend is a local object, so it is taken out of SecureStore before it goes out of
        // scope.
        SecureStore::setBackend(nullptr);
    }

    // A damaged item is told before it is set aside: when the notice cannot
    // be kept, the item stays as it was (and the read fails), so that the
    // next read tells it; nothing is lost unsaid.
    void damagedItemIsToldBeforeItIsSetAside()
    {
        MemorySecretBackend backend;
        ItemWritesFail flaky(backend, QStringLiteral("doubtOutcomes"));
        SecureStore::setBackend(&flaky);
        // Declared after both backends, so it runs before they are destroyed, and it also runs
        // when a failed check leaves the function early.
        const auto restore = qScopeGuard([] { SecureStore::setBackend(nullptr); });
        const QString item = QStringLiteral("balanceReturnIntents");
        // The quote lacks nearly all its fields, but the key can still be read. The notice is
        // expected to carry it further down, so that it names the submission that was lost.
        const QByteArray damaged = R"({"user-a":{"key":"k-a","quote":{"id":"x"}}})";
        backend.items.insert(item, damaged);
        QVERIFY_THROWS_EXCEPTION(WalletClientError, BalanceReturnIntent::load(QStringLiteral("user-a")));
        QCOMPARE(backend.items.value(item), damaged);
        // Still a single item: neither a copy nor a notice was left behind by the failed attempt,
        // so the next read starts from the same state.
        QCOMPARE(backend.items.size(), 1);

        // Once the notice can be written, the same load succeeds and finishes the whole repair
        // without any other step.
        flaky.failing = false;
        QVERIFY(!BalanceReturnIntent::load(QStringLiteral("user-a")));
        QCOMPARE(backend.items.value(item), QByteArray("{}"));
        QCOMPARE(backend.items.size(), 3); // the item, the text set aside, the notice
        const QList<DoubtOutcome> told = DoubtOutcomes::of(QStringLiteral("user-a"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].key, QStringLiteral("k-a"));
        QCOMPARE(told[0].result, QString::fromLatin1(DoubtOutcome::damaged));
    }

    // What the customer reads while a submission is in doubt: that it is
    // being checked, then the service's own words where its answer had some,
    // as a paragraph of their own (translated apart where shown).
    void inDoubtText_data()
    {
        // The failures travel as std::exception_ptr so that one column can hold unrelated
        // exception types; WalletFailure::of() takes them in that form.
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        const QString lost = QStringLiteral(
            "Ответ о заявке на возврат не дошёл — проверяем её. Не создавайте новую заявку: если возврат создан, он появится в «Последних возвратах».");
        // Builds an error as it stands after an answer from the service, with an HTTP status and a
        // code, in contrast to WalletClientError::message(), which is given the text alone.
        const auto answer = [](int status, const QString &text, const char *code) {
            return std::make_exception_ptr(WalletClientError(WalletClientError::Kind::Message, text, status, QString::fromLatin1(code)));
        };
        const QString busy = QStringLiteral("Сервис занят.");
        QTest::newRow("service text") << answer(503, busy, "busy") << lost + QStringLiteral("\n\n") + busy;
        QTest::newRow("re-confirmation demand")
            << std::make_exception_ptr(WalletClientError(WalletClientError::Kind::ReauthRequired, QStringLiteral("Подтвердите вход кодом из письма."),
                                                         403, QStringLiteral("reauth_required")))
            << lost + QStringLiteral("\n\nПодтвердите вход кодом из письма.");
        // Text made only of spaces counts as no text, so no blank paragraph is added after the
        // notice.
        QTest::newRow("empty service text") << answer(500, QStringLiteral("  "), "") << lost;
        // The same words as in the first row, but without an answer from the service behind them,
        // so they are not shown. Where the text comes from decides, not what it says.
        QTest::newRow("text of this program") << std::make_exception_ptr(WalletClientError::message(busy)) << lost;
        QTest::newRow("time-out") << std::make_exception_ptr(TransportError(TransportError::Kind::TimedOut, QNetworkReply::TimeoutError, {}))
                                  << lost;
        QTest::newRow("undecodable") << std::make_exception_ptr(JsonDecodeError(QStringLiteral("x"))) << lost;
    }
    void inDoubtText()
    {
        QFETCH(std::exception_ptr, failure);
        QTEST(BalanceReturnRules::inDoubtText(WalletFailure::of(failure)), "text");
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the .moc file generated for it has to be
// included here; without it the meta-object code is missing when linking.
WALLET_TEST_GUILESS_MAIN(ReturnsTest)
#include "tst_returns.moc"
