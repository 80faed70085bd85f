// The nine pages, and how QML reaches them and the account records.
#include "QmlTestSupport.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "model/Section.h"
#include "model/WalletFormat.h"
#include "model/WalletSnapshot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// The first test checks the section table from C++, the second reads the same sections and a
// snapshot through QML bindings and compares the results.
class SectionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        // The expected titles and status texts below are Russian, so the language must not depend
        // on the machine.
        setInterfaceLanguage(QStringLiteral("ru"));
    }

    void rawValues()
    {
        // The raw value is the Russian word itself, matched exactly: a lowercase first letter or
        // the English name finds nothing.
        QCOMPARE(Sections::fromRawValue(QStringLiteral("История")), std::optional(Section::history));
        QVERIFY(!Sections::fromRawValue(QStringLiteral("история")));
        QVERIFY(!Sections::fromRawValue(QStringLiteral("History")));
        const QList<Section> &all = Sections::allCases();
        QCOMPARE(all.size(), 9);
        QCOMPARE(all.first(), Section::home);
        QCOMPARE(all.last(), Section::notifications);
        // A set drops duplicates, so nine entries at the end prove that no two pages share an id.
        QSet<QString> ids;
        for (Section section : all) {
            ids.insert(Sections::id(section));
            QCOMPARE(Sections::fromRawValue(Sections::rawValue(section)), std::optional(section));
            QVERIFY(!Sections::symbol(section).isEmpty());
        }
        QCOMPARE(ids.size(), 9);
        QCOMPARE(Sections::title(Section::plans), QStringLiteral("Подписка"));
        // Settings is a page but not in the list, which is why QML counts 8 entries below and not
        // 9.
        QVERIFY(!Sections::inNavigationList(Section::settings));
    }

    // QML binds to the section constants and reads records by property.
    void fromQml()
    {
        // Stands before the engine so that warnings from its setup are caught too.
        WarningGuard guard;
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent component(&engine);
        // The comma in the balance binding yields the formatted amount, but reading the language
        // first makes the binding run again when the language changes.
        component.setData(R"(
            import QtQml
            import Wallet
            QtObject {
                property var snapshot
                readonly property int page: Sections.history
                readonly property string pageTitle: Sections.rawValue(Sections.history)
                readonly property int navigationCount: Sections.navigation.length
                readonly property string firstTitle: snapshot.transactions[0].title
                readonly property string firstStatus: snapshot.transactions[0].statusText
                readonly property bool pendingAbsent: snapshot.balancePending === undefined
                readonly property int loginCount: snapshot.accounts.length
                readonly property string balance: WalletLocalization.language, WalletFormatting.money(snapshot.balance)
            }
        )", QUrl());
        WalletSnapshot snapshot;
        snapshot.mode = QStringLiteral("live");
        snapshot.balance = 150050;
        WalletOperation deposit;
        deposit.kind = QStringLiteral("deposit");
        deposit.status = QStringLiteral("COMPLETED");
        deposit.mode = QStringLiteral("live");
        snapshot.transactions.append(deposit);
        // The snapshot is handed over at creation because the bindings read it at once; set later,
        // they would first run on an undefined value and warn.
        QScopedPointer<QObject> object(component.createWithInitialProperties({{"snapshot", QVariant::fromValue(snapshot)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("page").toInt(), int(Section::history));
        QCOMPARE(object->property("pageTitle").toString(), QStringLiteral("История"));
        QCOMPARE(object->property("navigationCount").toInt(), 8);
        QCOMPARE(object->property("firstTitle").toString(), QStringLiteral("Пополнение Dodazu"));
        QCOMPARE(object->property("firstStatus").toString(), QStringLiteral("Выполнено"));
        // The balancePending field was never set, and QML has to see that as undefined, not as
        // zero.
        QCOMPARE(object->property("pendingAbsent").toBool(), true);
        QCOMPARE(object->property("loginCount").toInt(), 0);
        QCOMPARE(object->property("balance").toString(), WalletFormat::money(150050));
        // A failing binding only warns and leaves the property at its default. The expected login
        // count of 0 would then pass unnoticed, so any warning fails the test.
        QVERIFY2(guard.warnings().isEmpty(), qPrintable(guard.warnings().join(u'\n')));
    }
};

WALLET_TEST_MAIN(SectionsTest)
#include "tst_sections.moc"
