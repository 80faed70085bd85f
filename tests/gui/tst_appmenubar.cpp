// ctest: run-serial (window focus)
#include "StoreWriter.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "app/WalletMenuCommands.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "store/WalletStore.h"
#include "update/offer/WalletUpdater.h"

#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Calls the QML menu's own itemAt through the meta-object. The result stays null if the call fails
// or the index is out of range.
QQuickItem *itemAt(QObject *menu, int index)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

// The shortcut belongs to the item's action, not to the item. An item without an action gives an
// empty string.
QString shortcutOf(QQuickItem *item)
{
    QObject *action = item->property("action").value<QObject *>();
    return action ? action->property("shortcut").toString() : QString();
}
} // namespace

// The main window's menu bar: its three menus with their items, shortcuts
// and enablement, drawn on the kit's dark style, and following the language.
class AppMenuBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(u"ru"_s);
    }

    // One window serves all the steps and their order matters: the language menu has to be counted
    // before anything opens it, and the guest's shortcuts tried before a user is set.
    void menusCommandsAndLanguage()
    {
        // Declared first, so it would be destroyed last, after the store, the updater and the
        // commands. The scope guard below is made after them and runs before they go, closing the
        // window while they still exist.
        WindowFixture ui;
        ui.watch();
        WalletStore store;
        WalletUpdater updater;
        // Holds pointers to the store and the updater, so it is declared after both and destroyed
        // before them.
        WalletMenuCommands commands(&store, &WalletLocalization::instance(), &updater);
        WalletLocalization::instance().select(u"ru"_s);
        // The window goes before what it shows.
        const auto closeFirst = qScopeGuard([&] { ui.close(); });
        QVERIFY(ui.load(QUrl(u"qrc:/qt/qml/Wallet/ui/shell/Main.qml"_s)));
        QVERIFY(ui.activate());
        QQuickWindow *window = ui.window();
        // Made at 1280×860, it fills its screen's usable area after its
        // first frame.
        QTRY_COMPARE(window->geometry(), window->screen()->availableGeometry().marginsRemoved(window->frameMargins()));
        QCOMPARE(window->minimumSize(), QSize(1060, 740));

        // The menu bar is made right after the window's first frame.
        auto *loader = window->property("menuBar").value<QQuickItem *>();
        QVERIFY(loader);
        // The window's property holds a loader, not the bar itself. Its item is null until the bar
        // has been made, hence the wait before it is read.
        QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
        auto *bar = loader->property("item").value<QQuickItem *>();
        QVERIFY(bar);
        QCOMPARE(bar->objectName(), u"menuBar"_s);
        QQmlListReference menus(bar, "menus");
        // A reference to a missing or wrongly typed property counts 0, so this check also guards
        // the at() calls below.
        QCOMPARE(menus.count(), 3);
        QObject *appMenu = menus.at(0);
        QObject *walletMenu = menus.at(1);
        QObject *languageMenu = menus.at(2);
        QCOMPARE(appMenu->property("title").toString(), u"Dodazu"_s);
        QCOMPARE(walletMenu->property("title").toString(), u"Кошелёк"_s);
        QCOMPARE(languageMenu->property("title").toString(), u"🌐"_s);

        QCOMPARE(appMenu->property("count").toInt(), 1);
        QCOMPARE(itemAt(appMenu, 0)->property("text").toString(), u"Проверить обновления"_s);

        QCOMPARE(walletMenu->property("count").toInt(), 3);
        const QStringList titles{u"Пополнить Steam"_s, u"Пополнить Dodazu"_s, u"Обновить"_s};
        const QStringList shortcuts{u"Ctrl+1"_s, u"Ctrl+Shift+B"_s, u"Ctrl+R"_s};
        // The two lists follow the menu's order: index 1 is "Пополнить Dodazu" with Ctrl+Shift+B.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(itemAt(walletMenu, i)->property("text").toString(), titles.at(i));
            QCOMPARE(shortcutOf(itemAt(walletMenu, i)), shortcuts.at(i));
        }

        const QVariantList languages = commands.languageItems();
        // The language items are made when the menu first opens.
        QCOMPARE(languageMenu->property("count").toInt(), 0);
        QMetaObject::invokeMethod(languageMenu, "open");
        // "opened" turns true only when the opening transition has ended; "visible" turns false
        // only when the closing one has.
        QTRY_VERIFY(languageMenu->property("opened").toBool());
        QCOMPARE(languageMenu->property("count").toInt(), 30);
        QMetaObject::invokeMethod(languageMenu, "close");
        QTRY_VERIFY(!languageMenu->property("visible").toBool());
        // The menu is closed by now: its items are made once and outlive the closing, so they can
        // still be compared in order with the commands' list.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(itemAt(languageMenu, i)->property("text").toString(), languages.at(i).toMap().value(u"title"_s).toString());

        // The shortcuts work with every menu closed.
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(store.section(), Section::steam);
        QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        // Nobody is signed in yet, so the top-up shortcut asks for the sign-in instead of the
        // deposit.
        QVERIFY(store.showSignIn());
        QVERIFY(!store.showDeposit());
        // Made after the other shortcuts, so it counts the refresh alone: one change when the
        // store becomes busy and one when it is idle again.
        QSignalSpy busy(&store, &WalletStore::busyChanged);
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(busy.size(), 2);

        // A signed-in customer who cannot pay: "Пополнить Dodazu" is off.
        store.setShowSignIn(false);
        WalletUser user;
        user.id = u"u1"_s;
        // Puts the user straight into the store, without a sign-in request. With nothing but an id
        // set, this user cannot pay.
        StoreWriter(store).setUser(user);
        QVERIFY(!itemAt(walletMenu, 1)->isEnabled());
        QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        // showSignIn was cleared above, so false here proves that the disabled item's shortcut did
        // nothing.
        QVERIFY(!store.showSignIn());
        QVERIFY(!store.showDeposit());

        // The open menu, drawn.
        QMetaObject::invokeMethod(walletMenu, "open");
        QTRY_VERIFY(walletMenu->property("opened").toBool());
        QVERIFY(ui.shot(u"menu-wallet"_s));
        QMetaObject::invokeMethod(walletMenu, "close");
        QTRY_VERIFY(!walletMenu->property("visible").toBool());

        // "Проверить обновления" asks for the manual check.
        QSignalSpy checks(&updater, &WalletUpdater::checkRequested);
        QMetaObject::invokeMethod(appMenu, "open");
        // The item is clicked with the mouse, so its menu has to be fully open first.
        QTRY_VERIFY(appMenu->property("opened").toBool());
        QVERIFY(ui.click(itemAt(appMenu, 0)));
        QCOMPARE(checks.size(), 1);
        QVERIFY(updater.presented());

        // Arabic from the language menu: the texts follow, the window mirrors.
        QMetaObject::invokeMethod(languageMenu, "open");
        QTRY_VERIFY(languageMenu->property("opened").toBool());
        QVERIFY(ui.shot(u"menu-languages"_s));
        // Index 3 is Arabic in the commands' list; the next check confirms it.
        QVERIFY(ui.click(itemAt(languageMenu, 3)));
        QCOMPARE(WalletLocalization::instance().language(), u"ar"_s);
        QCOMPARE(walletMenu->property("title").toString(), u"المحفظة"_s);
        QCOMPARE(itemAt(walletMenu, 2)->property("text").toString(), u"تحديث"_s);
        // QLocale completes a bare language code with a territory, so the window's locale is
        // compared with the name of a QLocale made the same way, not with "ar".
        QCOMPARE(window->property("locale").value<QLocale>().name(), QLocale(u"ar"_s).name());
        QQuickItem *appTitle = nullptr;
        // The title is found by its text, which works because "Dodazu" reads the same in Arabic.
        for (QQuickItem *child : bar->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (child->property("text").toString() == u"Dodazu"_s)
                appTitle = child;
        }
        QVERIFY(appTitle);
        // The origin of an item is its left edge even in a mirrored layout, so the whole title
        // lies in the right half.
        QVERIFY2(appTitle->mapToScene(QPointF()).x() > window->width() / 2, "the first menu sits at the right");
        QMetaObject::invokeMethod(walletMenu, "open");
        QTRY_VERIFY(walletMenu->property("opened").toBool());
        QVERIFY(ui.shot(u"menu-wallet-arabic"_s));
        QMetaObject::invokeMethod(walletMenu, "close");
        // The localization is shared by the whole process, so Russian is put back.
        WalletLocalization::instance().select(u"ru"_s);
    }
};

WALLET_TEST_MAIN(AppMenuBarTest)
#include "tst_appmenubar.moc"
