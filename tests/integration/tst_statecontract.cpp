// Every answer the service double gives for the account state, the history
// and single operations decodes with the client's records, and carries what
// the pages need.
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "model/WalletHistory.h"
#include "model/WalletPaymentLink.h"
#include "model/WalletPolling.h"
#include "model/WalletSnapshot.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Sends real HTTP requests to a local service double and checks the answers through the same
// decoding the client uses. A test calls get(), which blocks until the reply ends, then passes the
// answer to decoded() for a success or to errorCode() for a refusal. A failed request or a
// decoding error surfaces as JsonDecodeError, which the tests that decode catch and report as a
// failure. The double is started once, while init() gives each test fresh data with one account,
// u1, whose token get() sends by default.
class StateContractTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Declared after the service, so it is destroyed first, along with the replies it still owns.
    QNetworkAccessManager m_manager;

    // A status of 0 means that no HTTP response arrived, for example after a refused connection or
    // a timeout.
    struct Answer {
        int status = 0;
        QByteArray body;
    };

    // Without a search value the search header is left out altogether. Pass another token to ask
    // as someone other than u1.
    Answer get(const QString &target, const std::optional<QByteArray> &search = std::nullopt, const QByteArray &token = "token-1")
    {
        QNetworkRequest request(QUrl(m_service.baseUrl() + target, QUrl::StrictMode));
        // A redirect has to come back with its own 3xx status. If it were followed, the test would
        // judge the answer of a different address.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("X-Dodazu-Run-ID", QByteArray(64, 'a'));
        if (search)
            request.setRawHeader("X-Dodazu-Search", *search);
        QNetworkReply *reply = m_manager.get(request);
        // No event loop runs between the request and this spy, so the signal can't slip by unseen.
        // The check below covers a reply that is finished already, for which the wait would last
        // the full ten seconds.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return answer;
    }

    // Throws instead of using QVERIFY, whose bare return can't compile in a function that returns
    // a value and would leave only the helper anyway. A status other than 200 uses the decoder's
    // own exception type, so one catch in the test reports both, with the service's body in the
    // message.
    template<typename R>
    R decoded(const Answer &answer)
    {
        if (answer.status != 200)
            throw JsonDecodeError(u"status %1: %2"_s.arg(answer.status).arg(QString::fromUtf8(answer.body)));
        return decodeJson<R>(answer.body);
    }

    // The search header's encoding: everything but ASCII letters and digits.
    static QByteArray searchHeader(const QString &text)
    {
        QByteArray out;
        // Works on UTF-8 bytes, not characters: a space becomes %20, and the Cyrillic "М" becomes
        // two escapes, %D0%9C.
        for (const char c : text.toUtf8()) {
            // The cast matters because char may be signed: isalnum is undefined for negative
            // values other than EOF.
            if (std::isalnum(static_cast<unsigned char>(c)))
                out.append(c);
            else
                out.append('%').append(QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper());
        }
        return out;
    }

    // Returns the code only when the body also has a text under "error". A body that isn't a JSON
    // object gives an empty string, so it can't match an expected code.
    static QString errorCode(const Answer &answer)
    {
        const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
        return body.value(u"error"_s).isString() ? body.value(u"code"_s).toString() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserDefaults();
        setInterfaceLanguage(u"ru"_s);
        QVERIFY(m_service.start());
    }

    void init()
    {
        // Runs before each data row too, so a row never sees what an earlier one seeded. The
        // account goes in after the reset.
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    void accountState()
    {
        try {
            const WalletSnapshot state = decoded<WalletSnapshot>(get(u"/v1/state?activities=1"_s));
            QCOMPARE(state.mode, u"live"_s);
            QVERIFY(state.balance > 0);
            QVERIFY(state.balanceAvailable && *state.balanceAvailable < state.balance);
            QVERIFY(state.balancePending.value_or(0) >= 1);
            QCOMPARE(state.plan, u"lite"_s);
            // The exact size also guards the indexing below, since a failed comparison leaves the
            // test.
            QCOMPARE(state.accounts.size(), 2);
            // Exactly one of the two is verified, in either order.
            QVERIFY(state.accounts[0].isVerified() != state.accounts[1].isVerified());
            QCOMPARE(state.transactions.size(), 10);
            QVERIFY(state.notificationSummary && state.notificationSummary->unread > 0);
            QVERIFY(state.cryptoAssets && !state.cryptoAssets->isEmpty());
            QVERIFY(state.returnOptions && !state.returnOptions->destinations.isEmpty());
            for (const ReturnDestination &destination : state.returnOptions->destinations)
                QVERIFY(!destination.title().isEmpty());
            QVERIFY(state.balanceReturns && state.balanceReturns->size() == 2);

            // Every kind, settled and moving, with step logs.
            QSet<QString> kinds;
            // The conditional below picks which flag to set, so both end up true only if the list
            // holds at least one operation of each sort.
            bool settled = false, moving = false;
            for (const WalletOperation &operation : state.transactions) {
                kinds.insert(operation.kind);
                (WalletPolling::settled().contains(operation.status) ? settled : moving) = true;
            }
            // Comparing whole sets also fails on a kind that isn't named here.
            QCOMPARE(kinds, (QSet<QString>{u"steam"_s, u"catalog"_s, u"deposit"_s, u"subscription"_s, u"return"_s}));
            QVERIFY(settled && moving);
            QVERIFY(state.transactions.first().activity);
            // With operations still moving the gap is 5; newAccountState() gets 30 for an empty
            // list.
            QCOMPARE(WalletPolling::gap(state.transactions, {}, QDateTime::currentSecsSinceEpoch()), 5.0);

            // The unpaid top-up's link passes the allow-list of a live account.
            const WalletOperation &unpaid = state.transactions.first();
            QCOMPARE(unpaid.status, u"PAYMENT_PENDING"_s);
            QVERIFY(WalletPaymentLink::url(unpaid.paymentURL, m_service.baseUrl(), state.mode, WalletLanguage::ru));

            // Without activities the logs stay home.
            const WalletSnapshot lean = decoded<WalletSnapshot>(get(u"/v1/state"_s));
            for (const WalletOperation &operation : lean.transactions)
                QVERIFY(!operation.activity);
        } catch (const JsonDecodeError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void newAccountState()
    {
        // Replaces only the wallet's contents; u1 and its token from init() still serve the
        // requests below.
        m_service.control("POST", u"/__double/seed"_s, QJsonObject{{u"wallet"_s, QJsonObject{{u"u1"_s, QJsonObject{{u"preset"_s, u"new"_s}}}}}});
        try {
            const WalletSnapshot state = decoded<WalletSnapshot>(get(u"/v1/state?activities=1"_s));
            QCOMPARE(state.balance, 0);
            QVERIFY(state.firstEligible);
            QVERIFY(state.transactions.isEmpty());
            QCOMPARE(WalletPolling::gap(state.transactions, {}, QDateTime::currentSecsSinceEpoch()), 30.0);
            const WalletHistory page = decoded<WalletHistory>(get(u"/v1/history?activities=1&page=1&kind=all"_s));
            QCOMPARE(page.total, 0);
            QVERIFY(page.rows.isEmpty());
        } catch (const JsonDecodeError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Every page of every listing decodes; pages hold 100 and add up.
    void historyPages_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"all", "steam", "deposit", "subscription", "catalog"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void historyPages()
    {
        QFETCH(QString, kind);
        // One fixed bound for the whole walk keeps operations made meanwhile from shifting rows
        // between pages. Half a second, as in 1700000000.5, prints exactly with one decimal, so
        // the service gets the same bound that the rows are checked against.
        const double before = QDateTime::currentSecsSinceEpoch() + 0.5;
        try {
            qint64 seen = 0, total = -1;
            QSet<QString> ids;
            // A total of -1 means not known yet, so page 1 is always asked for. With a total of
            // 250 the loop reads pages 1 to 3 and stops at 4, as 300 is past the end; with 200 it
            // stops after page 2.
            for (qint64 page = 1; total < 0 || (page - 1) * 100 < total; ++page) {
                const WalletHistory history = decoded<WalletHistory>(
                    get(u"/v1/history?activities=1&page=%1&kind=%2&before=%3"_s.arg(page).arg(kind).arg(before, 0, 'f', 1)));
                QCOMPARE(history.page, page);
                // The total must stay the same from page to page, or the loop's end would move.
                QVERIFY(total < 0 || history.total == total);
                total = history.total;
                QVERIFY(history.rows.size() <= 100);
                for (const WalletOperation &operation : history.rows) {
                    QVERIFY(kind == u"all"_s || operation.kind == kind);
                    QVERIFY(operation.created <= before);
                    ids.insert(operation.id);
                }
                seen += history.rows.size();
                // An empty page ends the walk early. If the total promised more rows, the
                // comparison of seen with total then fails.
                if (history.rows.isEmpty())
                    break;
            }
            QCOMPARE(seen, total);
            // Catches a row repeated on two pages in place of another: seen would still add up,
            // but the set of ids would be smaller.
            QCOMPARE(ids.size(), total);
            // More than 200 rows force at least three pages, so the paging is really exercised.
            QVERIFY(kind != u"all"_s || total > 200);
        } catch (const JsonDecodeError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void historyWindowAndSearch()
    {
        try {
            const double monthAgo = QDateTime::currentSecsSinceEpoch() - 30 * 86400.0;
            const WalletHistory older = decoded<WalletHistory>(
                get(u"/v1/history?activities=1&page=1&kind=all&before=%1"_s.arg(monthAgo, 0, 'f', 1)));
            QVERIFY(older.total > 0);
            for (const WalletOperation &operation : older.rows)
                QVERIFY(operation.created <= monthAgo);

            // The stored login is lower case, so this match must ignore case.
            const WalletHistory brother = decoded<WalletHistory>(
                get(u"/v1/history?activities=1&page=1&kind=steam"_s, searchHeader(u"Little Brother"_s)));
            QVERIFY(brother.total > 0);
            for (const WalletOperation &operation : brother.rows)
                QCOMPARE(operation.login, u"little brother"_s);

            // The same for Cyrillic: the service has to decode the escapes as UTF-8 and fold case
            // beyond ASCII.
            const WalletHistory months = decoded<WalletHistory>(
                get(u"/v1/history?activities=1&page=1&kind=catalog"_s, searchHeader(u"МЕСЯЦ"_s)));
            QVERIFY(months.total > 0);
            for (const WalletOperation &operation : months.rows)
                QVERIFY(operation.product && operation.product->name.contains(u"месяц"_s));

            const WalletHistory none = decoded<WalletHistory>(
                get(u"/v1/history?activities=1&page=1&kind=all"_s, QByteArray()));
            QVERIFY(none.total > 200); // an empty search narrows nothing
        } catch (const JsonDecodeError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("search");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown order") << u"/v1/orders/nope"_s << QByteArray() << QByteArray("token-1") << 404 << u"order_not_found"_s;
        QTest::newRow("no page") << u"/v1/history?activities=1&kind=all"_s << QByteArray() << QByteArray("token-1") << 400 << u"bad_request"_s;
        // Pages count from 1, as in the walk of historyPages(), so 0 is refused like a missing
        // page.
        QTest::newRow("page 0") << u"/v1/history?activities=1&page=0&kind=all"_s << QByteArray() << QByteArray("token-1") << 400 << u"bad_request"_s;
        QTest::newRow("unknown kind") << u"/v1/history?activities=1&page=1&kind=gifts"_s << QByteArray() << QByteArray("token-1") << 400 << u"bad_kind"_s;
        // No account was added with this token.
        QTest::newRow("signed out") << u"/v1/state?activities=1"_s << QByteArray() << QByteArray("stale") << 401 << u"unauthorized"_s;
    }
    void refusals()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, search);
        QFETCH(QByteArray, token);
        // An empty column stands for no search, so it turns into a request without the header.
        const Answer answer = get(target, search.isEmpty() ? std::nullopt : std::optional(search), token);
        QTEST(answer.status, "status");
        QTEST(errorCode(answer), "code");
    }

    void singleOperations()
    {
        try {
            // The list is asked for with activities, while the single order takes no such
            // parameter and must still equal its row.
            const WalletSnapshot state = decoded<WalletSnapshot>(get(u"/v1/state?activities=1"_s));
            for (const WalletOperation &operation : state.transactions) {
                const WalletOperation single = decoded<WalletOperation>(get(u"/v1/orders/"_s + operation.id));
                QCOMPARE(single, operation);
            }
        } catch (const JsonDecodeError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }
};

WALLET_TEST_GUILESS_MAIN(StateContractTest)
#include "tst_statecontract.moc"
