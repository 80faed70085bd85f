// ctest: run-serial (window focus, timing)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/Motion.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/tour/WalletTour.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The sidebar and the page can be drawn into cached layers over the glyph
// background (the root view's cacheForeground). The window must then look
// as when they are drawn directly, in both writing directions, and a cached
// layer must follow what changes in it (another page). Reduce motion holds the
// background on its still field, so two pictures can be compared pixel for
// pixel.
class ForegroundCacheTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;

    // Both ways of drawing, one after the other, from the same state. A page
    // whose content still changed between the two pictures (an answer that
    // came in between, late on a busy machine) is drawn both ways again; a
    // layer that does not draw what the page shows differs every time.
    static QString sameBothWays(QQuickWindow *window, QQuickItem *rootView, int bound = 6)
    {
        QString failure;
        for (int attempt = 0; attempt < 3; ++attempt) {
            failure = differenceBothWays(window, rootView, bound);
            if (failure.isEmpty())
                break;
        }
        return failure;
    }
    static QString differenceBothWays(QQuickWindow *window, QQuickItem *rootView, int bound)
    {
        rootView->setProperty("cacheForeground", true);
        const QImage cached = settledPicture(window);
        rootView->setProperty("cacheForeground", false);
        const QImage direct = settledPicture(window);
        if (cached.isNull() || cached.size() != direct.size())
            return u"no picture"_s;
        const ImageDifference difference = compareImages(cached, direct);
        // Translucent pixels are blended into the layer first and then over
        // the background, which rounds to 8 bits at other steps than blending
        // each straight onto the background; several translucent surfaces
        // over one another add up to a few steps of a channel.
        if (difference.largest > bound) {
            const QString dir = qEnvironmentVariable("WALLET_ARTIFACTS_DIR", QDir::tempPath());
            cached.save(dir + u"/foreground-differs-cached.png"_s);
            direct.save(dir + u"/foreground-differs-direct.png"_s);
            return u"%1 pixels differ, by up to %2"_s.arg(difference.pixels).arg(difference.largest);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
    }
    void cleanupTestCase()
    {
        SecureStore::setBackend(nullptr);
        Motion::instance().setReduceMotion(false);
        WalletLocalization::instance().select(u"ru"_s);
    }

    void looksTheSameAsDrawnDirectly_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }
    void looksTheSameAsDrawnDirectly()
    {
        QFETCH(QString, language);
        WarningGuard guard;
        WalletLocalization::instance().select(language);
        Motion::instance().setReduceMotion(true);
        service.reset();
        secrets.items.clear();
        SeededCustomer anna;
        anna.pin = u"1234"_s; // no offer of a PIN over the dashboard
        seedSignedInCustomer(service, secrets, anna);
        UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

        WalletStore store;
        QQmlApplicationEngine engine;
        auto *window = loadMainWindow(engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        store.startInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!store.isStarting(), WalletTestMain::waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(window->contentItem(), u"launchScreen"_s), WalletTestMain::waitMs);
        QTest::qWait(1000);
        QQuickItem *rootView = findItem(window->contentItem(), u"rootView"_s);
        QVERIFY(rootView);

        QString failure = sameBothWays(window, rootView);
        QVERIFY2(failure.isEmpty(), qPrintable(u"overview: "_s + failure));
        QVERIFY(!saveScreenshot(window, u"foreground-"_s + language).isEmpty());

        // The banner's illustration moves with every frame, so over the cached
        // page it is drawn above the layer, where it must keep its place as
        // the page scrolls.
        rootView->setProperty("cacheForeground", true);
        QQuickItem *overlay = findItem(window->contentItem(), u"uncachedOverlay"_s);
        QVERIFY(overlay);
        QTRY_VERIFY(!overlay->childItems().isEmpty());
        auto *page = findItem(window->contentItem(), u"page"_s);
        QVERIFY(page);
        page->setProperty("contentY", 90);
        failure = sameBothWays(window, rootView);
        QVERIFY2(failure.isEmpty(), qPrintable(u"overview scrolled: "_s + failure));
        QVERIFY(overlay->childItems().isEmpty());
        page->setProperty("contentY", 0);

        // Another page while cached: the sidebar marks it and the page shows
        // it, so neither layer may be kept as it was.
        rootView->setProperty("cacheForeground", true);
        const QImage before = settledPicture(window);
        store.setSection(Section::history);
        QTRY_VERIFY(findItem(window->contentItem(), u"historyPage"_s));
        const QImage after = settledPicture(window);
        const QRect sidebar = findItem(window->contentItem(), u"sidebar"_s)->mapRectToScene(QRectF(0, 0, 264, 400)).toRect();
        QVERIFY(compareImages(before.copy(sidebar), after.copy(sidebar)).pixels > 100);
        QVERIFY(compareImages(before, after).pixels > 10000);

        // Every page: the layer spans the page's column and the room around
        // it, so nothing a page draws may lie beyond that. Pages with stacked
        // glass (the Steam page's cards in cards) round up to about 16 steps
        // apart; a part of a page left out differs by far more.
        for (const Section section : Sections::allCases()) {
            store.setSection(section);
            QTest::qWait(700);
            failure = sameBothWays(window, rootView, 24);
            QVERIFY2(failure.isEmpty(), qPrintable(Sections::rawValue(section) + u": "_s + failure));
        }

        // A new size while cached: both layers make new textures, which must
        // hold the new picture (not be left empty or stale).
        store.setSection(Section::home);
        rootView->setProperty("cacheForeground", true);
        QTest::qWait(500);
        window->resize(window->width() - 160, window->height() - 80);
        QTest::qWait(700);
        failure = sameBothWays(window, rootView);
        QVERIFY2(failure.isEmpty(), qPrintable(u"resized: "_s + failure));

        store.stop();
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

WALLET_TEST_MAIN(ForegroundCacheTest)
#include "tst_foregroundcache.moc"
