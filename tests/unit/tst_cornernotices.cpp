/*
 * Checks how corner notices pass from the store to the cards on screen and back out. A test
 * appends to WalletStore, and CornerNoticeStack shows the newest three as model rows, each with
 * its own count of 5000 ms. Expiry, closing and opening all remove the notice from the store,
 * which lets an older one move up. The stack is given no store, so each test makes the store
 * before the stack. Tests that depend on time make a FakeClock first and move it by hand, so no
 * real waiting is involved.
 */
#include "FakeClock.h"
#include "TestMain.h"

#include "store/WalletStore.h"
#include "ui/kit/CornerNoticeStack.h"
#include "ui/kit/Palette.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The id is also part of the title, which keeps the texts of different notices apart.
WalletCornerNotice notice(const QString &id, const QString &level = QStringLiteral("info"),
                          WalletCornerNotice::Target target = WalletCornerNotice::Target::Notifications)
{
    return {id, QStringLiteral("Заголовок ") + id, QStringLiteral("Текст"), level, target};
}

// Reads the ids through the model interface, top row first, as a view would see them.
QStringList ids(const CornerNoticeStack &stack)
{
    QStringList out;
    for (int i = 0; i < stack.rowCount(); ++i)
        out << stack.data(stack.index(i), CornerNoticeStack::NoticeIdRole).toString();
    return out;
}

// Lists what the store holds, including notices too old to be among the visible three.
QStringList storeIds(const WalletStore &store)
{
    QStringList out;
    for (const WalletCornerNotice &n : store.cornerNotices())
        out << n.id;
    return out;
}
} // namespace

// The corner cards: the last three, each counting down on its own.
class CornerNoticesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closesAfterFiveSeconds()
    {
        FakeClock clock;
        WalletStore store;
        CornerNoticeStack stack;
        store.appendCornerNotice(notice(QStringLiteral("a")));
        clock.advance(4750);
        QCOMPARE(storeIds(store), QStringList{QStringLiteral("a")});
        // 4750 + 250 reaches the full 5000 ms. The notice has to leave the store too, not just the
        // model; otherwise it would still count as listed.
        clock.advance(250);
        QVERIFY(store.cornerNotices().isEmpty());
        QCOMPARE(stack.rowCount(), 0);
    }

    // Five listed: three show, newest last; closing one brings the next older
    // one in with a fresh count.
    void lastThreeShow()
    {
        FakeClock clock;
        WalletStore store;
        CornerNoticeStack stack;
        for (const char *id : {"1", "2", "3", "4", "5"})
            store.appendCornerNotice(notice(QString::fromLatin1(id)));
        QCOMPARE(ids(stack), (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
        // -1 means that the notice has no card and therefore no count running.
        QCOMPARE(stack.remainingMs(QStringLiteral("2")), -1);
        clock.advance(2000);
        // At this point 3, 4 and 5 each have 3000 ms left. Closing 4 frees a place for 2, which
        // goes in above 3 because rows follow the store's order.
        stack.close(QStringLiteral("4"));
        QCOMPARE(ids(stack), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")}));
        QCOMPARE(stack.remainingMs(QStringLiteral("2")), 5000);
        clock.advance(3000); // 3 and 5 are done; 2 has 2 s left
        QCOMPARE(ids(stack), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(stack.remainingMs(QStringLiteral("2")), 2000);
        // 1 spent the first five seconds waiting off the stack, and none of that time is taken
        // from its count.
        QCOMPARE(stack.remainingMs(QStringLiteral("1")), 5000);
    }

    // Hovered for the first 10 s, then left alone: gone about 15 s after it
    // was shown.
    void hoverPausesTheCount()
    {
        FakeClock clock;
        WalletStore store;
        CornerNoticeStack stack;
        store.appendCornerNotice(notice(QStringLiteral("a")));
        // The pointer is on the card from the start, so the count stays at the full 5000 ms for as
        // long as the hover lasts.
        stack.setHovered(QStringLiteral("a"), true);
        clock.advance(10000);
        QCOMPARE(stack.remainingMs(QStringLiteral("a")), 5000);
        stack.setHovered(QStringLiteral("a"), false);
        // 10000 + 4750 ms after it was shown, the card is still there; the last 250 ms finish the
        // count.
        clock.advance(4750);
        QCOMPARE(stack.rowCount(), 1);
        clock.advance(250);
        QCOMPARE(stack.rowCount(), 0);
    }

    void offScreenCardsDoNotCount()
    {
        FakeClock clock;
        WalletStore store;
        CornerNoticeStack stack;
        store.appendCornerNotice(notice(QStringLiteral("a")));
        // 4000 of the 5000 ms are used up before the stack leaves the screen.
        clock.advance(4000);
        stack.setActive(false); // a sheet opened: the stack left the screen
        clock.advance(60000);
        // The row is kept while the stack is inactive; just the counting stops.
        QCOMPARE(stack.rowCount(), 1);
        stack.setActive(true); // back: a fresh 5 s
        // Had the count resumed with its remaining 1000 ms, the card would be gone by now.
        clock.advance(4750);
        QCOMPARE(stack.rowCount(), 1);
        clock.advance(250);
        QCOMPARE(stack.rowCount(), 0);
    }

    void closingRemovesEveryNoticeWithTheId()
    {
        WalletStore store;
        CornerNoticeStack stack;
        store.appendCornerNotice(notice(QStringLiteral("x")));
        store.appendCornerNotice(notice(QStringLiteral("y")));
        store.appendCornerNotice(notice(QStringLiteral("x")));
        // Ids need not be unique in the store. One close removes both x notices, the one before y
        // and the one after it.
        stack.close(QStringLiteral("x"));
        QCOMPARE(storeIds(store), QStringList{QStringLiteral("y")});
        stack.close(QStringLiteral("gone")); // nothing happens
        QCOMPARE(storeIds(store), QStringList{QStringLiteral("y")});
    }

    void openingShowsTheTarget()
    {
        WalletStore store;
        CornerNoticeStack stack;
        QSignalSpy opened(&store, &WalletStore::cornerNoticeOpened);
        // The target travels with the notice, so opening needs nothing but the id.
        store.appendCornerNotice(notice(QStringLiteral("release-1.4"), QStringLiteral("info"),
                                        WalletCornerNotice::Target::Release));
        store.appendCornerNotice(notice(QStringLiteral("n1")));
        stack.open(QStringLiteral("release-1.4"));
        // Opening also takes the notice out of the store, as closing does.
        QCOMPARE(storeIds(store), QStringList{QStringLiteral("n1")});
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<WalletCornerNotice::Target>(), WalletCornerNotice::Target::Release);
        stack.open(QStringLiteral("n1"));
        QCOMPARE(opened.at(1).at(0).value<WalletCornerNotice::Target>(), WalletCornerNotice::Target::Notifications);
        QVERIFY(store.cornerNotices().isEmpty());
    }

    // Cards that stay on screen keep their rows when others come and go.
    void rowsMoveWithoutRebuilding()
    {
        WalletStore store;
        CornerNoticeStack stack;
        store.appendCornerNotice(notice(QStringLiteral("a")));
        store.appendCornerNotice(notice(QStringLiteral("b")));
        // The spies are attached after a and b are in place, so they count just the changes made
        // by c and d.
        QSignalSpy reset(&stack, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&stack, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&stack, &QAbstractItemModel::rowsRemoved);
        store.appendCornerNotice(notice(QStringLiteral("c")));
        store.appendCornerNotice(notice(QStringLiteral("d"))); // a leaves the last three
        QCOMPARE(ids(stack), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(reset.count(), 0);
        // c is one insertion; d is one removal, of a, and one insertion. A reset would give the
        // same ids but make a view discard the cards for b and c, along with their state.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(removed.count(), 1);
    }

    void accent_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("error") << QStringLiteral("error") << Palette::systemRed();
        QTest::newRow("success") << QStringLiteral("success") << Palette::systemGreen();
        QTest::newRow("warning") << QStringLiteral("warning") << Palette::warning();
        QTest::newRow("info") << QStringLiteral("info") << Palette::blue();
        // Levels are matched with case, so "Error" is not "error" and gets the same blue as
        // "info".
        QTest::newRow("other") << QStringLiteral("Error") << Palette::blue();
    }
    void accent()
    {
        QFETCH(QString, level);
        QFETCH(QColor, colour);
        QCOMPARE(CornerNoticeStack::accent(level), colour);
    }
};

WALLET_TEST_GUILESS_MAIN(CornerNoticesTest)
#include "tst_cornernotices.moc"
