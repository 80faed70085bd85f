// ctest: run-serial (window focus, timing)
#include "FakeClock.h"
#include "QmlTestSupport.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Motion.h"
#include "platform/UserDefaults.h"
#include "ui/tour/TourGeometry.h"
#include "ui/tour/TourOverlayFrame.h"
#include "ui/tour/WalletTour.h"
#include "ui/tour/WalletTourAnchors.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

// The tour over a stand-in dashboard (the real root view and pages come
// with the shell): it starts by itself, walks all 13 steps with the hole
// around each step's anchor and the card beside it, and closes.
class TourGuiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickWindow *m_window = nullptr;
    WalletTour *m_tour = nullptr;
    TourOverlayFrame *m_overlay = nullptr;
    const QString m_user = QStringLiteral("customer-42");

    Section section() const { return Section(m_root->property("section").toInt()); }

    // Lets the settle wait, the scroll job and a frame or two pass.
    void settle(int ms = 700)
    {
        m_clock->advance(ms);
        QTest::qWait(30);
    }

    QRectF targetRect(const QString &name) const
    {
        QQuickItem *item = WalletTourAnchors::instance().item(name);
        if (!item)
            return {};
        return item->mapRectToItem(m_overlay, QRectF(0, 0, item->width(), item->height()));
    }

    QRectF cardRect() const
    {
        auto *card = m_overlay->findChild<QQuickItem *>(QStringLiteral("tourCard"));
        return QRectF(card->x(), card->y(), card->width(), card->height());
    }

    void checkStep(int index)
    {
        QCOMPARE(m_tour->index(), index);
        const WalletTourStep step = WalletTourStep::all().at(index);
        QCOMPARE(section(), step.section);
        QVERIFY2(m_overlay->settled(), qPrintable(step.target));
        QVERIFY2(m_overlay->hasHole(), qPrintable(step.target));
        QCOMPARE(m_overlay->counter(), QStringLiteral("\u200E%1 / 13").arg(index + 1));
        QCOMPARE(m_overlay->title(), L(step.title));
        // The hole is the target grown by 6, inside the viewport.
        const QRectF viewport = TourGeometry::viewport(m_overlay->size());
        const QRectF expected = targetRect(step.target).adjusted(-6, -6, 6, 6).intersected(viewport);
        QCOMPARE(m_overlay->hole(), expected);
        // The card stays 24 from the edges and off the hole, unless the hole
        // leaves no room and it takes the bottom-right corner.
        const QRectF card = cardRect();
        QVERIFY(card.left() >= 24 - 0.01 && card.right() <= m_overlay->width() - 24 + 0.01);
        QVERIFY(card.top() >= 24 - 0.01 && card.bottom() <= m_overlay->height() - 24 + 0.01);
        const bool corner = qAbs(card.right() - (m_overlay->width() - 24)) < 0.01
                && qAbs(card.bottom() - (m_overlay->height() - 24)) < 0.01;
        QVERIFY2(corner || !card.intersects(m_overlay->hole()), qPrintable(step.target));
    }

private Q_SLOTS:
    void initTestCase()
    {
        WalletLocalization::instance().select(QStringLiteral("ru"));
    }

    void init()
    {
        UserDefaults::standard().remove(WalletTour::key(m_user));
        m_clock = std::make_unique<FakeClock>();
        m_engine = std::make_unique<QQmlEngine>();
        prepareEngine(*m_engine);
        QQmlComponent component(m_engine.get(),
                                QUrl::fromLocalFile(QStringLiteral(WALLET_SOURCE_DIR "/tests/gui/qml/StandInDashboard.qml")));
        m_root.reset(component.create());
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(m_root.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_tour = m_root->property("tour").value<WalletTour *>();
        m_overlay = m_root->findChild<TourOverlayFrame *>(QStringLiteral("tourOverlay"));
        QVERIFY(m_tour && m_overlay);
    }

    void cleanup()
    {
        m_root.reset();
        m_engine.reset();
        m_clock.reset();
        Motion::instance().setReduceMotion(false);
    }

    void walksAllSteps()
    {
        WarningGuard guard;
        m_root->setProperty("section", int(Section::history));
        m_root->setProperty("userId", m_user);
        QVERIFY(!m_tour->running());
        m_root->setProperty("dashboardInteractive", true);
        QCOMPARE(m_tour->index(), 0);
        QCOMPARE(section(), Section::home);

        // Before it settles: no hole, card top left, next disabled, Return
        // does nothing.
        QTest::qWait(30);
        QVERIFY(!m_overlay->hasHole());
        QCOMPARE(cardRect().topLeft(), QPointF(24, 24));
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(m_tour->index(), 0);
        QVERIFY(!saveScreenshot(m_window, QStringLiteral("tour-unsettled")).isEmpty());

        for (int index = 0; index < 13; ++index) {
            settle();
            checkStep(index);
            const QString name = QStringLiteral("tour-step-%1-%2")
                                     .arg(index + 1, 2, 10, QLatin1Char('0'))
                                     .arg(WalletTourStep::all().at(index).target);
            QVERIFY(!saveScreenshot(m_window, name).isEmpty());
            QTest::keyClick(m_window, Qt::Key_Return);
        }
        QVERIFY(!m_tour->running());
        QVERIFY(!m_overlay->isVisible());
        QCOMPARE(section(), Section::history);
        QVERIFY(UserDefaults::standard().boolean(WalletTour::key(m_user)));
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(QLatin1Char('\n'))));
    }

    // The last step's target sits below the fold: the scroll job brings it
    // into view; the replay from there returns there.
    void replayFromTheProfile()
    {
        m_root->setProperty("userId", m_user);
        m_root->setProperty("section", int(Section::settings));
        UserDefaults::standard().setValue(WalletTour::key(m_user), true);
        m_root->setProperty("dashboardInteractive", true);
        QVERIFY(!m_tour->running());
        QTest::qWait(30);
        auto *replay = m_root->findChild<QQuickItem *>(QStringLiteral("tourReplay"));
        QVERIFY(replay);
        auto *page = m_root->property("page").value<QQuickItem *>();
        page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
        QTest::qWait(30);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, replay->mapToScene(QPointF(10, 10)).toPoint());
        QCOMPARE(m_tour->index(), 0);
        QCOMPARE(section(), Section::home);
        m_tour->advance(12);
        QCOMPARE(section(), Section::settings);
        settle();
        checkStep(12);
        QVERIFY(!saveScreenshot(m_window, QStringLiteral("tour-replay-last-step")).isEmpty());
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(section(), Section::settings);
    }

    // Esc closes on any step; clicks outside the card, inside the hole
    // included, do nothing; quick back presses settle only the last one.
    void escClicksAndBackPresses()
    {
        m_root->setProperty("userId", m_user);
        m_root->setProperty("dashboardInteractive", true);
        m_tour->advance(4);
        settle();
        checkStep(4);
        // A click in the hole, where a navigation button would be pressed.
        const QPointF inHole = m_overlay->hole().center();
        const Section before = section();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, inHole.toPoint());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(150, 200)); // the sidebar
        QCOMPARE(section(), before);
        QCOMPARE(m_tour->index(), 4);

        auto *back = m_overlay->findChild<QQuickItem *>(QStringLiteral("tourBack"));
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(m_window, Qt::LeftButton, {}, back->mapToScene(back->boundingRect().center()).toPoint());
            m_clock->advance(300);
            QVERIFY(!m_overlay->hasHole());
        }
        QCOMPARE(m_tour->index(), 1);
        m_clock->advance(349);
        QVERIFY(!m_overlay->settled());
        m_clock->advance(1);
        QVERIFY(m_overlay->settled());

        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!m_tour->running());
        QCOMPARE(section(), Section::home);
        QVERIFY(UserDefaults::standard().boolean(WalletTour::key(m_user)));
    }

    // The scroll waits 0.48 s and only the last step change scrolls.
    void scrollFollowsTheLastStep()
    {
        m_root->setProperty("userId", m_user);
        m_root->setProperty("dashboardInteractive", true);
        auto *page = m_root->property("page").value<QQuickItem *>();
        m_tour->advance(12); // the replay button, below the fold
        m_clock->advance(300);
        QCOMPARE(page->property("contentY").toReal(), 0.0);
        m_tour->advance(-1); // the feedback button, at the top
        m_clock->advance(300);
        QCOMPARE(page->property("contentY").toReal(), 0.0);
        m_clock->advance(400);
        QCOMPARE(page->property("contentY").toReal(), 0.0);
        m_tour->advance(1);
        m_clock->advance(479);
        QCOMPARE(page->property("contentY").toReal(), 0.0);
        m_clock->advance(1);
        const qreal bottom = page->property("contentHeight").toReal() - page->height();
        QCOMPARE(page->property("contentY").toReal(), bottom);
    }

    // In Arabic the window mirrors, the texts are translated and the step
    // counter still reads left to right.
    void rightToLeft()
    {
        WalletLocalization::instance().select(QStringLiteral("ar"));
        m_root->setProperty("userId", m_user);
        m_root->setProperty("dashboardInteractive", true);
        m_tour->advance(1);
        settle();
        checkStep(1);
        QCOMPARE(m_overlay->title(), QStringLiteral("رصيدك"));
        auto *skip = m_overlay->findChild<QQuickItem *>(QStringLiteral("tourSkip"));
        auto *next = m_overlay->findChild<QQuickItem *>(QStringLiteral("tourNext"));
        QVERIFY(skip->mapToScene(QPointF()).x() > next->mapToScene(QPointF()).x());
        QVERIFY(!saveScreenshot(m_window, QStringLiteral("tour-step-02-balance-ar")).isEmpty());
        WalletLocalization::instance().select(QStringLiteral("ru"));
        QCOMPARE(m_overlay->title(), QStringLiteral("Ваш баланс"));
    }

    // A sheet opening stops the tour on its page; with reduce motion the
    // hole comes 0.08 s after a step change.
    void stopAndReducedMotion()
    {
        Motion::instance().setReduceMotion(true);
        m_root->setProperty("userId", m_user);
        m_root->setProperty("dashboardInteractive", true);
        m_clock->advance(79);
        QVERIFY(!m_overlay->settled());
        m_clock->advance(1);
        QVERIFY(m_overlay->hasHole());
        QVERIFY(!m_overlay->animating());
        m_tour->advance(7);
        m_clock->advance(80);
        QVERIFY(m_overlay->hasHole());
        m_root->setProperty("hasModal", true);
        QVERIFY(!m_tour->running());
        QCOMPARE(section(), Section::history);
        QVERIFY(!UserDefaults::standard().contains(WalletTour::key(m_user)));
    }
};

QTEST_MAIN(TourGuiTest)
#include "tst_tour.moc"
