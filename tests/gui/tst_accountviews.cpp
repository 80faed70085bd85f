// ctest: run-serial (window focus, timing)
#include "QmlTestSupport.h"
#include "StoreRig.h"
#include "features/account/HistoryViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "store/WalletStore.h"

#include <QAccessible>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

// The history, notifications and profile pages and the header bell in a
// window, over the real store and the service double, in Russian and Arabic,
// with no QML warning. Screenshots go to WALLET_ARTIFACTS_DIR.
namespace {
const QByteArray kHarness = R"(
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

QQuickItem *findShown(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item || !item->isVisible())
            continue;
        if (item->objectName() == name)
            return item;
        queue.append(item->childItems());
    }
    return nullptr;
}

int countShown(QQuickItem *from, const QString &name)
{
    int count = 0;
    QList<QQuickItem *> queue{from};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item || !item->isVisible())
            continue;
        if (item->objectName() == name)
            ++count;
        queue.append(item->childItems());
    }
    return count;
}

void press(QQuickItem *item)
{
    QVERIFY(item);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}
} // namespace

class AccountViewsTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    struct Loaded {
        std::unique_ptr<QQmlApplicationEngine> engine;
        QQuickWindow *window = nullptr;
        QQuickItem *root = nullptr;
    };

    Loaded load(const char *page, int width = 1100)
    {
        Loaded out;
        out.engine = std::make_unique<QQmlApplicationEngine>();
        prepareEngine(*out.engine);
        QByteArray source = kHarness;
        source.replace("%PAGE%", page).replace("%WIDTH%", QByteArray::number(width));
        out.engine->loadData(source);
        out.window = qobject_cast<QQuickWindow *>(out.engine->rootObjects().value(0));
        if (out.window && QTest::qWaitForWindowExposed(out.window)) {
            out.root = out.window->contentItem();
            QTest::qWait(150);
        }
        return out;
    }

    void signIn()
    {
        rig.signedInAccount();
        QVERIFY(rig.startStore());
        rig.store().stop();
        const double now = rig.clock.wallSeconds();
        QJsonArray operations;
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
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        signIn();
        WarningGuard guard;

        {
            Loaded history = load("HistoryView");
            QVERIFY(history.root);
            auto *vm = qobject_cast<HistoryViewModel *>(
                findShown(history.root, u"historyPage"_s)->property("model").value<QObject *>());
            QVERIFY(vm);
            QVERIFY(QTest::qWaitFor([&] { rig.settle(); return !vm->loading() && vm->total() == 250; }, 10000));
            QTest::qWait(100);
            QCOMPARE(countShown(history.root, u"historyRow"_s), 100);
            QCOMPARE(findShown(history.root, u"historyPageText"_s)->property("text").toString(), vm->pagerText());
            QVERIFY(!findShown(history.root, u"historyPrevious"_s)->isEnabled());
            QVERIFY(findShown(history.root, u"historyNext"_s)->isEnabled());
            QVERIFY(findShown(history.root, u"historyExport"_s)->isEnabled());
            QVERIFY(!saveScreenshot(history.window, u"history-"_s + tag).isEmpty());

            // A chip by the accessibility press; the listing goes back to
            // page 1 of that kind.
            press(findShown(history.root, u"historyKind-subscription"_s));
            QCOMPARE(vm->filter(), u"subscription"_s);
            QVERIFY(QTest::qWaitFor([&] { rig.settle(); return !vm->loading(); }, 10000));
            QTest::qWait(50);
            QVERIFY(findShown(history.root, u"historyList"_s));
            QCOMPARE(countShown(history.root, u"historyRow"_s), 0);

            // Typing shows the clear button; Esc empties the field.
            QQuickItem *field = findShown(history.root, u"historySearchField"_s);
            field->forceActiveFocus();
            for (char c : {'a', 'b', 'c'})
                QTest::keyClick(history.window, c);
            QCOMPARE(vm->query(), u"abc"_s);
            QTest::qWait(20);
            QVERIFY(findShown(history.root, u"historySearchClear"_s));
            QTest::keyClick(history.window, Qt::Key_Escape);
            QCOMPARE(vm->query(), QString());
            QVERIFY(field->hasActiveFocus());
            QTest::qWait(20);
            QVERIFY(!findShown(history.root, u"historySearchClear"_s));

            // A narrow window stacks the chips in two rows.
            history.window->setWidth(560);
            QTest::qWait(100);
            QQuickItem *all = findShown(history.root, u"historyKind-all"_s);
            QQuickItem *deposit = findShown(history.root, u"historyKind-deposit"_s);
            QVERIFY(deposit->mapToScene(QPointF()).y() > all->mapToScene(QPointF()).y());
            QVERIFY(!saveScreenshot(history.window, u"history-narrow-"_s + tag).isEmpty());
        }
        {
            Loaded notifications = load("NotificationsView");
            QVERIFY(notifications.root);
            QVERIFY(QTest::qWaitFor([&] { rig.settle(); return countShown(notifications.root, u"notificationCard"_s) > 0; }, 10000));
            QVERIFY(!findShown(notifications.root, u"notificationsLoading"_s));
            QQuickItem *bell = findShown(notifications.root, u"notificationBell"_s);
            QVERIFY(bell);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bell);
            QCOMPARE(iface->text(QAccessible::Name), L("Уведомления"));
            QCOMPARE(iface->text(QAccessible::Description), QString::number(rig.store().snapshot().unreadNotifications()));
            QTest::qWait(50);
            QVERIFY(!saveScreenshot(notifications.window, u"notifications-"_s + tag).isEmpty());
        }
        {
            Loaded profile = load("ProfileView");
            QVERIFY(profile.root);
            QVERIFY(findShown(profile.root, u"profileSignOut"_s));
            QVERIFY(!findShown(profile.root, u"profileSignIn"_s));
            QCOMPARE(findShown(profile.root, u"profileEmail"_s)->property("text").toString(), u"anna@example.com"_s);
            QVERIFY(!saveScreenshot(profile.window, u"profile-"_s + tag).isEmpty());

            press(findShown(profile.root, u"profileSignOut"_s));
            QVERIFY(QTest::qWaitFor([&] { rig.drive(1000); return !rig.store().user() && !rig.store().busy(); }, 20000));
            QTest::qWait(50);
            QVERIFY(findShown(profile.root, u"profileSignIn"_s));
            QVERIFY(!findShown(profile.root, u"profileContacts"_s));
            QVERIFY(!findShown(profile.root, u"profileSecurity"_s));
            QVERIFY(!findShown(profile.root, u"tourReplay"_s)->isEnabled());
            QVERIFY(!findShown(profile.root, u"notificationBell"_s));
            QVERIFY(!saveScreenshot(profile.window, u"profile-signed-out-"_s + tag).isEmpty());
        }
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

QTEST_MAIN(AccountViewsTest)
#include "tst_accountviews.moc"
