/*
 * Checks what the home screen shows and does by driving its models directly, without drawing
 * anything. Tests that need state build a Rig, write a user, a connection flag and a snapshot into
 * its store, then read the texts the models derive or count the store's signals. Rules that need
 * no state go through static calls, often with a table of rows. Time, frames and the reduce-motion
 * setting are moved by hand through objects that outlive a single test, so a test that changes
 * such a setting puts it back before it ends.
 */
#include "TestMain.h"
#include "buildsettings.h"
#include "StoreWriter.h"
#include "DisplayRatesFixture.h"
#include "FakeClock.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/FramePulse.h"
#include "platform/Motion.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"
#include "ui/kit/Palette.h"
#include "features/home/BalanceCardModel.h"
#include "ui/shell/HeaderControlsModel.h"
#include "features/home/HomeBannerModel.h"
#include "features/home/OperationRowModel.h"
#include "features/home/OverviewModel.h"
#include "features/home/ReleaseMarks.h"
#include "features/home/ScrollVisibility.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The overview's rules: operation rows by kind, the balance card's currency,
// masked and not-live states, the quick card and tiles, the release notice,
// the header badge, and the banner carousel's moves, timer and video paths.
namespace {
// One fixed wall time for the clock, the operations and the rates, so ages are exact differences:
// an operation is created 3600 before it, and the rates have lapsed 7200 after it.
constexpr double kOverviewNow = 1'800'000'000;
// The typographic minus U+2212, not the ASCII hyphen; the sign on a return is compared character
// for character.
const QString kMinus = QString(QChar(0x2212));

// Amount and total are separate arguments so that a test can tell which of the two a row shows.
// The id is built from the kind alone, so two operations of one kind share it; a test that needs a
// list has to overwrite the ids.
WalletOperation overviewOperation(const QString &kind, qint64 amount, qint64 total, const QString &status = QStringLiteral("COMPLETED"))
{
    WalletOperation op;
    op.id = QStringLiteral("op-") + kind;
    op.kind = kind;
    op.amount = amount;
    op.total = total;
    op.status = status;
    op.mode = QStringLiteral("live");
    op.created = kOverviewNow - 3600;
    return op;
}

// Money is in kopecks: 1845050 is 18 450,50 ₽. The remaining fields stay as the struct sets them,
// and several tests rely on the optional ones being absent, which is not the same as zero or
// false.
WalletSnapshot liveSnapshot()
{
    WalletSnapshot snapshot;
    snapshot.mode = QStringLiteral("live");
    snapshot.paymentsAvailable = true;
    snapshot.balance = 1845050;
    return snapshot;
}

// The name comes back in headerWithoutAccount as the profile label once this user is signed in.
WalletUser user()
{
    WalletUser u;
    u.id = QStringLiteral("u1");
    u.name = QStringLiteral("Анна");
    u.email = QStringLiteral("anna@example.com");
    return u;
}

// A store, a language holder and settings of their own.
struct Rig {
    // The order of these members matters. The settings file lies in this folder and the language
    // holder works on the settings, so they are built in this order and destroyed in reverse, with
    // the folder removed last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    // Starts in Russian; tests about dollars select "en" before they build the card.
    WalletLocalization localization{defaults, {QStringLiteral("ru")}};
    WalletStore store;

    // Sets the user and the connection before the snapshot. The snapshot may carry any mode, so
    // despite the method's name a test can pass a sandbox one to get a signed-in wallet that is
    // not live.
    void signedInLive(const WalletSnapshot &snapshot = liveSnapshot())
    {
        StoreWriter(store).setUser(user());
        StoreWriter(store).setConnected(true);
        store.setSnapshot(snapshot);
    }
};
} // namespace

// Qt Test runs the private slots in the order they are declared, all on one object, and repeats a
// slot for each row of the slot with the same name plus _data. The clock member therefore lives
// through the whole run: timing tests may count only from their own start, never from an absolute
// time.
class OverviewRulesTest : public QObject
{
    Q_OBJECT
    FakeClock m_clock{kOverviewNow};

private Q_SLOTS:
    // Qt Test calls this once, before the first test and before any table of rows is filled, so
    // expected texts made with L() in those tables are already in the chosen language. It acts on
    // the shared instance, not on a Rig's own holder.
    void initTestCase()
    {
        // Texts and money in Russian, the source language.
        WalletLocalization::instance().select(WalletLanguage::ru);
    }

    // --- operation rows ---------------------------------------------------
    void rowByKind_data()
    {
        // Column names and types have to match the QFETCH lines of the test; a mismatch is found
        // when the test runs, not when it is compiled.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("tint");
        // The rows write qint64(157500) because a value must have exactly its column's type; a
        // plain int literal would be refused at run time.
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QColor>("amountColor");
        // amount 150000, total 157500 throughout
        QTest::newRow("steam") << "steam" << "gamecontroller" << Palette::blue() << qint64(157500) << "" << Palette::ink();
        // The one kind that shows the amount, 150000, and a plus. The other rows expect the total,
        // 157500.
        QTest::newRow("deposit takes amount") << "deposit" << "arrow.down.left" << Palette::credit() << qint64(150000) << "+"
                                              << Palette::credit();
        QTest::newRow("return") << "return" << "arrow.up.right" << Palette::debit() << qint64(157500) << kMinus << Palette::debit();
        QTest::newRow("catalog") << "catalog" << "sparkles" << Palette::blue() << qint64(157500) << "" << Palette::ink();
        QTest::newRow("subscription") << "subscription" << "sparkles" << Palette::blue() << qint64(157500) << "" << Palette::ink();
        // An unknown kind gets the same look as catalog: sparkles, blue, total, no sign. A kind
        // added later without a rule of its own would land here too.
        QTest::newRow("unknown kind") << "gift" << "sparkles" << Palette::blue() << qint64(157500) << "" << Palette::ink();
        // Matching ignores nothing: with a capital D this is an unknown kind, so it loses the plus
        // and shows 157500 instead of 150000.
        QTest::newRow("kind is case-sensitive") << "Deposit" << "sparkles" << Palette::blue() << qint64(157500) << ""
                                                << Palette::ink();
    }

    // Amount and total differ, so taking the wrong one fails. The text is the sign directly
    // followed by the formatted money, with no space between them.
    void rowByKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, symbol);
        QFETCH(QColor, tint);
        QFETCH(qint64, shown);
        QFETCH(QString, sign);
        QFETCH(QColor, amountColor);
        const WalletOperation op = overviewOperation(kind, 150000, 157500);
        const OperationRowStyle style = OperationRowStyle::of(op);
        QCOMPARE(style.symbol, symbol);
        QCOMPARE(style.tint, tint);
        QCOMPARE(style.shownAmount, shown);
        QCOMPARE(style.sign, sign);
        QCOMPARE(style.amountColor, amountColor);
        QCOMPARE(OperationRowStyle::amountText(op), sign + WalletFormat::money(shown));
    }

    // Decimals appear only when there are kopecks: 150000 gives 1 500 ₽, while 1050 gives 10,50
    // with a decimal comma.
    void rowMoneyDecimals()
    {
        Rig rig;
        // Both the thousands gap and the gap before ₽ are no-break spaces, U+00A0; ordinary spaces
        // in the expected text would fail. The total of 1 is there to show up if the wrong field
        // were read.
        QCOMPARE(OperationRowStyle::amountText(overviewOperation(QStringLiteral("deposit"), 150000, 1)), QStringLiteral("+1\u00A0500\u00A0₽"));
        QVERIFY(OperationRowStyle::amountText(overviewOperation(QStringLiteral("steam"), 0, 1050)).contains(QStringLiteral("10,50")));
    }

    // The second line has two forms. In a compact row it is the status text; otherwise it is the
    // login, or "Dodazu" when there is none, then a middle dot and the date.
    void rowDetailAndStatus()
    {
        Rig rig;
        WalletOperation op = overviewOperation(QStringLiteral("steam"), 100, 100, QStringLiteral("PAYMENT_PENDING"));
        QCOMPARE(OperationRowStyle::detailLine(op, true), op.statusText());
        QCOMPARE(OperationRowStyle::detailLine(op, false), QStringLiteral("Dodazu \u00B7 ") + WalletFormat::date(op.created));
        op.login = QStringLiteral("gabe_newell");
        QCOMPARE(OperationRowStyle::detailLine(op, false), QStringLiteral("gabe_newell \u00B7 ") + WalletFormat::date(op.created));
        QVERIFY(!OperationRowStyle::completed(op));

        // Green only for the raw status, even where the label says otherwise.
        op.status = QStringLiteral("COMPLETED");
        // Outside live mode the label turns to "unavailable" while the stored status stays
        // COMPLETED, which makes label and colour disagree on purpose.
        op.mode = QStringLiteral("sandbox");
        QCOMPARE(op.statusText(), L("Недоступно"));
        QVERIFY(OperationRowStyle::completed(op));
        OperationRowModel model;
        model.setOperation(op);
        QCOMPARE(model.statusColor(), Palette::systemGreen());
        // Read out: title and amount, then the second line and the status.
        QCOMPARE(model.accessibleName(), op.title() + QStringLiteral(", ") + OperationRowStyle::amountText(op));
        QCOMPARE(model.accessibleDescription(), OperationRowStyle::detailLine(op, false) + QStringLiteral(", ") + op.statusText());
        // A compact row's second line already is the status, so the description holds it once
        // instead of reading it out twice.
        model.setCompact(true);
        QCOMPARE(model.accessibleDescription(), op.statusText());
        // A default-made operation stands for an empty row: both texts must be empty, not a lone
        // comma left over from joining empty parts.
        model.setOperation(WalletOperation{});
        QVERIFY(model.accessibleName().isEmpty() && model.accessibleDescription().isEmpty());
        model.setCompact(false);
        model.setOperation(op);
        // The id stays the same and only the status changes, so a model that skipped the update
        // because the id was known would keep the green.
        op.status = QStringLiteral("REFUNDED");
        model.setOperation(op);
        QCOMPARE(model.statusColor(), Palette::muted());
    }

    // A return opens the return sheet and hands over its id, without setting a payment. The other
    // kinds put the whole operation into payment().
    void rowTapOpensPaymentOrReturn()
    {
        Rig rig;
        const WalletOperation ret = overviewOperation(QStringLiteral("return"), 150000, 150000, QStringLiteral("RETURN_PROCESSING"));
        OperationRowStyle::activate(rig.store, ret);
        QCOMPARE(rig.store.returnToOpenID(), ret.id);
        QVERIFY(rig.store.showReturn());
        QVERIFY(!rig.store.payment());

        // The store is kept from one kind to the next, so each tap must replace the payment left
        // by the previous one. Ids differ by kind, which makes a leftover fail the comparison.
        for (const QString &kind : {QStringLiteral("steam"), QStringLiteral("catalog"), QStringLiteral("subscription"), QStringLiteral("deposit")}) {
            const WalletOperation op = overviewOperation(kind, 100, 200);
            OperationRowStyle::activate(rig.store, op);
            QCOMPARE(rig.store.payment(), std::optional(op));
        }
    }

    // --- balance card -----------------------------------------------------
    void freshInstallInRussianRecordsLanguage()
    {
        Rig rig;
        rig.signedInLive();
        // Once the card is built, both keys are stored: the choice "auto" and the language it
        // belongs to. Auto under "ru" means roubles, so nothing is converted and the ledger,
        // approximation and rate lines stay empty.
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QCOMPARE(rig.defaults.string(QStringLiteral("wallet.balanceCurrency")), QStringLiteral("auto"));
        QCOMPARE(rig.defaults.string(QStringLiteral("wallet.balanceCurrencyLanguage")), QStringLiteral("ru"));
        QCOMPARE(card.requestedCurrency(), BalanceCurrency::rub);
        QCOMPARE(card.balanceText(), rig.store.customerMoney(1845050));
        QVERIFY(card.ledgerLine().isEmpty());
        QVERIFY(card.approxNote().isEmpty());
        QVERIFY(card.rateNote().isEmpty());
        QCOMPARE(card.paymentLine(), L("Готов к вашим большим приключениям."));
    }

    // A currency picked by hand belongs to the language it was picked in. Selecting another
    // language stores "auto" again with the new language, and auto under "ru" gives roubles
    // although USD had been chosen.
    void languageSwitchResetsChoice()
    {
        Rig rig;
        rig.localization.select(QStringLiteral("en"));
        rig.signedInLive();
        StoreWriter(rig.store).setDisplayRates(validDisplayRates(kOverviewNow));
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        card.chooseCurrency(QStringLiteral("USD"));
        QCOMPARE(card.effectiveCurrency(), BalanceCurrency::usd);
        // Made after chooseCurrency, so requests caused by the choice are not counted here.
        QSignalSpy asked(&rig.store, &WalletStore::displayRatesRequested);
        rig.localization.select(QStringLiteral("ru"));
        QCOMPARE(rig.defaults.string(QStringLiteral("wallet.balanceCurrency")), QStringLiteral("auto"));
        QCOMPARE(rig.defaults.string(QStringLiteral("wallet.balanceCurrencyLanguage")), QStringLiteral("ru"));
        QCOMPARE(card.effectiveCurrency(), BalanceCurrency::rub);
        QVERIFY(!asked.isEmpty());
        // False marks a request the card makes by itself; refreshRates, which the user triggers,
        // sends true.
        QCOMPARE(asked.last().at(0).toBool(), false);
    }

    // Nothing is chosen here: auto under "en" alone leads to USD.
    void dollarsWithRates()
    {
        Rig rig;
        rig.localization.select(QStringLiteral("en"));
        rig.signedInLive();
        StoreWriter(rig.store).setDisplayRates(validDisplayRates(kOverviewNow));
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QCOMPARE(card.effectiveCode(), QStringLiteral("USD"));
        // The sign U+2248 and a space in front mark a converted figure; a plain rouble balance
        // does not carry them.
        QVERIFY2(card.balanceText().startsWith(QStringLiteral("\u2248 ")), qPrintable(card.balanceText()));
        // 18450.50 / 90 is 205.0056, so the check looks for the whole part and leaves decimals and
        // separators to the formatter.
        QVERIFY(card.balanceText().contains(QStringLiteral("205"))); // 18 450,50 ₽ at 90
        // The exact rouble sum stays visible next to the converted one, since the account is kept
        // in roubles.
        QCOMPARE(card.ledgerLine(), L("Баланс в учёте: {0}", rig.store.customerMoney(1845050)));
        QCOMPARE(card.approxNote(), L("Приблизительно по курсу ЦБ. Учёт и оплата — в RUB."));
        QVERIFY(card.rateNote().isEmpty());

        // Rates age past their validity: back to roubles, with the note.
        m_clock.setWall(kOverviewNow + 7200);
        // Nothing but the clock has changed since the dollars were shown, so the card has to weigh
        // the age of the rates when it is asked, not just when they arrive.
        QCOMPARE(card.effectiveCurrency(), BalanceCurrency::rub);
        QCOMPARE(card.balanceText(), rig.store.customerMoney(1845050));
        QCOMPARE(card.rateNote(), L("Курс недоступен. Показан баланс в RUB."));
        // The clock is shared with the tests that follow, and they create rates meant to be valid
        // at kOverviewNow.
        m_clock.setWall(kOverviewNow);
    }

    // No rates are ever set. The balance is in roubles both during and after loading, and the note
    // tells the two cases apart: still loading, or not available.
    void dollarsWhileRatesLoad()
    {
        Rig rig;
        rig.localization.select(QStringLiteral("en"));
        rig.signedInLive();
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        StoreWriter(rig.store).setDisplayRatesLoading(true);
        QCOMPARE(card.balanceText(), rig.store.customerMoney(1845050));
        QCOMPARE(card.rateNote(), L("Загружаем курс. Пока показан RUB."));
        QVERIFY(!card.refreshEnabled());
        QSignalSpy asked(&rig.store, &WalletStore::displayRatesRequested);
        // Called although refreshing is disabled: the method itself has to hold back, so a second
        // press during loading sends no second request.
        card.refreshRates();
        QCOMPARE(asked.count(), 0);

        StoreWriter(rig.store).setDisplayRatesLoading(false);
        QCOMPARE(card.rateNote(), L("Курс недоступен. Показан баланс в RUB."));
        QVERIFY(card.refreshEnabled());
        card.refreshRates();
        QCOMPARE(asked.count(), 1);
        // True tells the store that the user asked for this refresh.
        QCOMPARE(asked.at(0).at(0).toBool(), true);
    }

    // Hiding replaces figures, not whole texts: the available line keeps its wording around the
    // dots and the approximation note, which has no figure, stays. The ledger line is the
    // exception and disappears entirely.
    void hiddenMasksFigures()
    {
        Rig rig;
        rig.localization.select(QStringLiteral("en"));
        WalletSnapshot snapshot = liveSnapshot();
        // The two parts add up to the balance: 300000 + 1545050 = 1845050. A pending sum above
        // zero is what makes the card show held money.
        snapshot.balancePending = 300000;
        snapshot.balanceAvailable = 1545050;
        rig.signedInLive(snapshot);
        StoreWriter(rig.store).setDisplayRates(validDisplayRates(kOverviewNow));
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QSignalSpy changed(&card, &BalanceCardModel::changed);
        card.toggleHidden();
        // One toggle, one signal: whoever shows the card rereads all its texts on it.
        QCOMPARE(changed.count(), 1);
        const QString dots = QStringLiteral("\u2022\u2022\u2022\u2022");
        QCOMPARE(card.balanceText(), dots);
        QCOMPARE(card.availableLine(), L("Доступно к оплате: {0}", dots));
        QVERIFY(card.ledgerLine().isEmpty());
        QVERIFY(!card.approxNote().isEmpty());
    }

    // A sandbox balance must not look like real money, so dashes take the place of the figures
    // although the snapshot has a balance of 1845050.
    void notLiveShowsDashes()
    {
        Rig rig;
        WalletSnapshot snapshot = liveSnapshot();
        snapshot.mode = QStringLiteral("sandbox");
        // Above zero, so there is held money to report, and its line must still show a dash.
        snapshot.balancePending = 5;
        rig.signedInLive(snapshot);
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QCOMPARE(card.balanceText(), QStringLiteral("\u2014"));
        QCOMPARE(card.availableLine(), L("Доступно к оплате: {0}", QStringLiteral("\u2014")));
        QCOMPARE(card.paymentLine(), L("Оплата временно недоступна."));
    }

    void heldBalance_data()
    {
        // The optional itself is the column type, so "absent" and "zero" can be separate rows.
        // Both hide the line; it takes at least 1 kopeck to show it.
        QTest::addColumn<std::optional<qint64>>("pending");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << std::optional<qint64>() << false;
        QTest::newRow("zero") << std::optional<qint64>(0) << false;
        QTest::newRow("negative") << std::optional<qint64>(-100) << false;
        QTest::newRow("one kopeck") << std::optional<qint64>(1) << true;
    }

    // The available sum is taken from the snapshot and not worked out: with 1 kopeck pending and
    // no available sum the line says 0, not 1845050 - 1 = 1845049.
    void heldBalance()
    {
        QFETCH(std::optional<qint64>, pending);
        QFETCH(bool, shown);
        Rig rig;
        WalletSnapshot snapshot = liveSnapshot();
        snapshot.balancePending = pending;
        rig.signedInLive(snapshot);
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QCOMPARE(card.showsHeld(), shown);
        if (shown) // balanceAvailable absent counts as 0
            QCOMPARE(card.availableLine(), L("Доступно к оплате: {0}", rig.store.customerMoney(0)));
    }

    // The same card is asked before and after the snapshot changes, so its answers must follow the
    // store and not the state it was built with. An absent returnsAvailable counts as no.
    void moneyActions()
    {
        Rig rig;
        WalletSnapshot snapshot = liveSnapshot();
        snapshot.paymentsAvailable = false;
        rig.signedInLive(snapshot);
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QVERIFY(!card.returnsShown());
        QVERIFY(!card.depositEnabled()); // signed in, payments off
        // Called in spite of the disabled button: the action has to check for itself, as it can be
        // reached without the button.
        card.deposit();
        QVERIFY(!rig.store.showDeposit());

        snapshot.paymentsAvailable = true;
        snapshot.returnsAvailable = true;
        rig.store.setSnapshot(snapshot);
        QVERIFY(card.returnsShown());
        QVERIFY(card.depositEnabled());
        card.deposit();
        QVERIFY(rig.store.showDeposit());
        card.openReturn();
        QVERIFY(rig.store.showReturn());
        card.openHistory();
        QCOMPARE(rig.store.section(), Section::history);
    }

    // The opposite of the signed-in case: payments are off for a guest too, yet the button stays
    // enabled, because it leads to signing in instead of to the deposit sheet.
    void guestDepositAsksToSignIn()
    {
        Rig rig;
        rig.store.enterGuest();
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        QVERIFY(!rig.store.paymentsAvailable());
        QVERIFY(card.depositEnabled());
        card.deposit();
        QVERIFY(rig.store.showSignIn());
        QVERIFY(!rig.store.showDeposit());
    }

    void connectionChangeAsksForRates()
    {
        Rig rig;
        BalanceCardModel card(&rig.store, &rig.localization, &rig.defaults);
        // The spy starts after the card is built, so a request made during construction would not
        // be counted; the single one comes from the connection.
        QSignalSpy asked(&rig.store, &WalletStore::displayRatesRequested);
        StoreWriter(rig.store).setConnected(true);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toBool(), false);
    }

    // --- quick card and tiles ---------------------------------------------
    void quickCard_data()
    {
        QTest::addColumn<bool>("first");
        // The flags are optional because a snapshot may lack them; an absent flag counts as off,
        // as the first and last rows show.
        QTest::addColumn<std::optional<bool>>("stripe");
        QTest::addColumn<std::optional<bool>>("crypto");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<bool>("stripeFooter");
        // The Steam phrase is in every row. The others follow in a fixed order, Stripe before
        // crypto, when their flag is true.
        const QString steam = L("Steam: СБП, карта или баланс Dodazu.");
        const QString stripe = L("Пополнение Dodazu: Stripe в USD.");
        const QString crypto = L("Также доступны криптопополнения Dodazu.");
        using B = std::optional<bool>;
        QTest::newRow("first, flags absent") << true << B() << B() << QStringList{steam} << false;
        QTest::newRow("both flags") << false << B(true) << B(true) << QStringList{steam, stripe, crypto} << true;
        QTest::newRow("crypto only") << false << B(false) << B(true) << QStringList{steam, crypto} << false;
        QTest::newRow("stripe only") << false << B(true) << B() << QStringList{steam, stripe} << true;
    }

    // The three lines depend on different fields: the offer on firstEligible, the methods on both
    // flags, the footer on Stripe alone, so "crypto only" keeps the plain footer.
    void quickCard()
    {
        QFETCH(bool, first);
        QFETCH(std::optional<bool>, stripe);
        QFETCH(std::optional<bool>, crypto);
        QFETCH(QStringList, methods);
        QFETCH(bool, stripeFooter);
        WalletSnapshot snapshot = liveSnapshot();
        snapshot.firstEligible = first;
        snapshot.stripeDepositsAvailable = stripe;
        snapshot.cryptoAvailable = crypto;
        QCOMPARE(OverviewModel::offerLine(snapshot),
                 first ? L("Первое СБП или Dodazu до 1 000 ₽ — без комиссии.") : L("Любимая игра уже ближе."));
        QCOMPARE(OverviewModel::methodsLine(snapshot), methods.join(QLatin1Char(' ')));
        // Not covered by the comparison above: expected and actual text use the same phrases, so a
        // translation ending in a space would double the gap on both sides and still compare
        // equal.
        QVERIFY(!OverviewModel::methodsLine(snapshot).contains(QStringLiteral("  ")));
        QCOMPARE(OverviewModel::footerLine(snapshot),
                 stripeFooter ? L("От 100 ₽ · СБП / Dodazu · Stripe — USD") : L("От 100 ₽ · СБП или карта"));
    }

    // "standard" has a translated name; other plans show their own id with capitals. In these rows
    // ultra alone offers no upgrade, so a plan name the code does not know still offers one.
    void planTile_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("standardCaption");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("standard") << "standard" << L("Стандарт") << true << true;
        QTest::newRow("lite") << "lite" << "Lite" << false << true;
        QTest::newRow("ultra") << "ultra" << "Ultra" << false << false;
        // Every word is lowered and then given a capital: "SUPER plan" becomes "Super Plan", not
        // "SUPER Plan".
        QTest::newRow("upper case, two words") << "SUPER plan" << "Super Plan" << false << true;
    }

    void planTile()
    {
        QFETCH(QString, plan);
        QFETCH(QString, value);
        QFETCH(bool, standardCaption);
        QFETCH(bool, upgrade);
        QCOMPARE(OverviewModel::planValue(plan), value);
        QCOMPARE(OverviewModel::planCaption(plan), standardCaption ? L("СБП — 3,9% · карта — 7,9%") : L("Преимущества на 30 дней"));
        QCOMPARE(OverviewModel::planOffersUpgrade(plan), upgrade);
    }

    // The same wallet is read live and then in sandbox mode. Recent operations and spending go
    // away and the plan falls back to standard, although the snapshot still says ultra; the Steam
    // accounts stay.
    void listsFollowMode()
    {
        Rig rig;
        WalletSnapshot snapshot = liveSnapshot();
        snapshot.plan = QStringLiteral("ultra");
        snapshot.accounts = {SteamAccount{QStringLiteral("gabe"), QStringLiteral("Основной"), 1, 0}};
        for (int i = 0; i < 5; ++i) {
            WalletOperation op = overviewOperation(QStringLiteral("steam"), 100, 100 + i);
            // Without this all five would be "op-steam" and the check of the order below would
            // prove nothing.
            op.id = QString::number(i);
            snapshot.transactions.append(op);
        }
        rig.signedInLive(snapshot);
        OverviewModel overview(&rig.store, &rig.defaults);
        QCOMPARE(overview.spendingValue(), rig.store.customerMoney(0)); // monthSpent absent
        QCOMPARE(overview.planValue(), QStringLiteral("Ultra"));
        QVERIFY(!overview.planOffersUpgrade());
        const QVariantList recent = overview.recentOperations();
        // Five operations go in and the first three come out in the snapshot's order, ids 0, 1 and
        // 2. Their creation times are equal, so no date decides here.
        QCOMPARE(recent.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(recent.at(i).value<WalletOperation>().id, QString::number(i));

        snapshot.mode = QStringLiteral("sandbox");
        rig.store.setSnapshot(snapshot);
        QVERIFY(overview.recentOperations().isEmpty());
        QCOMPARE(overview.accounts().size(), 1);
        QCOMPARE(overview.spendingValue(), QStringLiteral("\u2014"));
        QCOMPARE(overview.planValue(), L("Стандарт"));
        QVERIFY(overview.planOffersUpgrade());
    }

    // The login has to be stored before the section changes. Whoever opens the Steam section on
    // that signal reads the login at once, and with the steps swapped would find the old one.
    void loginArrowPreselectsBeforeSwitching()
    {
        Rig rig;
        rig.signedInLive();
        OverviewModel overview(&rig.store, &rig.defaults);
        QString seen;
        // Reads the login inside the signal, since a check after openLogin returns would pass in
        // either order.
        connect(&rig.store, &WalletStore::sectionChanged, this, [&] { seen = rig.store.requestedSteamLogin(); });
        overview.openLogin(QStringLiteral("little brother"));
        QCOMPARE(seen, QStringLiteral("little brother"));
        QCOMPARE(rig.store.section(), Section::steam);
    }

    // A login is saved to an account, so a guest is sent to sign in while a signed-in user gets
    // the account sheet.
    void addLoginNeedsAccount()
    {
        Rig rig;
        OverviewModel overview(&rig.store, &rig.defaults);
        rig.store.enterGuest();
        overview.addLogin();
        QVERIFY(rig.store.showSignIn());
        QVERIFY(!rig.store.showAccount());

        // A second Rig, so neither the guest state nor the sheet already open can influence this
        // half.
        Rig signedIn;
        signedIn.signedInLive();
        OverviewModel other(&signedIn.store, &signedIn.defaults);
        other.addLogin();
        QVERIFY(signedIn.store.showAccount());
    }

    // --- release notice and header ----------------------------------------
    void releaseNotice()
    {
        Rig rig;
        // Newest first: check takes the first entry as the current release, and unreadCount relies
        // on the same order.
        const QList<ReleaseMarks::Release> releases{{QStringLiteral("1.3"), QStringLiteral("Что нового")},
                                                   {QStringLiteral("1.2"), QString()},
                                                   {QStringLiteral("1.1"), QString()}};
        // Two marks with separate jobs: "seen" is the newest version already announced and stops a
        // repeated notice, "read" is the base for the unread count.
        const QString seen = QStringLiteral("wallet.whatsNew.seen");
        const QString read = QStringLiteral("wallet.whatsNew.read");

        // Nobody signed in on the first start: nothing written, no notice.
        QVERIFY(!ReleaseMarks::check(rig.store, rig.defaults, releases));
        QVERIFY(!rig.defaults.contains(seen));
        QVERIFY(!rig.defaults.contains(read));
        QCOMPARE(rig.store.cornerNoticeCount(), 0);

        StoreWriter(rig.store).setUser(user());
        QVERIFY(ReleaseMarks::check(rig.store, rig.defaults, releases));
        QCOMPARE(rig.defaults.string(seen), QStringLiteral("1.3"));
        // The key must exist even though its text is empty: an absent mark counts as 0 unread, an
        // empty one as 1.
        QVERIFY(rig.defaults.contains(read));
        QCOMPARE(rig.defaults.string(read), QString());
        QCOMPARE(rig.store.cornerNoticeCount(), 1);
        const WalletCornerNotice notice = rig.store.cornerNotices().first();
        QCOMPARE(notice.id, QStringLiteral("release-1.3"));
        QCOMPARE(notice.target, WalletCornerNotice::Target::Release);
        QCOMPARE(notice.level, QStringLiteral("info"));
        // A new user gets a badge of 1 for the current release, not 3 for the whole list.
        QCOMPARE(ReleaseMarks::unreadCount(rig.defaults.string(read), {"1.3", "1.2", "1.1"}), 1);

        // Same newest version again: nothing more.
        QVERIFY(!ReleaseMarks::check(rig.store, rig.defaults, releases));
        QCOMPARE(rig.store.cornerNoticeCount(), 1);

        // A newer release: the earlier one becomes the read mark first.
        QList<ReleaseMarks::Release> newer = releases;
        newer.prepend({QStringLiteral("1.4"), QString()});
        StoreWriter(rig.store).setUser(std::nullopt); // a seen version no longer waits for sign-in
        QVERIFY(ReleaseMarks::check(rig.store, rig.defaults, newer));
        // The mark was empty, so the version announced before, 1.3, moves into it. In the new list
        // 1.3 stands at index 1, which leaves one unread release, 1.4.
        QCOMPARE(rig.defaults.string(read), QStringLiteral("1.3"));
        QCOMPARE(rig.defaults.string(seen), QStringLiteral("1.4"));

        // With no releases there is nothing to announce.
        QVERIFY(!ReleaseMarks::check(rig.store, rig.defaults, {}));
    }

    // The count is the place of the mark in the newest-first list: 1.3 is at index 0, so 0 are
    // unread, and 1.1 is at index 2, so 2 are. The other rows are the cases where there is no
    // place to take.
    void unreadReleases_data()
    {
        QTest::addColumn<std::optional<QString>>("read");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<int>("count");
        const QStringList three{"1.3", "1.2", "1.1"};
        using R = std::optional<QString>;
        QTest::newRow("absent") << R() << three << 0;
        QTest::newRow("empty mark") << R(QString()) << three << 1;
        QTest::newRow("newest") << R("1.3") << three << 0;
        QTest::newRow("third") << R("1.1") << three << 2;
        // Versions are looked up, not compared as numbers: 0.9 is older than all three, yet the
        // answer is 1 and not 3.
        QTest::newRow("gone from the list") << R("0.9") << three << 1;
        // An empty list wins over the rule for a mark that cannot be found, which would give 1.
        QTest::newRow("no releases") << R("1.1") << QStringList() << 0;
    }

    void unreadReleases()
    {
        QFETCH(std::optional<QString>, read);
        QFETCH(QStringList, versions);
        QFETCH(int, count);
        QCOMPARE(ReleaseMarks::unreadCount(read, versions), count);
    }

    // Zero and below give an empty text, and the cap starts at 100: 99 is still written out, 100
    // becomes "99+".
    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
    }

    void badge()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(HeaderControlsModel::badgeText(count), text);
    }

    void openingReleaseNotesMarksThemRead()
    {
        Rig rig;
        // The source is shared by the whole process. Replacing it makes the counts independent of
        // the real release list.
        ReleaseMarks::setSource([] { return QList<ReleaseMarks::Release>{{"2.0", ""}, {"1.9", ""}}; });
        HeaderControlsModel header(&rig.store, &rig.defaults);
        QCOMPARE(header.unreadReleases(), 0); // no mark yet
        // Written straight to the settings, without telling the header. Version 1.9 is at index 1,
        // so one release is unread.
        rig.defaults.setValue(QStringLiteral("wallet.whatsNew.read"), QStringLiteral("1.9"));
        QCOMPARE(header.unreadReleases(), 1);
        // Opened through the store and not through the header: the header has to react to the
        // store's change, wherever it came from.
        rig.store.setWhatsNew(WalletStore::WhatsNewMode::Latest); // e.g. from a corner notice
        QCOMPARE(rig.defaults.string(QStringLiteral("wallet.whatsNew.read")), QStringLiteral("2.0"));
        QCOMPARE(header.unreadReleases(), 0);

        // Only a change from closed to open writes.
        rig.defaults.setValue(QStringLiteral("wallet.whatsNew.read"), QStringLiteral("1.9"));
        // The notes are already open, so going from Latest to All is no opening, and the mark put
        // back to 1.9 has to survive it.
        rig.store.setWhatsNew(WalletStore::WhatsNewMode::All);
        QCOMPARE(rig.defaults.string(QStringLiteral("wallet.whatsNew.read")), QStringLiteral("1.9"));
        // Takes the two invented releases out again, as the source would otherwise stay in place
        // for later tests.
        ReleaseMarks::setSource({});
    }

    // A new store counts as still starting, so the buttons do nothing until that flag is cleared.
    // After that both profile and feedback lead a visitor without an account to the sign-in sheet.
    void headerWithoutAccount()
    {
        Rig rig;
        HeaderControlsModel header(&rig.store, &rig.defaults);
        QCOMPARE(header.profileName(), L("Войти"));
        // Under the launch screen the header does nothing.
        QVERIFY(!header.accountButtonsEnabled());
        header.openProfile();
        QVERIFY(!rig.store.showSignIn());
        StoreWriter(rig.store).setIsStarting(false);
        QVERIFY(header.accountButtonsEnabled());
        // An old error must be cleared when the sheet opens, or it would appear there as if
        // signing in had failed.
        rig.store.setError(QStringLiteral("Ошибка"));
        header.openProfile();
        QVERIFY(rig.store.error().isEmpty());
        QVERIFY(rig.store.showSignIn());
        // Closed by hand, so that the next check proves openFeedback opened the sheet and does not
        // just find it still open.
        rig.store.setShowSignIn(false);
        header.openFeedback();
        QVERIFY(rig.store.showSignIn());
        QVERIFY(!rig.store.showFeedback());

        // The header made before signing in is used again: its name and its actions must follow
        // the store.
        rig.signedInLive();
        QCOMPARE(header.profileName(), QStringLiteral("Анна"));
        header.openFeedback();
        QVERIFY(rig.store.showFeedback());
        header.openProfile();
        QCOMPARE(rig.store.section(), Section::settings);
    }

    // --- banners ------------------------------------------------------------
    void bannerSlides()
    {
        const auto &slides = HomeBannerModel::slides();
        QCOMPARE(slides.size(), 4);
        QCOMPARE(slides.at(0).section, std::optional(Section::catalogue));
        QCOMPARE(slides.at(1).section, std::optional(Section::plans));
        // The last two slides have no section; activating them opens a link, as bannerActions
        // shows.
        QVERIFY(!slides.at(2).section && !slides.at(3).section);
        for (const auto &slide : slides)
            QVERIFY(slide.video.isEmpty());
    }

    // The index runs in a ring of four: one back from 0 is 3, one on from 3 is 0. Going back needs
    // care, since -1 % 4 is -1 in C++.
    void bannerMovesWrap()
    {
        HomeBannerModel banner;
        QCOMPARE(banner.index(), 0);
        banner.move(-1);
        QCOMPARE(banner.index(), 3);
        banner.move(1);
        QCOMPARE(banner.index(), 0);
        for (int i = 0; i < 3; ++i)
            banner.move(1);
        QCOMPARE(banner.index(), 3);
        banner.move(1);
        QCOMPARE(banner.index(), 0);
    }

    // A swipe counts when it is more horizontal than vertical and long enough: 54 is too short, 55
    // will do. Leftwards means next in left-to-right layouts and back in right-to-left ones.
    void swipe_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qreal>("dy");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("step");
        QTest::newRow("left, ltr: next") << -80.0 << 10.0 << false << 1;
        QTest::newRow("right, ltr: back") << 80.0 << -10.0 << false << -1;
        QTest::newRow("left, rtl: back") << -80.0 << 0.0 << true << -1;
        QTest::newRow("right, rtl: next") << 80.0 << 0.0 << true << 1;
        QTest::newRow("mostly vertical") << -60.0 << 70.0 << false << 0;
        // On a tie, 60 across and 60 down, the gesture does not count as horizontal.
        QTest::newRow("diagonal tie") << -60.0 << 60.0 << false << 0;
        QTest::newRow("too short") << -54.0 << 0.0 << false << 0;
        QTest::newRow("just long enough") << -55.0 << 0.0 << false << 1;
    }

    void swipe()
    {
        QFETCH(qreal, dx);
        QFETCH(qreal, dy);
        QFETCH(bool, rtl);
        QFETCH(int, step);
        QCOMPARE(HomeBannerModel::swipeStep(dx, dy, rtl), step);
        HomeBannerModel banner;
        banner.swipe(dx, dy, rtl);
        // Adding 4 keeps the remainder positive: step -1 gives 3, 0 gives 0 and 1 gives 1,
        // starting from index 0.
        QCOMPARE(banner.index(), (step + 4) % 4);
    }

    void bannerTimer()
    {
        HomeBannerModel banner;
        banner.setSceneActive(true);
        // The period is 4500 ms: one millisecond short of it nothing moves, and the next one
        // brings the turn. The fake clock supplies the time, so the test does not wait.
        m_clock.advance(4499);
        QCOMPARE(banner.index(), 0);
        m_clock.advance(1);
        QCOMPARE(banner.index(), 1);

        // Ticks are filtered, not stopped.
        banner.setVisible(false);
        QVERIFY(!banner.pictureActive());
        // A tick falls due in this stretch and is dropped. Three are dropped in all, one for each
        // reason, and they are not made up for: the index goes from 1 to 2 at the end, not to 4 or
        // further.
        m_clock.advance(4500);
        QCOMPARE(banner.index(), 1);
        // Visible again before the scene goes inactive, so that each condition holds the banner
        // back on its own.
        banner.setVisible(true);
        banner.setSceneActive(false);
        m_clock.advance(4500);
        QCOMPARE(banner.index(), 1);
        banner.setSceneActive(true);
        Motion::instance().setReduceMotion(true);
        QVERIFY(!banner.pictureActive());
        m_clock.advance(4500);
        QCOMPARE(banner.index(), 1);
        // Besides letting the banner move again, this resets a setting that is shared with the
        // other tests.
        Motion::instance().setReduceMotion(false);
        m_clock.advance(4500);
        QCOMPARE(banner.index(), 2);
        QVERIFY(banner.pictureActive());
    }

    void bannerActions()
    {
        Rig rig;
        HomeBannerModel banner;
        banner.setStore(&rig.store);
        QList<QUrl> opened;
        // Collects the addresses in a list instead of handing them to the system's browser.
        banner.setLinkOpener([&](const QUrl &url) { opened.append(url); });
        QCOMPARE(banner.actionKind(), QStringLiteral("section"));
        banner.activate();
        QCOMPARE(rig.store.section(), Section::catalogue);
        banner.move(1);
        banner.activate();
        QCOMPARE(rig.store.section(), Section::plans);
        banner.move(1);
        QCOMPARE(banner.actionKind(), QStringLiteral("link"));
        banner.activate();
        banner.move(1);
        banner.activate();
        // A link leaves the section alone: it is still the one opened by the second slide.
        QCOMPARE(rig.store.section(), Section::plans);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0), QUrl(QStringLiteral(WALLET_WEB_SITE)));

        QVERIFY(!HomeBannerModel::destinationUrl(QStringLiteral("not a url")));
        // This parses as a valid URL, so validity is not enough; the scheme has to be checked too.
        QVERIFY(!HomeBannerModel::destinationUrl(QStringLiteral("javascript:alert(1)")));
        QVERIFY(!HomeBannerModel::destinationUrl(QString()));
    }

    // The limit of 760 is included, and the width is not rounded: 759.5 stays below it.
    void bannerPictureWidth()
    {
        QVERIFY(!HomeBannerModel::showsPicture(759.5));
        QVERIFY(HomeBannerModel::showsPicture(760));
    }

    // The whole path has to fit: the fixed folder, a name of 1 to 64 characters such as lower-case
    // letters, digits and hyphens, then ".mp4". Anything before, after or between is refused.
    void videoPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "/media/banners/spring-sale-2.mp4" << true;
        // The limit counts the name without folder and extension: 64 is the last length accepted.
        QTest::newRow("64 characters") << "/media/banners/" + QString(64, 'a') + ".mp4" << true;
        QTest::newRow("65 characters") << "/media/banners/" + QString(65, 'a') + ".mp4" << false;
        QTest::newRow("upper case") << "/media/banners/Intro.mp4" << false;
        QTest::newRow("other extension") << "/media/banners/intro.webm" << false;
        QTest::newRow("empty name") << "/media/banners/.mp4" << false;
        QTest::newRow("query") << "/media/banners/intro.mp4?x=1" << false;
        QTest::newRow("further folder") << "/media/banners/a/intro.mp4" << false;
        QTest::newRow("climbing out") << "/media/banners/../intro.mp4" << false;
        QTest::newRow("other folder") << "/media/intro.mp4" << false;
        // The host comes from the second argument of url alone, so a path that brings its own is
        // refused.
        QTest::newRow("full address") << "https://evil.example/media/banners/a.mp4" << false;
        // In a regular expression a closing $ also matches before a final newline, so a check
        // built that way needs a stricter end to refuse this row.
        QTest::newRow("trailing newline") << "/media/banners/intro.mp4\n" << false;
    }

    // An accepted path is appended to the site's origin unchanged; a refused one gives no URL at
    // all.
    void videoPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        const auto url = WalletBannerMedia::url(path, QStringLiteral("https://velmorrant.example"));
        QCOMPARE(url.has_value(), accepted);
        if (accepted)
            QCOMPARE(url->toString(), QStringLiteral("https://velmorrant.example") + path);
    }

    // All three conditions have to agree; each of the later rows breaks just one of them.
    void artMotion_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("animating");
        QTest::newRow("all go") << true << true << false << true;
        QTest::newRow("slide not active") << false << true << false << false;
        QTest::newRow("scrolled away") << true << false << false << false;
        QTest::newRow("reduce motion") << true << true << true << false;
    }

    void artMotion()
    {
        QFETCH(bool, active);
        QFETCH(bool, visible);
        QFETCH(bool, reduce);
        QFETCH(bool, animating);
        // Set before the object is made, so it must pick up the present setting and not just later
        // changes. The last line sets it back for the next row.
        Motion::instance().setReduceMotion(reduce);
        BannerArtMotion motion;
        motion.setActive(active);
        motion.setVisible(visible);
        QCOMPARE(motion.animating(), animating);
        Motion::instance().setReduceMotion(false);
    }

    // The illustration sways 5.8 s each way, easing in and out, sampled on
    // the background's frames only (the window then draws no frame for it
    // alone); it rests at once when it stops.
    void artPoseFollowsTheBackgroundFrames()
    {
        BannerArtMotion motion;
        motion.setActive(true);
        // Visibility was never set, so an object counts as visible until told otherwise.
        QVERIFY(motion.animating());
        QCOMPARE(motion.pose(), 0.0);
        // The easing is quadratic. 1450 ms is a quarter of the way, 2 × 0.25² = 0.125; 2900 is
        // half, 0.5. At 8700 it is halfway back, at 11600 home again, and 14500 is 2900 ms into
        // the second round, so 0.5 again.
        const struct {
            qint64 ms;
            qreal pose;
        } steps[] = {{1450, 0.125}, {2900, 0.5}, {5800, 1.0}, {8700, 0.5}, {11600, 0.0}, {14500, 0.5}};
        qint64 at = 0;
        for (const auto &step : steps) {
            const qreal before = motion.pose();
            // The table holds times since the start but the clock takes a distance, so the second
            // step advances 2900 - 1450 = 1450 ms.
            m_clock.advance(step.ms - at);
            at = step.ms;
            QCOMPARE(motion.pose(), before); // no frame, no change
            FramePulse::instance().announce();
            QVERIFY2(qAbs(motion.pose() - step.pose) < 1e-9, qPrintable(QString::number(step.ms)));
        }
        // The pose was 0.5 and must drop to 0 here, without waiting for a frame; the frame
        // announced afterwards must not start it again.
        motion.setVisible(false);
        QCOMPARE(motion.pose(), 0.0);
        m_clock.advance(1000);
        FramePulse::instance().announce();
        QCOMPARE(motion.pose(), 0.0);
    }

    // The share is the visible part of the item's own area. The item at y = 50 overlaps by 100 ×
    // 50 of its 100 × 100, so 0.5; at y = -96 a strip 4 high remains, so 0.04.
    void visibleShare_data()
    {
        QTest::addColumn<QRectF>("item");
        QTest::addColumn<qreal>("fraction");
        const QRectF viewport(0, 0, 100, 100);
        QTest::newRow("inside") << QRectF(10, 10, 50, 50) << 1.0;
        QTest::newRow("half out below") << QRectF(0, 50, 100, 100) << 0.5;
        QTest::newRow("above") << QRectF(0, -300, 100, 100) << 0.0;
        QTest::newRow("4 % in") << QRectF(0, -96, 100, 100) << 0.04;
        // An item without width has no area to divide by; the answer must be 0 and not the result
        // of 0 / 0.
        QTest::newRow("empty") << QRectF(0, 0, 0, 10) << 0.0;
    }

    void visibleShare()
    {
        QFETCH(QRectF, item);
        QFETCH(qreal, fraction);
        // A fixed tolerance, because 0.04 has no exact binary form and a relative comparison is of
        // little use where 0 is expected.
        QVERIFY(qAbs(ScrollVisibility::fraction(item, QRectF(0, 0, 100, 100)) - fraction) < 1e-9);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc file has to be included below it;
// without that the class's meta-object is missing and the test does not link.
WALLET_TEST_MAIN(OverviewRulesTest)
#include "tst_overviewrules.moc"
