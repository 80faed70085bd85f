// The rules of the history, notifications and profile pages and the bell,
// as tables without a window.
#include "features/account/HistoryRules.h"
#include "features/account/NotificationBellModel.h"
#include "features/account/NotificationsViewModel.h"
#include "features/account/ProfileViewModel.h"
#include "TestMain.h"
#include "buildsettings.h"
#include "localization/WalletLocalization.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// An operation with or without a time of last activity. With nullopt the activity itself stays
// unset, which is the case the reload key has to print as 0.0.
WalletOperation operationUpdatedAt(const QString &id, const QString &status, std::optional<double> updatedAt)
{
    WalletOperation op;
    op.id = id;
    op.status = status;
    if (updatedAt) {
        // The activity must exist before the arrow below can write its time.
        op.activity = TransactionActivity{};
        op.activity->updatedAt = *updatedAt;
    }
    return op;
}

// The level defaults to info, so a test names one only where the symbol depends on it.
WalletNotification notification(const QString &id, bool read, const QString &level = u"info"_s)
{
    WalletNotification n;
    n.id = id;
    n.read = read;
    n.level = level;
    return n;
}
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class AccountRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listingAndReloadKeys()
    {
        QCOMPARE(HistoryRules::listingKey(u"all"_s, u"abc"_s), u"all"_s + QChar(0) + u"abc"_s);
        // A NUL between the two keeps "a"+"b c" apart from "a b"+"c".
        QVERIFY(HistoryRules::listingKey(u"a"_s, u"bc"_s) != HistoryRules::listingKey(u"ab"_s, u"c"_s));

        // One operation has a time and one has none. The half second is exact in a double, so its
        // text is stable.
        const QList<WalletOperation> recent{operationUpdatedAt(u"op1"_s, u"PAID"_s, 1700000000.5),
                                            operationUpdatedAt(u"op2"_s, u"COMPLETED"_s, std::nullopt)};
        // Page, kind and search text are joined by bars; then each operation adds its id, status
        // and time with nothing between them. Here op1, PAID and 1700000000.5 are followed by op2,
        // COMPLETED and 0.0.
        QCOMPARE(HistoryRules::reloadKey(2, u"steam"_s, u"x"_s, recent),
                 u"2|steam|x|op1PAID1700000000.5op2COMPLETED0.0"_s);
        // Writing to the copy detaches it from the shared list, so recent keeps its old time. Id
        // and status stay equal: a newer time alone must give another key.
        QList<WalletOperation> progressed = recent;
        progressed[0].activity->updatedAt = 1700000001;
        QVERIFY(HistoryRules::reloadKey(2, u"steam"_s, u"x"_s, recent)
                != HistoryRules::reloadKey(2, u"steam"_s, u"x"_s, progressed));
    }

    // listing is what the page asks for, selection is the listing the stored window belongs to.
    // The bound is kept only when the page is past the first, both listings match and a bound is
    // stored; otherwise it becomes now.
    void windowRule_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("hasBefore");
        QTest::addColumn<double>("expected");
        // Stored window: 100.0; now: 200.0.
        QTest::newRow("page 1 moves to now") << qint64(1) << u"a"_s << u"a"_s << true << 200.0;
        QTest::newRow("later page keeps the window") << qint64(3) << u"a"_s << u"a"_s << true << 100.0;
        // The stored 100.0 was taken for listing a, so page 3 of b cannot use it and gets 200.0.
        QTest::newRow("another listing moves to now") << qint64(3) << u"b"_s << u"a"_s << true << 200.0;
        QTest::newRow("no stored bound") << qint64(2) << u"a"_s << u"a"_s << false << 200.0;
    }
    void windowRule()
    {
        QFETCH(qint64, page);
        QFETCH(QString, listing);
        QFETCH(QString, selection);
        QFETCH(bool, hasBefore);
        QFETCH(double, expected);
        // Not const, because windowBefore also updates the window it is given. In the first row it
        // goes from a with 100.0 to a with 200.0.
        HistoryRules::Window window{selection, hasBefore ? std::optional<double>(100.0) : std::nullopt};
        QCOMPARE(HistoryRules::windowBefore(page, listing, window, 200.0), expected);
        // The next call relies on the window remembering the listing and bound just used. The
        // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(window, (HistoryRules::Window{listing, expected}));
    }

    // Pages count from 1 and hold 100 rows: 100 rows fit on one page, 101 need a second, and 250
    // end on page 3.
    void pager_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::newRow("empty") << qint64(1) << qint64(0) << false << false;
        QTest::newRow("exactly one page") << qint64(1) << qint64(100) << false << false;
        QTest::newRow("one more row") << qint64(1) << qint64(101) << false << true;
        QTest::newRow("middle") << qint64(2) << qint64(250) << true << true;
        QTest::newRow("last") << qint64(3) << qint64(250) << true << false;
    }
    void pager()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, total);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        QCOMPARE(HistoryRules::hasPreviousPage(page), back);
        QCOMPARE(HistoryRules::hasNextPage(page, total), forward);
    }

    // Labels are the Russian source texts, and kindTitle gives them in the language selected at
    // the time. The indexes used below depend on the key order checked first.
    void kindChips()
    {
        QStringList keys, titles;
        for (const auto &kind : HistoryRules::kinds()) {
            keys.append(kind.key);
            titles.append(kind.label);
        }
        QCOMPARE(keys, QStringList({u"all"_s, u"steam"_s, u"deposit"_s, u"subscription"_s, u"catalog"_s}));
        QCOMPARE(titles, QStringList({u"Все"_s, u"Steam"_s, u"Dodazu"_s, u"Подписки"_s, u"Игры и приложения"_s}));
        WalletLocalization::instance().select(u"en"_s);
        QCOMPARE(HistoryRules::kindTitle(HistoryRules::kinds()[1]), u"Steam"_s);
        QCOMPARE(HistoryRules::kindTitle(HistoryRules::kinds()[2]), u"Dodazu"_s);
        QCOMPARE(HistoryRules::kindTitle(HistoryRules::kinds()[3]), u"Subscriptions"_s);
        // The localization instance is shared by the whole process, so Russian is put back for the
        // tests that follow.
        WalletLocalization::instance().select(u"ru"_s);
    }

    // Counts from 1 to 99 are shown as they are and larger ones as 99+. Zero and below give an
    // empty text, meaning no badge.
    void badge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("negative") << qint64(-3) << QString();
        QTest::newRow("zero") << qint64(0) << QString();
        QTest::newRow("one") << qint64(1) << u"1"_s;
        QTest::newRow("99") << qint64(99) << u"99"_s;
        QTest::newRow("100") << qint64(100) << u"99+"_s;
        QTest::newRow("1000") << qint64(1000) << u"99+"_s;
    }
    void badge()
    {
        QFETCH(qint64, count);
        QFETCH(QString, badge);
        QCOMPARE(NotificationBellModel::badgeText(count), badge);
    }

    // The same page is changed step by step, so the order of the checks matters: b and d start
    // unread, nextBefore starts unset, and the symbols are read by position.
    void notificationPages()
    {
        WalletNotificationsPage page;
        page.items = {notification(u"a"_s, true), notification(u"b"_s, false, u"error"_s),
                      notification(u"c"_s, true, u"success"_s), notification(u"d"_s, false, u"warning"_s)};
        QVERIFY(NotificationRules::hasUnread(page));
        QCOMPARE(NotificationRules::unreadIds(page), QStringList({u"b"_s, u"d"_s}));
        QVERIFY(!NotificationRules::hasOlder(page));
        // A set nextBefore is what tells that older notifications can be asked for; the number of
        // items plays no part here.
        page.nextBefore = 42;
        QVERIFY(NotificationRules::hasOlder(page));
        QCOMPARE(NotificationRules::symbol(page.items[1]), u"exclamationmark.circle.fill"_s);
        QCOMPARE(NotificationRules::symbol(page.items[2]), u"checkmark.circle.fill"_s);
        // A warning has no symbol of its own and falls back to the bell. So does "Error" on the
        // next line, since levels are compared with case.
        QCOMPARE(NotificationRules::symbol(page.items[3]), u"bell.fill"_s);
        QCOMPARE(NotificationRules::symbol(notification(u"e"_s, true, u"Error"_s)), u"bell.fill"_s);
        // By reference, so that the items in the page itself become read.
        for (auto &item : page.items)
            item.read = true;
        QVERIFY(!NotificationRules::hasUnread(page));
        QVERIFY(NotificationRules::unreadIds(page).isEmpty());
    }

    // An empty result means that the profile shows no address line.
    void profileEmailLine_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("real address beside a name") << u"anna@example.com"_s << u"Анна"_s << u"anna@example.com"_s;
        QTest::newRow("same as the title") << u"anna@example.com"_s << u"anna@example.com"_s << QString();
        QTest::newRow("no address") << QString() << u"Анна"_s << QString();
        // The domain comes from the build settings as a macro, to which the _s suffix cannot be
        // attached. The title in this row differs from the address, so it is the domain that hides
        // it.
        const QString placeholder = u"id123@"_s + QStringLiteral(WALLET_SOCIAL_EMAIL_DOMAIN);
        QTest::newRow("social placeholder") << placeholder << u"Аккаунт VELMORRANT"_s << QString();
    }
    void profileEmailLine()
    {
        QFETCH(QString, email);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(ProfileViewModel::visibleEmail(email, title), shown);
    }

    // The address is the base, a slash, the document's path and the language code in lang. A path
    // with a slash of its own, such as legal/privacy, keeps it unescaped.
    void documentAddresses()
    {
        const QString base = u"https://dodazu.example"_s;
        QCOMPARE(ProfileViewModel::documentURL(base, u"support"_s, u"de"_s).toString(),
                 u"https://dodazu.example/support?lang=de"_s);
        QCOMPARE(ProfileViewModel::documentURL(base, u"legal/privacy"_s, u"ru"_s).toString(),
                 u"https://dodazu.example/legal/privacy?lang=ru"_s);
        QCOMPARE(ProfileViewModel::documentURL(base, u"legal/terms"_s, u"id"_s).toString(),
                 u"https://dodazu.example/legal/terms?lang=id"_s);
        for (const QString &code : {u"ru"_s, u"zh"_s, u"ar"_s, u"de"_s})
            QVERIFY(ProfileViewModel::documentURL(base, u"legal/terms"_s, code).isValid());
    }
};

// The class sits in a .cpp file, so the output of moc is included after it, where the full class
// is known.
WALLET_TEST_MAIN(AccountRulesTest)
#include "tst_accountrules.moc"
