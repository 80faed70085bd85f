/*
 * Checks small pure functions by table: a slot ending in _data fills rows, and Qt Test then runs
 * the slot of the same name once per row, which fetches the values and compares them with the
 * function's result. Cases with one fixed scenario, such as the choice model or the currency
 * lists, are plain slots without a table. The interface language is set to Russian before the
 * first case, and the Russian titles expected later depend on it. The links case also routes
 * opened addresses back into this object, so it can compare what would have reached the browser.
 */
#include "TestEnvironment.h"
#include "TestMain.h"

#include "features/money/DepositCurrencies.h"
#include "ui/kit/GlassChoice.h"
#include "ui/kit/GlassChoiceModel.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/KitLayout.h"
#include "features/money/PaymentMethods.h"
#include "ui/kit/SiteLinks.h"

#include <QDesktopServices>
#include <QTest>

// The small rules of the kit: the choice filter and list height, the column
// and heading fits, the payment methods, the currency tables, the site links,
// how far a scrolling area moves to show the keyboard's control.
class KitRulesTest : public QObject
{
    Q_OBJECT
    QList<QUrl> m_opened;

public Q_SLOTS:
    // Has to be a slot, since QDesktopServices calls it by name through the meta-object. It is
    // public because Qt Test runs private slots as test cases.
    void openUrl(const QUrl &url) { m_opened.append(url); }

private Q_SLOTS:
    // Qt Test calls this once, before the first case, so the language chosen here holds for the
    // later ones.
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    // The expected ids stand in the order of the choices, so a filter that reordered its matches
    // would fail too.
    void choiceFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("matches");
        QTest::newRow("empty") << QString() << QStringList{"usdt_trc20", "usdt_ton", "btc", "rub"};
        // Spaces and line breaks are trimmed before the search; what is left is empty and
        // therefore keeps all four choices, as no query does.
        QTest::newRow("only spaces") << QStringLiteral("  \n ") << QStringList{"usdt_trc20", "usdt_ton", "btc", "rub"};
        QTest::newRow("title, any case") << QStringLiteral("tether") << QStringList{"usdt_trc20", "usdt_ton"};
        QTest::newRow("detail") << QStringLiteral("TRC") << QStringList{"usdt_trc20"};
        // The underscore occurs in neither title nor detail, so this match can come from the id
        // alone.
        QTest::newRow("id only") << QStringLiteral("_ton") << QStringList{"usdt_ton"};
        // Ignoring case has to work beyond ASCII: the capitals must find "Рубль".
        QTest::newRow("cyrillic, any case") << QStringLiteral("РУБЛЬ") << QStringList{"rub"};
        QTest::newRow("trimmed") << QStringLiteral("  btc ") << QStringList{"btc"};
        // The query is sought as one string. "Tether" is in the title and "ton" in the id of
        // usdt_ton, yet no single field holds both words together, so nothing matches.
        QTest::newRow("one piece, not words") << QStringLiteral("Tether TON") << QStringList{};
        QTest::newRow("across title and detail") << QStringLiteral("Tether TON") << QStringList{};
        QTest::newRow("none") << QStringLiteral("zzz") << QStringList{};
    }
    void choiceFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, matches);
        // The first two choices share a title, so a query on the title finds both, and only the
        // detail or the id tells them apart.
        const QList<GlassChoice> choices{
            {QStringLiteral("usdt_trc20"), QStringLiteral("USDT · Tether"), QStringLiteral("TRC-20")},
            {QStringLiteral("usdt_ton"), QStringLiteral("USDT · Tether"), QStringLiteral("The Open Network")},
            {QStringLiteral("btc"), QStringLiteral("BTC · Bitcoin"), QString()},
            {QStringLiteral("rub"), QStringLiteral("Рубль"), QString()},
        };
        QStringList got;
        for (const GlassChoice &c : GlassChoice::filter(choices, query))
            got << c.id;
        QCOMPARE(got, matches);
    }

    void listHeight_data()
    {
        QTest::addColumn<int>("matches");
        QTest::addColumn<qreal>("height");
        // An empty result keeps the height of one row, 80. Each match adds 80 until the cap of
        // 300: three give 240, while four would need 320 and get 300.
        QTest::newRow("none") << 0 << 80.0;
        QTest::newRow("one") << 1 << 80.0;
        QTest::newRow("two") << 2 << 160.0;
        QTest::newRow("three") << 3 << 240.0;
        QTest::newRow("four") << 4 << 300.0;
        QTest::newRow("forty") << 40 << 300.0;
    }
    void listHeight()
    {
        QFETCH(int, matches);
        QFETCH(qreal, height);
        QCOMPARE(GlassChoice::listHeight(matches), height);
    }

    // The tile shows the selected option, or the picker's title when the
    // selection matches nothing; the model follows query and selection.
    void choiceModel()
    {
        // The second choice has no "detail" key; its detail must then read as an empty string,
        // which is checked below once it is selected.
        GlassChoiceModel model;
        model.setChoicesVariant({QVariantMap{{"id", "a"}, {"title", "Альфа"}, {"detail", "первая"}},
                                 QVariantMap{{"id", "b"}, {"title", "Бета"}}});
        QVERIFY(!model.hasSelection());
        model.setSelection(QStringLiteral("b"));
        QVERIFY(model.hasSelection());
        QCOMPARE(model.selectedTitle(), QStringLiteral("Бета"));
        QCOMPARE(model.selectedDetail(), QString());
        // With no query set both choices are listed, so row 1 is "b".
        QCOMPARE(model.data(model.index(1), GlassChoiceModel::SelectedRole).toBool(), true);
        QCOMPARE(model.listHeight(), 160.0);
        // "перв" occurs in the detail "первая" of "a" and nowhere in "b", so one row is left.
        model.setQuery(QStringLiteral("перв"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), GlassChoiceModel::ChoiceIdRole).toString(), QStringLiteral("a"));
        // Row 0 now shows "a" while "b" was the one selected: the mark belongs to the id and must
        // not pass to whichever row remains.
        QCOMPARE(model.data(model.index(0), GlassChoiceModel::SelectedRole).toBool(), false);
        // An id that no choice has counts as no selection, even though a valid one was set before.
        model.setSelection(QStringLiteral("zzz"));
        QVERIFY(!model.hasSelection());
    }

    void columns_data()
    {
        QTest::addColumn<qreal>("offered");
        QTest::addColumn<qreal>("ideal");
        QTest::addColumn<bool>("sideBySide");
        // main column at least 600, side column 320, 24 apart: 944 in all.
        QTest::newRow("exactly fits") << 944.0 << 0.0 << true;
        QTest::newRow("just too narrow") << 943.0 << 0.0 << false;
        // An ideal width above the minimum replaces it: 700 + 24 + 320 = 1044, so 1000 is too
        // narrow and the next row fits exactly. An ideal of 0, as in the rows above, leaves the
        // minimum of 600 in force.
        QTest::newRow("wide main content") << 1000.0 << 700.0 << false;
        QTest::newRow("wide enough for it") << 1044.0 << 700.0 << true;
    }
    void columns()
    {
        QFETCH(qreal, offered);
        QFETCH(qreal, ideal);
        QFETCH(bool, sideBySide);
        // The gap of 24 is not an argument but belongs to KitLayout; changing it there moves the
        // limits in the table.
        QCOMPARE(KitLayout::columnsSideBySide(offered, ideal, 600, 320), sideBySide);
    }

    void headingRow()
    {
        QVERIFY(KitLayout::headingRowFits(500, 300, 168));  // 300 + 32 + 168
        QVERIFY(!KitLayout::headingRowFits(499, 300, 168));
        // Without actions 16 is still needed beside the text, half of the 32 needed with them: 300
        // + 16 = 316 fits and 315 does not.
        QVERIFY(KitLayout::headingRowFits(316, 300, 0)); // no actions: subtitle alone
        QVERIFY(!KitLayout::headingRowFits(315, 300, 0));
    }

    void paymentMethods_data()
    {
        QTest::addColumn<bool>("stripe");
        QTest::addColumn<bool>("crypto");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("wallet");
        QTest::addColumn<QStringList>("codes");
        // "sbp" has no flag of its own and comes first in each row, so it is offered even when the
        // four others are off.
        QTest::newRow("none: SBP alone") << false << false << false << false << QStringList{"sbp"};
        QTest::newRow("all, fixed order") << true << true << true << true
                                          << QStringList{"sbp", "card", "wallet", "stripe", "crypto"};
        QTest::newRow("stripe and crypto") << true << true << false << false << QStringList{"sbp", "stripe", "crypto"};
    }
    void paymentMethods()
    {
        QFETCH(bool, stripe);
        QFETCH(bool, crypto);
        QFETCH(bool, card);
        QFETCH(bool, wallet);
        QFETCH(QStringList, codes);
        QStringList got;
        // Four flags of one type: swapping two would still compile. Their order here differs from
        // the order of the resulting codes, where card and wallet come before stripe.
        for (const auto &m : PaymentMethods::shown(stripe, crypto, card, wallet))
            got << m.code;
        QCOMPARE(got, codes);
    }

    // "Dodazu" and "Stripe · USD" are names; the Stripe choice reads with
    // what it is.
    void paymentTitles()
    {
        // With stripe and wallet on, the fixed order gives sbp at 0, wallet at 1 and stripe at 2;
        // the indexes below rest on that.
        const auto methods = PaymentMethods::shown(true, false, false, true);
        QCOMPARE(methods.at(1).title, QStringLiteral("Dodazu"));
        QCOMPARE(methods.at(2).title, QStringLiteral("Stripe \u00B7 USD"));
        QCOMPARE(methods.at(2).accessibleName, QStringLiteral("Stripe \u00B7 Зарубежная карта \u00B7 USD"));
        QCOMPARE(methods.at(0).title, QStringLiteral("СБП"));
        // QML asks in the language it binds to, whatever the interface's is.
        const QVariantList english = PaymentMethods::methods(false, true, false, false, QStringLiteral("en"));
        QCOMPARE(english.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Cryptocurrency"));
        // A null language means the interface's own, here the Russian set in initTestCase.
        const QVariantList current = PaymentMethods::methods(false, true, false, false, QString());
        QCOMPARE(current.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Криптовалюта"));
    }

    void depositCurrencies()
    {
        QCOMPARE(DepositCurrencies::fiat(),
                 (QStringList{"RUB", "USD", "EUR", "AED", "GBP", "CNY", "SAR", "KZT", "UAH", "CHF", "TRY"}));
        // Eleven is also the length of the fiat list, and the loop below asks for a symbol for
        // each of its codes. A new currency therefore needs a place in the list, a symbol and a
        // new count here.
        QCOMPARE(DepositCurrencies::symbols().size(), 11);
        for (const QString &code : DepositCurrencies::fiat())
            QVERIFY2(!DepositCurrencies::symbol(code).isEmpty(), qPrintable(code));
        QCOMPARE(DepositCurrencies::symbol(QStringLiteral("AED")), QString::fromUtf16(u"\u062F.\u0625"));
        QCOMPARE(DepositCurrencies::symbol(QStringLiteral("SAR")), QString::fromUtf16(u"\uFDFC"));
        QCOMPARE(DepositCurrencies::symbol(QStringLiteral("CHF")), QStringLiteral("Fr"));
        // A code outside the fiat list gives an empty string, not the code itself.
        QCOMPARE(DepositCurrencies::symbol(QStringLiteral("BTC")), QString());
    }

    void rootPages_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QUrl>("root");
        // The slash matters: QUrl treats an empty path and "/" as different, so the root page must
        // carry it.
        QTest::newRow("site") << QStringLiteral("https://velmorrant.example") << QUrl("https://velmorrant.example/");
        QTest::newRow("path and query dropped") << QStringLiteral("https://velmorrant.example/ru/?a=1#x")
                                                << QUrl("https://velmorrant.example/");
        QTest::newRow("loopback double keeps its port") << QStringLiteral("http://127.0.0.1:8787")
                                                        << QUrl("http://127.0.0.1:8787/");
        // A setting without a host, or with a scheme other than http and https, gives an empty
        // QUrl instead of a guess.
        QTest::newRow("no host") << QStringLiteral("https://") << QUrl();
        QTest::newRow("other scheme") << QStringLiteral("ftp://velmorrant.example") << QUrl();
    }
    void rootPages()
    {
        QFETCH(QString, setting);
        QFETCH(QUrl, root);
        QCOMPARE(SiteLinks::rootPage(setting), root);
    }

    // A viewport of 400 at 100 over content 0–1000 (highest position 600),
    // a margin of 16.
    void revealPosition_data()
    {
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("end");
        QTest::addColumn<qreal>("position");
        QTest::newRow("inside: stays") << 200.0 << 260.0 << 100.0;
        // The limits themselves count as inside: 100 + 16 = 116 at the top and 100 + 400 - 16 =
        // 484 at the bottom.
        QTest::newRow("inside, margins exact") << 116.0 << 484.0 << 100.0;
        QTest::newRow("above: to its top less the margin") << 60.0 << 100.0 << 44.0;
        QTest::newRow("cut by the top") << 90.0 << 140.0 << 74.0;
        // Moving down puts the end, plus the margin, at the viewport's lower edge: 740 + 16 - 400
        // = 356.
        QTest::newRow("below: its bottom plus the margin") << 700.0 << 740.0 << 356.0;
        QTest::newRow("cut by the bottom") << 480.0 << 520.0 << 136.0;
        // 4 - 16 would be -12 and is held at 0; in the next row 998 + 16 - 400 = 614 is held at
        // 600.
        QTest::newRow("at the content's top: no further than the start") << 4.0 << 40.0 << 0.0;
        QTest::newRow("at the content's end: no further than the end") << 960.0 << 998.0 << 600.0;
        // A control 550 long cannot fit into 400. Its start at 150 is already on show, so nothing
        // moves; aligning its end would push that start out of view.
        QTest::newRow("too long, start on show: stays") << 150.0 << 700.0 << 100.0;
        QTest::newRow("too long, start above: its start") << 50.0 << 700.0 << 34.0;
        QTest::newRow("too long, below: its start") << 600.0 << 1000.0 << 584.0;
    }
    void revealPosition()
    {
        QFETCH(qreal, start);
        QFETCH(qreal, end);
        QFETCH(qreal, position);
        QCOMPARE(KeyboardFocus::revealPosition(100, 400, start, end, 16, 0, 600), position);
    }
    // The highest position, -100, lies below the lowest, 0. The lowest has to win, or the content
    // would be pulled away from its start.
    void revealWithoutRoom()
    {
        // Content shorter than the viewport stays at its start.
        QCOMPARE(KeyboardFocus::revealPosition(0, 400, 300, 380, 16, 0, -100), 0.0);
        // Tab and Shift+Tab count as the keyboard. A click does not, nor does OtherFocusReason,
        // which focus set from code usually carries.
        QVERIFY(KeyboardFocus::isKeyboardReason(Qt::TabFocusReason));
        QVERIFY(KeyboardFocus::isKeyboardReason(Qt::BacktabFocusReason));
        QVERIFY(!KeyboardFocus::isKeyboardReason(Qt::MouseFocusReason));
        QVERIFY(!KeyboardFocus::isKeyboardReason(Qt::OtherFocusReason));
    }

    void mayOpen_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("allowed");
        // An accepted address has the shape SiteLinks::rootPage returns: scheme, host, perhaps a
        // port, and the path "/". Plain http passes for the loopback address but not for a named
        // host.
        QTest::newRow("https root") << QUrl("https://velmorrant.example/") << true;
        QTest::newRow("plain http") << QUrl("http://velmorrant.example/") << false;
        QTest::newRow("http loopback") << QUrl("http://127.0.0.1:8787/") << true;
        QTest::newRow("user info") << QUrl("https://me@velmorrant.example/") << false;
        QTest::newRow("query") << QUrl("https://velmorrant.example/?x=1") << false;
        QTest::newRow("deeper path") << QUrl("https://velmorrant.example/pay") << false;
        QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
        QTest::newRow("empty") << QUrl() << false;
    }
    void mayOpen()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, allowed);
        QCOMPARE(SiteLinks::mayOpen(url), allowed);
    }

    // The links open their build-setting pages in the browser and name the
    // host for the screen reader.
    void linksOpenTheirPages()
    {
        // Both handlers must be in place before a link is opened, or the system browser would
        // start. Both schemes are taken because a root page may be https or http.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
        SiteLinks &links = SiteLinks::instance();
        QVERIFY(links.openMainSite());
        QVERIFY(links.openWebVersion());
        // Comparing the whole list checks the order and also that each call opened exactly one
        // page.
        QCOMPARE(m_opened, (QList<QUrl>{links.mainSite(), links.webVersion()}));
        QCOMPARE(links.mainSite().path(), QStringLiteral("/"));
        QCOMPARE(links.mainSiteAccessibleName(),
                 QStringLiteral("VELMORRANT \u2014 Главный сайт \u2014 ") + links.mainSiteHost());
        QCOMPARE(links.webVersionAccessibleName(), QStringLiteral("Веб-версия \u2014 ") + links.webVersionHost());
        QCOMPARE(links.webVersionAccessibleName(QStringLiteral("en")),
                 QStringLiteral("Web version \u2014 ") + links.webVersionHost());
        // The handlers are global to the process and point at this object, so they are taken off
        // when the case is done.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
};

WALLET_TEST_MAIN(KitRulesTest)
#include "tst_kitrules.moc"
