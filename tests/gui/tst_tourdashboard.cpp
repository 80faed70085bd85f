// ctest: run-serial (window focus, timing)
#include "FakeClock.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "ui/tour/TourGeometry.h"
#include "ui/tour/TourOverlayFrame.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourAnchors.h"
#include "ui/tour/WalletTourScroller.h"
#include "ui/tour/WalletTourStep.h"

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The guided tour over the application's own window: a signed-in customer
// who has not seen it gets it once the dashboard takes clicks; it walks all
// 13 steps over the real overview and section pages, each step's anchor on
// the page shown with the hole around it, and returns where it started. The
// later cases reuse that window (the tour begun as the profile's replay
// begins it) for the settle and scroll timing, the keys and clicks, the
// mirrored layout and the stops.
class TourDashboardGuiTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;
    std::unique_ptr<WalletStore> store;
    WindowFixture ui;
    std::unique_ptr<FakeClock> clock;
    WalletTour *tour = nullptr;
    TourOverlayFrame *overlay = nullptr;

    QQuickItem *find(const QString &name) const { return ui.find(name); }

    static bool shown(QQuickItem *item) { return isShown(item); }
    static bool inside(QQuickItem *item, QQuickItem *ancestor)
    {
        for (; item; item = item->parentItem()) {
            if (item == ancestor)
                return true;
        }
        return false;
    }

    QRectF expectedHole(const QString &target) const
    {
        QQuickItem *item = WalletTourAnchors::instance().item(target);
        if (!item)
            return {};
        const QRectF rect = item->mapRectToItem(overlay, QRectF(0, 0, item->width(), item->height()));
        return rect.adjusted(-6, -6, 6, 6).intersected(TourGeometry::viewport(overlay->size()));
    }

    QRectF cardRect() const
    {
        auto *card = overlay->findChild<QQuickItem *>(u"tourCard"_s);
        return QRectF(card->x(), card->y(), card->width(), card->height());
    }

    void checkStep(int index)
    {
        QCOMPARE(tour->index(), index);
        const WalletTourStep step = WalletTourStep::all().at(index);
        QCOMPARE(store->section(), step.section);
        QVERIFY2(overlay->settled(), qPrintable(step.target));
        QCOMPARE(overlay->counter(), u"\u200E%1 / 13"_s.arg(index + 1));
        QCOMPARE(overlay->title(), L(step.title));

        // The anchor is on show, on the page of the step's section (the
        // sidebar's list aside).
        QQuickItem *target = WalletTourAnchors::instance().item(step.target);
        QVERIFY2(target, qPrintable(step.target));
        QTRY_VERIFY2(shown(target), qPrintable(step.target));
        if (step.target != u"navigation"_s) {
            const QString pageName = step.section == Section::home
                    ? u"overviewPage"_s
                    : step.section == Section::catalogue ? u"cataloguePage"_s
                    : step.section == Section::playstation ? u"playstationPage"_s
                    : step.section == Section::history ? u"historyPage"_s
                    : step.section == Section::notifications ? u"notificationsPage"_s
                    : step.section == Section::settings ? u"profilePage"_s
                    : step.section == Section::steam ? u"steamTopUpPage"_s
                    : step.section == Section::accounts ? u"accountsPage"_s
                    : step.section == Section::plans ? u"plansPage"_s
                    : u"placeholder-"_s + Sections::rawValue(step.section);
            QQuickItem *page = find(pageName);
            QVERIFY2(page && inside(target, page), qPrintable(step.target));
        }

        // The page's entrance runs on real time; the hole follows the
        // target until it rests: the target grown by 6, inside the viewport,
        // and the target on screen.
        QVERIFY2(overlay->hasHole(), qPrintable(step.target));
        QTRY_VERIFY2(overlay->hole() == expectedHole(step.target),
                     qPrintable(u"%1: hole %2 expected %3"_s.arg(step.target, QDebug::toString(overlay->hole()),
                                                                   QDebug::toString(expectedHole(step.target)))));
        const QRectF viewport = TourGeometry::viewport(overlay->size());
        const QRectF targetRect = target->mapRectToItem(overlay, QRectF(0, 0, target->width(), target->height()));
        QVERIFY2(viewport.intersects(targetRect), qPrintable(step.target));
        QVERIFY2(overlay->hole().height() >= qMin(targetRect.height(), viewport.height() / 2), qPrintable(step.target));

        // The card stays 24 from the edges and off the hole, unless the hole
        // leaves no room and it takes the bottom-right corner.
        const QRectF card = cardRect();
        QVERIFY(card.left() >= 24 - 0.01 && card.right() <= overlay->width() - 24 + 0.01);
        QVERIFY(card.top() >= 24 - 0.01 && card.bottom() <= overlay->height() - 24 + 0.01);
        const bool corner = qAbs(card.right() - (overlay->width() - 24)) < 0.01
                && qAbs(card.bottom() - (overlay->height() - 24)) < 0.01;
        QVERIFY2(corner || !card.intersects(overlay->hole()), qPrintable(step.target));
    }

    // Lets a settle wait pass on the fake clock (the checks that follow wait
    // for what the frames bring). A key press that reaches the tour only
    // after the clock moved settles on its own time, a little later; the
    // exact times are checked with the clock alone.
    void settle(int ms = 700)
    {
        clock->advance(ms);
        for (int step = 0; step < 20 && overlay && overlay->running() && !overlay->settled(); ++step) {
            QTest::qWait(5);
            clock->advance(50);
        }
    }

    // Before a picture: the card has slid into its place and the page's
    // entrance has played.
    void waitForRest()
    {
        QTRY_COMPARE(cardRect().topLeft(), QPointF(overlay->cardX(), overlay->cardY()));
        QVERIFY(ui.waitForStill());
    }

    QQuickItem *page() const { return find(u"page"_s); }

    // The application's window over a started store whose customer has seen
    // the tour (the first case leaves its own), at a laptop's size where the
    // profile runs below the fold; from then on the fake clock.
    void ensureDashboard()
    {
        if (!store || !ui.isOpen())
            openDashboard();
        if (!clock)
            clock = std::make_unique<FakeClock>();
        if (ui.window()->size() != QSize(1280, 860)) {
            ui.window()->resize(1280, 860);
            QTRY_COMPARE(ui.window()->size(), QSize(1280, 860));
            QVERIFY(ui.waitForFrame());
        }
    }
    void openDashboard()
    {
        ui.watch();
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);
        store = std::make_unique<WalletStore>();
        QVERIFY(ui.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s)));
        QVERIFY(ui.activate());
        store->startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), WalletTestMain::waitMs);
        QObject *model = find(u"rootView"_s)->property("model").value<QObject *>();
        QTRY_VERIFY_WITH_TIMEOUT(model->property("dashboardInteractive").toBool(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), WalletTestMain::waitMs);
        tour = find(u"rootView"_s)->property("tour").value<WalletTour *>();
        QVERIFY(tour && !tour->running());
    }

    // Begins the tour as the profile's replay does, from the section on show.
    void begin()
    {
        tour->begin(u"u1"_s, store->section());
        tour->showStepSection();
        QTRY_VERIFY(find(u"tourOverlay"_s));
        overlay = qobject_cast<TourOverlayFrame *>(find(u"tourOverlay"_s));
        QVERIFY(overlay);
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
        WalletLocalization::instance().select(u"ru"_s);
    }

    // The window stays for the next case, with the tour closed, the first
    // page on show and the motion and language as they were.
    void cleanup()
    {
        if (tour && tour->running())
            tour->stop();
        Motion::instance().setReduceMotion(false);
        WalletLocalization::instance().select(u"ru"_s);
        if (store)
            store->setSection(Section::home);
        if (ui.isOpen())
            ui.checkWarnings();
    }
    void cleanupTestCase()
    {
        ui.close();
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
        clock.reset();
        SecureStore::setBackend(nullptr);
    }

    void walksAllStepsOverTheDashboard()
    {
        ui.watch();
        // A signed-in customer with a PIN, this run confirmed, the tour not
        // seen yet.
        SeededCustomer anna;
        anna.pin = u"2580"_s;
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().remove(WalletTour::key(u"u1"_s));

        store = std::make_unique<WalletStore>();
        QVERIFY(ui.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s)));
        QVERIFY(ui.activate());
        store->startInBackground();

        // The tour starts by itself once the dashboard takes clicks.
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), WalletTestMain::waitMs);
        QVERIFY(store->user());
        tour = find(u"rootView"_s)->property("tour").value<WalletTour *>();
        QVERIFY(tour);
        QTRY_VERIFY_WITH_TIMEOUT(tour->running(), WalletTestMain::waitMs);
        QCOMPARE(tour->index(), 0);
        QCOMPARE(store->section(), Section::home);
        QTRY_VERIFY(find(u"tourOverlay"_s));
        overlay = qobject_cast<TourOverlayFrame *>(find(u"tourOverlay"_s));
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->settled(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), WalletTestMain::waitMs);
        // From here the settle waits and the scroll job run on a fake clock.
        clock = std::make_unique<FakeClock>();

        const QStringList pictured = {u"balance"_s, u"funds"_s, u"steam"_s, u"feedback"_s, u"tour-replay"_s};
        for (int index = 0; index < 13; ++index) {
            if (index > 0)
                settle();
            checkStep(index);
            const QString target = WalletTourStep::all().at(index).target;
            if (pictured.contains(target)) {
                waitForRest();
                const QString name = u"tourdashboard-%1-%2"_s.arg(index + 1, 2, 10, QLatin1Char('0')).arg(target);
                QVERIFY(ui.shot(name));
            }
            QTest::keyClick(ui.window(), Qt::Key_Return);
        }
        QVERIFY(!tour->running());
        QCOMPARE(store->section(), Section::home);
        QVERIFY(UserDefaults::standard().boolean(WalletTour::key(u"u1"_s)));
        QTRY_VERIFY(find(u"columns"_s)->isEnabled());

        // The profile's button shows it again and it returns to the profile.
        store->setSection(Section::settings);
        QTRY_VERIFY(find(u"tourReplay"_s) && shown(find(u"tourReplay"_s)));
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.click(u"tourReplay"_s));
        QVERIFY(tour->running());
        QCOMPARE(tour->index(), 0);
        QCOMPARE(store->section(), Section::home);
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QVERIFY(!tour->running());
        QCOMPARE(store->section(), Section::settings);
        ui.checkWarnings();
    }

    // Begun elsewhere (the history): before a step settles there is no hole,
    // the card waits top left and Return does nothing; the last step's Return
    // finishes where it began and keeps the done flag.
    void unsettledThenBackWhereItBegan()
    {
        ensureDashboard();
        store->setSection(Section::history);
        UserDefaults::standard().remove(WalletTour::key(u"u1"_s));
        begin();
        QCOMPARE(tour->index(), 0);
        QCOMPARE(store->section(), Section::home);
        QVERIFY(!overlay->settled());
        QVERIFY(!overlay->hasHole());
        QCOMPARE(QPointF(overlay->cardX(), overlay->cardY()), QPointF(24, 24));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QCOMPARE(tour->index(), 0);
        QVERIFY(ui.shot(u"tourdashboard-unsettled"_s));
        settle();
        checkStep(0);

        tour->advance(12);
        settle();
        checkStep(12);
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QVERIFY(!tour->running());
        QCOMPARE(store->section(), Section::history);
        QVERIFY(UserDefaults::standard().boolean(WalletTour::key(u"u1"_s)));
    }

    // The replay from the bottom of the profile: the tour shows the overview,
    // and its last step, below the fold, is scrolled into view; finishing
    // there stays there.
    void replayFromTheBottomOfTheProfile()
    {
        ensureDashboard();
        store->setSection(Section::settings);
        // The profile has replaced the overview and come to rest.
        QTRY_VERIFY(ui.shown(u"profilePage"_s) && !find(u"overviewPage"_s));
        QVERIFY(ui.waitForStill());
        QQuickItem *replay = nullptr;
        QTRY_VERIFY((replay = find(u"tourReplay"_s)) && isShown(replay));
        QTRY_VERIFY(page()->property("contentHeight").toReal() > page()->height());
        // As far down as the page goes with the replay button still on show.
        const qreal bottom = page()->property("contentHeight").toReal() - page()->height();
        QQuickItem *content = page()->property("contentItem").value<QQuickItem *>();
        const qreal replayTop = replay->mapToItem(content, QPointF(0, 0)).y();
        page()->setProperty("contentY", qMin(bottom, replayTop - 16));
        QVERIFY(ui.waitForFrame());
        QVERIFY(ui.click(replay));
        QVERIFY(tour->running());
        QCOMPARE(tour->index(), 0);
        QCOMPARE(store->section(), Section::home);
        overlay = qobject_cast<TourOverlayFrame *>(find(u"tourOverlay"_s));
        QVERIFY(overlay);
        tour->advance(12);
        QCOMPARE(store->section(), Section::settings);
        settle();
        checkStep(12);
        QVERIFY(ui.shot(u"tourdashboard-replay-last-step"_s));
        QTest::keyClick(ui.window(), Qt::Key_Return);
        QVERIFY(!tour->running());
        QCOMPARE(store->section(), Section::settings);
    }

    // Esc closes on any step; clicks outside the card, inside the hole
    // included, do nothing; quick back presses settle only the last one.
    void escClicksAndBackPresses()
    {
        ensureDashboard();
        begin();
        tour->advance(4);
        settle();
        checkStep(4);
        // A click in the hole, where a page's control would be pressed, and
        // one on a sidebar item.
        const Section before = store->section();
        ui.clickAt(overlay->hole().center().toPoint());
        QVERIFY(ui.click(u"nav-"_s + Sections::rawValue(Section::steam)));
        QCOMPARE(store->section(), before);
        QCOMPARE(tour->index(), 4);

        for (int i = 0; i < 3; ++i) {
            QVERIFY(ui.click(u"tourBack"_s));
            clock->advance(300);
            QVERIFY(!overlay->hasHole());
        }
        QCOMPARE(tour->index(), 1);
        clock->advance(349);
        QVERIFY(!overlay->settled());
        clock->advance(1);
        QVERIFY(overlay->settled());

        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QVERIFY(!tour->running());
        QCOMPARE(store->section(), Section::home);
        QVERIFY(UserDefaults::standard().boolean(WalletTour::key(u"u1"_s)));
    }

    // The scroll waits 0.48 s and only the last step change scrolls: with
    // the profile scrolled to its end, the replay button's step and then the
    // feedback button's come quickly, and only the feedback button's scroll
    // runs, 0.48 s after its step.
    void scrollFollowsTheLastStep()
    {
        ensureDashboard();
        begin();
        tour->advance(12); // the replay button
        QCOMPARE(store->section(), Section::settings);
        // The profile has replaced the overview and come to rest.
        QTRY_VERIFY(ui.shown(u"profilePage"_s) && !find(u"overviewPage"_s));
        QVERIFY(ui.waitForStill());
        QVERIFY(ui.waitForFrame());
        const qreal end = page()->property("contentHeight").toReal() - page()->height();
        QVERIFY(end > 0);
        page()->setProperty("contentY", end);
        clock->advance(300);
        QCOMPARE(page()->property("contentY").toReal(), end);
        tour->advance(-1); // the feedback button
        const auto expected = WalletTourScroller::centredContentY(page(), WalletTourAnchors::instance().item(u"feedback"_s));
        QVERIFY(expected && *expected != end);
        clock->advance(300); // the replay button's scroll would have run by now
        QCOMPARE(page()->property("contentY").toReal(), end);
        clock->advance(179);
        QCOMPARE(page()->property("contentY").toReal(), end);
        clock->advance(1);
        QCOMPARE(page()->property("contentY").toReal(), *expected);
    }

    // In Arabic the window mirrors, the texts are translated and the step
    // counter still reads left to right.
    void rightToLeft()
    {
        ensureDashboard();
        WalletLocalization::instance().select(u"ar"_s);
        begin();
        tour->advance(1);
        settle();
        checkStep(1);
        QCOMPARE(overlay->title(), u"رصيدك"_s);
        QQuickItem *skip = find(u"tourSkip"_s);
        QQuickItem *next = find(u"tourNext"_s);
        QVERIFY(skip && next);
        QVERIFY(skip->mapToScene(QPointF()).x() > next->mapToScene(QPointF()).x());
        waitForRest();
        QVERIFY(ui.shot(u"tourdashboard-02-balance-ar"_s));
        WalletLocalization::instance().select(u"ru"_s);
        QCOMPARE(overlay->title(), u"Ваш баланс"_s);
    }

    // With reduce motion the hole comes 0.08 s after a step change; a sheet
    // opening stops the tour on its page without the done flag.
    void stopAndReducedMotion()
    {
        ensureDashboard();
        Motion::instance().setReduceMotion(true);
        UserDefaults::standard().remove(WalletTour::key(u"u1"_s));
        begin();
        clock->advance(79);
        QVERIFY(!overlay->settled());
        clock->advance(1);
        QVERIFY(overlay->hasHole());
        QVERIFY(!overlay->animating());
        tour->advance(7);
        clock->advance(80);
        QVERIFY(overlay->hasHole());
        store->setShowDeposit(true);
        QTRY_VERIFY(!tour->running());
        QCOMPARE(store->section(), Section::history);
        QVERIFY(!UserDefaults::standard().contains(WalletTour::key(u"u1"_s)));
        store->setShowDeposit(false);
        QTRY_VERIFY(!ui.shown(u"sheet-deposit"_s));
    }
};

WALLET_TEST_MAIN(TourDashboardGuiTest)
#include "tst_tourdashboard.moc"
