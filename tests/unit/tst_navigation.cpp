#include "TestMain.h"

#include "store/WalletNavigation.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Sheet = WalletNavigation::Sheet;

// The navigation's stack and its page table.
class NavigationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every sheet and section has one row, in enum order, with a page that
    // the module ships.
    void pageTable()
    {
        const auto &sheets = WalletNavigation::sheetPages();
        const QMetaEnum meta = QMetaEnum::fromType<Sheet>();
        QCOMPARE(sheets.size(), meta.keyCount());
        QSet<QString> names;
        for (int i = 0; i < sheets.size(); ++i) {
            QCOMPARE(int(sheets[i].sheet), i);
            QVERIFY2(!names.contains(sheets[i].name), qPrintable(sheets[i].name));
            names.insert(sheets[i].name);
            QCOMPARE(WalletNavigation::sheetNamed(sheets[i].name), sheets[i].sheet);
            QVERIFY2(QFile::exists(u":"_s + sheets[i].page.path()), qPrintable(sheets[i].page.toString()));
        }
        QCOMPARE(WalletNavigation::sheetNamed(u"nothing"_s), std::nullopt);
        const auto &sections = WalletNavigation::sectionPages();
        QCOMPARE(sections.size(), Sections::allCases().size());
        for (int i = 0; i < sections.size(); ++i) {
            QCOMPARE(int(sections[i].section), i);
            QVERIFY2(QFile::exists(u":"_s + sections[i].page.path()), qPrintable(sections[i].page.toString()));
        }
    }

    // Open sheets keep the layer order of the enum whatever order they were
    // opened in; a write notifies its sheet even when nothing changes, the
    // stack only when it changes.
    void stack()
    {
        WalletNavigation navigation;
        QSignalSpy written(&navigation, &WalletNavigation::sheetChanged);
        QSignalSpy changed(&navigation, &WalletNavigation::sheetsChanged);
        navigation.open(Sheet::payment, u"op-1"_s);
        navigation.open(Sheet::feedback);
        navigation.open(Sheet::signIn);
        QCOMPARE(navigation.openSheets(), (QList<Sheet>{Sheet::feedback, Sheet::signIn, Sheet::payment}));
        QCOMPARE(navigation.openSheetNames(), (QStringList{u"feedback"_s, u"signIn"_s, u"payment"_s}));
        QCOMPARE(changed.size(), 3);

        // Opened again: a new argument, the same stack.
        navigation.open(Sheet::payment, u"op-2"_s);
        QCOMPARE(navigation.argument(Sheet::payment).toString(), u"op-2"_s);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(written.size(), 4);

        navigation.close(Sheet::payment);
        QVERIFY(!navigation.isOpen(Sheet::payment));
        QVERIFY(!navigation.argument(Sheet::payment).isValid());
        QCOMPARE(changed.size(), 4);
        navigation.close(Sheet::payment);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(written.size(), 6);
        QCOMPARE(written.last().first().value<Sheet>(), Sheet::payment);
    }

    void section()
    {
        WalletNavigation navigation;
        QSignalSpy spy(&navigation, &WalletNavigation::sectionChanged);
        navigation.setSectionIndex(int(Section::history));
        QCOMPARE(navigation.section(), Section::history);
        navigation.setSection(Section::history);
        QCOMPARE(spy.size(), 2);
        // Out of range: ignored.
        navigation.setSectionIndex(99);
        navigation.setSectionIndex(-1);
        QCOMPARE(navigation.section(), Section::history);
        QCOMPARE(spy.size(), 2);
    }
};

WALLET_TEST_GUILESS_MAIN(NavigationTest)
#include "tst_navigation.moc"
