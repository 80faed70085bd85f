// ctest: run-serial (window focus, timing)
#include "StoreRig.h"
#include "TestMain.h"
#include "WindowFixture.h"
#include "features/account/HistoryViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "store/WalletStore.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The history, notifications and profile pages and the header bell in a
// window, over the real store and the service double, in Russian and Arabic,
// with no QML warning. Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
// load() fills %PAGE% and %WIDTH% before the QML is parsed, so the text as it stands here does not
// load. The page gets the window's width less 56: 1044 of 1100.
const QByteArray kAccountViewsHarness = R"(
import QtQuick
import QtQuick.Window
import Wallet

Window {
    width: %WIDTH%
    height: 1500
    visible: true
    color: Theme.canvas
    LayoutMirroring.enabled: WalletLocalization.isRTL
    LayoutMirroring.childrenInherit: true

    WalletFabric {
        anchors.fill: parent
        allowsMotion: false
    }
    NotificationBell {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
    }
    Loader {
        objectName: "pageLoader"
        x: 28
        y: 60
        width: parent.width - 56
        source: "qrc:/qt/qml/Wallet/features/account/%PAGE%.qml"
    }
}
)";
} // namespace

// Both language rows share one rig, opened once and reset before each row. Each row signs in, then
// loads three pages in turn. The profile page comes last because it signs the account out.
class AccountViewsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    // Declared after the rig, so it is destroyed first, while the store still exists.
    WindowFixture ui;

    // page is a QML file name without its extension. A failed QVERIFY in here returns from load()
    // alone; the calling test carries on.
    void load(const char *page, int width = 1100)
    {
        // replace() edits in place, so it works on a copy and the constant keeps its placeholders
        // for the next page.
        QByteArray source = kAccountViewsHarness;
        source.replace("%PAGE%", page).replace("%WIDTH%", QByteArray::number(width));
        QVERIFY(ui.loadData(source));
        QTest::qWait(150);
    }
    // Only an item on show counts.
    QQuickItem *findShown(const QString &name) const
    {
        // Null stands for both a missing and a hidden item, so a !findShown() check passes in
        // either case.
        QQuickItem *item = ui.find(name);
        return item && isShown(item) ? item : nullptr;
    }
    int countShown(const QString &name) const { return int(ui.findAll(name).size()); }

    // The operations are seeded after the store has started and stopped, so they are not among
    // what it loaded at the start.
    void signIn()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        rig.store().stop();
        // Times count back from the rig's clock, the one the store under test runs with.
        const double now = rig.clock.wallSeconds();
        QJsonArray operations;
        // Ids run from op-000 to op-249. The newest operation is 600 s old and each next one a
        // minute older, the last 600 + 249 × 60 = 15540 s. At 100 rows a page that makes pages of
        // 100, 100 and 50.
        for (int i = 0; i < 250; ++i) {
            QJsonObject op = StoreRig::operation(u"op-%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"COMPLETED"_s, now - 600 - i * 60.0);
            op.insert(u"login"_s, u"player%1"_s.arg(i));
            operations.append(op);
        }
        rig.service.control("POST", u"/__double/seed"_s,
                            QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"operations"_s, operations}}}}}});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(rig.open()); }
    void init() { rig.reset(); }
    // Qt Test runs this after a failed check too, so a window never stays open into the next row.
    void cleanup() { ui.close(); }
    // The localization is one object for the whole process and the last row leaves it in Arabic.
    void cleanupTestCase() { WalletLocalization::instance().select(WalletLanguage::ru); }

    void pages_data()
    {
        QTest::addColumn<WalletLanguage>("language");
        QTest::newRow("russian") << WalletLanguage::ru;
        QTest::newRow("arabic") << WalletLanguage::ar;
    }
    void pages()
    {
        QFETCH(WalletLanguage, language);
        WalletLocalization::instance().select(language);
        // The row's name ends the screenshot names, as in "history-arabic", so the two languages
        // do not overwrite each other.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        signIn();

        {
            load("HistoryView");
            auto *vm = qobject_cast<HistoryViewModel *>(
                findShown(u"historyPage"_s)->property("model").value<QObject *>());
            QVERIFY(vm);
            // Not loading would also hold before a fetch has begun, so the total is checked with
            // it. settle() runs on each poll to let the pending work move on.
            QVERIFY(QTest::qWaitFor([&] { rig.settle(); return !vm->loading() && vm->total() == 250; }, WalletTestMain::waitMs));
            QTRY_COMPARE(countShown(u"historyRow"_s), 100);
            QCOMPARE(findShown(u"historyPageText"_s)->property("text").toString(), vm->pagerText());
            // This is the first of three pages: there is nothing before it and 150 operations
            // after it.
            QVERIFY(!findShown(u"historyPrevious"_s)->isEnabled());
            QVERIFY(findShown(u"historyNext"_s)->isEnabled());
            QVERIFY(findShown(u"historyExport"_s)->isEnabled());
            QVERIFY(ui.shot(u"history-"_s + tag));

            // A chip by the accessibility press; the listing goes back to
            // page 1 of that kind.
            ui.press(findShown(u"historyKind-subscription"_s));
            QCOMPARE(vm->filter(), u"subscription"_s);
            QVERIFY(QTest::qWaitFor([&] { rig.settle(); return !vm->loading(); }, WalletTestMain::waitMs));
            QTRY_VERIFY(findShown(u"historyList"_s));
            // No seeded operation is a subscription, so the list is on show without a row.
            QTRY_COMPARE(countShown(u"historyRow"_s), 0);

            // Typing shows the clear button; Esc empties the field.
            QQuickItem *field = findShown(u"historySearchField"_s);
            // Key clicks go to the window's focus item, so the field needs the focus before the
            // typing.
            field->forceActiveFocus();
            for (char c : {'a', 'b', 'c'})
                QTest::keyClick(ui.window(), c);
            QCOMPARE(vm->query(), u"abc"_s);
            QTRY_VERIFY(findShown(u"historySearchClear"_s));
            QTest::keyClick(ui.window(), Qt::Key_Escape);
            QCOMPARE(vm->query(), QString());
            QVERIFY(field->hasActiveFocus());
            QTRY_VERIFY(!findShown(u"historySearchClear"_s));

            // A narrow window stacks the chips in two rows.
            ui.window()->setWidth(560);
            // mapToScene gives both chips the same coordinates, whichever row holds them. At 560
            // the page is 504 wide.
            QTRY_VERIFY(findShown(u"historyKind-deposit"_s)->mapToScene(QPointF()).y()
                        > findShown(u"historyKind-all"_s)->mapToScene(QPointF()).y());
            QVERIFY(ui.shot(u"history-narrow-"_s + tag));
        }
        {
            load("NotificationsView");
            QVERIFY(QTest::qWaitFor([&] { rig.settle(); return countShown(u"notificationCard"_s) > 0; }, WalletTestMain::waitMs));
            QVERIFY(!findShown(u"notificationsLoading"_s));
            QQuickItem *bell = findShown(u"notificationBell"_s);
            QVERIFY(bell);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bell);
            QCOMPARE(iface->text(QAccessible::Name), L("Уведомления"));
            // The bell's name stays the same and the unread count goes in its description,
            // compared with the store's own figure.
            QCOMPARE(iface->text(QAccessible::Description), QString::number(rig.store().snapshot().unreadNotifications()));
            QTest::qWait(50);
            QVERIFY(ui.shot(u"notifications-"_s + tag));
        }
        {
            load("ProfileView");
            QVERIFY(findShown(u"profileSignOut"_s));
            QVERIFY(!findShown(u"profileSignIn"_s));
            QCOMPARE(findShown(u"profileEmail"_s)->property("text").toString(), u"anna@example.com"_s);
            QVERIFY(ui.shot(u"profile-"_s + tag));

            ui.press(findShown(u"profileSignOut"_s));
            // Both conditions are needed: the user being gone does not say that the sign-out work
            // has ended.
            QVERIFY(QTest::qWaitFor([&] { rig.drive(1000); return !rig.store().user() && !rig.store().busy(); }, 20000));
            QTRY_VERIFY(findShown(u"profileSignIn"_s));
            QVERIFY(!findShown(u"profileContacts"_s));
            QVERIFY(!findShown(u"profileSecurity"_s));
            // The contacts and security blocks disappear for a guest, while this button stays on
            // show, disabled.
            QVERIFY(!findShown(u"tourReplay"_s)->isEnabled());
            QVERIFY(!findShown(u"notificationBell"_s));
            QVERIFY(ui.shot(u"profile-signed-out-"_s + tag));
        }
    }
};

WALLET_TEST_MAIN(AccountViewsTest)
#include "tst_accountviews.moc"
