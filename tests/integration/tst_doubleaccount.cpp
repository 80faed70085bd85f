#include "DoubleClient.h"
#include "ServiceDouble.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

// The double's account pages: history paging and notifications.
class DoubleAccountTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    DoubleClient m_client{m_service};

    QJsonObject state() { return m_client.get(u"/v1/state?activities=1"_s).object(); }

    void seedWallet(const QJsonObject &members)
    {
        m_service.control("POST", u"/__double/seed"_s, {{u"wallet"_s, QJsonObject{{u"u1"_s, members}}}});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void init()
    {
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
    }

    void historyOf250()
    {
        m_service.control("POST", u"/__double/history"_s, {{u"account"_s, u"u1"_s}, {u"count"_s, 250}});
        const QJsonObject first = m_client.get(u"/v1/history?activities=1&page=1&kind=all"_s).object();
        QCOMPARE(first[u"total"_s].toInt(), 250);
        QCOMPARE(first[u"rows"_s].toArray().size(), 100);
        const double before = first[u"rows"_s][0][u"created"_s].toDouble() + 1;
        const QString query = u"/v1/history?activities=1&page=%1&kind=all&before=%2"_s;
        const QJsonArray third = m_client.get(query.arg(3).arg(before, 0, 'f', 3)).object()[u"rows"_s].toArray();
        QCOMPARE(third.size(), 50);
        QCOMPARE(m_client.get(query.arg(4).arg(before, 0, 'f', 3)).object()[u"rows"_s].toArray().size(), 0);
        // Newest first across the pages, each operation once.
        QSet<QString> seen;
        double previous = before;
        for (int page = 1; page <= 3; ++page) {
            for (const QJsonValue &row : m_client.get(query.arg(page).arg(before, 0, 'f', 3)).object()[u"rows"_s].toArray()) {
                QVERIFY(row[u"created"_s].toDouble() <= previous);
                previous = row[u"created"_s].toDouble();
                seen.insert(row[u"id"_s].toString());
            }
        }
        QCOMPARE(seen.size(), 250);
        // A later operation stays out of a listing pinned by "before".
        const QJsonObject pinned = m_client.get(query.arg(1).arg(QString::number(first[u"rows"_s][10][u"created"_s].toDouble(), 'g', 17))).object();
        QCOMPARE(pinned[u"total"_s].toInt(), 240);
        const QJsonObject plans = m_client.get(u"/v1/history?activities=1&page=1&kind=subscription"_s).object();
        QCOMPARE(plans[u"total"_s].toInt(), 50);
        for (const QJsonValue &row : plans[u"rows"_s].toArray())
            QCOMPARE(row[u"kind"_s].toString(), u"subscription"_s);
    }

    void historySearch()
    {
        const auto found = m_client.send("GET", u"/v1/history?activities=1&page=1&kind=all"_s,
                                         DoubleClient::signedIn("token-1") << QPair<QByteArray, QByteArray>("X-Dodazu-Search", "little%20brother"));
        const QJsonArray rows = found.object()[u"rows"_s].toArray();
        QVERIFY(!rows.isEmpty());
        for (const QJsonValue &row : rows)
            QCOMPARE(row[u"login"_s].toString(), u"little brother"_s);
    }

    // Every seeded notification is about something the account has: an
    // order or a balance return.
    void notificationsNameRealOperations()
    {
        const QJsonArray items = m_client.get(u"/v1/notifications"_s).object()[u"items"_s].toArray();
        QVERIFY(items.size() >= 4);
        bool aboutReturns = false;
        for (const QJsonValue &item : items) {
            const QString subject = item[u"subject"_s].toString();
            QVERIFY2(!subject.isEmpty(), qPrintable(item[u"id"_s].toString()));
            const bool aboutReturn = item[u"kind"_s].toString().startsWith(u"return_"_s);
            aboutReturns |= aboutReturn;
            QCOMPARE(m_client.get((aboutReturn ? u"/v1/returns/"_s : u"/v1/orders/"_s) + subject).status, 200);
        }
        QVERIFY(aboutReturns);
        QCOMPARE(items[0][u"read"_s].toBool(), false);
    }

    void notificationsPagedAndRead()
    {
        seedWallet({{u"preset"_s, u"new"_s}});
        for (int i = 0; i < 45; ++i)
            m_service.control("POST", u"/__double/notifications"_s,
                              {{u"account"_s, u"u1"_s}, {u"notification"_s, QJsonObject{{u"id"_s, u"n%1"_s.arg(i)}, {u"subject"_s, u"op-%1"_s.arg(i)}}}});
        QJsonObject page = m_client.get(u"/v1/notifications"_s).object();
        QCOMPARE(page[u"items"_s].toArray().size(), 20);
        QCOMPARE(page[u"unread"_s].toInt(), 45);
        QCOMPARE(page[u"items"_s][0][u"id"_s].toString(), u"n44"_s);
        QVERIFY(page[u"nextBefore"_s].isDouble());
        page = m_client.get(u"/v1/notifications?before=%1"_s.arg(page[u"nextBefore"_s].toInteger())).object();
        QCOMPARE(page[u"items"_s][0][u"id"_s].toString(), u"n24"_s);
        page = m_client.get(u"/v1/notifications?before=%1"_s.arg(page[u"nextBefore"_s].toInteger())).object();
        QCOMPARE(page[u"items"_s].toArray().size(), 5);
        QVERIFY(!page.contains(u"nextBefore"_s));

        const auto read = m_client.post(u"/v1/notifications/read"_s, {{u"ids"_s, QJsonArray{u"n44"_s, u"n43"_s, u"n0"_s}}});
        QCOMPARE(read.object(), (QJsonObject{{u"unread"_s, 42}}));
        QCOMPARE(state()[u"notificationSummary"_s].toObject(), (QJsonObject{{u"unread"_s, 42}}));
        QCOMPARE(m_client.post(u"/v1/notifications/read"_s, {{u"ids"_s, QJsonArray{u"n1"_s}}, {u"all"_s, true}}).status, 400);
    }
};

QTEST_GUILESS_MAIN(DoubleAccountTest)
#include "tst_doubleaccount.moc"
