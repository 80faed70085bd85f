// The history, notifications and profile pages' view-models with the real
// store against the service double: what each asks for and when, what it
// keeps on screen, and what it drops.
#include "StoreRig.h"
#include "StoreWriter.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "features/account/HistoryViewModel.h"
#include "features/account/NotificationBellModel.h"
#include "features/account/NotificationsViewModel.h"
#include "features/account/ProfileViewModel.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletCredentials.h"
#include "store/WalletPaths.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Reads one decoded parameter from the request's path and query. A missing parameter and an empty
// one both give an empty string.
QString queryItem(const ServiceDouble::Request &request, const QString &name)
{
    return QUrlQuery(QUrl(request.target).query()).queryItemValue(name);
}
} // namespace

// One rig serves every case: it is opened once and reset before each. The view-models are locals
// of a case, so they are gone before the next reset. Requests are counted at the service double,
// and the pages' waits run on the rig's fake clock, so a case can stop one millisecond short of a
// deadline.
class AccountPagesTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    // Asks the rig on each call instead of keeping a reference across resets.
    WalletStore &store() { return rig.store(); }

    // u1 signed in with the store's polling stopped, so only the pages' own
    // waits move with the fake clock.
    void signIn(const QJsonObject &data = {})
    {
        // The account and its data are in place before the store starts, so its first load already
        // finds them.
        rig.signedInAccount(data);
        // A confirmed run: what the pages say is shown, not held back.
        rig.confirmRun(false);
        QVERIFY(rig.startStore());
        // Polling has to stop here, or its own requests and snapshots would mix with what a case
        // counts.
        store().stop();
        QVERIFY(store().user());
    }

    // 250 settled operations, all older than the client's present.
    void seedHistory(int count)
    {
        // Operation i is 600 + 60 × i seconds old, so op-000 is the newest at ten minutes and
        // op-249 the oldest at 15540 seconds. Listed newest first, the index is also the position
        // in the list.
        const double now = rig.clock.wallSeconds();
        QJsonArray operations;
        for (int i = 0; i < count; ++i) {
            // Padded to three digits, as in op-007.
            QJsonObject op = StoreRig::operation(u"op-%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"COMPLETED"_s, now - 600 - i * 60.0);
            // Every tenth login begins with "abc-", the others with "player". Of 250 operations
            // that makes 25 and 225, the totals the search cases rely on.
            op.insert(u"login"_s, i % 10 == 0 ? u"abc-%1"_s.arg(i) : u"player%1"_s.arg(i));
            operations.append(op);
        }
        rig.service.control("POST", u"/__double/seed"_s,
                            QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"operations"_s, operations}}}}}});
        // The counts in the cases start from here, without what signing in and seeding sent.
        rig.service.clearRequests();
    }

    // Matched by path without the query, so every page of the listing counts.
    QList<ServiceDouble::Request> historyRequests() { return rig.requestsTo(u"/v1/history"_s); }
    // Requests with a cursor count here; the ones to /v1/notifications/read are counted
    // separately.
    QList<ServiceDouble::Request> notificationRequests() { return rig.requestsTo(u"/v1/notifications"_s); }

    // Polls in real time, letting the rig work between checks, and gives false on a timeout. It
    // does not run out the wait of a search; after setQuery() a case drives the clock first.
    bool settled(const HistoryViewModel &vm)
    {
        return QTest::qWaitFor([&] { rig.settle(); return !vm.loading(); }, WalletTestMain::waitMs);
    }

    // The account's notifications: count of them, newest first; of the
    // first 3 × unread, every third one (n-1, n-4 ...) unread.
    static QJsonObject notificationsData(int count, int unread)
    {
        // An item is unread when i % 3 is 1 and i / 3 is below the wanted number. For 3 unread
        // these are 1, 4 and 7, whose quotients are 0, 1 and 2; item 10 gives 3 and is read. The
        // count must reach past the last of them. Each item is a second older than the one before.
        QJsonArray items;
        for (int i = 0; i < count; ++i) {
            items.append(QJsonObject{{u"id"_s, u"n-%1"_s.arg(i)}, {u"subject"_s, u"op-%1"_s.arg(i)},
                                     {u"kind"_s, u"order_completed"_s}, {u"level"_s, u"success"_s},
                                     {u"title"_s, u"Заказ выполнен"_s}, {u"message"_s, u"Готово"_s},
                                     {u"amount"_s, 100}, {u"created"_s, 1.7e9 - i},
                                     {u"read"_s, !(i % 3 == 1 && i / 3 < unread)}, {u"emailState"_s, u"SENT"_s}});
        }
        return QJsonObject{{u"notifications"_s, items}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Opened once for all cases; init() only resets it.
        QVERIFY(rig.open());
        WalletLocalization::instance().select(WalletLanguage::ru);
    }
    void init()
    {
        rig.reset();
        // Stored anew: the reset defaults forgot the last choice.
        WalletLocalization::instance().select(WalletLanguage::en);
        WalletLocalization::instance().select(WalletLanguage::ru);
    }

    // --- history -----------------------------------------------------------

    void historyPagesOneListingInOneWindow()
    {
        // 250 operations make pages of 100, 100 and 50.
        signIn();
        seedHistory(250);
        HistoryViewModel vm;
        vm.appear();
        // Loading is set within appear() itself, and the pager is held from that moment until the
        // answer is in.
        QVERIFY(vm.loading());
        QVERIFY(!vm.canGoBack() && !vm.canGoForward());
        QVERIFY(settled(vm));
        QCOMPARE(vm.rows().size(), 100);
        // The total covers the whole listing, not the rows of this page.
        QCOMPARE(vm.total(), 250);
        QCOMPARE(vm.pagerText(), L("Страница {0} · Всего операций: {1}", 1, 250));
        // The line above follows the translation table; this one pins the Russian wording itself.
        QCOMPARE(vm.pagerText(), u"Страница 1 · Всего операций: 250"_s);
        QVERIFY(!vm.canGoBack());
        QVERIFY(vm.canGoForward());
        QVERIFY(vm.exportEnabled());

        // The clock moves before each page, so a window end taken anew would differ from the first
        // one and show up below.
        rig.clock.advance(5000);
        vm.next();
        QVERIFY(settled(vm));
        rig.clock.advance(5000);
        vm.next();
        QVERIFY(settled(vm));
        QCOMPARE(vm.page(), 3);
        QCOMPARE(vm.rows().size(), 50);
        // Two pages of 100 come before it, so the third begins at index 200.
        QCOMPARE(vm.rows().first().id, u"op-200"_s);
        QVERIFY(vm.canGoBack());
        QVERIFY(!vm.canGoForward());
        vm.next(); // nothing further
        QCOMPARE(vm.page(), 3);

        rig.clock.advance(5000);
        vm.previous();
        // Were it not held, this second call would lead to page 1 and the check below would fail.
        vm.previous(); // held while page 2 loads
        QVERIFY(settled(vm));
        QCOMPARE(vm.page(), 2);
        vm.previous();
        QVERIFY(settled(vm));
        QCOMPARE(vm.page(), 1);

        // The ignored next() and the held previous() sent nothing, which leaves five requests for
        // pages 1, 2, 3, 2 and 1.
        const auto sent = historyRequests();
        QCOMPARE(sent.size(), 5);
        QStringList pages, befores;
        for (const auto &request : sent) {
            pages.append(queryItem(request, u"page"_s));
            befores.append(queryItem(request, u"before"_s));
            QCOMPARE(queryItem(request, u"kind"_s), u"all"_s);
            QCOMPARE(queryItem(request, u"activities"_s), u"1"_s);
            QVERIFY(request.hasHeader(u"X-Dodazu-Search"_s) || request.header(u"X-Dodazu-Search"_s).isEmpty());
        }
        QCOMPARE(pages, QStringList({u"1"_s, u"2"_s, u"3"_s, u"2"_s, u"1"_s}));
        // Pages 2 and 3 keep page 1's window; back on page 1 it moves to now.
        QCOMPARE(befores[1], befores[0]);
        QCOMPARE(befores[2], befores[0]);
        QCOMPARE(befores[3], befores[0]);
        // Compared as numbers, since the parameter is text.
        QVERIFY(befores[4].toDouble() > befores[0].toDouble());
        QCOMPARE(befores[4], WalletPaths::moment(rig.clock.wallSeconds()));
    }

    void typingWaitsThenAsksOnce()
    {
        signIn();
        seedHistory(250);
        HistoryViewModel vm;
        vm.appear();
        QVERIFY(settled(vm));
        rig.service.clearRequests();

        // Every change of the text starts the 300 ms wait again. Keys at 0, 100 and 200 ms
        // therefore lead to one request at 500 ms, not to one at 300.
        vm.setQuery(u"a"_s);
        rig.drive(100);
        vm.setQuery(u"ab"_s);
        rig.drive(100);
        vm.setQuery(u"abc"_s);
        // Loading covers the wait too, although nothing has been sent yet.
        QVERIFY(vm.loading());
        // One millisecond short of the wait after the last key.
        rig.drive(299);
        QVERIFY(historyRequests().isEmpty());
        rig.drive(1);
        QVERIFY(settled(vm));
        const auto sent = historyRequests();
        QCOMPARE(sent.size(), 1);
        // The search text travels in a header, not in the address.
        QCOMPARE(sent[0].header(u"X-Dodazu-Search"_s), u"abc"_s);
        // The logins abc-0, abc-10 and so on up to abc-240.
        QCOMPARE(vm.total(), 25);

        // Esc or the clear button: at once, without the wait.
        rig.service.clearRequests();
        vm.clearSearch();
        QVERIFY(vm.query().isEmpty());
        // The clock is not driven here, so a wait left in clearSearch() would make this time out.
        QVERIFY(settled(vm));
        QCOMPARE(historyRequests().size(), 1);
        QCOMPARE(vm.total(), 250);
    }

    void aKindReturnsToPageOne()
    {
        signIn();
        seedHistory(250);
        HistoryViewModel vm;
        vm.appear();
        QVERIFY(settled(vm));
        vm.next();
        QVERIFY(settled(vm));
        vm.next();
        QVERIFY(settled(vm));
        QCOMPARE(vm.page(), 3);
        rig.service.clearRequests();
        // Moves the present, so the check on "before" can tell a new window from the one kept
        // since page 1.
        rig.clock.advance(1000);
        vm.setFilter(u"subscription"_s);
        // The page goes back within setFilter(), before the answer, so the old page number is
        // never asked for with the new kind.
        QCOMPARE(vm.page(), 1);
        QVERIFY(settled(vm));
        const auto sent = historyRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(queryItem(sent[0], u"page"_s), u"1"_s);
        QCOMPARE(queryItem(sent[0], u"kind"_s), u"subscription"_s);
        QCOMPARE(queryItem(sent[0], u"before"_s), WalletPaths::moment(rig.clock.wallSeconds()));
        // None of the seeded operations is of this kind, which also covers the empty list: no
        // export and no next page.
        QCOMPARE(vm.total(), 0);
        QVERIFY(vm.isEmpty());
        QVERIFY(!vm.exportEnabled());
        QVERIFY(!vm.canGoForward());
    }

    void aFailureKeepsThePreviousRows()
    {
        signIn();
        seedHistory(250);
        HistoryViewModel vm;
        vm.appear();
        QVERIFY(settled(vm));
        // Remembered to show that the same rows stay, not merely as many.
        const QString first = vm.rows().first().id;

        ServiceDouble::Answer failure;
        failure.path = u"/v1/history"_s;
        failure.status = 500;
        failure.body = R"({"error":"История временно недоступна","code":"unavailable"})";
        // Programmed only after the first load, so the failure meets the request for page 2.
        rig.service.program(failure);
        vm.next();
        QVERIFY(settled(vm));
        // The service's own message reaches the store's error, while the rows and the total stay
        // those of page 1.
        QCOMPARE(store().error(), L("История временно недоступна"));
        QCOMPARE(vm.rows().size(), 100);
        QCOMPARE(vm.rows().first().id, first);
        QCOMPARE(vm.total(), 250);
    }

    // Another account never sees the last one's rows, page or search: not
    // while its own list loads, nor when that load fails.
    void historyOfTheLastAccountGoes()
    {
        signIn();
        seedHistory(250);
        HistoryViewModel vm;
        // A search waits its 0.3 s on the fake clock.
        const auto loaded = [&] { return QTest::qWaitFor([&] { rig.drive(50); return !vm.loading(); }, WalletTestMain::waitMs); };
        vm.appear();
        QVERIFY(loaded());
        // This search finds 225 operations, so there is a second page. Rows, text and page number
        // all differ from their starting values before the account changes, and each has something
        // to lose.
        vm.setQuery(u"player"_s);
        QVERIFY(loaded());
        vm.next();
        QVERIFY(loaded());
        QCOMPARE(vm.page(), 2);
        QVERIFY(!vm.rows().isEmpty());

        ServiceDouble::Answer failure;
        failure.path = u"/v1/history"_s;
        failure.status = 500;
        failure.body = R"({"error":"История временно недоступна","code":"unavailable"})";
        // Set up before the change of account, so the new account's own load is the one that fails
        // and cannot hide old rows behind fresh ones.
        rig.service.program(failure);
        const WalletCredentials boris = rig.anotherAccount();
        Pending<void> accepted(store().acceptCredentials(boris));
        // Checked before the clock is driven: the old rows go with the change of account, not with
        // the new account's answer.
        QVERIFY(vm.rows().isEmpty());
        QCOMPARE(vm.query(), QString());
        QCOMPARE(vm.page(), 1);
        rig.drive(2000);
        QVERIFY(accepted.succeeded());
        // The new session's polling is stopped, as signIn() does for the first.
        store().stop();
        QVERIFY(loaded());
        QVERIFY(vm.rows().isEmpty());
        QCOMPARE(vm.total(), 0);
    }

    void signedOutAsksNothing()
    {
        // No account is set up, so the store starts as a guest. The page then has to stay idle: a
        // request or a loading state with no answer to end it would both show here.
        QVERIFY(rig.startStore()); // guest
        store().stop();
        rig.service.clearRequests();
        HistoryViewModel vm;
        vm.appear();
        rig.drive(1000);
        QVERIFY(vm.isEmpty());
        QCOMPARE(vm.total(), 0);
        QVERIFY(!vm.loading());
        QVERIFY(historyRequests().isEmpty());
        QCOMPARE(store().error(), QString());
    }

    // A run replaced while it waits leaves `loading` to the run that
    // replaced it: the pager stays held until the newest answer is in.
    void aReplacedRunLeavesLoadingToTheNewOne()
    {
        signIn();
        seedHistory(250);
        HistoryViewModel vm;
        vm.appear();
        QVERIFY(settled(vm));

        // The answer to the next history request is kept back until its gate opens, which lets the
        // case replace a request already sent.
        rig.service.holdNext(u"/v1/history"_s, u"history"_s);
        vm.setQuery(u"abc"_s);
        rig.drive(300); // the "abc" request is in flight
        // The first load and the "abc" search.
        QTRY_COMPARE(historyRequests().size(), 2);
        vm.setQuery(u"abc-1"_s); // replaces it; waits again
        rig.settle();
        rig.service.openGate(u"history"_s); // the replaced answer arrives and is dropped
        rig.settle();
        // Had the dropped answer cleared loading, the pager would open while the "abc-1" search is
        // still waiting.
        QVERIFY(vm.loading());
        QVERIFY(!vm.canGoForward());
        rig.drive(300);
        QVERIFY(settled(vm));
        QCOMPARE(vm.query(), u"abc-1"_s);
        // Eleven of the 25 logins begin with "abc-1": abc-10 and abc-100 to abc-190. The bounds
        // tell this answer from the 25 of the replaced search.
        QVERIFY(vm.total() > 0 && vm.total() < 25);
    }

    void aPollThatChangesAStatusReloads()
    {
        signIn();
        seedHistory(5);
        HistoryViewModel vm;
        vm.appear();
        QVERIFY(settled(vm));
        rig.service.clearRequests();
        // A copy to change and hand back. With polling stopped, setSnapshot() plays the part of a
        // poll's result.
        WalletSnapshot snapshot = store().snapshot();
        QVERIFY(!snapshot.transactions.isEmpty());
        store().setSnapshot(snapshot); // the same: nothing
        rig.settle();
        QVERIFY(historyRequests().isEmpty());
        // One changed status is enough for a reload, though the number of operations stays the
        // same.
        snapshot.transactions[0].status = u"REFUNDED"_s;
        store().setSnapshot(snapshot);
        QVERIFY(settled(vm));
        QCOMPARE(historyRequests().size(), 1);
    }

    // --- notifications ------------------------------------------------------

    void notificationsMarkExactlyTheUnreadOnes()
    {
        signIn(notificationsData(10, 3));
        NotificationBellModel bell;
        NotificationsViewModel vm;
        rig.service.clearRequests();
        vm.appear();
        // No page exists until the first answer, which is why the reads of page() below come after
        // the wait.
        QVERIFY(!vm.hasPage());
        QTRY_VERIFY(vm.hasPage());
        const auto first = notificationRequests();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].target, u"/v1/notifications"_s);
        QCOMPARE(vm.page()->items.size(), 10);
        QVERIFY(vm.hasUnread());
        QCOMPARE(NotificationRules::unreadIds(*vm.page()), QStringList({u"n-1"_s, u"n-4"_s, u"n-7"_s}));
        QCOMPARE(bell.count(), 3);

        vm.markAll();
        // Busy is set within markAll(), so waiting for it to clear cannot pass before the work has
        // begun.
        QVERIFY(store().busy());
        QTRY_VERIFY(!store().busy());
        const auto reads = rig.requestsTo(u"/v1/notifications/read"_s);
        QCOMPARE(reads.size(), 1);
        // The ids of the unread items go out, not a general "all", so a notification this page has
        // not shown is not marked along with them.
        QCOMPARE(reads[0].json().toObject().value(u"ids"_s).toArray(),
                 QJsonArray({u"n-1"_s, u"n-4"_s, u"n-7"_s}));
        QCOMPARE(bell.count(), 0);
        QVERIFY(!vm.hasUnread());
        QCOMPARE(notificationRequests().size(), 2); // reloaded after the read
    }

    void notificationsPageBackWithTheCursor()
    {
        // The first page holds 20 of the 25, which leaves 5 for the older one.
        signIn(notificationsData(25, 0));
        NotificationsViewModel vm;
        rig.service.clearRequests();
        vm.appear();
        QTRY_VERIFY(vm.hasPage());
        QVERIFY(vm.hasOlder());
        QVERIFY(!vm.showLatest());
        // Read only after hasOlder() has confirmed that there is a cursor, and copied because
        // older() replaces the page.
        const qint64 cursor = *vm.page()->nextBefore;
        vm.older();
        QTRY_COMPARE(notificationRequests().size(), 2);
        QCOMPARE(notificationRequests()[1].target, u"/v1/notifications?before="_s + QString::number(cursor));
        // The older page takes the place of the first instead of being added to it; the sum would
        // be 25.
        QTRY_COMPARE(vm.page()->items.size(), 5);
        QVERIFY(vm.showLatest());
        QVERIFY(!vm.hasOlder());
        vm.latest();
        QTRY_COMPARE(notificationRequests().size(), 3);
        // Going back to the latest asks without a cursor.
        QCOMPARE(notificationRequests()[2].target, u"/v1/notifications"_s);
    }

    void notificationsReloadEveryTenSecondsOnlyWhileShown()
    {
        signIn();
        NotificationsViewModel vm;
        rig.service.clearRequests();
        vm.appear();
        QTRY_VERIFY(vm.hasPage());
        QCOMPARE(notificationRequests().size(), 1);
        // One millisecond short of the interval; the next step completes it.
        rig.drive(9999);
        QCOMPARE(notificationRequests().size(), 1);
        rig.drive(1);
        QTRY_COMPARE(notificationRequests().size(), 2);
        // A second full interval shows that the reload repeats.
        rig.drive(10000);
        QTRY_COMPARE(notificationRequests().size(), 3);
        vm.disappear();
        // Three intervals long, so a timer still running would have asked again.
        rig.drive(30000);
        QCOMPARE(notificationRequests().size(), 3);
    }

    void notificationsNeverShowAnotherAccountsPage()
    {
        signIn();
        NotificationsViewModel vm;
        vm.appear();
        QTRY_VERIFY(vm.hasPage());
        // An answer on its way while the account signs out is dropped.
        rig.service.holdNext(u"/v1/notifications"_s, u"notifications"_s);
        // Cleared so that the one request counted below is the reload, now held at its gate.
        rig.service.clearRequests();
        rig.drive(10000);
        QTRY_COMPARE(notificationRequests().size(), 1);
        store().perform([s = &store()] { return s->signOut(); });
        QTRY_VERIFY(!store().user());
        // The page goes with the session, while the answer is still held.
        QVERIFY(!vm.hasPage());
        rig.service.openGate(u"notifications"_s);
        rig.settle();
        // The late answer belongs to the session that has ended and must not bring the page back.
        QVERIFY(!vm.hasPage());
        rig.service.clearRequests();
        // disappear() was not called, so it is the missing account that stops the reloads here.
        rig.drive(30000);
        QVERIFY(notificationRequests().isEmpty());
        QVERIFY(!vm.hasPage());
    }

    // --- bell and profile ----------------------------------------------------

    void theBellFollowsTheSession()
    {
        QVERIFY(rig.startStore()); // guest
        store().stop();
        {
            // Kept in its own scope, so this bell is gone before the rig is reset.
            NotificationBellModel bell;
            bell.setStore(&store());
            QVERIFY(!bell.shown());
            QCOMPARE(bell.count(), 0);
            QCOMPARE(bell.accessibleValue(), u"0"_s);
        }
        rig.reset();
        signIn();
        NotificationBellModel bell;
        bell.setStore(&store());
        QVERIFY(bell.shown());
        WalletSnapshot snapshot = store().snapshot();
        // The count comes from the snapshot's summary, without a request for the list.
        snapshot.notificationSummary = WalletNotificationSummary{150};
        store().setSnapshot(snapshot);
        QCOMPARE(bell.count(), 150);
        // The badge is cut off above 99, while the value read out below stays exact.
        QCOMPARE(NotificationBellModel::badgeText(bell.count()), u"99+"_s);
        QCOMPARE(bell.accessibleValue(), u"150"_s);
        bell.open();
        QCOMPARE(store().section(), Section::notifications);
        store().perform([s = &store()] { return s->signOut(); });
        // The bell hides by itself when the account goes; nothing tells it directly.
        QTRY_VERIFY(!bell.shown());
    }

    void profileSignsOutWithItsToast()
    {
        signIn();
        ProfileViewModel vm;
        QVERIFY(vm.signedIn());
        QCOMPARE(vm.accountTitle(), u"Анна"_s);
        QCOMPARE(vm.emailLine(), u"anna@example.com"_s);
        vm.signOut();
        QVERIFY(store().busy());
        // Each check moves the fake clock on by a second, so the waits within signing out pass
        // quickly. The 20000 is a limit in real milliseconds.
        QVERIFY(QTest::qWaitFor([&] { rig.drive(1000); return !store().busy(); }, 20000));
        QVERIFY(!vm.signedIn());
        QVERIFY(!store().toast().isEmpty());
        QCOMPARE(vm.accountTitle(), L("Войдите в свой Dodazu"));
        QVERIFY(!vm.showAccountCards());
        QVERIFY(!vm.tourEnabled());
        // An old error is put in place first, so the empty one below shows that signIn() clears it
        // as it opens the sign-in.
        store().setError(u"старое"_s);
        vm.signIn();
        QVERIFY(store().showSignIn());
        QCOMPARE(store().error(), QString());
    }
};

WALLET_TEST_MAIN(AccountPagesTest)
#include "tst_accountpages.moc"
