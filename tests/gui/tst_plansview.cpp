// ctest: run-serial (window focus)
// The plans page with its checkout sheet and benefits calculator, and the
// feedback sheet, in a real window over the store and the service double,
// in Russian and Arabic: no QML warning, the states a customer sees, the
// buttons pressed as a screen reader presses them. Screenshots go to
// WALLET_ARTIFACTS_DIR.
#include "StoreRig.h"
#include "TestMain.h"
#include "WindowFixture.h"
#include "features/account/FeedbackViewModel.h"
#include "features/plans/PlansViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/AppEvents.h"
#include "platform/Motion.h"
#include "store/WalletStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The page, the feedback sheet and SheetHost are siblings in one window, as the tests need both
// kinds of sheet over the same store. The objectName values are the handles the tests search by.
// FeedbackView is shown by setting presented from outside, and its onDismissed handler sets it
// back to false, which is what lets a test close the sheet and show it again.
const QByteArray kPlansViewHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: 1100
    height: 1000
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    Flickable {
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: page.implicitHeight + 56
        PlansView {
            id: page
            objectName: "page"
            x: 28
            y: 28
            width: parent.width - 56
        }
    }
    FeedbackView {
        objectName: "feedback"
        onDismissed: presented = false
    }
    SheetHost {}
}
)";

// Builds one entry of the seeded cryptoAssets list. Both test coins share name and decimals, so
// code and network are what tell them apart, and code is the value later compared with
// payCurrency.
QJsonObject asset(const QString &code, const QString &network)
{
    return {{u"code"_s, code}, {u"name"_s, u"Tether USD"_s}, {u"network"_s, network}, {u"decimals"_s, 6}};
}

} // namespace

// Each test runs in the same order: signIn seeds the account and starts the store, open loads the
// window over it, then controls are found and pressed by objectName. The rig and the window
// fixture are shared by all tests, so init resets the first and cleanup closes the second.
class PlansViewTest : public QObject
{
    Q_OBJECT
    StoreRig m_rig;
    WindowFixture m_ui;

    QQuickItem *find(const QString &name) const { return m_ui.find(name); }
    // Accepts null, so a control that find did not return counts as not shown. The leading :: is
    // needed because this member hides the free function of the same name.
    static bool isShown(QQuickItem *item) { return item && ::isShown(item); }
    // Reads the view model the page itself uses, so a check sees the state behind the controls.
    // The result of find is dereferenced unchecked: call it only after open.
    PlansViewModel *plans() const { return find(u"page"_s)->property("model").value<PlansViewModel *>(); }
    QQuickItem *feedbackItem() const
    {
        // More than one object may carry this name; the cast passes over those that are not items.
        for (QObject *object : m_ui.rootObject()->findChildren<QObject *>(u"feedback"_s))
            if (auto *item = qobject_cast<QQuickItem *>(object))
                return item;
        return nullptr;
    }
    FeedbackViewModel *feedback() const { return feedbackItem()->property("model").value<FeedbackViewModel *>(); }

    // Presses a control as assistive technology does.
    void press(const QString &name)
    {
        // A failed check returns from this helper alone. The failure is recorded, but the calling
        // test goes on to its next line.
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(isShown(item), qPrintable(name));
        QVERIFY2(item->isEnabled(), qPrintable(name));
        QVERIFY(m_ui.press(item));
    }

    bool finished()
    {
        // Waits until the store is no longer busy, up to waitMs. Settling and the frame wait run
        // even after a timeout, because waitForFrame stands first in the return expression; the
        // timeout still makes the result false.
        const bool done = QTest::qWaitFor([&] { return !m_rig.store().busy(); }, WalletTestMain::waitMs);
        m_rig.settle();
        return m_ui.waitForFrame() && done;
    }

    void signIn(const QJsonObject &members)
    {
        // The rig's clock is set to real time because tests count plan expiry from the real
        // current time.
        m_rig.clock.setWall(double(QDateTime::currentSecsSinceEpoch()));
        m_rig.signedInAccount();
        QJsonObject wallet{{u"preset"_s, u"new"_s}};
        // Members are laid over the preset, and an equal key replaces the earlier value. The seed
        // must be in place before startStore, so that the store starts on this wallet.
        for (auto it = members.begin(); it != members.end(); ++it)
            wallet.insert(it.key(), it.value());
        m_rig.service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, wallet}}}});
        QVERIFY(m_rig.startStore());
        m_rig.store().stop();
        // Start-up requests are dropped here, so later requestsTo checks count what the test
        // itself caused.
        m_rig.service.clearRequests();
    }

    void open(const QString &language)
    {
        // The language is chosen before the QML loads, so the first layout already has its texts
        // and direction.
        WalletLocalization::instance().select(language);
        QVERIFY(m_ui.loadData(kPlansViewHarness));
    }

    void scrollTo(const QString &name)
    {
        QQuickItem *item = find(name);
        QQuickItem *scroller = find(u"scroller"_s);
        // Mapping to the content item rather than the window makes the position independent of the
        // current scroll. An item at y 700 gives contentY 660; one at y 25 would give -15 and is
        // held at 0.
        const QPointF at = item->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        scroller->setProperty("contentY", std::max(0.0, at.y() - 40));
        QVERIFY(m_ui.waitForFrame());
    }

    void close()
    {
        m_ui.close();
        // Runs pending deleteLater calls now, so objects of the closed window do not live on into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WalletLocalization::instance().select(u"ru"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Motion::instance().setReduceMotion(true);
        QVERIFY(m_rig.open());
    }
    void init() { m_rig.reset(); }
    void cleanup() { close(); }

    void litePage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }

    void litePage()
    {
        QFETCH(QString, language);
        // Watching begins before the window loads, so warnings raised during loading are covered
        // by checkWarnings at the end.
        m_ui.watch();
        const double now = double(QDateTime::currentSecsSinceEpoch());
        signIn({{u"plan"_s, u"lite"_s}, {u"expires"_s, now + 17 * 86400}, {u"periodUsed"_s, 1'250'000}, {u"dayUsed"_s, 250'000}});
        open(language);
        QVERIFY(isShown(find(u"planUsage"_s)));
        QQuickItem *bar = find(u"planUsageBar"_s);
        QCOMPARE(find(u"planUsageFill"_s)->width(), bar->width()); // over the limit: full
        QVERIFY(!find(u"planButton_lite"_s)->isEnabled());
        QVERIFY(!find(u"planButton_ultra"_s)->isEnabled());
        QCOMPARE(find(u"planButton_lite"_s)->property("text").toString(), L("Ваш тариф"));
        QVERIFY(!isShown(find(u"plansPaymentsNote"_s)));
        QVERIFY(m_ui.shot(u"plans-lite-"_s + language));

        scrollTo(u"benefitsCalculate"_s);
        press(u"benefitsCalculate"_s);
        QVERIFY(finished());
        QVERIFY(isShown(find(u"benefitsRow_ultra"_s)));
        QVERIFY(m_ui.shot(u"plans-benefits-"_s + language));
        m_ui.checkWarnings();
    }

    void checkout_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }

    void checkout()
    {
        QFETCH(QString, language);
        m_ui.watch();
        // The order matters: the sheet is expected to settle on the first coin, usdttrc20, before
        // the test picks the second.
        signIn({{u"cryptoAssets"_s, QJsonArray{asset(u"usdttrc20"_s, u"TRON"_s), asset(u"usdterc20"_s, u"Ethereum"_s)}}});
        open(language);
        QVERIFY(m_ui.shot(u"plans-standard-"_s + language));
        press(u"planButton_lite"_s);
        QTRY_VERIFY(isShown(find(u"sheet-subscription"_s)));
        QVERIFY(isShown(find(u"payFromWallet"_s)));
        QVERIFY(m_ui.shot(u"checkout-"_s + language));

        // The money sheets' asset picker: it settles on the first coin, and
        // another is chosen from its list.
        press(u"paymentChoice_crypto"_s);
        QTRY_VERIFY(isShown(find(u"checkoutAssets"_s)));
        QTRY_COMPARE(plans()->payCurrency(), u"usdttrc20"_s);
        press(u"checkoutAssets"_s);
        QTRY_VERIFY(isShown(find(u"choice_usdterc20"_s)));
        press(u"choice_usdterc20"_s);
        QTRY_COMPARE(plans()->payCurrency(), u"usdterc20"_s);
        QCOMPARE(find(u"checkoutPrimary"_s)->property("text").toString(), L("Рассчитать сумму"));
        // The same button has two stages. This press only asks for a quote; its text then changes
        // to the purchase, and the empty list of subscription requests proves that nothing was
        // bought yet.
        press(u"checkoutPrimary"_s);
        QVERIFY(finished());
        QTRY_VERIFY(isShown(find(u"checkoutEstimate"_s)));
        QCOMPARE(m_rig.requestsTo(u"/v1/subscription-quote"_s).value(0).json()[u"payCurrency"_s].toString(), u"usdterc20"_s);
        QCOMPARE(find(u"checkoutPrimary"_s)->property("text").toString(), L("Подключить на 30 дней"));
        QVERIFY(m_rig.requestsTo(u"/v1/subscriptions"_s).isEmpty());
        QVERIFY(m_ui.shot(u"checkout-crypto-"_s + language));

        // The lock closes the sheet; it stays closed.
        AppEvents::instance().postAppLocked();
        QTRY_VERIFY(!isShown(find(u"sheet-subscription"_s)));
        // A fixed wait, because a retrying check would pass at once and miss a sheet that reopened
        // a moment later.
        QTest::qWait(100);
        QVERIFY(!plans()->checkoutOpen());
        m_ui.checkWarnings();
    }

    void feedbackSheet_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << u"ru"_s;
        QTest::newRow("ar") << u"ar"_s;
    }

    void feedbackSheet()
    {
        QFETCH(QString, language);
        m_ui.watch();
        signIn({});
        open(language);
        feedbackItem()->setProperty("presented", true);
        QTRY_VERIFY(isShown(find(u"sheet-feedback"_s)));
        QVERIFY(!find(u"feedbackSend"_s)->isEnabled());
        QQuickItem *editor = find(u"feedbackMessage"_s);
        // Ten spaces are not empty, yet must not enable sending: blank text does not count as a
        // message.
        editor->setProperty("text", QString(10, u' '));
        QVERIFY(!find(u"feedbackSend"_s)->isEnabled());
        editor->setProperty("text", QString(6000, u'я'));
        // The 6000 characters are cut to 5000 in both the editor and the model, so the two cannot
        // disagree on what is sent.
        QCOMPARE(editor->property("text").toString().size(), 5000);
        QCOMPARE(feedback()->message().size(), 5000);
        editor->setProperty("text", u"Не приходит код на почту, проверьте пожалуйста"_s);
        QVERIFY(find(u"feedbackSend"_s)->isEnabled());
        press(u"feedbackKind_suggestion"_s);
        QCOMPARE(feedback()->kind(), u"suggestion"_s);
        QVERIFY(m_ui.shot(u"feedback-"_s + language));

        press(u"feedbackSend"_s);
        QVERIFY(finished());
        QTRY_VERIFY(isShown(find(u"feedbackReceipt"_s)));
        QVERIFY(!isShown(find(u"feedbackSend"_s)));
        QCOMPARE(find(u"feedbackClose"_s)->property("text").toString(), L("Готово"));
        QVERIFY(m_ui.shot(u"feedback-receipt-"_s + language));

        // Closed and shown again: an empty form.
        press(u"feedbackClose"_s);
        QTRY_VERIFY(!feedbackItem()->property("presented").toBool());
        feedbackItem()->setProperty("presented", true);
        QTRY_VERIFY(isShown(find(u"feedbackForm"_s)));
        QCOMPARE(find(u"feedbackMessage"_s)->property("text").toString(), QString());
        m_ui.checkWarnings();
    }

    // While a send is on its way the sheet stays: no close button, and
    // neither Esc nor a click outside closes it, so the receipt is seen and
    // no second sheet sends the message again under a new key.
    void feedbackSheetStaysWhileSending()
    {
        m_ui.watch();
        signIn({});
        open(u"ru"_s);
        QVERIFY(m_ui.activate()); // Esc reaches the window's shortcuts
        feedbackItem()->setProperty("presented", true);
        QTRY_VERIFY(isShown(find(u"sheet-feedback"_s)));
        find(u"feedbackMessage"_s)->setProperty("text", u"Не приходит код на почту, проверьте пожалуйста"_s);
        // The gate must be set before the press. It holds the POST, which keeps the sheet in its
        // sending state until openGate.
        m_rig.service.holdNext(u"/v1/feedback"_s, u"feedback"_s, u"POST"_s);
        QQuickItem *card = find(u"sheetCard"_s);
        QQuickItem *closeButton = card->findChild<QQuickItem *>(u"sheetCloseButton"_s);
        QVERIFY(closeButton && isShown(closeButton));

        press(u"feedbackSend"_s);
        QTRY_VERIFY(feedback()->sending());
        QTRY_VERIFY(!isShown(closeButton));
        QTest::keyClick(m_ui.window(), Qt::Key_Escape);
        m_ui.clickAt(QPoint(8, 8)); // the veil outside the card
        QTest::qWait(100);
        QVERIFY(feedbackItem()->property("presented").toBool());
        QVERIFY(!find(u"feedbackClose"_s)->isEnabled());
        QVERIFY(m_ui.shot(u"feedback-sending"_s));

        m_rig.service.openGate(u"feedback"_s);
        QVERIFY(finished());
        QTRY_VERIFY(isShown(find(u"feedbackReceipt"_s)));
        QVERIFY(!feedback()->sending());
        // Exactly one request: neither Esc nor the outside click led to a second send.
        QCOMPARE(m_rig.requestsTo(u"/v1/feedback"_s).size(), 1);
        QTRY_VERIFY(isShown(closeButton));
        // The same key that was refused during sending now closes the sheet, which shows that the
        // sending state was what held it.
        QTest::keyClick(m_ui.window(), Qt::Key_Escape);
        QTRY_VERIFY(!feedbackItem()->property("presented").toBool());
        m_ui.checkWarnings();
    }
};

WALLET_TEST_MAIN(PlansViewTest)
#include "tst_plansview.moc"
