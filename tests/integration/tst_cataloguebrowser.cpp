// The catalogue page's rules with the real store against the service double:
// who may load, what is asked, how the answer becomes the grid and the brand
// rail, which answers are dropped, the background reload and its pauses, and
// the store's catalogue look-up.
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestMain.h"
#include "features/catalogue/CatalogueLookups.h"
#include "features/catalogue/CatalogueViewModel.h"
#include "localization/L.h"
#include "model/WalletCredentials.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QJsonObject bodyOf(const ServiceDouble::Request &request)
{
    return request.json().toObject();
}

QJsonObject itemsBody(const QString &family, const QString &search, bool playstation)
{
    return QJsonObject{{u"family"_s, family}, {u"search"_s, search}, {u"playstation"_s, playstation}};
}

QStringList names(const CatalogueViewModel &vm)
{
    QStringList out;
    for (const CatalogueProductGroup &group : vm.visibleItems())
        out.append(group.name);
    return out;
}

QJsonObject listItem(const QString &id, const QString &name, const QString &region)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"region"_s, region}, {u"note"_s, QString()}};
}

} // namespace

class CatalogueBrowserTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;

    // A signed-in store with its polling stopped (the fake clock then moves
    // only the page's own waits).
    void signIn()
    {
        m_rig.signedInAccount();
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        QVERIFY(m_rig.store().user());
        m_rig.service.clearRequests();
    }

    QList<ServiceDouble::Request> lookups() { return m_rig.requestsTo(u"/v1/catalogue/items"_s); }

    // Answers the next items look-ups with these items; with a gate, only
    // once the test opens it.
    void answerItems(const QJsonArray &items, const QString &gate = {}, int times = 1)
    {
        ServiceDouble::Answer answer;
        answer.path = u"/v1/catalogue/items"_s;
        answer.method = u"POST"_s;
        answer.body = QJsonDocument(QJsonObject{{u"items"_s, items}}).toJson(QJsonDocument::Compact);
        answer.gate = gate;
        answer.times = times;
        m_rig.service.program(answer);
    }

    bool loaded(const CatalogueViewModel &vm)
    {
        return QTest::qWaitFor([&] { return !vm.loading() && vm.index().items.size() > 0; }, WalletTestMain::waitMs);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_rig.open()); }
    void init() { m_rig.reset(); }

    void signedOutLoadsNothing()
    {
        QVERIFY(m_rig.startStore()); // no account: guest
        m_rig.store().stop();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(!vm.signedIn());
        vm.selectFamily(u"keys"_s);
        vm.setSearch(u"steam"_s);
        vm.find();
        m_rig.drive(CatalogueViewModel::reloadIntervalMs);
        QCOMPARE(vm.family(), u"keys"_s);
        QCOMPARE(vm.search(), u"steam"_s); // a signed-out tab changes only the family
        QVERIFY(lookups().isEmpty());
        vm.signIn();
        QVERIFY(m_rig.store().showSignIn());
    }

    void wholeFamilyLoad()
    {
        signIn();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(vm.loading());
        QVERIFY(loaded(vm));
        const auto sent = lookups();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(bodyOf(sent[0]), itemsBody(u"cards"_s, QString(), false));
        QVERIFY(!sent[0].header(u"Authorization"_s).isEmpty());

        // One product in eight regions is one card; names sort naturally.
        const QStringList shown = names(vm);
        const qsizetype steam = shown.indexOf(u"Steam Gift Card"_s);
        QVERIFY(steam >= 0);
        QCOMPARE(CatalogueProductModel::detail(vm.visibleItems()[steam], u"ru"_s),
                 u"Steam · "_s + L("Регионы: {0}", 8));
        QVERIFY(shown.indexOf(u"Google Play 500 RUB"_s) >= 0);
        QVERIFY(shown.indexOf(u"Google Play 500 RUB"_s) < shown.indexOf(u"Google Play 1 000 RUB"_s));
        QVERIFY(shown.indexOf(u"Google Play 1 000 RUB"_s) < shown.indexOf(u"Google Play 2 500 RUB"_s));
        // Regions without a two-capital code stay cards of their own:
        // Razer Gold is GLOBAL, LATAM and EU-1.
        QCOMPARE(shown.count(u"Razer Gold"_s), 3);

        // Brands: Apple, then Airbnb, then the rest; Apple keeps its three cards.
        QVERIFY(vm.showBrandRail());
        QCOMPARE(vm.brands().mid(0, 2), QStringList({u"Apple"_s, u"Airbnb"_s}));
        vm.selectBrand(u"Apple"_s);
        QCOMPARE(names(vm), QStringList({u"App Store & iTunes"_s, u"Apple Gift Card"_s, u"iTunes"_s}));
        QCOMPARE(vm.products()->count(), 3);

        // The whole family is the complete index, owned by this account.
        QVERIFY(vm.completeIndex());
        QCOMPARE(vm.completeFamily(), u"cards"_s);
        QCOMPARE(vm.completeOwner(), u"u1"_s);
    }

    void searchIsSentOnlyByFind()
    {
        signIn();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(loaded(vm));
        const int whole = int(vm.completeIndex()->items.size());
        vm.setSearch(u"  netflix "_s);
        m_rig.settle();
        QCOMPARE(lookups().size(), 1); // typing sends nothing
        vm.find();
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(lookups().size(), 2);
        QCOMPARE(bodyOf(lookups()[1]), itemsBody(u"cards"_s, u"  netflix "_s, false));
        QCOMPARE(names(vm), QStringList({u"Netflix"_s}));
        QCOMPARE(vm.visibleItems()[0].variants.size(), 5);
        // Search results are not the whole family.
        QCOMPARE(vm.completeIndex()->items.size(), whole);

        // Only spaces: sent as typed, counted as empty.
        answerItems(QJsonArray{listItem(u"b"_s, u"Beta 10"_s, u"US"_s), listItem(u"a"_s, u"Beta 9"_s, u"US"_s)});
        vm.setSearch(u"   "_s);
        vm.find();
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(bodyOf(lookups().last()), itemsBody(u"cards"_s, u"   "_s, false));
        QCOMPARE(names(vm), QStringList({u"Beta 9"_s, u"Beta 10"_s}));
        QCOMPARE(vm.completeIndex()->items.size(), 2);
    }

    void familyTabs()
    {
        signIn();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(loaded(vm));
        vm.selectBrand(u"Apple"_s);
        vm.setSearch(u"x"_s);
        vm.selectFamily(u"gifts"_s);
        QCOMPARE(vm.search(), QString());
        QCOMPARE(vm.brand(), u"*"_s);
        QVERIFY(vm.showGiftsHint());
        QTRY_VERIFY(!vm.loading() && vm.index().items.size() == 40);
        QCOMPARE(bodyOf(lookups().last()), itemsBody(u"gifts"_s, QString(), false));
        // A Steam App ID is found by its digits.
        vm.setSearch(u"1234560"_s);
        vm.find();
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(names(vm).value(0), u"Steam App 1234560"_s);
    }

    void playstationPage()
    {
        signIn();
        CatalogueViewModel vm;
        vm.setPlaystation(true);
        vm.selectFamily(u"keys"_s); // no tabs there, but the family is ignored anyway
        vm.appear();
        QVERIFY(loaded(vm));
        QCOMPARE(lookups().size(), 1);
        QCOMPARE(bodyOf(lookups()[0]), itemsBody(u"cards"_s, QString(), true));
        QVERIFY(!vm.showBrandRail());
        QVERIFY(!vm.showGiftsHint());
        QCOMPARE(vm.searchPlaceholder(), u"Например: US, TR, AE"_s);
        QVERIFY(names(vm).contains(u"PlayStation Store"_s));
        vm.selectBrand(u"Nothing"_s); // ignored on this page
        QVERIFY(!vm.visibleItems().isEmpty());
    }

    void olderAnswersAreDropped()
    {
        signIn();
        CatalogueViewModel vm;
        answerItems(QJsonArray{listItem(u"old"_s, u"Old answer"_s, u"US"_s)}, u"old"_s);
        Pending<void> first(vm.load(false));
        QTRY_COMPARE(lookups().size(), 1);
        Pending<void> second(vm.load(true));
        QVERIFY(second.wait());
        QVERIFY(!vm.loading()); // the newer load ended current: it clears the flag
        m_rig.service.openGate(u"old"_s);
        QVERIFY(first.wait());
        QVERIFY(!names(vm).contains(u"Old answer"_s));
        QVERIFY(names(vm).contains(u"Steam Gift Card"_s));
    }

    void failures()
    {
        signIn();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(loaded(vm));
        const qsizetype shown = vm.visibleItems().size();

        // A background failure changes nothing.
        ServiceDouble::Answer broken;
        broken.path = u"/v1/catalogue/items"_s;
        broken.status = 500;
        broken.body = R"({"error":"Сервис занят","code":"busy"})";
        broken.times = 1;
        m_rig.service.program(broken);
        Pending<void> background(vm.load(true));
        QVERIFY(background.wait());
        QCOMPARE(vm.failure(), QString());
        QCOMPARE(vm.visibleItems().size(), shown);

        // A foreground one shows the service's text and keeps the list.
        m_rig.service.program(broken);
        vm.find();
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(vm.failure(), L("Сервис занят"));
        QCOMPARE(vm.visibleItems().size(), shown);

        // The next foreground load clears it.
        vm.find();
        QTRY_VERIFY(!vm.loading());
        QCOMPARE(vm.failure(), QString());
    }

    void sessionChangeDropsTheAnswer()
    {
        signIn();
        CatalogueViewModel vm;
        answerItems(QJsonArray{listItem(u"late"_s, u"Late"_s, u"US"_s)}, u"late"_s);
        Pending<void> load(vm.load(false));
        QTRY_COMPARE(lookups().size(), 1);
        StoreWriter(m_rig.store()).setClientToken(u"token-2"_s);
        m_rig.service.openGate(u"late"_s);
        QVERIFY(load.wait());
        QVERIFY(vm.index().items.isEmpty());
        // The cancellation of a foreground load reads as the general failure.
        QCOMPARE(vm.failure(), L("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."));
    }

    void answersForAGonePageAreDropped()
    {
        signIn();
        auto *vm = new CatalogueViewModel;
        answerItems(QJsonArray{listItem(u"a"_s, u"Alpha"_s, u"US"_s)}, u"gone"_s);
        vm->appear();
        QTRY_COMPARE(lookups().size(), 1);
        delete vm; // the page left while its look-up was on its way
        m_rig.service.openGate(u"gone"_s);
        m_rig.settle();
        QCOMPARE(lookups().size(), 1);
    }

    // A list asked for one account is never the next one's: neither its
    // grid nor its whole-family cache, and the loading flag it held goes.
    void answerForTheLastAccountIsDropped()
    {
        signIn();
        CatalogueViewModel vm;
        answerItems(QJsonArray{listItem(u"a"_s, u"Alpha"_s, u"US"_s)}, u"last-account"_s);
        Pending<void> load(vm.load(false));
        QTRY_COMPARE(lookups().size(), 1);
        QVERIFY(vm.loading());
        WalletUser other = *m_rig.store().user();
        other.id = u"u2"_s;
        StoreWriter(m_rig.store()).setUser(other);
        QVERIFY(!vm.loading());
        m_rig.service.openGate(u"last-account"_s);
        QVERIFY(load.wait());
        QVERIFY(!vm.completeIndex());
        QVERIFY(vm.index().items.isEmpty());
        QVERIFY(!vm.loading());
    }

    // Signed out with the page on show: the last account's cards, cache and
    // search go, and the sign-in prompt stands alone. Signed in from the
    // page's own button: the page loads for the new account.
    void accountChangeStartsThePageOver()
    {
        signIn();
        m_rig.service.addAccount(u"u2"_s, u"Борис"_s, u"boris@example.com"_s, u"token-2"_s);
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(loaded(vm));
        vm.setSearch(u"steam"_s);
        QVERIFY(vm.products()->rowCount() > 0);

        m_rig.store().signOutAction();
        QVERIFY(m_rig.driveWhileBusy());
        QVERIFY(!m_rig.store().user());
        QVERIFY(!vm.signedIn());
        QVERIFY(vm.index().items.isEmpty());
        QCOMPARE(vm.products()->rowCount(), 0);
        QVERIFY(!vm.completeIndex());
        QCOMPARE(vm.search(), QString());
        QCOMPARE(vm.failure(), QString());

        m_rig.service.clearRequests();
        vm.signIn();
        QVERIFY(m_rig.store().showSignIn());
        WalletCredentials boris;
        boris.token = u"token-2"_s;
        boris.user.id = u"u2"_s;
        boris.user.name = u"Борис"_s;
        boris.user.email = u"boris@example.com"_s;
        QPointer<WalletStore> store(&m_rig.store());
        m_rig.store().perform([store, boris]() -> QCoro::Task<void> {
            return [](QPointer<WalletStore> store, WalletCredentials boris) -> QCoro::Task<void> {
                if (store)
                    co_await store->acceptCredentials(boris);
            }(store, boris);
        });
        QVERIFY(m_rig.driveWhileBusy());
        QCOMPARE(m_rig.store().user()->id, u"u2"_s);
        QVERIFY(loaded(vm));
        const auto sent = lookups();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().header(u"Authorization"_s), u"Bearer token-2"_s);
        QCOMPARE(bodyOf(sent.last()), itemsBody(u"cards"_s, QString(), false));
        QCOMPARE(vm.completeOwner(), u"u2"_s);
    }

    void brandResetsWhenItIsGone()
    {
        signIn();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(loaded(vm));
        vm.selectBrand(u"Apple"_s);
        answerItems(QJsonArray{listItem(u"z"_s, u"Zeta (US)"_s, u"US"_s), listItem(u"y"_s, u"Ypsilon"_s, u"US"_s)});
        Pending<void> reload(vm.load(true));
        QVERIFY(reload.wait());
        QCOMPARE(vm.brand(), u"*"_s);
        QCOMPARE(names(vm), QStringList({u"Ypsilon"_s, u"Zeta"_s}));
    }

    void backgroundReload()
    {
        signIn();
        WalletStore &store = m_rig.store();
        CatalogueViewModel vm;
        vm.appear();
        QVERIFY(loaded(vm));
        m_rig.drive(CatalogueViewModel::reloadIntervalMs - 1000);
        QCOMPARE(lookups().size(), 1);
        m_rig.drive(1000);
        QCOMPARE(lookups().size(), 2);
        QCOMPARE(bodyOf(lookups()[1]), itemsBody(u"cards"_s, QString(), false));

        // Skipped while the application is inactive, and not made up.
        store.setApplicationActive(false);
        m_rig.drive(CatalogueViewModel::reloadIntervalMs);
        QCOMPARE(lookups().size(), 2);
        store.setApplicationActive(true);
        m_rig.drive(1000);
        QCOMPARE(lookups().size(), 2);

        // Skipped while an action of the store runs.
        Wakeup release;
        store.perform([&release]() -> QCoro::Task<void> { co_await release.wait(); });
        QTRY_VERIFY(store.busy());
        m_rig.drive(CatalogueViewModel::reloadIntervalMs - 1000);
        QCOMPARE(lookups().size(), 2);
        release.wake();
        QTRY_VERIFY(!store.busy());
        m_rig.drive(CatalogueViewModel::reloadIntervalMs);
        QCOMPARE(lookups().size(), 3);
    }

    void lookupPaths()
    {
        signIn();
        WalletStore &store = m_rig.store();
        Pending<CatalogueList> other(store.catalogueMetadata<CatalogueList>(u"/v1/state"_s, QJsonObject()));
        QVERIFY(other.wait());
        QVERIFY(other.failedWith<CancelledError>());
        Pending<CatalogueList> items(store.catalogueMetadata<CatalogueList>(
            CatalogueLookups::itemsPath.toString(), CatalogueLookups::itemsBody(u"stars"_s, QString(), false)));
        QVERIFY(items.wait());
        QVERIFY2(items.succeeded(), items.outcome());
        QCOMPARE(items.value().items.size(), 1);
        QCOMPARE(m_rig.service.requests().size(), 1);

        // The double refuses what the service would.
        Pending<CatalogueList> unknown(store.catalogueMetadata<CatalogueList>(
            CatalogueLookups::itemsPath.toString(), CatalogueLookups::itemsBody(u"books"_s, QString(), false)));
        QVERIFY(unknown.wait());
        QVERIFY(unknown.failedWith<WalletClientError>());
        QJsonObject extra = CatalogueLookups::itemsBody(u"stars"_s, QString(), false);
        extra.insert(u"page"_s, 2);
        Pending<CatalogueList> shaped(store.catalogueMetadata<CatalogueList>(CatalogueLookups::itemsPath.toString(), extra));
        QVERIFY(shaped.wait());
        QVERIFY(shaped.failedWith<WalletClientError>());
    }
};

WALLET_TEST_MAIN(CatalogueBrowserTest)
#include "tst_cataloguebrowser.moc"
