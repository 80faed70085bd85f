/*
 * Checks how a display currency is chosen, how amounts are converted into it, and how the settings
 * views report both. DisplayCurrency combines rates, language, choice and the language the choice
 * was saved in; DisplayCurrencyState feeds it from the store, the localization and the defaults,
 * and DisplayCurrencyChoice builds the picker on that state. Without usable rates the currency in
 * force falls back to roubles. Amounts in roubles are counted in kopecks, while typed amounts are
 * text. Time comes from one fake clock shared by the tests, so a test that moves it sets it back
 * to kNow.
 */
#include "StoreWriter.h"
#include "DisplayRatesFixture.h"
#include "FakeClock.h"
#include "TestMain.h"
#include "features/settings/DisplayCurrency.h"
#include "features/settings/DisplayCurrencyChoice.h"
#include "features/settings/DisplayCurrencyState.h"
#include "features/settings/LanguageChooser.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The display currency in force, its conversions and Steam presets, and the
// rules of the display-currency views and the language chooser.
namespace {
constexpr double kNow = 1'800'000'000;

// Puts the dollar rate in as raw text, which lets a row supply a malformed one. The optional
// return type lets callers choose between this and std::nullopt in one conditional expression.
std::optional<BalanceDisplayRates> ratesWithUsd(const QString &usd)
{
    BalanceDisplayRates rates = validDisplayRates(kNow);
    rates.rates[QStringLiteral("USD")] = usd;
    return rates;
}

// A store, a language holder and settings of their own, for the views' rules.
struct Views {
    // The order of the members matters: they are built from top to bottom and each uses those
    // above it. The defaults need the directory, the localization needs the defaults, and the
    // state holds pointers to the three before it. Destruction runs the other way round.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    WalletLocalization localization{defaults, {QStringLiteral("en")}};
    WalletStore store;
    DisplayCurrencyState state{&store, &localization, &defaults};
};
} // namespace

// QtTest runs the private slots on a single object, so m_clock carries its time over from one test
// to the next.
class DisplayCurrencyTest : public QObject
{
    Q_OBJECT
    FakeClock m_clock{kNow};

private Q_SLOTS:
    // saved is the language that was in use when the choice was made, while language is the one in
    // use now.
    void effective_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<WalletLanguage>("language");
        QTest::addColumn<bool>("withRates");
        QTest::addColumn<BalanceCurrency>("expected");
        using W = WalletLanguage;
        using C = BalanceCurrency;
        QTest::newRow("auto, english, rates") << "auto" << "" << W::en << true << C::usd;
        // Automatic English wants dollars, but without rates nothing can be converted, so roubles
        // are in force.
        QTest::newRow("auto, english, no rates") << "auto" << "" << W::en << false << C::rub;
        QTest::newRow("aed chosen in english") << "AED" << "en" << W::en << true << C::aed;
        // A choice holds just for the language it was made in. Under Russian the saved AED is
        // passed over and the automatic currency applies.
        QTest::newRow("aed chosen in english, now russian") << "AED" << "en" << W::ru << true << C::rub;
        QTest::newRow("auto, russian") << "auto" << "" << W::ru << true << C::rub;
        QTest::newRow("auto, kazakh") << "auto" << "kk" << W::kk << true << C::kzt;
    }

    void effective()
    {
        QFETCH(QString, choice);
        QFETCH(QString, saved);
        QFETCH(WalletLanguage, language);
        QFETCH(bool, withRates);
        QFETCH(BalanceCurrency, expected);
        const DisplayCurrency display(withRates ? std::optional(validDisplayRates(kNow)) : std::nullopt, language, choice, saved);
        QCOMPARE(display.effective(), expected);
    }

    void staleRatesFallBackToRoubles()
    {
        const DisplayCurrency display(validDisplayRates(kNow), WalletLanguage::en, "auto", "");
        QCOMPARE(display.effective(), BalanceCurrency::usd);
        // The same object gives a different answer after the clock moves, so the age of the rates
        // is checked at each call and not once on construction.
        m_clock.setWall(kNow + 7200);
        QCOMPARE(display.effective(), BalanceCurrency::rub); // fetched a minute before kNow: now 7260 s old
        QCOMPARE(display.approx(150000), std::nullopt);
        // Later tests rely on the shared clock standing at kNow, where the fixture's rates are
        // fresh.
        m_clock.setWall(kNow);
    }

    void approx()
    {
        const DisplayCurrency usd(validDisplayRates(kNow), WalletLanguage::en, "auto", "");
        // 150000 kopecks are 1500 roubles, and at 90 roubles a dollar that is 16.67.
        QCOMPARE(usd.approx(150000), std::optional<QString>(QStringLiteral("≈ $16.67")));
        QCOMPARE(usd.approx(-100), std::nullopt);
        const DisplayCurrency rub(validDisplayRates(kNow), WalletLanguage::ru, "auto", "");
        // With roubles in force there is nothing to approximate, so the result is none rather than
        // the same amount again.
        QCOMPARE(rub.approx(150000), std::nullopt);
    }

    void units_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // "" for none
        // The space is dropped as grouping and the comma is read as the decimal point.
        QTest::newRow("grouped with a comma") << "1 000,5" << "1000.5";
        QTest::newRow("leading zeros") << "0012" << "12";
        QTest::newRow("zero") << "0" << "0";
        QTest::newRow("spaces around") << " 1 000 " << "1000";
        // U+00A0 groups digits like a plain space; the narrow U+202F in the next row is refused,
        // and so is a tab.
        QTest::newRow("no-break space") << QString("1") + QChar(0x00A0) + "000" << "1000";
        QTest::newRow("narrow no-break space") << QString("1") + QChar(0x202F) + "000" << "";
        QTest::newRow("tab") << "1\t000" << "";
        // The limits are nine digits before the point and two after it.
        QTest::newRow("largest") << "999999999.99" << "999999999.99";
        QTest::newRow("ten digits") << "1000000000" << "";
        QTest::newRow("trailing comma") << "12," << "";
        QTest::newRow("leading point") << ".5" << "";
        // A point and a comma together are refused, so there is no guessing which of them groups
        // and which divides.
        QTest::newRow("grouping and decimals") << "1.000,50" << "";
        QTest::newRow("minus") << "-5" << "";
        QTest::newRow("three decimals") << "5.123" << "";
        // A digit in the Unicode sense is not enough; this five lies outside ASCII.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٥") << "";
        QTest::newRow("empty") << "" << "";
    }

    void units()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto value = DisplayCurrency::units(typed);
        // None is shown as an empty string, which cannot be confused with a parsed number, since
        // even zero prints as "0".
        QCOMPARE(value ? value->toPlainString() : QString(), expected);
    }

    // The expected values are in kopecks.
    void rub_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<BalanceCurrency>("in");
        QTest::addColumn<QString>("usdRate"); // "" for no rates
        QTest::addColumn<qint64>("expected"); // -1 for none
        using C = BalanceCurrency;
        // An amount typed in roubles keeps its kopecks: 1.5 becomes 150. Rounding to whole roubles
        // applies to foreign amounts.
        QTest::newRow("kopecks survive") << "1,5" << C::rub << "90" << qint64(150);
        // 10 × 92.45 = 924.5 roubles, which rounds up to 925 and gives 92500 kopecks. In the next
        // row 924.4 rounds down to 924.
        QTest::newRow("half rouble goes up") << "10" << C::usd << "92.45" << qint64(92500);
        QTest::newRow("below half") << "10" << C::usd << "92.44" << qint64(92400);
        QTest::newRow("no rates, foreign") << "10" << C::usd << "" << qint64(-1);
        // Roubles need no conversion, so missing rates do not matter.
        QTest::newRow("no rates, roubles") << "10" << C::rub << "" << qint64(1000);
        QTest::newRow("zero") << "0" << C::usd << "90" << qint64(0);
        QTest::newRow("not an amount") << "ten" << C::rub << "90" << qint64(-1);
        // 999999999.99 × 10000000 is 9999999999900000 roubles, or 999999999990000000 kopecks. That
        // still fits in a qint64, so the limits on typed amounts and on rates together prevent an
        // overflow.
        QTest::newRow("largest at the largest rate") << "999999999.99" << C::usd << "10000000" << qint64(999'999'999'990'000'000);
        // The typed amount is fine; it is the exponent notation in the rate that leaves nothing to
        // convert with.
        QTest::newRow("invalid rates") << "10" << C::usd << "1e3" << qint64(-1);
    }

    void rub()
    {
        QFETCH(QString, typed);
        QFETCH(BalanceCurrency, in);
        QFETCH(QString, usdRate);
        QFETCH(qint64, expected);
        const DisplayCurrency display(usdRate.isEmpty() ? std::nullopt : ratesWithUsd(usdRate), WalletLanguage::en, "auto", "");
        // -1 can stand for none because a minus sign is refused on input, so no real result is
        // negative.
        QCOMPARE(display.rub(typed, in).value_or(-1), expected);
    }

    void converted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<BalanceCurrency>("from");
        QTest::addColumn<BalanceCurrency>("to");
        QTest::addColumn<QString>("usdRate"); // "" for no rates
        QTest::addColumn<QString>("expected");
        using C = BalanceCurrency;
        // A preset maps to its counterpart even when rates are present: at 90 the sum would be
        // 11.11, but the answer is 10.
        QTest::newRow("preset, rates") << "1000" << C::rub << C::usd << "90" << "10";
        QTest::newRow("preset, no rates") << "1000" << C::rub << C::usd << "" << "10";
        QTest::newRow("preset rub to usd") << "2000" << C::rub << C::usd << "" << "20";
        // 5 USD and 2500 KZT are counterparts, so this works without rates.
        QTest::newRow("preset usd to kzt") << "5" << C::usd << C::kzt << "" << "2500";
        QTest::newRow("preset cny to aed") << "50" << C::cny << C::aed << "" << "20";
        QTest::newRow("not a preset, no rates") << "1500" << C::rub << C::usd << "" << "";
        // 1500 is not a preset, so the rate decides: 1500 / 90 = 16.67. Without rates, as in the
        // row above, the result is empty.
        QTest::newRow("not a preset") << "1500" << C::rub << C::usd << "90" << "16.67";
        // Presets are recognised by how they are written. "2000.00" is not taken for the preset
        // 2000, so it goes through the rate: 2000 / 90 = 22.22.
        QTest::newRow("preset with decimals") << "2000.00" << C::rub << C::usd << "90" << "22.22";
        // 1458 / 90 = 16.2, shown without a padding zero.
        QTest::newRow("trailing zero dropped") << "1458" << C::rub << C::usd << "90" << "16.2";
        QTest::newRow("whole result") << "1800" << C::rub << C::usd << "90" << "20";
        // 12 × 92.5 = 1110 roubles exactly.
        QTest::newRow("usd to rub") << "12" << C::usd << C::rub << "92.5" << "1110";
        // Roubles with kopecks are written with two decimals, unlike the 16.2 dollars above; whole
        // roubles have none.
        QTest::newRow("rub to rub with kopecks") << "7.5" << C::rub << C::rub << "" << "7.50";
        QTest::newRow("rub to rub whole") << "7" << C::rub << C::rub << "" << "7";
        QTest::newRow("same foreign currency") << "12" << C::usd << C::usd << "92.5" << "12";
        QTest::newRow("letters") << "abc" << C::rub << C::usd << "90" << "";
    }

    void converted()
    {
        QFETCH(QString, typed);
        QFETCH(BalanceCurrency, from);
        QFETCH(BalanceCurrency, to);
        QFETCH(QString, usdRate);
        QFETCH(QString, expected);
        const DisplayCurrency display(usdRate.isEmpty() ? std::nullopt : ratesWithUsd(usdRate), WalletLanguage::en, "auto", "");
        QCOMPARE(display.converted(typed, from, to), expected);
    }

    void steamChipsLineUp()
    {
        const auto &chips = DisplayCurrency::steamChips();
        QCOMPARE(chips.size(), 6);
        for (BalanceCurrency currency : BalanceCurrencies::all()) {
            const QList<qint64> list = chips.value(currency);
            // Equal lengths and rising order make the lists line up by place, which is what lets 5
            // USD stand for 2500 KZT in converted_data. A value added for one currency needs a
            // partner in all the others.
            QCOMPARE(list.size(), 4);
            QVERIFY(std::is_sorted(list.begin(), list.end()));
        }
        QCOMPARE(chips.value(BalanceCurrency::kzt), (QList<qint64>{2500, 5000, 10000, 25000}));
    }

    void pickerLineFollowsTheRates()
    {
        Views v;
        QSignalSpy changed(&v.state, &DisplayCurrencyState::changed);
        QSignalSpy requests(&v.store, &WalletStore::displayRatesRequested);

        // English, nothing chosen, no rates, nothing loading.
        QCOMPARE(v.state.wantedCode(), QStringLiteral("USD"));
        QCOMPARE(v.state.effectiveCode(), QStringLiteral("RUB"));
        QCOMPARE(v.state.rateNote(), QStringLiteral("The rate is unavailable. Amounts are shown in RUB."));
        QVERIFY(v.state.offersRefresh());
        QVERIFY(v.state.refreshEnabled());
        QCOMPARE(v.state.approx(150000), QString());

        v.state.refresh();
        QCOMPARE(requests.count(), 1);
        // A refresh made by hand passes true; choosing a currency in choicePanel passes false.
        // takeFirst also empties the spy, so the next count starts from zero.
        QCOMPARE(requests.takeFirst().at(0).toBool(), true);

        StoreWriter(v.store).setDisplayRatesLoading(true);
        QCOMPARE(v.state.rateNote(), QStringLiteral("Loading the rate. Showing RUB for now."));
        QVERIFY(!v.state.refreshEnabled());
        // The guard sits in refresh itself and not just in the enabled flag, so a call during
        // loading sends no second request.
        v.state.refresh();
        QCOMPARE(requests.count(), 0);

        StoreWriter(v.store).setDisplayRates(validDisplayRates(kNow));
        StoreWriter(v.store).setDisplayRatesLoading(false);
        QCOMPARE(v.state.effectiveCode(), QStringLiteral("USD"));
        QCOMPARE(v.state.rateNote(), QStringLiteral("Approximate, at the central bank rate. Accounting and payment are in RUB."));
        QVERIFY(!v.state.offersRefresh());
        QCOMPARE(v.state.approx(150000), QStringLiteral("≈ $16.67"));
        QCOMPARE(v.state.approx(-100), QString());
        // Half a kopeck gives an empty text, just as a negative amount does.
        QCOMPARE(v.state.approx(0.5), QString());

        // The held rates age past two hours while nothing else happens.
        changed.clear();
        // The argument is in milliseconds, so this is two hours. The rates were fetched a minute
        // before kNow and are now 7260 s old.
        m_clock.advance(7200 * 1000);
        // No setter was called, so the state must notice the expiry by itself, and it must signal
        // it once, or views would go on showing the dollar amount.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(v.state.effectiveCode(), QStringLiteral("RUB"));
        QCOMPARE(v.state.approx(150000), QString());
        QVERIFY(v.state.refreshEnabled());
        // The clock goes back for the tests that follow.
        m_clock.setWall(kNow);
    }

    void russianWantsRoublesAndShowsNoLine()
    {
        Views v;
        v.localization.select(WalletLanguage::ru);
        StoreWriter(v.store).setDisplayRates(validDisplayRates(kNow));
        // Fresh rates are present, but roubles are both wanted and in force, so there is no note,
        // no refresh and no approximation.
        QCOMPARE(v.state.effectiveCode(), QStringLiteral("RUB"));
        QCOMPARE(v.state.rateNote(), QString());
        QVERIFY(!v.state.offersRefresh());
        QCOMPARE(v.state.approx(150000), QString());
    }

    void choicePanel()
    {
        Views v;
        DisplayCurrencyChoice choice;
        // The panel has no source of its own; what it shows comes from the state given here, so
        // this must come before the first read.
        choice.setState(&v.state);
        QSignalSpy requests(&v.store, &WalletStore::displayRatesRequested);

        // English, nothing chosen, no rates: RUB shown, the automatic row marked and naming USD.
        QCOMPARE(choice.code(), QStringLiteral("RUB"));
        QCOMPARE(choice.selection(), QStringLiteral("auto"));
        QVariantList rows = choice.rows();
        // The automatic row comes first, followed by the six currencies.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[0].toMap().value("label").toString(), QStringLiteral("Auto · USD"));
        QVERIFY(rows[0].toMap().value("selected").toBool());
        QCOMPARE(rows[6].toMap().value("id").toString(), QStringLiteral("UAH"));

        StoreWriter(v.store).setDisplayRates(validDisplayRates(kNow));
        QCOMPARE(choice.code(), QStringLiteral("USD"));

        // Chosen in Ukrainian; switching to English marks the automatic row again.
        v.localization.select(WalletLanguage::uk);
        choice.open();
        QVERIFY(choice.showing());
        // Choosing does four things at once: it closes the sheet, stores the code, stores the
        // current language next to it and asks for rates.
        choice.choose(QStringLiteral("KZT"));
        QVERIFY(!choice.showing());
        QCOMPARE(v.defaults.string("wallet.balanceCurrency"), QStringLiteral("KZT"));
        QCOMPARE(v.defaults.string("wallet.balanceCurrencyLanguage"), QStringLiteral("uk"));
        QCOMPARE(requests.count(), 1);
        // false sets this request apart from the true of a refresh by hand.
        QCOMPARE(requests.takeFirst().at(0).toBool(), false);
        QCOMPARE(choice.code(), QStringLiteral("KZT"));
        QVERIFY(choice.rows()[5].toMap().value("selected").toBool());
        // The choice was saved under uk, so under en it counts as automatic. The stored KZT is not
        // erased, as the last check of this step shows.
        v.localization.select(WalletLanguage::en);
        QCOMPARE(choice.selection(), QStringLiteral("auto"));
        QCOMPARE(choice.code(), QStringLiteral("USD"));
        QCOMPARE(v.defaults.string("wallet.balanceCurrency"), QStringLiteral("KZT"));

        // Roubles chosen: RUB in every case, rates still asked for.
        choice.choose(QStringLiteral("RUB"));
        QCOMPARE(choice.code(), QStringLiteral("RUB"));
        QCOMPARE(requests.count(), 1);

        // A stored text that is no code marks no row.
        v.defaults.setValue("wallet.balanceCurrency", "XYZ");
        QCOMPARE(choice.selection(), QStringLiteral("XYZ"));
        for (const QVariant &row : choice.rows())
            QVERIFY(!row.toMap().value("selected").toBool());

        // Closing the sheet otherwise stores nothing.
        choice.open();
        choice.close();
        QVERIFY(!choice.showing());
        QCOMPARE(v.defaults.string("wallet.balanceCurrency"), QStringLiteral("XYZ"));
    }

    // In these rows the panel is 60 narrower than the screen, 340 for 400 and 440 for 500, until
    // it stops at 530. The list height stays between 180 and 386.
    void choicePanelSize_data()
    {
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("listHeight");
        QTest::addColumn<double>("panelWidth");
        QTest::newRow("small") << 400.0 << 180.0 << 340.0;
        QTest::newRow("narrow") << 500.0 << 210.0 << 440.0;
        QTest::newRow("large") << 1000.0 << 386.0 << 530.0;
        // A screen size of zero stands for no known screen and gets the same sizes as a large one,
        // not the smallest.
        QTest::newRow("no screen") << 0.0 << 386.0 << 530.0;
    }

    void choicePanelSize()
    {
        QFETCH(double, screen);
        QFETCH(double, listHeight);
        QFETCH(double, panelWidth);
        QCOMPARE(DisplayCurrencyChoice::listHeight(screen), listHeight);
        QCOMPARE(DisplayCurrencyChoice::panelWidth(screen), panelWidth);
    }

    void languageChooser()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
        // The language comes from the preferred list as long as nothing is stored, so the chooser
        // starts in Russian.
        WalletLocalization localization(defaults, {QStringLiteral("ru")});
        LanguageChooser chooser(&localization);
        QSignalSpy languageChanged(&localization, &WalletLocalization::languageChanged);

        QCOMPARE(chooser.flag(), QString::fromUtf8("🇷🇺"));
        QCOMPARE(chooser.accessibilityLabel(), QStringLiteral("Язык: Русский"));
        chooser.toggle();
        QVERIFY(chooser.shown());
        chooser.toggle();
        QVERIFY(!chooser.shown());

        // The current language: closes, writes nothing, redraws nothing.
        chooser.toggle();
        chooser.choose(QStringLiteral("ru"));
        QVERIFY(!chooser.shown());
        QCOMPARE(languageChanged.count(), 0);
        // Leaving the key absent matters: a stored value would fix the language, although the user
        // changed nothing.
        QVERIFY(!defaults.contains(QStringLiteral("wallet.language")));

        chooser.toggle();
        // A different language is stored and signalled once, and the label is at once given in the
        // new language.
        chooser.choose(QStringLiteral("ar"));
        QVERIFY(!chooser.shown());
        QCOMPARE(languageChanged.count(), 1);
        QCOMPARE(defaults.string(QStringLiteral("wallet.language")), QStringLiteral("ar"));
        QCOMPARE(chooser.accessibilityLabel(), QStringLiteral("اللغة: العربية"));
        const QVariantList languages = chooser.languages();
        QCOMPARE(languages.size(), 30);
        // The mark has moved to Arabic, at index 3; index 0 shows that it is not simply set on
        // each row.
        QVERIFY(languages[3].toMap().value("selected").toBool());
        QVERIFY(!languages[0].toMap().value("selected").toBool());
    }

    void languageChooserWithoutALanguageList()
    {
        LocalizationTables bare{QString()};
        // The tables are installed for the whole process, so this has to happen before the
        // localization and the chooser are built on them.
        LocalizationTables::install(&bare);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
        WalletLocalization localization(defaults, {QStringLiteral("de")});
        LanguageChooser chooser(&localization);
        QCOMPARE(chooser.flag(), QString());
        // Without a list there is no flag, and the language code takes the place of the name. The
        // rows of the chooser do the same, as index 20 shows.
        QCOMPARE(chooser.name(), QStringLiteral("de"));
        QCOMPARE(chooser.languages()[20].toMap().value("name").toString(), QStringLiteral("id"));
        chooser.choose(QStringLiteral("he"));
        // Hebrew is written from right to left, but the direction comes from the missing list, so
        // the layout stays left to right.
        QVERIFY(!localization.isRTL());
        // bare lives on this function's stack, so it has to be uninstalled before the function
        // returns; otherwise later lookups would use a destroyed object.
        LocalizationTables::install(nullptr);
    }
};

WALLET_TEST_GUILESS_MAIN(DisplayCurrencyTest)
#include "tst_displaycurrency.moc"
