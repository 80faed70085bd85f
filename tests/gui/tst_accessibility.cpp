// ctest: run-serial (window focus, timing)
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "WindowFixture.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/Section.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/kit/KitFonts.h"
#include "ui/kit/WalletSheets.h"
#include "features/home/OperationRowModel.h"
#include "features/home/OverviewModel.h"

#include <QAccessible>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Node = QAccessibleInterface;

// Every node under `node`, depth first, as a screen reader walks the tree.
void collect(Node *node, QList<Node *> &out)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (Node *child = node->child(i)) {
            out.append(child);
            collect(child, out);
        }
    }
}

QList<Node *> shownNodes(QQuickWindow *window)
{
    QList<Node *> all;
    collect(QAccessible::queryAccessibleInterface(window), all);
    QList<Node *> shown;
    for (Node *node : all) {
        if (!node->state().invisible)
            shown.append(node);
    }
    return shown;
}

QString name(Node *node) { return node->text(QAccessible::Name); }

bool inside(QObject *object, QQuickItem *ancestor)
{
    for (auto *item = qobject_cast<QQuickItem *>(object); item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

// The press, toggle or focus of assistive technology.
void act(Node *node, const QString &action)
{
    QVERIFY(node && node->actionInterface());
    QVERIFY2(node->actionInterface()->actionNames().contains(action), qPrintable(name(node)));
    node->actionInterface()->doAction(action);
}

// Roles whose name speaks for the texts drawn inside them.
bool speaksForItsTexts(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::StaticText:
    case QAccessible::AlertMessage:
        return true;
    default:
        return false;
    }
}

bool isControl(QAccessible::Role role)
{
    return role != QAccessible::StaticText && role != QAccessible::AlertMessage && speaksForItsTexts(role);
}

} // namespace

// What a screen reader or voice control meets in the application's window,
// over a signed-in customer on the service double, walking the accessibility
// tree from the window as they do: the balance, the plan and the recent
// operations read out; the press of "История" and of a sheet's close button
// act as clicks; a hidden balance never gives its amount away; every text on
// show is in the tree or spoken by its control, and every control has a name.
// The kit's controls answer press, toggle and focus as a click and the
// keyboard would.
class AccessibilityGuiTest : public QObject
{
    Q_OBJECT

    ServiceDouble service;
    MemorySecretBackend secrets;
    std::unique_ptr<WalletStore> store;
    WindowFixture ui;

    QQuickWindow *window() const { return ui.window(); }
    QQuickItem *find(const QString &objectName) const { return ui.find(objectName); }

    // The top sheet has faded in.
    void waitForSheet()
    {
        QTRY_VERIFY(WalletSheets::instance().top());
        QTRY_COMPARE(WalletSheets::instance().top()->opacity(), 1.0);
    }

    // The shown nodes of that name (and role, unless NoRole).
    QList<Node *> nodes(const QString &wanted, QAccessible::Role role = QAccessible::NoRole) const
    {
        QList<Node *> out;
        for (Node *node : shownNodes(window())) {
            if (name(node) == wanted && (role == QAccessible::NoRole || node->role() == role))
                out.append(node);
        }
        return out;
    }
    Node *node(const QString &wanted, QAccessible::Role role = QAccessible::NoRole) const
    {
        const QList<Node *> found = nodes(wanted, role);
        if (found.isEmpty())
            qWarning("no shown node named %s", qPrintable(wanted));
        return found.value(0);
    }
    // The shown node of that name that stands for the item of that objectName.
    Node *node(const QString &wanted, const QString &objectName) const
    {
        for (Node *candidate : nodes(wanted)) {
            if (candidate->object() && candidate->object()->objectName() == objectName)
                return candidate;
        }
        qWarning("no shown node named %s for %s", qPrintable(wanted), qPrintable(objectName));
        return nullptr;
    }

    // A sidebar item, found by its title.
    Node *navigation(Section section) const
    {
        return node(Sections::title(section), u"nav-"_s + Sections::rawValue(section));
    }

    void openSignedIn(const QString &language)
    {
        QVERIFY(openSignedInDashboard(service, secrets, ui, store, language));
        // The overview is on show and the dashboard's entrance has played.
        QTRY_VERIFY(ui.shown(u"overviewPage"_s));
        QVERIFY(ui.waitForStill());
        QVERIFY(store->user());
    }

    // Every text on show in the window's content is in the tree, named by
    // what it shows, or drawn inside a node that speaks for it; symbol glyphs
    // are not texts. Every control on show has a name. (The menu bar is the
    // application's own, outside the kit and the shell.)
    void checkNothingUnread(const QString &where)
    {
        QStringList gaps;
        QQuickItem *menus = find(u"menuBarLoader"_s);
        const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            if (!isShown(item) || item == menus)
                return;
            const QString text = item->property("text").toString();
            if (item->inherits("QQuickText") && !text.trimmed().isEmpty()
                && item->property("font").value<QFont>().family() != KitFonts::symbolFamily()) {
                Node *own = QAccessible::queryAccessibleInterface(item);
                bool read = own && name(own) == text
                            && (own->role() == QAccessible::StaticText || own->role() == QAccessible::Heading);
                for (QQuickItem *up = item->parentItem(); !read && !own && up; up = up->parentItem()) {
                    if (Node *speaker = QAccessible::queryAccessibleInterface(up)) {
                        read = speaksForItsTexts(speaker->role()) && !name(speaker).isEmpty();
                        break;
                    }
                }
                if (!read)
                    gaps.append(u"text \""_s + text + u"\" ("_s + item->parentItem()->metaObject()->className() + u")"_s);
            }
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        visit(window()->contentItem());

        for (Node *candidate : shownNodes(window())) {
            if (isControl(candidate->role()) && name(candidate).trimmed().isEmpty()
                && inside(candidate->object(), window()->contentItem()) && !inside(candidate->object(), menus))
                gaps.append(u"unnamed control "_s + (candidate->object() ? candidate->object()->objectName() : QString()));
        }
        QVERIFY2(gaps.isEmpty(), qPrintable(where + u":\n"_s + gaps.join(u'\n')));
    }

    // What the control of that objectName tells after its name.
    QString described(const QString &objectName) const
    {
        QQuickItem *item = find(objectName);
        return item ? QAccessible::queryAccessibleInterface(item)->text(QAccessible::Description)
                    : u"<no "_s + objectName + u'>';
    }

    // The choice sets on show: every radio button lies in a named group; per
    // group, the names of its checked choices. Nothing reads as a check box.
    QMap<QString, QStringList> checkChoices(const QString &where)
    {
        QMap<QString, QStringList> groups;
        QStringList faults;
        for (Node *candidate : shownNodes(window())) {
            if (candidate->role() == QAccessible::CheckBox)
                faults.append(u"check box "_s + name(candidate));
            if (candidate->role() != QAccessible::RadioButton)
                continue;
            Node *group = candidate->parent();
            while (group && group->role() != QAccessible::Grouping)
                group = group->parent();
            if (!group || name(group).isEmpty()) {
                faults.append(u"radio button outside a named group: "_s + name(candidate));
                continue;
            }
            QStringList &checked = groups[name(group)];
            if (candidate->state().checked)
                checked.append(name(candidate));
        }
        for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
            if (group.value().size() > 1)
                faults.append(u"group "_s + group.key() + u" checks "_s + group.value().join(u", "_s));
        }
        [&] { QVERIFY2(faults.isEmpty(), qPrintable(where + u":\n"_s + faults.join(u'\n'))); }();
        return groups;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // As with a screen reader on: the controls then tell their own roles
        // and states.
        QAccessible::setActive(true);
        isolateUserDefaults();
        SecureStore::setBackend(&secrets);
        QVERIFY(service.start());
        service.useAsServiceBase();
    }
    void cleanupTestCase() { SecureStore::setBackend(nullptr); }

    void init()
    {
        service.reset();
        secrets.items.clear();
        UserDefaults &defaults = UserDefaults::standard();
        for (const QString &key : {u"cloudAccount"_s, u"serverURL"_s})
            defaults.remove(key);
    }
    void cleanup()
    {
        ui.close();
        if (store)
            store->stop();
        QTest::qWait(50);
        store.reset();
        WalletLocalization::instance().select(u"ru"_s);
    }

    void readsTheDashboard()
    {
        ui.watch();
        openSignedIn(u"ru"_s);

        // The balance, its label and the payment line.
        QVERIFY(node(u"БАЛАНС WALLET"_s, QAccessible::StaticText));
        const QString balance = store->customerMoney(store->snapshot().balance);
        QVERIFY(balance.contains(u"18"_s));
        QVERIFY(node(balance, QAccessible::StaticText));
        // The plan tile: its title, the plan and the caption.
        QVERIFY(node(u"Ваш тариф"_s, QAccessible::StaticText));
        QVERIFY(node(OverviewModel::planValue(store->customerPlan()), QAccessible::StaticText));
        QVERIFY(node(OverviewModel::planCaption(store->customerPlan()), QAccessible::StaticText));
        // The recent operations under their heading: each row names its
        // title and amount, and describes its status.
        QVERIFY(node(u"Последние операции"_s, QAccessible::Heading));
        const QList<WalletOperation> recent = store->customerTransactions().mid(0, 3);
        QCOMPARE(recent.size(), 3);
        for (const WalletOperation &operation : recent) {
            Node *row = node(operation.title() + u", "_s + OperationRowStyle::amountText(operation), QAccessible::Button);
            QVERIFY(row);
            QCOMPARE(row->text(QAccessible::Description), operation.statusText());
        }
        // The sidebar's navigation item and the plan badge.
        Node *plans = navigation(Section::plans);
        QVERIFY(plans);
        QCOMPARE(plans->text(QAccessible::Description), u"LITE"_s);

        checkNothingUnread(u"dashboard"_s);
        ui.checkWarnings();
    }

    // Each control says what it is: the sidebar's sections are the page
    // tabs of one list with the page on show checked, the header's controls
    // buttons; every set of choices is a named group of radio buttons with
    // one checked; a button that opens a list or a sheet says so; nothing is
    // a check box.
    void rolesSayWhatControlsAre()
    {
        ui.watch();
        openSignedIn(u"ru"_s);

        QVERIFY(node(L("Разделы"), QAccessible::PageTabList));
        QStringList tabs, chosenTabs;
        for (Node *shown : shownNodes(window())) {
            if (shown->role() != QAccessible::PageTab)
                continue;
            tabs.append(name(shown));
            if (shown->state().checked)
                chosenTabs.append(name(shown));
        }
        QCOMPARE(tabs.size(), Sections::allCases().size());
        QCOMPARE(chosenTabs, QStringList{Sections::title(Section::home)});
        QVERIFY(navigation(Section::home) && navigation(Section::home)->parent());
        QCOMPARE(navigation(Section::home)->parent()->role(), QAccessible::PageTabList);
        for (const QString &header : {u"notificationBell"_s, u"whatsNewButton"_s, u"languageFlagsTrigger"_s,
                                      u"feedbackButton"_s, u"profileButton"_s, u"refreshButton"_s}) {
            QQuickItem *item = find(header);
            QVERIFY2(item, qPrintable(header));
            QCOMPARE(QAccessible::queryAccessibleInterface(item)->role(), QAccessible::Button);
        }
        QCOMPARE(described(u"languageFlagsTrigger"_s), L("Открывает список"));
        QCOMPARE(described(u"feedbackButton"_s), L("Открывает окно"));
        checkChoices(u"dashboard"_s);

        store->setSection(Section::steam);
        QTRY_VERIFY(ui.shown(u"steamTopUpPage"_s));
        QVERIFY(ui.waitForStill());
        QCOMPARE(described(u"displayCurrencyPickerButton"_s), u"RUB. "_s + L("Открывает список"));
        QMap<QString, QStringList> groups = checkChoices(u"steam"_s);
        QCOMPARE(groups.value(L("Оплата")), QStringList{L("СБП")});
        QVERIFY(groups.size() >= 2);

        store->setSection(Section::catalogue);
        QTRY_VERIFY(ui.shown(u"cataloguePage"_s));
        QTRY_VERIFY_WITH_TIMEOUT(ui.shown(u"catalogueCard"_s), WalletTestMain::waitMs);
        groups = checkChoices(u"catalogue"_s);
        QCOMPARE(groups.value(L("Категории")).size(), 1);
        QCOMPARE(groups.value(L("Бренды")), QStringList{L("Все")});

        store->setSection(Section::history);
        QTRY_VERIFY(ui.shown(u"historyPage"_s));
        QVERIFY(ui.waitForStill());
        QCOMPARE(checkChoices(u"history"_s).value(L("Тип")).size(), 1);

        store->setShowDeposit(true);
        waitForSheet();
        QCOMPARE(checkChoices(u"deposit"_s).value(L("Оплата")).size(), 1);
        ui.checkWarnings();
    }

    void nothingUnreadInArabic()
    {
        ui.watch();
        openSignedIn(u"ar"_s);
        checkNothingUnread(u"dashboard (ar)"_s);
        store->setSection(Section::history);
        QTRY_VERIFY(ui.shown(u"historyPage"_s));
        QVERIFY(ui.waitForStill());
        checkNothingUnread(u"history (ar)"_s);
        store->setShowDeposit(true);
        waitForSheet();
        checkNothingUnread(u"sheet (ar)"_s);
        ui.checkWarnings();
    }

    void pressActionsDriveTheWindow()
    {
        ui.watch();
        openSignedIn(u"ru"_s);

        // "История" in the sidebar switches the section.
        QCOMPARE(Sections::title(Section::history), u"История"_s);
        act(navigation(Section::history), QAccessibleActionInterface::pressAction());
        QCOMPARE(store->section(), Section::history);
        // The page on show is the checked item.
        QVERIFY(navigation(Section::history)->state().checked);
        QVERIFY(!navigation(Section::home)->state().checked);
        QTRY_VERIFY(node(u"История операций"_s, QAccessible::Heading));
        act(navigation(Section::home), QAccessibleActionInterface::pressAction());
        QCOMPARE(store->section(), Section::home);
        QTRY_VERIFY(node(u"Последние операции"_s, QAccessible::Heading));

        // "Пополнить" opens the deposit sheet; its close button closes it.
        act(node(u"Пополнить"_s, u"depositButton"_s), QAccessibleActionInterface::pressAction());
        QVERIFY(store->showDeposit());
        QTRY_VERIFY(WalletSheets::instance().top());
        QQuickItem *sheet = WalletSheets::instance().top();
        QTRY_VERIFY(node(u"Пополнить Dodazu"_s, QAccessible::Heading));
        Node *close = nullptr;
        for (Node *candidate : nodes(u"Закрыть"_s, QAccessible::Button)) {
            if (inside(candidate->object(), sheet))
                close = candidate;
        }
        act(close, QAccessibleActionInterface::pressAction());
        QVERIFY(!store->showDeposit());
        QTRY_VERIFY(!WalletSheets::instance().top());

        // Hidden, the balance reads as its mask, and no amount of it is
        // left anywhere in the tree; shown again, it reads as before.
        const QString balance = store->customerMoney(store->snapshot().balance);
        const QString available = store->customerMoney(store->snapshot().balanceAvailable.value_or(0));
        act(node(u"Скрыть баланс"_s, QAccessible::Button), QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(node(u"\u2022\u2022\u2022\u2022"_s, QAccessible::StaticText));
        for (Node *shown : shownNodes(window())) {
            for (const QString &text : {name(shown), shown->text(QAccessible::Description)})
                QVERIFY2(!text.contains(balance) && !text.contains(available), qPrintable(text));
        }
        act(node(u"Показать баланс"_s, QAccessible::Button), QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(node(balance, QAccessible::StaticText));

        // The focus action puts the keyboard focus where Tab would.
        QQuickItem *all = find(u"allOperationsButton"_s);
        act(node(u"Все"_s, u"allOperationsButton"_s), QAccessibleActionInterface::setFocusAction());
        QTRY_COMPARE(window()->activeFocusItem(), all);
        ui.checkWarnings();
    }

    // One of each kit control kind, driven only through its node.
    void kitControlsAnswerTheirActions()
    {
        WalletLocalization::instance().select(u"ru"_s);
        QVERIFY(ui.loadData(R"(
            import QtQuick
            import QtQuick.Window
            import Wallet
            Window {
            width: 420; height: 420; visible: true; color: "black"
            Column {
                objectName: "kitControls"
                width: 420; height: 420; spacing: 8
                property string log
                SecondaryButton { objectName: "plain"; text: "Сохранить"; onClicked: parent.log += "c" }
                WalletPlainButton {
                    objectName: "checkable"; text: "Флажок"; checkable: true
                    onToggled: parent.log += "t"; onClicked: parent.log += "c"
                }
                PrimaryButton { objectName: "disabled"; text: "Нельзя"; enabled: false; onClicked: parent.log += "x" }
                WalletCloseButton { objectName: "close"; onClicked: parent.log += "z" }
                Field { objectName: "field"; title: "Сумма"; placeholder: "100–15 000"; width: 300 }
                property string method: "card"
                ChoiceButton {
                    objectName: "choice"; text: "СБП"; chosen: parent.method === "sbp"
                    onClicked: { parent.method = "sbp"; parent.log += "r" }
                }
                property bool on: false
                KitSwitch {
                    objectName: "switch"; text: "Каждый раз"; width: 300; checked: parent.on
                    onClicked: { parent.on = !checked; parent.log += "s" }
                }
            }
            }
        )"));
        QQuickItem *root = find(u"kitControls"_s);
        QVERIFY(root);
        const auto nodeOf = [&](const char *objectName) {
            return QAccessible::queryAccessibleInterface(root->findChild<QQuickItem *>(QString::fromLatin1(objectName)));
        };
        const auto log = [&] { return root->property("log").toString(); };

        // A plain button: named by its title, a press is a click, no toggle.
        Node *plain = nodeOf("plain");
        QCOMPARE(name(plain), u"Сохранить"_s);
        QVERIFY(!plain->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        act(plain, QAccessibleActionInterface::pressAction());
        QCOMPARE(log(), u"c"_s);

        // A checkable one: toggle and press both change the state first,
        // then click, as Space does.
        Node *checkable = nodeOf("checkable");
        QObject *checkbox = checkable->object();
        act(checkable, QAccessibleActionInterface::toggleAction());
        QCOMPARE(checkbox->property("checked").toBool(), true);
        QCOMPARE(log(), u"ctc"_s);
        act(checkable, QAccessibleActionInterface::pressAction());
        QCOMPARE(checkbox->property("checked").toBool(), false);
        QCOMPARE(log(), u"ctctc"_s);

        // A disabled one does nothing; the close button closes.
        act(nodeOf("disabled"), QAccessibleActionInterface::pressAction());
        QCOMPARE(log(), u"ctctc"_s);
        Node *close = nodeOf("close");
        QCOMPARE(name(close), u"Закрыть"_s);
        act(close, QAccessibleActionInterface::pressAction());
        QCOMPARE(log(), u"ctctcz"_s);

        // A field: its input is named by the title, tells its placeholder
        // and takes the focus.
        auto *input = root->findChild<QQuickItem *>(u"field"_s)->property("input").value<QQuickItem *>();
        Node *field = QAccessible::queryAccessibleInterface(input);
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(name(field), u"Сумма"_s);
        QCOMPARE(field->text(QAccessible::Description), u"100–15 000"_s);
        act(field, QAccessibleActionInterface::setFocusAction());
        QTRY_VERIFY(input->hasActiveFocus());

        // A checkable button is a check box (a consent); one choice of
        // several a radio button, checked while it is the chosen one, which
        // a press makes it.
        QCOMPARE(checkable->role(), QAccessible::CheckBox);
        Node *choice = nodeOf("choice");
        QCOMPARE(choice->role(), QAccessible::RadioButton);
        QVERIFY(!choice->state().checked);
        act(choice, QAccessibleActionInterface::pressAction());
        QCOMPARE(root->property("method").toString(), u"sbp"_s);
        QVERIFY(choice->state().checked);
        act(choice, QAccessibleActionInterface::toggleAction());
        QCOMPARE(root->property("method").toString(), u"sbp"_s);
        QVERIFY(choice->state().checked);

        // An on/off setting: a button that is checked while on; toggle and
        // press both turn it, as a click does.
        Node *onOff = nodeOf("switch");
        QCOMPARE(onOff->role(), QAccessible::Button);
        QCOMPARE(name(onOff), u"Каждый раз"_s);
        QVERIFY(onOff->state().checkable);
        QVERIFY(!onOff->state().checked);
        act(onOff, QAccessibleActionInterface::toggleAction());
        QVERIFY(root->property("on").toBool());
        QVERIFY(onOff->state().checked);
        act(onOff, QAccessibleActionInterface::pressAction());
        QVERIFY(!root->property("on").toBool());
        QVERIFY(!onOff->state().checked);
        QCOMPARE(log(), u"ctctczrrss"_s);
        ui.close();
    }
};

WALLET_TEST_MAIN(AccessibilityGuiTest)
#include "tst_accessibility.moc"
