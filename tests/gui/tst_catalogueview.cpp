// ctest: run-serial (window focus, timing)
#include "StoreRig.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"
#include "features/catalogue/CatalogueCoverImage.h"
#include "features/catalogue/CatalogueImagePipeline.h"
#include "features/catalogue/CatalogueViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The catalogue and PlayStation pages in a window, over the real store and
// the service double: signed out and signed in, in Russian and Arabic; the
// covers of every kind, the lazy grid scrolled through 320 game keys, the
// covers of a restart from the disk cache, the family rail in a narrow
// window, and what assistive technology reads. Screenshots go to
// WALLET_ARTIFACTS_DIR.
namespace {

// This is a template, not finished QML: open() fills %WIDTH% and %PLAYSTATION% before loading it.
// The object name "page" is what page() looks up, and model() and grid() read their objects from
// it, so renaming it here breaks nearly every test. The page is 56 narrower than the window: 1016
// gives 960, and 700 gives 644.
const QByteArray kCatalogueViewHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: %WIDTH%
    height: 860
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    WalletFabric {
        anchors.fill: parent
        allowsMotion: false
    }
    CatalogueView {
        objectName: "page"
        x: 28
        y: 44
        width: parent.width - 56
        height: parent.height - 72
        playstation: %PLAYSTATION%
    }
}
)";

// Walks breadth first through childItems(), that is, by visual parent. The cards a view makes are
// found this way even where they are not QObject children of the grid. The starting item counts
// too, and a null one gives an empty list.
QList<QQuickItem *> findAllNamed(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> out;
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item)
            continue;
        if (item->objectName() == name)
            out.append(item);
        queue.append(item->childItems());
    }
    return out;
}

// The cards whose top is inside the grid's viewport.
QList<QQuickItem *> cardsOnShow(QQuickItem *grid)
{
    QList<QQuickItem *> out;
    for (QQuickItem *card : findAllNamed(grid, u"catalogueCard"_s)) {
        // The card's box is taken in the grid's own coordinates, so scrolling is already included.
        // A card that is only partly in view counts: one from -50 to 150 is on show, one from -200
        // to 0 is not.
        const QRectF box = card->mapRectToItem(grid, QRectF(0, 0, card->width(), card->height()));
        if (card->isVisible() && box.bottom() > 0 && box.top() < grid->height())
            out.append(card);
    }
    return out;
}

// Searches the card's QObject children at any depth and gives null when there is none. The callers
// use the result at once, so every card they pass must hold a cover item, even when it shows only
// the placeholder.
CatalogueCoverImage *coverOf(QQuickItem *card)
{
    return card->findChild<CatalogueCoverImage *>();
}

// Builds one catalogue entry for seeding the service double. An empty cover leaves the key out
// altogether instead of sending an empty string.
QJsonObject item(const QString &id, const QString &name, const QString &cover)
{
    QJsonObject out{{u"id"_s, id}, {u"name"_s, name}, {u"region"_s, u"GLOBAL"_s}, {u"note"_s, QString()}};
    if (!cover.isEmpty())
        out.insert(u"cover"_s, cover);
    return out;
}

} // namespace

// One rig and one window serve all the tests. The rig is opened once and reset before each test or
// data row; the window is loaded by the test itself through open() and closed in cleanup(). A
// signed-in test calls signIn() first, then open(), then waits for gridShown() before it looks at
// cards.
class CatalogueViewTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;
    WindowFixture m_ui;

    // The page, its model and its grid are looked up on each call instead of being kept, because
    // every open() builds new ones. They may only be used while a window is open.
    QQuickItem *page() const { return m_ui.find(u"page"_s); }
    CatalogueViewModel *model() const { return page()->property("model").value<CatalogueViewModel *>(); }
    QQuickItem *grid() const { return page()->property("grid").value<QQuickItem *>(); }
    QQuickItem *find(const QString &name) const { return m_ui.find(name); }

    void open(bool playstation = false, int width = 1016)
    {
        // The replacements change the array in place, so they work on a copy. The constant keeps
        // its placeholders for the next open().
        QByteArray harness = kCatalogueViewHarness;
        harness.replace("%WIDTH%", QByteArray::number(width)).replace("%PLAYSTATION%", playstation ? "true" : "false");
        QVERIFY(m_ui.loadData(harness));
    }

    // The short wait runs the event loop, so work the closing window has put off is done before a
    // test resets shared state or opens another window.
    void close()
    {
        m_ui.close();
        QTest::qWait(20);
    }

    // Must come before open(). The log is cleared last, so requests from the store's own start do
    // not count; called after open(), it would also wipe the page's first lookup, which signedIn()
    // expects to find exactly once.
    void signIn()
    {
        m_rig.signedInAccount();
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        m_rig.service.clearRequests();
    }

    void click(QQuickItem *item) { m_ui.click(item); }

    // Covers are picked out by their folder, so catalogue lookups do not count. The log reaches
    // back only to the last clearRequests().
    QList<ServiceDouble::Request> coverRequests()
    {
        QList<ServiceDouble::Request> out;
        for (const auto &request : m_rig.service.requests()) {
            if (request.path.startsWith(u"/catalogue-covers/"_s))
                out.append(request);
        }
        return out;
    }

    // Both conditions are needed: loading can be over before the view has made its cards. It
    // returns a bool instead of asserting, so the caller's QVERIFY ends the test at the caller's
    // own line.
    bool gridShown()
    {
        return QTest::qWaitFor([this] { return !model()->loading() && !cardsOnShow(grid()).isEmpty(); }, WalletTestMain::waitMs);
    }

    // Every card on show whose cover path is acceptable shows its picture.
    bool coversShown(int timeoutMs = WalletTestMain::waitMs)
    {
        // The cards are collected anew on each poll, since scrolling makes and drops them. A card
        // whose path coverURL() rejects is skipped; waiting for its picture would always time out.
        // With no card on show the answer is true at once, so tests call gridShown() first after
        // opening.
        return QTest::qWaitFor([this] {
            for (QQuickItem *card : cardsOnShow(grid())) {
                CatalogueCoverImage *cover = coverOf(card);
                if (CatalogueImageURL::coverURL(cover->cover()) && !cover->hasImage())
                    return false;
            }
            return true;
        }, timeoutMs);
    }

    // The interface language for the lookup and the views alike.
    static void useLanguage(const QString &code)
    {
        // The tests build their expected texts with L() and compare them with what the views show.
        // If only one of the two were switched, the expected and the shown text could be in
        // different languages.
        setInterfaceLanguage(code);
        WalletLocalization::instance().select(code);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_rig.open());
        Motion::instance().setReduceMotion(false);
    }

    void init()
    {
        m_rig.reset();
        // Every test starts with no cover in memory or on disk.
        CatalogueImagePipeline::resetShared();
        // Both steps are needed, because resetShared() leaves the disk cache in place.
        // restartTakesCoversFromDisk() relies on exactly that.
        QDir(CatalogueImagePipeline::defaultCacheFolder()).removeRecursively();
        useLanguage(u"ru"_s);
    }

    // Runs after a failed test as well, so an early return from a QVERIFY leaves neither the
    // window open nor Arabic selected for the next test. The window goes first, so the language
    // does not change under a live page.
    void cleanup()
    {
        close();
        useLanguage(u"ru"_s);
    }

    void signedOut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("playstation");
        QTest::newRow("ru") << u"ru"_s << false;
        QTest::newRow("ar") << u"ar"_s << false;
        QTest::newRow("ru playstation") << u"ru"_s << true;
    }
    // Without an account the page still offers every family tab, but a prompt stands in for the
    // search and no lookup is sent. The PlayStation row expects the same.
    void signedOut()
    {
        QFETCH(QString, language);
        QFETCH(bool, playstation);
        m_ui.watch();
        useLanguage(language);
        QVERIFY(m_rig.startStore()); // nobody signed in
        m_rig.store().stop();
        open(playstation);

        const QStringList families{u"cards"_s, u"topups"_s, u"keys"_s, u"gifts"_s, u"stars"_s, u"premium"_s};
        for (const QString &family : families)
            QVERIFY2(isShown(find(u"familyTab-"_s + family)), qPrintable(family));
        QQuickItem *prompt = find(u"catalogueSignInPrompt"_s);
        QVERIFY(isShown(prompt));
        QCOMPARE(prompt->property("text").toString(), L("Войдите в Dodazu, чтобы открыть каталог и оформить заказ."));
        // Here signIn is the button and hides the method of the same name, which this test must
        // not call.
        QQuickItem *signIn = find(u"catalogueSignIn"_s);
        QCOMPARE(signIn->property("text").toString(), L("Войти в Dodazu"));
        QVERIFY(!isShown(find(u"catalogueSearch"_s)));
        QTest::qWait(300);
        QVERIFY(m_ui.shot(u"catalogue-signed-out-"_s + language + (playstation ? u"-ps"_s : QString())));

        // A tab only selects itself; the sign-in button asks for the sheet.
        click(find(u"familyTab-keys"_s));
        QCOMPARE(model()->family(), u"keys"_s);
        QVERIFY(find(u"familyTab-keys"_s)->property("selected").toBool());
        click(signIn);
        QVERIFY(m_rig.store().showSignIn());
        // Settling first gives a stray request time to arrive. Without it the empty list below
        // would prove little.
        m_rig.settle();
        QVERIFY(m_rig.requestsTo(u"/v1/catalogue/items"_s).isEmpty());
        m_ui.checkWarnings();
    }

    void signedIn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    // Follows one signed-in visit from the held first lookup through the grid, the brand filter
    // and a search. The request counts build on each other, so a step added in between that sends
    // a lookup shifts the later numbers.
    void signedIn()
    {
        QFETCH(QString, language);
        m_ui.watch();
        useLanguage(language);
        signIn();
        // The list answers late, so the loading card shows.
        m_rig.service.holdNext(u"/v1/catalogue/items"_s, u"items"_s);
        // The gate has to be in place before this call, because the page asks for its list as it
        // opens. The answer then waits until openGate(), which leaves time to check the loading
        // card and take its picture.
        open();
        QQuickItem *loading = find(u"catalogueLoading"_s);
        QTRY_VERIFY(isShown(loading));
        QAccessibleInterface *loadingText = QAccessible::queryAccessibleInterface(loading);
        QVERIFY(loadingText);
        QCOMPARE(loadingText->text(QAccessible::Name), L("Загружаем каталог…"));
        QVERIFY(m_ui.shot(u"catalogue-loading-"_s + language));

        m_rig.service.openGate(u"items"_s);
        QVERIFY(gridShown());
        QElapsedTimer sinceGrid;
        sinceGrid.start();
        // Empty caches: the first cover comes (the time it took from the grid
        // is printed; a figure, not a verdict).
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                for (QQuickItem *card : cardsOnShow(grid()))
                    if (coverOf(card)->hasImage())
                        return true;
                return false;
            }(),
            WalletTestMain::waitMs);
        qInfo("first cover after %lld ms", sinceGrid.elapsed());
        QVERIFY(!isShown(loading));
        const auto lookups = m_rig.requestsTo(u"/v1/catalogue/items"_s);
        // The first lookup names the default family and carries an empty search text, not a
        // missing one.
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups[0].json().toObject(),
                 QJsonObject({{u"family"_s, u"cards"_s}, {u"search"_s, QString()}, {u"playstation"_s, false}}));
        QVERIFY(coversShown());
        QTest::qWait(300);
        QVERIFY(m_ui.shot(u"catalogue-grid-"_s + language));

        // The brand rail: "Все", Apple, Airbnb…; Apple keeps its cards.
        QCOMPARE(find(u"brandChip-0"_s)->property("text").toString(), L("Все"));
        QCOMPARE(find(u"brandChip-1"_s)->property("text").toString(), u"Apple"_s);
        QCOMPARE(find(u"brandChip-2"_s)->property("text").toString(), u"Airbnb"_s);
        click(find(u"brandChip-1"_s));
        // The brand filter works on the list already held: the lookup count is still one when it
        // is checked after typing.
        QTRY_COMPARE(grid()->property("count").toInt(), 3);
        QVERIFY(find(u"brandChip-1"_s)->property("selected").toBool());
        QVERIFY(coversShown());
        QVERIFY(m_ui.shot(u"catalogue-apple-"_s + language));

        // Typing sends nothing; "Найти" sends the text as typed.
        QQuickItem *field = find(u"catalogueSearch"_s)->property("input").value<QQuickItem *>();
        // Key events go to the window and from there to the item with active focus, so the inner
        // input needs it before the keys are sent.
        field->forceActiveFocus();
        // The leading space is deliberate. It shows that the text is neither trimmed in the model
        // nor on its way to the service.
        for (const char key : {' ', 'N', 'e', 't'})
            QTest::keyClick(m_ui.window(), key);
        QCOMPARE(model()->search(), u" Net"_s);
        m_rig.settle();
        QCOMPARE(m_rig.requestsTo(u"/v1/catalogue/items"_s).size(), 1);
        click(find(u"catalogueFind"_s));
        QTRY_COMPARE(m_rig.requestsTo(u"/v1/catalogue/items"_s).size(), 2);
        QCOMPARE(m_rig.requestsTo(u"/v1/catalogue/items"_s)[1].json()[u"search"_s].toString(), u" Net"_s);
        // Lets the second answer arrive, so the test does not end with a lookup still under way.
        QTRY_VERIFY(!model()->loading());
        m_ui.checkWarnings();
    }

    // Seeds one card for each kind of cover, good and bad, and checks which ones end with a
    // picture. Eight served kinds, one card without a cover and two with unacceptable paths make
    // the 11 cards counted below.
    void coverKinds()
    {
        m_ui.watch();
        signIn();
        // The double answers with an object that maps each kind to the cover path serving it.
        const QJsonObject faults = m_rig.service.control("GET", u"/__double/catalogue/covers"_s).toObject();
        QJsonArray items;
        const QStringList kinds{u"huge"_s, u"rotated"_s, u"webp"_s, u"tooManyPixels"_s, u"garbage"_s,
                                u"overLimit"_s, u"overLimitStreamed"_s, u"redirect"_s};
        // The index opens the name, as in "5 Cover overLimit". The checks further down rebuild the
        // same string with kinds.indexOf(), so both places must keep one format.
        for (int i = 0; i < kinds.size(); ++i)
            items.append(item(u"fault-"_s + kinds[i], u"%1 Cover "_s.arg(i) + kinds[i], faults[kinds[i]].toString()));
        items.append(item(u"none"_s, u"8 No cover"_s, QString()));
        // Splitting at the slash gives an empty field 0, the folder as field 1 and the file name
        // from field 2 on; the first 64 characters are the name without its extension. The two
        // unacceptable paths are built from it, so they differ from a working one only in letter
        // case or folder.
        const QString hex = faults[u"huge"_s].toString().section(u'/', 2).left(64);
        items.append(item(u"upper"_s, u"9 Upper-case cover"_s, u"/catalogue-covers/"_s + hex.toUpper() + u".png"_s));
        items.append(item(u"folder"_s, u"10 Other folder"_s, u"/covers/"_s + hex + u".png"_s));
        // Seeded before open(), since the page fetches its list while opening.
        m_rig.service.control("POST", u"/__double/seed"_s,
                              QJsonObject{{u"catalogue"_s, QJsonObject{{u"families"_s, QJsonObject{{u"cards"_s, items}}}}}});
        open(false, 1300);
        QVERIFY(gridShown());
        QTRY_COMPARE(grid()->property("count").toInt(), 11);
        // Scrolled to the end, every card is made.
        grid()->setProperty("contentY", grid()->property("originY").toReal() + grid()->property("contentHeight").toReal()
                                            - grid()->height());
        // The checks read the cards themselves, so all 11 have to be alive at the same time.
        QTRY_COMPARE(findAllNamed(grid(), u"catalogueCard"_s).size(), 11);
        // The bad covers must have been tried and given up by now. Otherwise they would pass below
        // merely because they were still loading.
        QTRY_VERIFY_WITH_TIMEOUT(CatalogueImagePipeline::shared().loadsPending() == 0, 20000);

        QHash<QString, bool> shown;
        const auto look = [&] {
            for (QQuickItem *card : findAllNamed(grid(), u"catalogueCard"_s))
                shown.insert(card->property("name").toString(), coverOf(card)->hasImage());
        };
        // The pictures reach their cards once loaded.
        for (const QString &kind : {u"huge"_s, u"rotated"_s, u"webp"_s})
            QTRY_VERIFY2((look(), shown.value(u"%1 Cover "_s.arg(kinds.indexOf(kind)) + kind)), qPrintable(kind));
        look();
        // The default of true makes a card missing from the map fail the check. The good kinds
        // above use the default of false for the same reason.
        for (const QString &kind : {u"tooManyPixels"_s, u"garbage"_s, u"overLimit"_s, u"overLimitStreamed"_s, u"redirect"_s})
            QVERIFY2(!shown.value(u"%1 Cover "_s.arg(kinds.indexOf(kind)) + kind, true), qPrintable(kind));
        // No cover, or one that is not a cover path: the placeholder, nothing asked.
        for (const char *name : {"8 No cover", "9 Upper-case cover"})
            QVERIFY2(!shown.value(QString::fromUtf8(name), true), name);
        for (const auto &request : coverRequests()) {
            QVERIFY2(!request.path.contains(hex.toUpper()), qPrintable(request.target));
            QVERIFY(!request.path.startsWith(faults[u"redirectTarget"_s].toString()));
        }
        QVERIFY(m_ui.shot(u"catalogue-cover-kinds-end"_s));
        grid()->setProperty("contentY", grid()->property("originY").toReal() + 400);
        QTest::qWait(300);
        QVERIFY(m_ui.shot(u"catalogue-cover-kinds"_s));
        m_ui.checkWarnings();
    }

    // Scrolls through the whole list and records the peaks of live cards and decoded bytes on the
    // way. A single look at the end could miss a peak in the middle.
    void lazyGridKeepsMemoryBounded()
    {
        m_ui.watch();
        signIn();
        open();
        QVERIFY(gridShown());
        click(find(u"familyTab-keys"_s));
        // The count is checked along with loading, so the list of the previous family cannot pass
        // for the new one.
        QTRY_VERIFY(!model()->loading() && grid()->property("count").toInt() == 320);
        QVERIFY(coversShown(15000));

        CatalogueImagePipeline &pipeline = CatalogueImagePipeline::shared();
        int mostCards = 0;
        qint64 mostCost = 0;
        // A view that makes its items lazily may place its content at an origin other than zero,
        // so both ends of the scroll range are measured from originY.
        const qreal top = grid()->property("originY").toReal();
        const qreal bottom = top + grid()->property("contentHeight").toReal() - grid()->height();
        // Steps of 0.8 of the height overlap by a fifth, so no row is skipped. With a height of
        // 500, content of 1200 and origin 0, bottom is 700: y runs 0, 400, 800, the last is
        // clamped to 700, and the loop ends only after that position has been measured.
        for (qreal y = top;; y += grid()->height() * 0.8) {
            grid()->setProperty("contentY", std::min(y, bottom));
            // Measuring waits for the pictures, so the cost includes the covers of this position.
            QVERIFY(coversShown(15000));
            mostCards = std::max(mostCards, int(findAllNamed(grid(), u"catalogueCard"_s).size()));
            mostCost = std::max(mostCost, pipeline.cache().cost());
            QVERIFY(pipeline.cache().count() <= 160);
            QVERIFY(pipeline.downloadSlotsTaken() <= CatalogueImagePipeline::maxDownloads);
            if (y >= bottom)
                break;
        }
        qInfo("at most %d cards alive, %lld bytes of decoded covers", mostCards, mostCost);
        // This counts every card alive, including those outside the viewport. Staying under 60 of
        // 320 shows that cards are not kept for the whole list.
        QVERIFY2(mostCards < 60, qPrintable(QString::number(mostCards)));
        QVERIFY(mostCost <= 64 * 1024 * 1024);
        // The last card was reached.
        QVERIFY(grid()->property("atYEnd").toBool());
        QVERIFY(m_ui.shot(u"catalogue-keys-end"_s));
        m_ui.checkWarnings();
    }

    // Widening the window makes a cover ask for a picture for a new box. The old picture has to
    // stay until the new one arrives.
    void resizedCoverKeepsItsPicture()
    {
        m_ui.watch();
        signIn();
        open();
        QVERIFY(gridShown());
        QVERIFY(coversShown());
        CatalogueCoverImage *cover = nullptr;
        // Takes the first card that has a picture and keeps it through the rest of the loop.
        for (QQuickItem *card : cardsOnShow(grid()))
            cover = cover ? cover : (coverOf(card)->hasImage() ? coverOf(card) : nullptr);
        QVERIFY(cover);
        const QString before = cover->request();
        // Whether the picture was on show the moment the larger box was asked for.
        bool keptWhileLoading = false;
        // The state is sampled inside the signal, because a later look could not tell a kept
        // picture from one that vanished and came back. The flag starts false, so a signal that
        // never comes fails the test too.
        connect(cover, &CatalogueCoverImage::requestChanged, this, [&] { keptWhileLoading = cover->hasImage(); });
        m_ui.window()->setWidth(1400);
        QTRY_VERIFY(cover->request() != before);
        QVERIFY(keptWhileLoading);
        QTRY_VERIFY(cover->hasImage());
        m_ui.checkWarnings();
    }

    void restartTakesCoversFromDisk()
    {
        m_ui.watch();
        signIn();
        open();
        QVERIFY(gridShown());
        QVERIFY(coversShown());
        // Shows that the first visit did ask for covers. Without this, the empty list at the end
        // would prove nothing about the disk cache.
        QVERIFY(!coverRequests().isEmpty());
        // Covers beyond the visible cards may still be on their way: let them
        // land in the disk cache first, as they would before a real quit.
        QTRY_VERIFY_WITH_TIMEOUT(CatalogueImagePipeline::shared().loadsPending() == 0
                                     && CatalogueImagePipeline::shared().downloadSlotsTaken() == 0, WalletTestMain::waitMs);
        close();
        // As after quitting: nothing in memory, the disk cache kept.
        CatalogueImagePipeline::resetShared();
        // Cleared after the first window is gone, so only requests of the second visit remain. The
        // catalogue lookup is still sent then; just the covers must come from disk.
        m_rig.service.clearRequests();
        open();
        QVERIFY(gridShown());
        QVERIFY(coversShown());
        QVERIFY(coverRequests().isEmpty());
        m_ui.checkWarnings();
    }

    void narrowWindowRail_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    // The same steps run in both directions. In Arabic the rails start at their right end, so the
    // starting offset, the arrow and the direction of movement are all mirrored.
    void narrowWindowRail()
    {
        QFETCH(QString, language);
        m_ui.watch();
        const bool rtl = language == u"ar"_s;
        useLanguage(language);
        Motion::instance().setReduceMotion(true);
        signIn();
        open(false, 700);
        QVERIFY(gridShown());
        QQuickItem *rail = find(u"familyRail"_s);
        QVERIFY(isShown(rail));
        // The part of the tabs that does not fit, and also the largest offset. Content 900 wide in
        // a rail of 644 leaves 256: left to right starts at 0 and ends at 256, right to left
        // starts at 256 and ends at 0.
        const qreal overflow = rail->property("contentWidth").toReal() - rail->width();
        QVERIFY(overflow > 4);
        // Tabs hidden at the trailing side: the button shows and points there.
        QTRY_COMPARE(rail->property("contentX").toReal(), rtl ? overflow : 0.0);
        QTRY_VERIFY(rtl ? model()->railHiddenLeft() : model()->railHiddenRight());
        QQuickItem *more = find(u"moreTabs"_s);
        QVERIFY(isShown(more));
        QCOMPARE(more->property("symbol").toString(), rtl ? u"chevron.left"_s : u"chevron.right"_s);
        QAccessibleInterface *moreText = QAccessible::queryAccessibleInterface(more);
        QCOMPARE(moreText->text(QAccessible::Name), L("Другие категории"));
        QVERIFY(m_ui.shot(u"catalogue-narrow-"_s + language));

        click(more);
        // At the end the button goes and the rail takes its room.
        QTRY_VERIFY(!isShown(find(u"moreTabs"_s)));
        // The end offset is worked out again instead of reusing overflow, because the rail is
        // wider once the button has gone.
        QTRY_COMPARE(rail->property("contentX").toReal(),
                     rtl ? 0.0 : rail->property("contentWidth").toReal() - rail->width());
        QVERIFY(!model()->moreTabsPulsing());
        // The last family's tab is on show at the trailing edge.
        QQuickItem *last = find(u"familyTab-premium"_s);
        const QRectF box = last->mapRectToItem(rail, QRectF(0, 0, last->width(), last->height()));
        // The whole tab must lie inside the rail, with one pixel allowed on each side for
        // rounding.
        QVERIFY(box.left() >= -1 && box.right() <= rail->width() + 1);
        QVERIFY(m_ui.shot(u"catalogue-narrow-moved-"_s + language));

        // Brand chips past the trailing edge fade out under an arrow on that
        // side; it brings them in, and then the way back shows on the other.
        QQuickItem *brands = find(u"brandRail"_s);
        QVERIFY(brands->property("contentWidth").toReal() > brands->width());
        QQuickItem *forward = find(u"brandRailForward"_s);
        QTRY_VERIFY(isShown(forward));
        QVERIFY(!isShown(find(u"brandRailBack"_s)));
        const qreal forwardX = forward->mapToItem(brands, QPointF(forward->width() / 2, 0)).x();
        // The arrow's centre, in the rail's coordinates, must be in the right half for Russian and
        // in the left half for Arabic.
        QCOMPARE(forwardX > brands->width() / 2, !rtl);
        QCOMPARE(QAccessible::queryAccessibleInterface(forward)->text(QAccessible::Name), L("Далее"));
        const qreal before = brands->property("contentX").toReal();
        click(forward);
        QTRY_VERIFY(isShown(find(u"brandRailBack"_s)));
        // The absolute value covers both directions, since the offset falls when an Arabic rail
        // moves forward.
        QVERIFY(qAbs(brands->property("contentX").toReal() - before) > 100);
        QVERIFY(m_ui.shot(u"catalogue-narrow-brands-"_s + language));
        Motion::instance().setReduceMotion(false);
        m_ui.checkWarnings();
    }

    void assistiveTechnologyAndKeyboard()
    {
        m_ui.watch();
        // As with a screen reader: controls answer accessible actions.
        QAccessible::setActive(true);
        signIn();
        open();
        QVERIFY(gridShown());

        // Tabs are the radio buttons of the group "Категории", the chosen
        // one checked; pressing one through its accessible action chooses it.
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(find(u"familyTab-topups"_s));
        QVERIFY(tab);
        QCOMPARE(tab->role(), QAccessible::RadioButton);
        QCOMPARE(tab->text(QAccessible::Name), L("Прямое пополнение"));
        QVERIFY(!tab->state().checked);
        QVERIFY(QAccessible::queryAccessibleInterface(find(u"familyTab-cards"_s))->state().checked);
        QCOMPARE(tab->parent()->role(), QAccessible::Grouping);
        QCOMPARE(tab->parent()->text(QAccessible::Name), L("Категории"));
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(model()->family(), u"topups"_s);
        // The family changes before its list has arrived, so the cards need a wait of their own.
        QTRY_VERIFY(!model()->loading() && grid()->property("count").toInt() > 0);

        // Cards are buttons named by their product.
        QQuickItem *card = cardsOnShow(grid()).value(0);
        QAccessibleInterface *cardText = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(cardText->role(), QAccessible::Button);
        QCOMPARE(cardText->text(QAccessible::Name), card->property("name").toString());

        // The keyboard reaches the cards after the search; arrows move the
        // current card and the grid keeps it on show.
        QQuickItem *cards = find(u"catalogueCards"_s);
        cards->forceActiveFocus();
        QTRY_COMPARE(grid()->property("currentCard").toInt(), 0);
        const int columns = grid()->property("columns").toInt();
        QTest::keyClick(m_ui.window(), Qt::Key_Down);
        // Down moves by one row, which is as many cards as there are columns: with four columns,
        // card 0 leads to card 4.
        QCOMPARE(grid()->property("currentCard").toInt(), columns);
        QVERIFY(cards->hasActiveFocus());
        QTest::keyClick(m_ui.window(), Qt::Key_End);
        const int last = grid()->property("count").toInt() - 1;
        QCOMPARE(grid()->property("currentCard").toInt(), last);
        QTRY_VERIFY(!cardsOnShow(grid()).isEmpty());
        bool lastShown = false;
        for (QQuickItem *shown : cardsOnShow(grid()))
            lastShown = lastShown || shown->property("current").toBool();
        // The index alone would not show that the grid had scrolled. The current card must be
        // among those in view.
        QVERIFY(lastShown);
        m_ui.checkWarnings();
    }
};

// The macro supplies the program's entry point. The moc include below is needed because a class
// with Q_OBJECT is defined in this source file and not in a header.
WALLET_TEST_MAIN(CatalogueViewTest)
#include "tst_catalogueview.moc"
