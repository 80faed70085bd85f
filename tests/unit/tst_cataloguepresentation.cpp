// The catalogue's presentation rules: product names, brands, the natural
// order, product keys and groups, region labels, currency units, the offer
// filter and order, the item index and the family rail's edges.
#include "TestEnvironment.h"
#include "TestMain.h"
#include "features/catalogue/CatalogueNaturalOrder.h"
#include "features/catalogue/CataloguePresentation.h"
#include "localization/L.h"

#include <QTest>

namespace {

// The fields are filled by position, so a change to their order in CatalogueItem has to be
// followed here. Without a region argument the item has a null region, and without a platform it
// has none at all.
CatalogueItem item(const QString &id, const QString &name, const QString &region = QString(),
                   std::optional<QString> platform = std::nullopt)
{
    return CatalogueItem{id, name, region, platform, QString(), std::nullopt};
}

// Totals are in hundredths: 1250 is searched for as 12.50. Passing nullopt leaves the offer
// without a price, which is different from a price of zero.
CatalogueOffer offer(const QString &id, const QString &name, const QString &region, std::optional<qint64> total,
                     bool available = true)
{
    CatalogueOffer o;
    o.id = id;
    o.name = name;
    o.region = region;
    o.quantityMin = 1;
    o.quantityMax = 10;
    o.available = available;
    if (total)
        o.price = CataloguePrice{*total, 0, *total};
    return o;
}

// Turns the ordering into -1, 0 or 1, so that a table can hold the expected result as an int and
// the reversed comparison can be checked by negating it.
int sign(std::weak_ordering order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

// The slots work in pairs: the one ending in _data supplies the rows, and its namesake fetches
// them by column name. A renamed column must therefore be renamed in both.
class CataloguePresentationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        // The language is set before any table is built, because region_data calls L() for its
        // expected labels and the code under test must answer in the same language.
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    // The name is trimmed, a closing "(region)" is removed only if it names the item's own region,
    // and the space left before it goes too.
    void productName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("expected");
        QTest::newRow("suffix and spaces") << "  Steam Gift Card (TR) " << "TR" << "Steam Gift Card";
        QTest::newRow("another region keeps it") << "Steam Gift Card (TR)" << "US" << "Steam Gift Card (TR)";
        QTest::newRow("no region: trimmed only") << "\tSteam (TR)\n" << "" << "Steam (TR)";
        // Removing the suffix here would leave nothing to show, so the name stays whole.
        QTest::newRow("only the suffix") << "(TR)" << "TR" << "(TR)";
        QTest::newRow("space left before the suffix") << "Gift  (LATAM)" << "LATAM" << "Gift";
        // The name spells é as e plus a combining accent, the region as one character. They must
        // be treated as equal, or the suffix would stay.
        QTest::newRow("canonically equal region")
            << QStringLiteral("Gift (Cafe\u0301)") << QStringLiteral("Caf\u00e9") << "Gift";
    }
    void productName()
    {
        QFETCH(QString, name);
        QFETCH(QString, region);
        QTEST(CataloguePresentation::productName(item(QStringLiteral("id"), name, region)), "expected");
    }

    // Names that begin with one of the Apple product words share one brand. Other names are their
    // own brand, and a blank one falls back to the item's id.
    void brand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iTunes") << "iTunes 500 RUB" << "Apple";
        // The two spaces on either side of the ampersand must not prevent the match.
        QTest::newRow("App Store & iTunes, spaced") << "App Store  &  iTunes (US)" << "Apple";
        QTest::newRow("upper case") << "APPLE Gift Card" << "Apple";
        QTest::newRow("Apple alone") << "Apple" << "Apple";
        // Apple must be a whole word at the start: a longer word beginning with it does not count,
        // and neither does one that merely contains it, as in the next row.
        QTest::newRow("Applesauce") << "Applesauce" << "Applesauce";
        QTest::newRow("Pineapple") << "Pineapple Card" << "Pineapple Card";
        QTest::newRow("blank name: the id") << "   " << "item-7";
    }
    void brand()
    {
        QFETCH(QString, name);
        QTEST(CataloguePresentation::brand(item(QStringLiteral("item-7"), name, QStringLiteral("US"))), "expected");
    }

    // Apple is put ahead of the natural order, which would place Airbnb first, and the repeated
    // Zeta appears once.
    void orderedBrands()
    {
        QCOMPARE(CataloguePresentation::orderedBrands({"Zeta", "Airbnb", "Apple", "Bravo", "Zeta"}),
                 QStringList({"Apple", "Airbnb", "Bravo", "Zeta"}));
        // Apple is not added when the input lacks it. The lower-case airbnb still sorts by letter,
        // and 9 comes before 10 because numbers are compared by value.
        QCOMPARE(CataloguePresentation::orderedBrands({"Card 10", "airbnb", "Card 9"}),
                 QStringList({"airbnb", "Card 9", "Card 10"}));
    }

    // Texts are compared run by run, words as words and digits as numbers. The expected value is
    // the sign for a against b.
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("2 before 10") << "Card 2" << "Card 10" << -1;
        // A space followed by exactly three digits continues the number, so this is 1000 against
        // 999 and not 1 against 999.
        QTest::newRow("grouped thousand after 999") << "Card 1 000" << "Card 999" << 1;
        QTest::newRow("500 RUB before 1 000 RUB") << "Card 500 RUB" << "Card 1 000 RUB" << -1;
        // Comma and point both mark decimals, so 10.5 is greater than 10.25, although 5 is less
        // than 25 when the digits are read alone.
        QTest::newRow("decimal comma") << "10,5" << "10.25" << 1;
        QTest::newRow("no-break space groups") << QStringLiteral("1\u00a0000") << "1001" << -1;
        QTest::newRow("narrow no-break space groups") << QStringLiteral("2\u202f500") << "999" << 1;
        // Four digits do not form a group, so the first number is 1 and already decides against
        // 10000.
        QTest::newRow("four digits after a space stay apart") << "1 0000" << "10000" << -1;
        QTest::newRow("first runs decide") << "x" << "x 1" << -1;
        QTest::newRow("fewer runs first") << "Plan" << "Plan 2" << -1;
        QTest::newRow("letter case ignored") << "steam" << "STEAM" << 0;
        // The first differing run decides: Alpha comes before beta, and the larger number behind
        // it is not considered.
        QTest::newRow("text runs") << "Alpha 5" << "beta 1" << -1;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(sign(CataloguePresentation::compare(a, b)), expected);
        // Swapping the arguments must flip the sign and keep a tie a tie; a sort that uses this
        // comparison depends on it.
        QCOMPARE(sign(CataloguePresentation::compare(b, a)), -expected);
    }

    void equalNumbersFallBackToTheWholeText()
    {
        // One number in both, written differently: the runs are equal, the
        // whole texts decide.
        const QString grouped = QStringLiteral("12 345,67");
        const QString plain = QStringLiteral("12345.67");
        QCOMPARE(sign(CataloguePresentation::compare(grouped, plain)),
                 sign(CatalogueNaturalKey::collate(grouped, plain)));
        // The comparison above would also pass if both results were zero, so this one makes sure
        // that the two spellings are really ordered.
        QVERIFY(CataloguePresentation::compare(grouped, plain) != 0);
    }

    // Items with the region GLOBAL or two capital letters get a key from their name, which lets
    // regional variants of a product meet. Other items are keyed by their own id and stay alone.
    void productKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("expected");
        QTest::newRow("GLOBAL") << "Steam" << "GLOBAL" << "" << "regional:5:Steam";
        QTest::newRow("two capitals") << "Steam (KZ)" << "KZ" << "" << "regional:5:Steam";
        // The number counts the name without the platform. A product actually named SteamPC would
        // get 7 instead of 5, so the two keys cannot collide.
        QTest::newRow("platform appended") << "Steam" << "US" << "PC" << "regional:5:SteamPC";
        // Four Cyrillic letters take two bytes each in UTF-8, hence 8.
        QTest::newRow("UTF-8 bytes counted") << "Ключ" << "TR" << "" << "regional:8:Ключ";
        QTest::newRow("lower case region") << "Steam" << "us" << "" << "category:i1";
        QTest::newRow("EU-1") << "Steam" << "EU-1" << "" << "category:i1";
        QTest::newRow("no region") << "Steam" << "" << "" << "category:i1";
        QTest::newRow("three letters") << "Steam" << "USA" << "" << "category:i1";
    }
    void productKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, region);
        QFETCH(QString, platform);
        // The table has no way to hold a missing value, so an empty cell stands for an item
        // without a platform.
        const std::optional<QString> platformValue = platform.isEmpty() ? std::nullopt : std::optional(platform);
        QTEST(CataloguePresentation::productKey(item(QStringLiteral("i1"), name, region, platformValue)), "expected");
    }

    void composedAndDecomposedNamesShareAKey()
    {
        const QString composed = CataloguePresentation::productKey(item("a", QStringLiteral("Caf\u00e9"), "TR"));
        const QString decomposed = CataloguePresentation::productKey(item("b", QStringLiteral("Cafe\u0301"), "TR"));
        QCOMPARE(composed, decomposed);
        // The length is taken after composing: C, a and f are one byte each and é is two, which
        // makes 5. The decomposed spelling would count 6.
        QCOMPARE(composed, QStringLiteral("regional:5:Caf\u00e9"));
    }

    void products()
    {
        const QList<CatalogueItem> items{
            item("s-us", "Steam (US)", "US"),    item("x", "Xbox (LATAM)", "LATAM"), item("s-tr", "Steam (TR)", "TR"),
            item("s-us", "Other name", "GLOBAL"), item("x2", "Xbox (EU-1)", "EU-1"),
        };
        // Five items make three groups: the two Steam cards join, while LATAM and EU-1 are not
        // two-letter regions, so each Xbox item keeps a group of its own despite the equal names.
        const QList<CatalogueProductGroup> groups = CataloguePresentation::products(items);
        QCOMPARE(groups.size(), 3);
        // The group takes its id from its first variant and its name from the product name without
        // the region suffix.
        QCOMPARE(groups[0].id, QStringLiteral("s-us"));
        QCOMPARE(groups[0].name, QStringLiteral("Steam"));
        // A repeated id is one variant: the first occurrence wins.
        QCOMPARE(groups[0].variants.size(), 2);
        QCOMPARE(groups[0].variants[1].id, QStringLiteral("s-tr"));
        QCOMPARE(groups[1].key, QStringLiteral("category:x"));
        QCOMPARE(groups[1].name, QStringLiteral("Xbox"));
        QCOMPARE(groups[2].key, QStringLiteral("category:x2"));
    }

    void index()
    {
        const QList<CatalogueItem> items{
            item("z", "Zeta Card (US)", "US"), item("it", "iTunes (US)", "US"), item("ab", "Airbnb (US)", "US"),
            item("as", "App Store & iTunes (TR)", "TR"), item("it2", "iTunes (CA)", "CA"), item("z", "Zeta Card (US)", "US"),
        };
        // The input mixes brands and repeats z, so that the flat list, the brand lists and the
        // product groups each show how they treat duplicates.
        const CatalogueIndex index(items);
        QCOMPARE(index.items, items);
        QCOMPARE(index.brands, QStringList({"Apple", "Airbnb", "Zeta Card"}));
        // Every item under its brand, duplicates included; groups once.
        QCOMPARE(index.byBrand.value("Zeta Card").size(), 2);
        QCOMPARE(index.byBrand.value("Apple").size(), 3);
        // The four are Zeta Card, iTunes, Airbnb and App Store & iTunes. The repeated z adds no
        // group, and the US and CA iTunes cards share one.
        QCOMPARE(index.products.size(), 4);
        // One brand can hold several products: iTunes and App Store & iTunes are both Apple but
        // have different names and so different keys.
        QCOMPARE(index.productsByBrand.value("Apple").size(), 2);
        QCOMPARE(index.productsByBrand.value("Apple")[0].variants.size(), 2); // iTunes US and CA
        QVERIFY(index.product(QStringLiteral("regional:6:iTunes")));
        // An unknown key gives an empty result, so callers have to check before using it.
        QVERIFY(!index.product(QStringLiteral("regional:4:None")));
        QVERIFY(CatalogueIndex().brands.isEmpty());
    }

    // The two 500 RUB names differ only in case and compare as equal, so the id decides. The input
    // has c before a, so keeping the input order on ties would not pass.
    void sortedByName()
    {
        const QList<CatalogueItem> sorted = CataloguePresentation::sortedByName(
            {item("b", "Card 1 000 RUB", "RU"), item("c", "card 500 RUB", "RU"), item("a", "Card 500 RUB", "RU")});
        // Name, then id.
        QCOMPARE(sorted[0].id, QStringLiteral("a"));
        QCOMPARE(sorted[1].id, QStringLiteral("c"));
        QCOMPARE(sorted[2].id, QStringLiteral("b"));
    }

    void region_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "ru" << "";
        // This label comes from the interface language, not from the locale argument: the locale
        // is English here, yet the expected text is what L() returns.
        QTest::newRow("AE") << "AE" << "en" << L("Объединённые Арабские Эмираты") + QStringLiteral(" \u00B7 AE");
        // GLOBAL is shown as a label alone, without the code that follows a country name.
        QTest::newRow("GLOBAL") << "GLOBAL" << "ru" << L("Все регионы");
        QTest::newRow("LATAM") << "LATAM" << "ru" << "LATAM";
        // A code that has no known name is shown as it is, not as a blank or a doubled code.
        QTest::newRow("unknown pair") << "QQ" << "ru" << "QQ";
        QTest::newRow("Russian name") << "TR" << "ru" << QStringLiteral("Турция \u00B7 TR");
        QTest::newRow("English name") << "US" << "en" << QStringLiteral("United States \u00B7 US");
        QTest::newRow("Chinese") << "US" << "zh_Hans" << QStringLiteral("美国 \u00B7 US");
        QTest::newRow("not letters") << "1A" << "ru" << "1A";
    }
    void region()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QTEST(CataloguePresentation::region(code, locale), "expected");
    }

    // The unit is the first currency code that stands as a word of its own, returned in capitals.
    // A name without one gives an empty string.
    void unit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case") << "Steam 500 try" << "TRY";
        QTest::newRow("before a word") << "10 usd Gift Card" << "USD";
        QTest::newRow("none") << "Card 100" << "";
        // USD is followed by another letter here, so it is not a word and must not be found.
        QTest::newRow("part of a word") << "USDT 5" << "";
        QTest::newRow("the first") << "EUR 5 = USD 6" << "EUR";
    }
    void unit()
    {
        QFETCH(QString, name);
        QTEST(CataloguePresentation::unit(name), "expected");
    }

    // The results are positions in the offer list, not ids. That keeps offers 2 and 4 apart
    // although they share the id o3.
    void indices_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("availableOnly");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QList<int>>("expected");
        // 0 US 10 USD 1000.00 | 1 TR 100 TRY unpriced | 2 US 5 USD 12.50 |
        // 3 TR 50 TRY 500.00 unavailable | 4 US 5 USD 12.50 (same as 2)
        QTest::newRow("nominal: region, unit, name (50 before 100), position")
            << "" << "" << "" << false << "nominal" << QList<int>{3, 1, 2, 4, 0};
        QTest::newRow("price up: unpriced last") << "" << "" << "" << false << "price-up" << QList<int>{2, 4, 3, 0, 1};
        // Only the prices are reversed: the tied 2 and 4 stay in input order, and the unpriced
        // offer is still last rather than first.
        QTest::newRow("price down") << "" << "" << "" << false << "price-down" << QList<int>{0, 3, 2, 4, 1};
        QTest::newRow("region") << "" << "TR" << "" << false << "nominal" << QList<int>{3, 1};
        QTest::newRow("unit") << "" << "" << "USD" << false << "nominal" << QList<int>{2, 4, 0};
        // Only offer 3 is dropped. Offer 1 has no price but is marked available, so it stays.
        QTest::newRow("available only") << "" << "" << "" << true << "nominal" << QList<int>{1, 2, 4, 0};
        // The search text is trimmed and matched as a part of the price text, so 12.5 finds 12.50.
        QTest::newRow("search by price text") << " 12.5 " << "" << "" << false << "nominal" << QList<int>{2, 4};
        // A whole amount is searched with its two decimals and without grouping: 100000 hundredths
        // read 1000.00, which contains 1000.0.
        QTest::newRow("search whole roubles") << "1000.0" << "" << "" << false << "nominal" << QList<int>{0};
        QTest::newRow("search ignores case") << "try" << "" << "" << false << "nominal" << QList<int>{3, 1};
    }
    void indices()
    {
        QFETCH(QString, search);
        QFETCH(QString, region);
        QFETCH(QString, unit);
        QFETCH(bool, availableOnly);
        QFETCH(QString, sort);
        const QList<CatalogueOffer> offers{
            offer("o1", "10 USD", "US", 100000), offer("o2", "100 TRY", "TR", std::nullopt),
            offer("o3", "5 USD", "US", 1250),    offer("o4", "50 TRY", "TR", 50000, false),
            offer("o3", "5 USD", "US", 1250),
        };
        QTEST(CataloguePresentation::indices(offers, search, region, unit, availableOnly, sort), "expected");
        // No offers must give no positions under every combination of filters and sort orders in
        // the table.
        QVERIFY(CataloguePresentation::indices({}, search, region, unit, availableOnly, sort).isEmpty());
    }

    // An edge is reported when content is hidden on that side. The largest regular offset is
    // content minus container, 900 - 600 = 300 in the scrolling rows.
    void railEdges_data()
    {
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("container");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("all fit") << 500.0 << 600.0 << 0.0 << false << false;
        // A small overflow is tolerated, so both edges stay off even though 4 points are hidden on
        // the right.
        QTest::newRow("overflow of 4 counts as fitting") << 604.0 << 600.0 << 0.0 << false << false;
        QTest::newRow("at the start") << 900.0 << 600.0 << 0.0 << false << true;
        // A negative offset, as in an elastic scroll, counts as the start; the left edge must not
        // appear.
        QTest::newRow("bounced before the start") << 900.0 << 600.0 << -30.0 << false << true;
        QTest::newRow("in the middle") << 900.0 << 600.0 << 150.0 << true << true;
        QTest::newRow("9 pt in is still the start") << 900.0 << 600.0 << 9.0 << false << true;
        // 300 - 291 leaves 9 points, the same tolerance at the end as the previous row has at the
        // start.
        QTest::newRow("near the end") << 900.0 << 600.0 << 291.0 << true << false;
        QTest::newRow("beyond the end") << 900.0 << 600.0 << 400.0 << true << false;
    }
    void railEdges()
    {
        QFETCH(double, content);
        QFETCH(double, container);
        QFETCH(double, offset);
        const CatalogueRailEdges edges = CatalogueRailEdges::compute(content, container, offset);
        QTEST(edges.left, "left");
        QTEST(edges.right, "right");
    }

    void railFade()
    {
        QCOMPARE(CatalogueRailEdges::fadeStop(1), 0.15);
        // Zero must give a usable stop as well, not the result of a division by zero.
        QCOMPARE(CatalogueRailEdges::fadeStop(0), 0.15);
        QCOMPARE(CatalogueRailEdges::fadeStop(100), 0.15);
        // The stop shrinks for larger values: 0.06 of 400 is 24. The same 24 would be 0.24 of 100,
        // more than the 0.15 expected above.
        QCOMPARE(CatalogueRailEdges::fadeStop(400), 0.06);
    }
};

WALLET_TEST_GUILESS_MAIN(CataloguePresentationTest)
#include "tst_cataloguepresentation.moc"
