// What every page draws from an operation, and the polling pace.
#include "TestEnvironment.h"
#include "TestMain.h"
#include "model/WalletFormat.h"
#include "model/WalletOperation.h"
#include "model/WalletPolling.h"

#include <QTest>

namespace {

// Amount and total start equal at 100000 and no fee is set, so a test that needs a breakdown sets
// its own. The id joins kind and status, such as "op-steam-PAID".
WalletOperation operation(const QString &kind, const QString &status, const QString &mode = QStringLiteral("live"))
{
    WalletOperation o;
    o.id = QStringLiteral("op-") + kind + QLatin1Char('-') + status;
    o.kind = kind;
    o.status = status;
    o.mode = mode;
    o.amount = 100000;
    o.total = 100000;
    return o;
}

// Passed to delayed() and gap() in place of the real clock, so the rows on the edge of a time
// limit give the same result on every run.
constexpr double now = 1'800'000'000.0;

// The age is in seconds before now: 1800 gives a creation time of 1799998200. The id replaces the
// one built by operation(), so that a row can name it in its watched list.
WalletOperation created(const QString &id, const QString &status, double age)
{
    WalletOperation o = operation(QStringLiteral("steam"), status);
    o.id = id;
    o.created = now - age;
    return o;
}

} // namespace

// Table-driven checks of the texts, symbols, breakdown rows and delay flag derived from an
// operation's fields, and of the gap between polls derived from a list of operations. Each _data
// method fills the rows for the test of the same name, which sets the fields on a fresh operation
// and compares the results.
class OperationLabelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. The expected texts are Russian literals, so the interface
    // language has to be fixed first.
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    void statusLabels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::optional<bool>>("deferred");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("settled");

        // Stands in for the deferred flag in rows that must go past it to give a source or a mode.
        const std::optional<bool> none;
        // The trailing defaults describe an ordinary live operation paid through "sbp" with no
        // deferred flag, so a row spells out only what differs.
        auto row = [](const char *name, const char *kind, const char *status, const char *text, const char *symbol,
                      bool settled, std::optional<bool> deferred = std::nullopt, const char *source = "sbp",
                      const char *mode = "live") {
            QTest::newRow(name) << QString::fromUtf8(kind) << QString::fromUtf8(status) << QString::fromUtf8(mode)
                                << deferred << QString::fromUtf8(source) << QString::fromUtf8(text)
                                << QString::fromUtf8(symbol) << settled;
        };
        row("payment pending", "steam", "PAYMENT_PENDING", "Ожидает оплаты", "arrow.up.right.circle", false);
        row("payment creating", "deposit", "PAYMENT_CREATING", "Ожидает оплаты", "arrow.up.right.circle", false);
        row("crypto confirming", "deposit", "CRYPTO_CONFIRMING", "Ожидаем подтверждения сети", "clock", false);
        // PAID with the deferred flag reads as queued. Without the flag the same status falls back
        // to the text for its kind, as the next row shows.
        row("steam paid queued", "steam", "PAID", "Оплачено · в очереди", "clock", false, true);
        row("steam paid", "steam", "PAID", "Зачисляем в Steam", "clock", false);
        // A flag that is present but false does not queue the purchase; only true does, as in the
        // row below.
        row("catalogue paid not deferred", "catalog", "PAID", "В обработке", "clock", false, false);
        row("catalogue paid queued", "catalog", "PAID", "Оплачено · в очереди", "clock", false, true);
        // The flag has no effect on a deposit: the text stays that of an ordinary paid one.
        row("deposit paid deferred is not queued", "deposit", "PAID", "В обработке", "clock", false, true);
        row("steam submitting", "steam", "SUBMITTING", "Зачисляем в Steam", "clock", false);
        row("deposit submitting", "deposit", "SUBMITTING", "В обработке", "clock", false);
        row("topup processing", "steam", "TOPUP_PROCESSING", "Зачисляем в Steam", "clock", false);
        row("completed", "steam", "COMPLETED", "Выполнено", "checkmark.circle.fill", true);
        // Sandbox mode changes the text alone. The symbol and the settled state still follow
        // COMPLETED.
        row("sandbox completed", "steam", "COMPLETED", "Недоступно", "checkmark.circle.fill", true, none, "sbp", "sandbox");
        row("failed", "steam", "FAILED", "Не выполнено", "xmark.circle", true);
        row("cancelled", "catalog", "CANCELLED", "Отменено", "xmark.circle", true);
        row("cancel pending", "catalog", "CANCEL_PENDING", "Отмена обрабатывается", "clock.arrow.circlepath", false);
        // The text names the wallet as the place of the refund only when the source is exactly
        // "wallet". The capitalised source in the next row gets the general text, with the same
        // symbol.
        row("refunded to wallet", "steam", "REFUNDED", "Возвращено в Dodazu", "arrow.uturn.backward.circle.fill", true, none, "wallet");
        row("refunded, source Wallet", "steam", "REFUNDED", "Возврат подтверждён", "arrow.uturn.backward.circle.fill", true, none, "Wallet");
        row("partially refunded", "steam", "PARTIALLY_REFUNDED", "Частичный возврат подтверждён", "arrow.uturn.backward.circle.fill", true);
        row("refund pending", "steam", "REFUND_PENDING", "Ожидает возврата", "clock.arrow.circlepath", false);
        row("refund submitting", "steam", "REFUND_SUBMITTING", "Ожидает возврата", "clock.arrow.circlepath", false);
        row("refund processing", "steam", "REFUND_PROCESSING", "Ожидает возврата", "clock.arrow.circlepath", false);
        // An operation under review counts as settled although its outcome is open, so it does not
        // hold polling at the fast pace. The same goes for the two return statuses that read as
        // review below.
        row("manual review", "steam", "MANUAL_REVIEW", "Требуется сверка", "exclamationmark.triangle.fill", true);
        // Return statuses share the arrow symbol whatever the outcome, so the text is what tells
        // success from failure.
        row("return processing", "return", "RETURN_PROCESSING", "Возврат обрабатывается", "arrow.up.right.circle", false);
        row("return succeeded", "return", "RETURN_SUCCEEDED", "Возврат подтверждён", "arrow.up.right.circle", true);
        row("return failed", "return", "RETURN_FAILED", "Средства восстановлены", "arrow.up.right.circle", true);
        row("return review", "return", "RETURN_REVIEW", "Требуется сверка", "arrow.up.right.circle", true);
        row("return partial", "return", "RETURN_PARTIAL", "Требуется сверка", "arrow.up.right.circle", true);
        // An unknown status reads as failed but keeps the default arrow and stays unsettled, so it
        // is still polled as something that may change. Status words match by exact case, so
        // "completed" is unknown too.
        row("unknown word", "steam", "ON_HOLD", "Не выполнено", "arrow.up.right.circle", false);
        row("lower-case word", "steam", "completed", "Не выполнено", "arrow.up.right.circle", false);
    }
    void statusLabels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, mode);
        QFETCH(std::optional<bool>, deferred);
        QFETCH(QString, source);
        WalletOperation o = operation(kind, status, mode);
        o.deferred = deferred;
        o.source = source;
        QTEST(o.statusText(), "text");
        QTEST(o.statusSymbol(), "symbol");
        // Settled depends on the status word alone; kind, mode and source play no part. QTEST
        // compares with the column of the given name in the current row.
        QTEST(WalletPolling::settled().contains(status), "settled");
    }

    void titles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("product");
        QTest::addColumn<QString>("title");
        QTest::newRow("steam") << "steam" << "" << false << "Пополнение Steam";
        // A kind that is not recognised takes the Steam title instead of an empty one.
        QTest::newRow("unknown kind") << "gift" << "" << false << "Пополнение Steam";
        // The product's own name is the title when there is one; the next row shows the general
        // title used without it.
        QTest::newRow("catalogue with product") << "catalog" << "" << true << "PlayStation Plus 12 месяцев";
        QTest::newRow("catalogue without product") << "catalog" << "" << false << "Игры и приложения";
        QTest::newRow("return") << "return" << "" << false << "Возврат средств";
        QTest::newRow("deposit") << "deposit" << "" << false << "Пополнение Dodazu";
        QTest::newRow("subscription ultra") << "subscription" << "ultra" << false << "Подписка Ultra";
        // Each word of the plan gets a capital first letter and lower-case rest: "LITE plus"
        // becomes "Lite Plus".
        QTest::newRow("subscription words") << "subscription" << "LITE plus" << false << "Подписка Lite Plus";
    }
    void titles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, plan);
        QFETCH(bool, product);
        WalletOperation o = operation(kind, QStringLiteral("COMPLETED"));
        o.plan = plan;
        // The name here must equal the title expected by the product row. Other rows leave the
        // product unset to reach the general titles.
        if (product)
            o.product = CatalogueProduct{QStringLiteral("PlayStation Plus 12 месяцев"), QStringLiteral("playstation"),
                                         QStringLiteral("TR"), 1};
        QTEST(o.title(), "title");
    }

    void queueAndStages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<bool>>("deferred");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("stages");
        // Queued and stages exclude each other here: a deferred paid operation waits in the queue,
        // so it has no progress to show yet.
        QTest::newRow("steam paid deferred") << "steam" << "PAID" << std::optional(true) << true << false;
        QTest::newRow("steam paid") << "steam" << "PAID" << std::optional<bool>() << false << true;
        // Once the status moves on from PAID the deferred flag no longer queues the operation, and
        // the stages appear.
        QTest::newRow("steam submitting deferred") << "steam" << "SUBMITTING" << std::optional(true) << false << true;
        QTest::newRow("steam completed") << "steam" << "COMPLETED" << std::optional<bool>() << false << true;
        // Stages stay hidden while the network has yet to confirm the payment, and after a
        // failure.
        QTest::newRow("steam crypto confirming") << "steam" << "CRYPTO_CONFIRMING" << std::optional<bool>() << false << false;
        QTest::newRow("steam failed") << "steam" << "FAILED" << std::optional<bool>() << false << false;
        QTest::newRow("catalogue paid deferred") << "catalog" << "PAID" << std::optional(true) << true << false;
        // Not queued, yet without stages: for a catalogue purchase a paid status is not enough to
        // show them, as it is for Steam.
        QTest::newRow("catalogue paid") << "catalog" << "PAID" << std::optional(false) << false << false;
    }
    void queueAndStages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(std::optional<bool>, deferred);
        WalletOperation o = operation(kind, status);
        o.deferred = deferred;
        QTEST(o.isQueued(), "queued");
        QTEST(o.showsPaymentStages(), "stages");
    }

    void depositBreakdown()
    {
        // Total equals amount and there is no fee, so there is nothing to break down.
        WalletOperation deposit = operation(QStringLiteral("deposit"), QStringLiteral("COMPLETED"));
        QVERIFY(deposit.depositBreakdown().isEmpty());

        // The total is the amount plus the fee, 100000 + 1000 = 101000. The fee row comes before
        // the payment row.
        deposit.fee = 1000;
        deposit.total = 101000;
        const QList<BreakdownRow> rows = deposit.depositBreakdown();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].title, QStringLiteral("Комиссия"));
        QCOMPARE(rows[0].value, WalletFormat::money(1000));
        QCOMPARE(rows[1].title, QStringLiteral("Сумма платежа"));
        QCOMPARE(rows[1].value, WalletFormat::money(101000));

        // The zero fee loses its row, but the total of 101000 still differs from the amount of
        // 100000, so the payment row stays.
        deposit.fee = 0;
        QCOMPARE(deposit.depositBreakdown().size(), 1);
        QCOMPARE(deposit.depositBreakdown()[0].title, QStringLiteral("Сумма платежа"));

        // A fee and a larger total are not enough: the kind must be a deposit for rows to appear.
        WalletOperation steam = operation(QStringLiteral("steam"), QStringLiteral("COMPLETED"));
        steam.fee = 5000;
        steam.total = 105000;
        QVERIFY(steam.depositBreakdown().isEmpty());
    }

    void delayed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<double>>("paidAt");
        QTest::addColumn<std::optional<bool>>("support");
        QTest::addColumn<bool>("delayed");
        const std::optional<double> noTime;
        const std::optional<bool> noFlag;
        // The limit is inclusive: 3600 s counts as delayed, while 3599.5 s in the next row does
        // not. Halves of a second are exact in a double of this size, so the edge is not blurred
        // by rounding.
        QTest::newRow("paid exactly an hour ago") << "steam" << "PAID" << std::optional(now - 3600) << noFlag << true;
        QTest::newRow("paid just under an hour ago") << "steam" << "SUBMITTING" << std::optional(now - 3599.5) << noFlag << false;
        // Zero means no payment time. Taken as a real time it would be 1800000000 s ago and the
        // operation would look long overdue.
        QTest::newRow("paidAt 0") << "steam" << "PAID" << std::optional(0.0) << noFlag << false;
        QTest::newRow("no paidAt") << "steam" << "TOPUP_PROCESSING" << noTime << noFlag << false;
        // The support flag is enough by itself, even with no payment time.
        QTest::newRow("support offered") << "steam" << "TOPUP_PROCESSING" << noTime << std::optional(true) << true;
        // A false flag does not hold back the delay: 7200 s is past the hour, so age decides.
        QTest::newRow("support false, old") << "steam" << "PAID" << std::optional(now - 7200) << std::optional(false) << true;
        // Status and kind come first. This row and the next have both an old payment and the
        // support flag, and still are not delayed.
        QTest::newRow("completed never") << "steam" << "COMPLETED" << std::optional(now - 7200) << std::optional(true) << false;
        QTest::newRow("catalogue never") << "catalog" << "PAID" << std::optional(now - 7200) << std::optional(true) << false;
    }
    void delayed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(std::optional<double>, paidAt);
        QFETCH(std::optional<bool>, support);
        WalletOperation o = operation(kind, status);
        o.paidAt = paidAt;
        o.supportAvailable = support;
        QTEST(o.delayed(now), "delayed");
    }

    void pollingPace_data()
    {
        QTest::addColumn<QList<WalletOperation>>("transactions");
        QTest::addColumn<QStringList>("watched");
        QTest::addColumn<double>("gap");
        const QList<WalletOperation> nothing;
        QTest::newRow("nothing at all") << nothing << QStringList() << 30.0;
        // A watched id that is not in the list yet counts as unsettled, so the fast gap of 5 s
        // applies until the operation turns up.
        QTest::newRow("watched id not yet in the state") << nothing << QStringList{"op-9"} << 5.0;
        QTest::newRow("only settled, recent") << QList{created("a", "COMPLETED", 1), created("b", "FAILED", 10)}
                                              << QStringList() << 30.0;
        QTest::newRow("settled watched") << QList{created("a", "COMPLETED", 5000)} << QStringList{"a"} << 30.0;
        // Watching overrides age: 90000 s is far past the recent limit, yet the gap stays at 5 s.
        QTest::newRow("unsettled watched, old") << QList{created("a", "PAID", 90000)} << QStringList{"a"} << 5.0;
        QTest::newRow("unsettled recent") << QList{created("a", "PAID", 1799.5)} << QStringList() << 5.0;
        // Recent means strictly under 1800 s, so 1799.5 s above polls fast and 1800 s does not.
        // The delay limit of 3600 s is inclusive, unlike this one.
        QTest::newRow("unsettled exactly 1800 s") << QList{created("a", "PAID", 1800)} << QStringList() << 30.0;
        QTest::newRow("unknown word is unsettled") << QList{created("a", "ON_HOLD", 60)} << QStringList() << 5.0;
        // The two conditions must hold for one and the same operation: "a" is unsettled but old
        // and unwatched, "b" is watched but settled, so the gap is 30 s.
        QTest::newRow("old unsettled, watched settled")
            << QList{created("a", "PAID", 90000), created("b", "COMPLETED", 10)} << QStringList{"b"} << 30.0;
        // The settled first id must not end the search: "ret-1" is missing from the list, and that
        // alone gives 5 s.
        QTest::newRow("second watched missing")
            << QList{created("a", "COMPLETED", 90000)} << QStringList{"a", "ret-1"} << 5.0;
    }
    void pollingPace()
    {
        QFETCH(QList<WalletOperation>, transactions);
        QFETCH(QStringList, watched);
        QTEST(WalletPolling::gap(transactions, watched, now), "gap");
    }
};

WALLET_TEST_GUILESS_MAIN(OperationLabelsTest)
#include "tst_operationlabels.moc"
