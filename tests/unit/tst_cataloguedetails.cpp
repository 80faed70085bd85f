// The product sheet's rules without a window: the offer choice and its
// repair, the typed quantity, the blocked products, the variant switch's
// reset, what a quote and an order send, the pickers' choices, the e-mail
// note of delivered codes and the variants an opening gathers.
#include "TestEnvironment.h"
#include "TestMain.h"
#include "features/catalogue/CatalogueDetailsState.h"
#include "features/catalogue/CatalogueOrderRules.h"
#include "features/catalogue/CatalogueViewModel.h"
#include "localization/L.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds an offer that can be ordered in quantities from 1 to 10 unless a test says otherwise. The
// price is the same for each one, so no result here depends on price.
CatalogueOffer catalogueOffer(const QString &id, const QString &name, const QString &region, bool available = true,
                     qint64 least = 1, qint64 most = 10)
{
    CatalogueOffer o;
    o.id = id;
    o.name = name;
    o.region = region;
    o.quantityMin = least;
    o.quantityMax = most;
    o.available = available;
    o.price = CataloguePrice{1000, 30, 1030};
    return o;
}

// Sets the id, the name and the region; the remaining values stay empty.
CatalogueItem catalogueItem(const QString &id, const QString &name, const QString &region)
{
    return CatalogueItem{id, name, region, std::nullopt, QString(), std::nullopt};
}

// Details of a product that can be ordered: the mode is "code", and neither secure input nor chat
// is asked for. The category "card-us" matters to the region switch test, which compares it with
// the selected variant.
CatalogueDetails details(QList<CatalogueOffer> offers)
{
    CatalogueDetails d;
    d.family = u"cards"_s;
    d.category = u"card-us"_s;
    d.name = u"Gift Card"_s;
    d.offers = std::move(offers);
    d.mode = u"code"_s;
    return d;
}

// Without deferred the field is left untouched and not set to false, so orderFields() can be
// tested with both. The expiry of 1000 is the boundary that the quoteCurrent() checks use.
CatalogueQuote catalogueQuote(bool deferred)
{
    CatalogueQuote q;
    q.id = u"cq-1"_s;
    q.name = u"Gift Card · 10 USD"_s;
    q.total = 1030;
    q.expires = 1000;
    if (deferred)
        q.deferred = true;
    return q;
}

} // namespace

class CatalogueDetailsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Keeps the settings these tests read or write apart from the user's own.
        isolateUserDefaults();
        // The expected texts below are in Russian, so the language is fixed and not taken from the
        // system.
        setInterfaceLanguage(u"ru"_s);
    }

    void regionsAndUnits()
    {
        CatalogueDetailsState state(details({catalogueOffer("a", "5 USD", "US"), catalogueOffer("b", "10 usd", ""), catalogueOffer("c", "1 000 ₽", "tr"),
                                             catalogueOffer("d", "50 TRY", "TR")}),
                                    {});
        // Empty regions are left out; upper case sorts before lower case.
        QCOMPARE(state.regions(), QStringList({u"TR"_s, u"US"_s, u"tr"_s}));
        // "5 USD" and "10 usd" give one unit: it is read from the offer's name, put in upper case
        // and listed once.
        QCOMPARE(state.units(), QStringList({u"TRY"_s, u"USD"_s}));
        // The rouble offer has no unit: a currency filter hides it, and a
        // region filter hides the offer without a region.
        state.filterUnit = u"USD"_s;
        // visible() returns positions in the offers list, in the order of display. Offer 1, "10
        // usd", stands before offer 0, "5 USD".
        QCOMPARE(state.visible(), QList<int>({1, 0}));
        // The unit filter is cleared first, so the next result comes from the region filter alone.
        // That match is exact: "US" finds offer 0 and nothing else.
        state.filterUnit.clear();
        state.filterRegion = u"US"_s;
        QCOMPARE(state.visible(), QList<int>({0}));
    }

    void wholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("digits") << u"7"_s << std::optional<qint64>(7);
        QTest::newRow("plus") << u"+7"_s << std::optional<qint64>(7);
        // A negative number is still a whole number here. Whether it fits an offer is decided
        // later, by reconcileSelection().
        QTest::newRow("minus") << u"-3"_s << std::optional<qint64>(-3);
        QTest::newRow("leading zeros") << u"007"_s << std::optional<qint64>(7);
        QTest::newRow("largest") << u"9223372036854775807"_s << std::optional<qint64>(std::numeric_limits<qint64>::max());
        // One more than the largest 64-bit value gives no number at all, not a wrapped or
        // shortened one.
        QTest::newRow("beyond 64 bits") << u"9223372036854775808"_s << std::optional<qint64>();
        QTest::newRow("empty") << QString() << std::optional<qint64>();
        QTest::newRow("sign alone") << u"+"_s << std::optional<qint64>();
        QTest::newRow("two signs") << u"+-7"_s << std::optional<qint64>();
        QTest::newRow("space before") << u" 7"_s << std::optional<qint64>();
        QTest::newRow("space after") << u"7 "_s << std::optional<qint64>();
        QTest::newRow("decimal point") << u"7.0"_s << std::optional<qint64>();
        QTest::newRow("word") << u"seven"_s << std::optional<qint64>();
        // A digit by Unicode's rules but not one of 0 to 9, so it is refused.
        QTest::newRow("Arabic-Indic digits") << u"٧"_s << std::optional<qint64>();
    }
    void wholeNumber()
    {
        QFETCH(QString, text);
        QTEST(CatalogueDetailsState::wholeNumber(text), "expected");
    }

    // The offer allows 1 to 10. Text that reads as a number in that range is kept exactly as
    // typed, so "+7" keeps its sign; anything else becomes the least quantity, "1".
    void reconcileKeepsAFittingQuantity_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("7") << u"7"_s << u"7"_s;
        QTest::newRow("+7") << u"+7"_s << u"+7"_s;
        QTest::newRow("bounds are inclusive") << u"10"_s << u"10"_s;
        QTest::newRow("0") << u"0"_s << u"1"_s;
        QTest::newRow("11") << u"11"_s << u"1"_s;
        QTest::newRow("empty") << QString() << u"1"_s;
        QTest::newRow("leading space") << u" 7"_s << u"1"_s;
        QTest::newRow("7.0") << u"7.0"_s << u"1"_s;
        QTest::newRow("seven") << u"seven"_s << u"1"_s;
    }
    void reconcileKeepsAFittingQuantity()
    {
        // With a single offer the choice can only land on index 0, so the rows differ in the
        // quantity alone.
        CatalogueDetailsState state(details({catalogueOffer("a", "10 USD", "US")}), {});
        QFETCH(QString, typed);
        state.quantity = typed;
        state.reconcileSelection();
        QCOMPARE(state.offerIndex, 0);
        QTEST(state.quantity, "expected");
    }

    void reconcileChoosesAnOffer()
    {
        // 0: 10 USD unavailable, 1: 5 USD, 2: 20 USD unavailable.
        CatalogueDetailsState state(details({catalogueOffer("a", "10 USD", "US", false), catalogueOffer("b", "5 USD", "US", true, 2, 4),
                                             catalogueOffer("c", "20 USD", "US", false)}),
                                    {});
        state.reconcileSelection();
        QCOMPARE(state.offerIndex, 1); // the first available one on show
        // Offer 1 allows 2 to 4, so the quantity ends at its least, 2.
        QCOMPARE(state.quantity, u"2"_s);

        // A search hides the choice: no offer until the choice is repaired.
        state.offerSearch = u"20"_s;
        // offer() looks at what is on show and not just at the stored index, so a hidden choice
        // cannot be ordered by mistake.
        QVERIFY(!state.offer());
        state.reconcileSelection();
        // "20" leaves offer 2 alone on show. It is chosen although unavailable, so callers have to
        // look at available before they order.
        QCOMPARE(state.offerIndex, 2); // nothing available: the first on show
        QVERIFY(state.offer());
        QVERIFY(!state.offer()->available);

        state.offerSearch = u"nothing like it"_s;
        state.reconcileSelection();
        // With nothing on show the index is -1 and offer() is empty, so it must be tested before
        // it is used.
        QCOMPARE(state.offerIndex, -1);
        QVERIFY(!state.offer());
    }

    void selectSetsTheLeastQuantity()
    {
        CatalogueDetailsState state(details({catalogueOffer("a", "10 USD", "US"), catalogueOffer("b", "5 USD", "US", true, 5, 20)}), {});
        state.quantity = u"8"_s; // fits the new offer, still replaced
        // Unlike reconcileSelection(), which keeps a fitting quantity, choosing an offer by hand
        // always starts from that offer's least. Here 8 lies within 5 to 20 and still becomes 5.
        state.select(1);
        QCOMPARE(state.offerIndex, 1);
        QCOMPARE(state.quantity, u"5"_s);
    }

    // Each of the three reasons blocks the product by itself. The last row shows that the mode is
    // compared with its case, so "Transfer" does not block.
    void blocked_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("expected");
        QTest::newRow("orderable") << false << false << u"code"_s << false;
        QTest::newRow("secure input") << true << false << u"code"_s << true;
        QTest::newRow("chat") << false << true << u"code"_s << true;
        QTest::newRow("transfer") << false << false << u"transfer"_s << true;
        QTest::newRow("Transfer is another word") << false << false << u"Transfer"_s << false;
    }
    void blocked()
    {
        QFETCH(bool, secure);
        QFETCH(bool, chat);
        QFETCH(QString, mode);
        CatalogueDetails d = details({catalogueOffer("a", "10 USD", "US")});
        d.requiresSecureInput = secure;
        d.chat = chat;
        d.mode = mode;
        QTEST(CatalogueDetailsState(d, {}).blocked(), "expected");
    }

    // Moves each choice away from its starting value, switches the variant, and expects the
    // starting values back. A choice left over from the old variant could otherwise reach a quote
    // for the new one.
    void regionSwitchResetsTheSheet()
    {
        CatalogueDetails d = details({catalogueOffer("a", "10 USD", "US"), catalogueOffer("b", "5 USD", "US")});
        d.fields = {CatalogueField{u"player"_s, u"ID"_s, false}};
        CatalogueDetailsState state(d, {catalogueItem("card-us", "Gift Card (US)", "US"), catalogueItem("card-tr", "Gift Card (TR)", "TR")});
        // The details and the selected variant are both "card-us" at first, so no switch is
        // waiting.
        QVERIFY(!state.regionPending());
        state.resetInputs();
        // resetInputs() makes an entry with empty text for each field of the product, so the key
        // is there before anything is typed.
        QCOMPARE(state.inputs, (QMap<QString, QString>{{u"player"_s, QString()}}));
        // select() comes before the quantity is set, because it overwrites the quantity with the
        // offer's least.
        state.select(1);
        state.quantity = u"3"_s;
        state.inputs[u"player"_s] = u"42"_s;
        state.country = u"kz"_s;
        state.quote = catalogueQuote(false);
        state.consent = true;
        state.offerSearch = u"5"_s;
        state.filterRegion = u"US"_s;
        state.filterUnit = u"USD"_s;
        state.filterStock = u"available"_s;
        state.sort = u"price-down"_s;

        state.selectedCategory = u"card-tr"_s;
        QVERIFY(state.regionPending()); // at once, before any answer
        const QUuid revision = QUuid::createUuid();
        // The revision is made by the caller and stored here, so the state records which switch it
        // is waiting for.
        state.beginRegionSwitch(revision);
        QCOMPARE(state.regionRevision, revision);
        QVERIFY(state.regionLoading);
        // The offers on hand belong to the old variant, so none stays chosen. The quantity falls
        // back to a plain "1", as there is no offer to take a least from.
        QCOMPARE(state.offerIndex, -1);
        QCOMPARE(state.quantity, u"1"_s);
        // Emptied entirely, unlike after resetInputs(), which would bring back the "player" key.
        QVERIFY(state.inputs.isEmpty());
        QVERIFY(state.country.isEmpty());
        QVERIFY(!state.quote);
        QVERIFY(!state.consent);
        QVERIFY(state.offerSearch.isEmpty() && state.filterRegion.isEmpty() && state.filterUnit.isEmpty());
        // Stock and sort return to named values, "all" and "nominal", while the search and the
        // other two filters return to empty text.
        QCOMPARE(state.filterStock, u"all"_s);
        QCOMPARE(state.sort, u"nominal"_s);
    }

    void quoteBodyHasExactlySevenKeys()
    {
        CatalogueDetails d = details({catalogueOffer("a", "10 USD", "US")});
        const QJsonObject body = CatalogueOrder::quoteBody(d, d.offers[0], 7, {{u"player"_s, QString()}, {u"server"_s, u"eu"_s}}, u"kz"_s);
        // QJsonObject lists its keys in alphabetical order, so the expected list is in that order
        // too. Comparing the full list catches an extra key as well as a missing one.
        QCOMPARE(body.keys(), QStringList({u"activationCountry"_s, u"category"_s, u"family"_s, u"fields"_s, u"offer"_s,
                                           u"quantity"_s, u"region"_s}));
        // The country goes out in upper case although it was given as "kz".
        QCOMPARE(body.value(u"activationCountry"_s).toString(), u"KZ"_s);
        QCOMPARE(body.value(u"quantity"_s).toInteger(), 7);
        QVERIFY(body.value(u"quantity"_s).isDouble()); // a JSON number, not text
        // A field left empty is still sent, with empty text, and is not dropped.
        QCOMPARE(body.value(u"fields"_s).toObject(), (QJsonObject{{u"player"_s, QString()}, {u"server"_s, u"eu"_s}}));
        QCOMPARE(body.value(u"offer"_s).toString(), u"a"_s);
        // The region comes from the offer; the details built above set none.
        QCOMPARE(body.value(u"region"_s).toString(), u"US"_s);

        // No inputs and no country: an empty object and an empty text.
        const QJsonObject bare = CatalogueOrder::quoteBody(d, d.offers[0], 1, {}, QString());
        // Compared as JSON values, because a missing key would read as undefined and fail here.
        // With toObject() or toString() it would look the same as an empty one.
        QCOMPARE(bare.value(u"fields"_s), QJsonValue(QJsonObject()));
        QCOMPARE(bare.value(u"activationCountry"_s), QJsonValue(QString()));
    }

    void orderFields()
    {
        QCOMPARE(CatalogueOrder::orderFields(catalogueQuote(false)),
                 (QJsonObject{{u"quoteId"_s, u"cq-1"_s}, {u"catalogueConsent"_s, u"catalogue-v1"_s}}));
        // A deferred quote adds a second consent to the same two fields; it does not replace the
        // first.
        QCOMPARE(CatalogueOrder::orderFields(catalogueQuote(true)),
                 (QJsonObject{{u"quoteId"_s, u"cq-1"_s}, {u"catalogueConsent"_s, u"catalogue-v1"_s},
                              {u"deferredConsent"_s, u"deferred-v1"_s}}));
        // An explicit false must act like a value that was never set: no second consent is sent.
        CatalogueQuote notDeferred = catalogueQuote(false);
        notDeferred.deferred = false;
        QCOMPARE(CatalogueOrder::orderFields(notDeferred), CatalogueOrder::orderFields(catalogueQuote(false)));
        // The deferred label also names the wait in the queue, to match the extra consent in the
        // order.
        QCOMPARE(CatalogueOrder::consentLabel(catalogueQuote(true)),
                 u"Товар, получатель, количество и регион верны. Принимаю условия заказа и ожидание в очереди."_s);
        QCOMPARE(CatalogueOrder::consentLabel(catalogueQuote(false)),
                 u"Товар, получатель, количество и регион верны. Принимаю условия исполнения заказа."_s);

        // Good strictly before it expires.
        QVERIFY(CatalogueOrder::quoteCurrent(catalogueQuote(false), 999.999));
        // At the moment of expiry the quote is already out of date: 999.999 passes, 1000 does not.
        QVERIFY(!CatalogueOrder::quoteCurrent(catalogueQuote(false), 1000));
        QVERIFY(!CatalogueOrder::quoteCurrent(catalogueQuote(false), 1001));
    }

    void textsByProduct()
    {
        QCOMPARE(CatalogueOrder::quantityLabel(u"cards"_s), u"Количество карт"_s);
        QCOMPARE(CatalogueOrder::quantityLabel(u"keys"_s), u"Количество ключей"_s);
        // A family without a wording of its own gets the general label.
        QCOMPARE(CatalogueOrder::quantityLabel(u"topups"_s), u"Количество"_s);

        const QString later = u"Коды также будут отправлены на вашу подтверждённую почту."_s;
        const QString review = u"Отправка письма требует проверки. Коды доступны здесь; повторно покупать не нужно."_s;
        QCOMPARE(CatalogueOrder::emailNote(std::nullopt), later);
        QCOMPARE(CatalogueOrder::emailNote(u"SENT"_s), u"Коды также переданы почтовому сервису для отправки на подтверждённую почту."_s);
        QCOMPARE(CatalogueOrder::emailNote(u"REVIEW"_s), review);
        // SENDING shares the text of REVIEW: the outcome of the mail is not certain, and the buyer
        // is told not to buy again.
        QCOMPARE(CatalogueOrder::emailNote(u"SENDING"_s), review);
        // States are matched with their case, so "sent" counts as unknown. It gets the same text
        // as having no state, which makes no claim that the mail went out.
        QCOMPARE(CatalogueOrder::emailNote(u"sent"_s), later);
        QCOMPARE(CatalogueOrder::emailNote(u"BOUNCED"_s), later);
    }

    void pickerChoices()
    {
        // GLOBAL and a country each once: no details; a region two variants
        // share names both.
        const QList<GlassChoice> variants = CatalogueOrder::variantChoices(
            {catalogueItem("g", "Card", "GLOBAL"), catalogueItem("tr", "Card (TR)", "TR"), catalogueItem("us-1", "Card A", "US"), catalogueItem("us-2", "Card B", "US")},
            u"ru"_s);
        QCOMPARE(variants.size(), 4);
        QCOMPARE(variants[0], (GlassChoice{u"g"_s, L("Все регионы"), QString()}));
        // The country's name is shown in the language passed in, followed by its code. The detail
        // stays empty because no other variant has this region.
        QCOMPARE(variants[1], (GlassChoice{u"tr"_s, u"Турция · TR"_s, QString()}));
        // Two variants share US, so the region alone would not tell them apart; the name and the
        // id are added to both.
        QCOMPARE(variants[2].detail, u"Card A · us-1"_s);
        QCOMPARE(variants[3].detail, u"Card B · us-2"_s);

        // The first choice has an empty id, the same value a cleared filter holds, and so stands
        // for no filter. "EU-1" is not a country code, so it is shown as it is.
        QCOMPARE(CatalogueOrder::regionFilterChoices({u"EU-1"_s}, u"ru"_s),
                 (QList<GlassChoice>{{QString(), L("Все регионы"), QString()}, {u"EU-1"_s, u"EU-1"_s, QString()}}));
        QCOMPARE(CatalogueOrder::unitFilterChoices({u"USD"_s}).last(), (GlassChoice{u"USD"_s, u"USD"_s, QString()}));

        // A product with no restriction and one whose restriction lists no countries both give an
        // empty picker.
        QVERIFY(CatalogueOrder::countryChoices(std::nullopt).isEmpty());
        QVERIFY(CatalogueOrder::countryChoices(CatalogueRestriction{}).isEmpty());
        const QList<GlassChoice> countries = CatalogueOrder::countryChoices(
            CatalogueRestriction{QList<CatalogueCountry>{{u"kz"_s, u"Казахстан"_s}}});
        // The code appears as the id and again as the detail, in the case it came in. quoteBody()
        // is what turns it to upper case.
        QCOMPARE(countries, (QList<GlassChoice>{{u"kz"_s, u"Казахстан"_s, u"kz"_s}}));
    }

    void gatherVariants()
    {
        const CatalogueProductGroup found{u"card-tr"_s, u"key"_s, u"Card"_s, {catalogueItem("card-tr", "Card (TR)", "TR")}};
        // Without an index: the group's own variants.
        QCOMPARE(CatalogueViewModel::gatherVariants(found, nullptr), found.variants);

        // The index groups variants by product key, so a group found by a search can be widened to
        // the variants known under the same key.
        const CatalogueIndex index({catalogueItem("card-us", "Card (US)", "US"), catalogueItem("card-tr", "Card (TR)", "TR"),
                                    catalogueItem("other", "Other", "US")});
        const CatalogueProductGroup *whole = index.product(CataloguePresentation::productKey(found.variants[0]));
        // Guards the pointer, which the lines below follow.
        QVERIFY(whole);
        // Like a search result that matched one variant: it carries the index's key but a short
        // list. The index's full list must win.
        const CatalogueProductGroup searched{u"card-tr"_s, whole->key, u"Card"_s, {catalogueItem("card-tr", "Card (TR)", "TR")}};
        QCOMPARE(CatalogueViewModel::gatherVariants(searched, &index), whole->variants);

        // A group the index does not know keeps its own variants.
        const CatalogueProductGroup unknown{u"new"_s, u"nowhere"_s, u"New"_s, {catalogueItem("new", "New", "US")}};
        QCOMPARE(CatalogueViewModel::gatherVariants(unknown, &index), unknown.variants);

        // The index's group lacks the tapped id: the tapped variant leads.
        const CatalogueProductGroup moved{u"card-kz"_s, whole->key, u"Card"_s, {catalogueItem("card-kz", "Card (KZ)", "KZ")}};
        const QList<CatalogueItem> led = CatalogueViewModel::gatherVariants(moved, &index);
        // The tapped variant is added in front and nothing from the index is lost, so the sheet
        // can open on what was tapped even when the index does not have it.
        QCOMPARE(led.size(), whole->variants.size() + 1);
        QCOMPARE(led.front().id, u"card-kz"_s);
    }
};

WALLET_TEST_GUILESS_MAIN(CatalogueDetailsTest)
#include "tst_cataloguedetails.moc"
