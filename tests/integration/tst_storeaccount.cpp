/*
 * Drives a WalletStore against a test double of the wallet service and checks both sides: what the
 * store shows and which requests reached the double. One rig serves the whole class: it is opened
 * once, reset before each test function, and each test then signs in and starts the store itself.
 * Recorded requests are cleared after that start, so later counts cover only the calls under test.
 * Timing tests move the rig's clock instead of waiting.
 */
#include "StoreRig.h"
#include "features/account/AccountPages.h"
#include "features/steam/SteamLogins.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "localization/L.h"
#include "platform/UserDefaults.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

// Saved logins, orders, notifications, history and display rates.
class StoreAccountTest : public QObject
{
    Q_OBJECT
    StoreRig rig;

    WalletStore &store() { return rig.store(); }

    // u1 with the double's believable live account (3 unread notifications).
    void startDemo()
    {
        // Account and run mode are set before startStore, because the start already reads state
        // for the signed-in user.
        rig.signedInAccount();
        rig.confirmRun(false); // the account's sheets open only in a confirmed run
        QVERIFY(rig.startStore());
        QVERIFY(store().connected());
        rig.service.clearRequests();
    }

    // Changes only the double. The store learns of the notification with the next state it reads,
    // so callers run refresh afterwards.
    void notify(const QString &id, const QString &title)
    {
        rig.service.control("POST", u"/__double/notifications"_s,
                            QJsonObject{{u"account"_s, u"u1"_s},
                                        {u"notification"_s, QJsonObject{{u"id"_s, id}, {u"title"_s, title}, {u"level"_s, u"success"_s}}}});
    }

    // Keeps the store's order, so a comparison checks the sequence as well as the content.
    QStringList noticeIds()
    {
        QStringList ids;
        for (const auto &notice : store().cornerNotices())
            ids.append(notice.id);
        return ids;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test function; if it fails, none of them run.
    void initTestCase() { QVERIFY(rig.open()); }
    void init() { rig.reset(); }

    void savedLogins()
    {
        startDemo();
        // Opened first so that the check below proves that a successful add closes it.
        store().setShowAccount(true);
        // The space and the slash are deliberate: they must survive the round trip here and be
        // escaped in the removal's path.
        QVERIFY(runTask(SteamLogins::add(&store(), u"a b/c"_s, u"Друг"_s)).succeeded());
        QVERIFY(!store().showAccount());
        QCOMPARE(store().toast(), L("Логин сохранён"));
        QCOMPARE(store().snapshot().accounts.last().login, u"a b/c"_s);

        QVERIFY(runTask(SteamLogins::remove(&store(), store().snapshot().accounts.last())).succeeded());
        const auto sent = rig.service.requests();
        // The login is one path segment: space becomes %20 and slash %2F. An unescaped slash would
        // split it into two segments.
        QCOMPARE(sent.last().method + u' ' + sent.last().target, u"DELETE /v1/accounts/a%20b%2Fc"_s);
        for (const auto &account : store().snapshot().accounts)
            QVERIFY(account.login != u"a b/c"_s);

        // A refused change leaves the logins as they were.
        const qsizetype before = store().snapshot().accounts.size();
        // One removal succeeds before the refused one, hence before - 1 at the end: with 3 logins,
        // 2 remain, and the refusal must leave those 2.
        QVERIFY(runTask(SteamLogins::remove(&store(), store().snapshot().accounts.last())).succeeded());
        SteamAccount nobody;
        nobody.login = u"nobody"_s;
        QVERIFY(runTask(SteamLogins::remove(&store(), nobody)).failedWith<WalletClientError>());
        QCOMPARE(store().snapshot().accounts.size(), before - 1);
    }

    void orderActions()
    {
        startDemo();
        // Held by value: the refreshes below replace the store's snapshot, while the iterators
        // pending and queued must keep pointing into a living list.
        const QList<WalletOperation> ops = store().snapshot().transactions;
        const auto pending = std::find_if(ops.begin(), ops.end(), [](const WalletOperation &o) { return o.status == u"PAYMENT_PENDING"_s; });
        const auto queued = std::find_if(ops.begin(), ops.end(), [](const WalletOperation &o) { return o.canCancelQueued.value_or(false); });
        // Both iterators are dereferenced from here on, so the double's account has to contain one
        // order of each sort.
        QVERIFY(pending != ops.end() && queued != ops.end());

        // The payment sheet shows another operation: it stays, the state refreshes.
        store().setPayment(*queued);
        QVERIFY(runTask(store().refreshOrder(*pending)).succeeded());
        QCOMPARE(store().payment()->id, queued->id);
        QCOMPARE(rig.requestsTo(u"/v1/state"_s).size(), 1);

        // Now the sheet shows the very order being cancelled, so the new status must appear in it,
        // unlike the refresh above.
        store().setPayment(*pending);
        QVERIFY(runTask(store().cancelOrder(*pending)).succeeded());
        QCOMPARE(store().payment()->status, u"CANCELLED"_s);
        QVERIFY(runTask(store().cancelOrder(*queued)).succeeded());
        QStringList targets;
        for (const auto &r : rig.service.requests()) {
            // State reads happen between the actions; keeping only POSTs leaves the actions
            // themselves. The same cancelOrder call must choose cancel for the pending order and
            // cancel-queue for the queued one.
            if (r.method == u"POST"_s)
                targets.append(r.target);
        }
        QCOMPARE(targets, (QStringList{u"/v1/orders/"_s + pending->id + u"/refresh"_s, u"/v1/orders/"_s + pending->id + u"/cancel"_s,
                                       u"/v1/orders/"_s + queued->id + u"/cancel-queue"_s}));
    }

    void openingNotifications()
    {
        startDemo();
        WalletNotification ret;
        ret.id = u"n-r"_s;
        ret.kind = u"return_succeeded"_s;
        ret.subject = u"ret-7"_s;
        // The kind decides what opens and the subject says which one: here the return sheet with
        // ret-7, further down the payment sheet with an order.
        QVERIFY(runTask(Notifications::open(&store(), ret)).succeeded());
        QVERIFY(store().showReturn());
        QCOMPARE(store().returnToOpenID(), u"ret-7"_s);
        // Checked before the next open, while the one request naming the notification's id is
        // still the only one recorded.
        QCOMPARE(rig.service.requests().size(), 1);
        QCOMPARE(rig.service.requests().first().json()[u"ids"_s].toArray(), QJsonArray{u"n-r"_s});

        WalletNotification order = ret;
        order.kind = u"order_completed"_s;
        // Taken from the snapshot so that the store has an operation of that id to show.
        order.subject = store().snapshot().transactions.first().id;
        QVERIFY(runTask(Notifications::open(&store(), order)).succeeded());
        QCOMPARE(store().payment()->id, order.subject);

        auto page = runTask(Notifications::page(&store(), 37));
        QVERIFY(page.succeeded());
        QCOMPARE(rig.service.requests().last().target, u"/v1/notifications?before=37"_s);
        QCOMPARE(store().snapshot().unreadNotifications(), page.value().unread);
    }

    void historyPages()
    {
        startDemo();
        auto page = runTask(History::page(&store(), 2, u"all"_s, u"gabe-n"_s, 1800000000.0));
        QVERIFY(page.succeeded());
        const auto sent = rig.service.requests().last();
        // The time keeps its one decimal, and the search text is absent from the address because
        // it travels in a header.
        QCOMPARE(sent.target, u"/v1/history?activities=1&page=2&kind=all&before=1800000000.0"_s);
        QCOMPARE(sent.header(u"X-Dodazu-Search"_s), u"gabe-n"_s); // the double reads it decoded
        QCOMPARE(page.value().page, qint64(2));

        auto plain = runTask(History::page(&store(), 1, u"steam"_s, std::nullopt, std::nullopt));
        // Without a search the header is left out altogether, not sent empty.
        QVERIFY(!rig.service.requests().last().hasHeader(u"X-Dodazu-Search"_s));
        QVERIFY(plain.value().total > 0);
    }

    void sandboxSendsNothing()
    {
        rig.signedInAccount();
        // A confirmed run: the refusal's card is shown, not held back.
        rig.confirmRun(false);
        // Set before the start, so the first state the store reads already puts it in sandbox
        // mode.
        rig.answerState({{u"mode"_s, u"sandbox"_s}});
        QVERIFY(rig.startStore());
        rig.service.clearRequests();
        // The answer is made up locally: no rows, a total of 0, and the requested page number 3
        // handed back.
        auto page = runTask(History::page(&store(), 3, u"all"_s, u"x"_s, std::nullopt));
        QVERIFY(page.value().rows.isEmpty());
        QCOMPARE(page.value().total, qint64(0));
        QCOMPARE(page.value().page, qint64(3));
        QVERIFY(rig.service.requests().isEmpty());

        WalletOperation operation;
        operation.id = u"op"_s;
        operation.mode = u"sandbox"_s;
        store().openPayment(operation);
        QCOMPARE(store().error(), L("Оплата временно недоступна."));
        // A non-zero amount shows that the dash comes from the mode, not from a missing sum.
        QCOMPARE(store().customerMoney(12345), u"—"_s);
        QCOMPARE(store().customerPlan(), u"standard"_s);
    }

    void newUnreadNotificationsBecomeCornerNotices()
    {
        startDemo();
        // The first state after sign-in sets the baseline: nothing announced.
        QVERIFY(store().cornerNotices().isEmpty());
        // Posted oldest first, so the page lists n-d, n-c, n-b, n-a. Adding from the end gives
        // n-a, n-b, n-c, n-d, and the limit of three drops n-a.
        notify(u"n-a"_s, u"Первое"_s);
        notify(u"n-b"_s, u"Второе"_s);
        notify(u"n-c"_s, u"Третье"_s);
        notify(u"n-d"_s, u"Четвёртое"_s);
        QVERIFY(runTask(store().refresh()).succeeded());
        // Four new: the first four unread of the page (newest first), added
        // from the last to the first, and only the last three kept.
        QCOMPARE(noticeIds(), (QStringList{u"n-b"_s, u"n-c"_s, u"n-d"_s}));
        QCOMPARE(store().cornerNotices().last().title, L("Четвёртое"));
        QCOMPARE(store().cornerNotices().last().target, WalletCornerNotice::Target::Notifications);

        // Nothing new: nothing added, nothing twice.
        QVERIFY(runTask(store().refresh()).succeeded());
        QCOMPARE(noticeIds().size(), 3);

        // On the notifications page the list itself shows them.
        store().setCornerNotices({});
        store().setSection(Section::notifications);
        notify(u"n-e"_s, u"Пятое"_s);
        QVERIFY(runTask(store().refresh()).succeeded());
        QVERIFY(store().cornerNotices().isEmpty());
        // n-e counted as seen when the refresh ran on the notifications page, so leaving that page
        // must not announce it late.
        store().setSection(Section::home);
        QVERIFY(runTask(store().refresh()).succeeded());
        QVERIFY(store().cornerNotices().isEmpty());
    }

    void noticeLanguageIsSentOncePerUserAndLanguage()
    {
        // Set before the start, which therefore sends "de"; the two refreshes that follow have
        // nothing new to send.
        UserDefaults::standard().setValue(u"wallet.language"_s, u"de"_s);
        startDemo();
        QVERIFY(runTask(store().refresh()).succeeded());
        QVERIFY(runTask(store().refresh()).succeeded());
        QVERIFY(rig.requestsTo(u"/v1/notifications/preferences"_s).isEmpty()); // sent during the start
        UserDefaults::standard().setValue(u"wallet.language"_s, u"fr"_s);
        // The first refresh sends "fr", the second finds it already sent, so exactly one request
        // is expected.
        QVERIFY(runTask(store().refresh()).succeeded());
        QVERIFY(runTask(store().refresh()).succeeded());
        const auto sent = rig.requestsTo(u"/v1/notifications/preferences"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json()[u"language"_s].toString(), u"fr"_s);
    }

    void displayRates()
    {
        startDemo();
        // Lets the rates read begun by the start finish; its request may be recorded after
        // startDemo has cleared the list, hence the second clearing below.
        rig.settle();
        QVERIFY(store().hasDisplayRates());
        QVERIFY(!store().displayRatesLoading());
        // Refreshes fetch no rates for an hour after a success. (Only the
        // wall clock moves here: no poll ticks, only the calls below ask.)
        rig.service.clearRequests();
        rig.clock.setWall(rig.clock.wallSeconds() + 35 * 60);
        QVERIFY(runTask(store().refresh()).succeeded());
        rig.settle();
        QVERIFY(rig.requestsTo(u"/v1/display-rates"_s).isEmpty());

        // 35 + 25 minutes make the full hour, so the next unforced call fetches again.
        rig.clock.setWall(rig.clock.wallSeconds() + 25 * 60);
        // Rates that fail the dollar check count as none...
        rig.service.control("POST", u"/__double/seed"_s, QJsonObject{{u"displayRates"_s, QJsonObject{{u"source"_s, u"ECB"_s}}}});
        // Returns the running total since the last clearing, not the requests of this call: an
        // unchanged number means that nothing was sent.
        auto fetches = [this] {
            runTask(store().refreshDisplayRates(false));
            return rig.requestsTo(u"/v1/display-rates"_s).size();
        };
        QCOMPARE(fetches(), 1);
        // The good rates held until now are gone too: a failed check does not fall back to them.
        QVERIFY(!store().hasDisplayRates());
        // ...and are tried again no sooner than a minute later.
        rig.clock.setWall(rig.clock.wallSeconds() + 59);
        QCOMPARE(fetches(), 1);
        // 59 + 1 seconds reach the minute, and the total rises from 1 to 2.
        rig.clock.setWall(rig.clock.wallSeconds() + 1);
        QCOMPARE(fetches(), 2);
        // A forced fetch does not wait.
        QVERIFY(runTask(store().refreshDisplayRates(true)).succeeded());
        QCOMPARE(rig.requestsTo(u"/v1/display-rates"_s).size(), 3);
    }

    // The hour after a success counts on the monotonic clock: a system
    // clock set back a year holds the next read no longer.
    void displayRatesAreReadAgainAfterTheWallClockIsSetBack()
    {
        rig.clock.setWall(QDateTime::currentMSecsSinceEpoch() / 1000.0); // the double's time
        startDemo();
        rig.settle();
        QVERIFY(store().hasDisplayRates());
        store().stop(); // only the calls below ask
        rig.service.clearRequests();
        // Measured by the wall clock alone, the last success would now lie a year ahead and block
        // reading for that long.
        rig.clock.setWall(rig.clock.wallSeconds() - 365 * 86400.0);
        auto fetches = [this] {
            runTask(store().refreshDisplayRates(false));
            return rig.requestsTo(u"/v1/display-rates"_s).size();
        };
        // In milliseconds: 3500 seconds fall short of the hour, and the 100 added below make
        // exactly 3600.
        rig.clock.advance(3500'000);
        QCOMPARE(fetches(), 0);
        rig.clock.advance(100'000);
        QCOMPARE(fetches(), 1);
    }
};

// The class has Q_OBJECT inside a .cpp, so its .moc must be included after the definition, or the
// meta-object code is missing at link time.
WALLET_TEST_MAIN(StoreAccountTest)
#include "tst_storeaccount.moc"
