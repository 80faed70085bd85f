// ctest: run-serial (window focus, timing)
#include "FakeClock.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "WindowFixture.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletRunContext.h"
#include "store/WalletStore.h"
#include "ui/tour/TourGeometry.h"
#include "ui/tour/TourOverlayFrame.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourAnchors.h"
#include "ui/tour/WalletTourStep.h"

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// The guided tour over the application's own window: a signed-in customer
// who has not seen it gets it once the dashboard takes clicks; it walks all
// 13 steps over the real overview and section pages, each step's anchor on
// the page shown with the hole around it, and returns where it started.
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

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
        WalletLocalization::instance().select(u"ru"_s);
    }
    void cleanupTestCase() { SecureStore::setBackend(nullptr); }

    void cleanup()
    {
        ui.close();
        clock.reset();
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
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
        QTRY_VERIFY_WITH_TIMEOUT(!store->isStarting(), 15000);
        QVERIFY(store->user());
        tour = find(u"rootView"_s)->property("tour").value<WalletTour *>();
        QVERIFY(tour);
        QTRY_VERIFY_WITH_TIMEOUT(tour->running(), 5000);
        QCOMPARE(tour->index(), 0);
        QCOMPARE(store->section(), Section::home);
        QTRY_VERIFY(find(u"tourOverlay"_s));
        overlay = qobject_cast<TourOverlayFrame *>(find(u"tourOverlay"_s));
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->settled(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"launchScreen"_s), 5000);
        // From here the settle waits and the scroll job run on a fake clock.
        clock = std::make_unique<FakeClock>();

        const QStringList pictured = {u"balance"_s, u"funds"_s, u"steam"_s, u"feedback"_s, u"tour-replay"_s};
        for (int index = 0; index < 13; ++index) {
            if (index > 0) {
                clock->advance(700);
                QTest::qWait(30);
            }
            checkStep(index);
            const QString target = WalletTourStep::all().at(index).target;
            if (pictured.contains(target)) {
                QTest::qWait(300); // the overlay's own fade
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
        QTest::qWait(50);
        QVERIFY(ui.click(u"tourReplay"_s));
        QVERIFY(tour->running());
        QCOMPARE(tour->index(), 0);
        QCOMPARE(store->section(), Section::home);
        QTest::keyClick(ui.window(), Qt::Key_Escape);
        QVERIFY(!tour->running());
        QCOMPARE(store->section(), Section::settings);
        ui.checkWarnings();
    }
};

QTEST_MAIN(TourDashboardGuiTest)
#include "tst_tourdashboard.moc"
