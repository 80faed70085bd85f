#include "TestMain.h"

#include "platform/UserDefaults.h"
#include "update/bundle/UpdateFeed.h"
#include "update/offer/UpdateOrigin.h"
#include "update/trial/UpdateRelaunch.h"
#include "update/trial/WalletUpdatePolicy.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Which release addresses the updater accepts, and how the feed is read.
class UpdatePolicyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void permits_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        const QString service = u"https://velmorrant.com"_s;
        const QString path = u"/downloads/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zst"_s;
        QTest::newRow("the release archive") << service << service + path << true;
        QTest::newRow("many-digit version") << service << u"https://velmorrant.com/downloads/VELMORRANT-Dodazu-10.20.300-x86_64.tar.zst"_s << true;
        QTest::newRow("encoded letter, decoded path fits") << service << u"https://velmorrant.com/downloads/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zs%74"_s << true;
        QTest::newRow("plain http") << service << u"http://velmorrant.com"_s + path << false;
        QTest::newRow("scheme in capitals") << service << u"HTTPS://velmorrant.com"_s + path << false;
        QTest::newRow("host in another case") << service << u"https://Velmorrant.com"_s + path << false;
        QTest::newRow("another host") << service << u"https://velmorrant.com.evil.example"_s + path << false;
        QTest::newRow("default port written") << service << u"https://velmorrant.com:443"_s + path << false;
        QTest::newRow("empty port") << service << u"https://velmorrant.com:"_s + path << false;
        QTest::newRow("user") << service << u"https://user@velmorrant.com"_s + path << false;
        QTest::newRow("user and password") << service << u"https://user:secret@velmorrant.com"_s + path << false;
        QTest::newRow("query") << service << service + path + u"?x=1"_s << false;
        QTest::newRow("empty query") << service << service + path + u"?"_s << false;
        QTest::newRow("fragment") << service << service + path + u"#top"_s << false;
        QTest::newRow("extra folder") << service << u"https://velmorrant.com/downloads/old/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zst"_s << false;
        QTest::newRow("two-part version") << service << u"https://velmorrant.com/downloads/VELMORRANT-Dodazu-1.2-x86_64.tar.zst"_s << false;
        QTest::newRow("other architecture") << service << u"https://velmorrant.com/downloads/VELMORRANT-Dodazu-1.2.3-arm64.tar.zst"_s << false;
        QTest::newRow("other prefix") << service << u"https://velmorrant.com/downloads/OTHER-Dodazu-1.2.3-x86_64.tar.zst"_s << false;
        QTest::newRow("other archive kind") << service << u"https://velmorrant.com/downloads/VELMORRANT-Dodazu-1.2.3-x86_64.dmg"_s << false;
        QTest::newRow("line break after the name") << service << service + path + u"%0A"_s << false;
        QTest::newRow("upward path") << service << u"https://velmorrant.com/x/../downloads/VELMORRANT-Dodazu-1.2.3-x86_64.tar.zst"_s << false;
        QTest::newRow("non-ASCII digit") << service << u"https://velmorrant.com/downloads/VELMORRANT-Dodazu-1.٢.3-x86_64.tar.zst"_s << false;
        // An origin that names a port (a test double on loopback) lets
        // exactly that port through, and nothing without it.
        const QString loopback = u"https://127.0.0.1:8443"_s;
        QTest::newRow("origin's own port") << loopback << loopback + path << true;
        QTest::newRow("origin's port left out") << loopback << u"https://127.0.0.1"_s + path << false;
        QTest::newRow("another port") << loopback << u"https://127.0.0.1:8444"_s + path << false;
    }

    void permits()
    {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const auto parsed = UpdateOrigin::Origin::parse(origin);
        QVERIFY(parsed);
        QCOMPARE(UpdateOrigin::permits(url, *parsed), allowed);
    }

    void noAddressAndNoOrigin()
    {
        const auto origin = UpdateOrigin::Origin::parse(u"https://velmorrant.com/"_s);
        QVERIFY(origin);
        QCOMPARE(origin->host, u"velmorrant.com"_s);
        QVERIFY(!UpdateOrigin::permits(std::nullopt, *origin));
        for (const QString &bad : {u"http://127.0.0.1:8787"_s, u"https://u@host"_s, u"https://host:x"_s, u""_s})
            QVERIFY2(!UpdateOrigin::Origin::parse(bad), qPrintable(bad));
    }

    void feed_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("releases"); // -1: refused
        const QByteArray signature = QByteArray(64, 'a').toBase64();
        const QByteArray good = "<release version=\"1.2.3\" build=\"124\" length=\"10\" signature=\"" + signature
            + "\" url=\"https://h/downloads/x\"/>";
        QTest::newRow("one release") << QByteArray("<updates>" + good + "</updates>") << 1;
        QTest::newRow("information only needs no download")
            << QByteArray("<?xml version=\"1.0\"?><updates>" + good + "<release version=\"1.3.0\" build=\"130\" informationOnly=\"true\"/></updates>") << 2;
        QTest::newRow("empty") << QByteArray("<updates/>") << 0;
        QTest::newRow("not a feed") << QByteArray("<rss/>") << -1;
        QTest::newRow("broken XML") << QByteArray("<updates>" + good) << -1;
        QTest::newRow("no XML") << QByteArray("") << -1;
        QTest::newRow("document type") << QByteArray("<!DOCTYPE updates [<!ENTITY x \"y\">]><updates/>") << -1;
        QTest::newRow("two-part version") << QByteArray("<updates>" + QByteArray(good).replace("1.2.3", "1.2") + "</updates>") << -1;
        QTest::newRow("build with a letter") << QByteArray("<updates>" + QByteArray(good).replace("124", "12a") + "</updates>") << -1;
        QTest::newRow("short signature") << QByteArray("<updates>" + QByteArray(good).replace(signature, QByteArray(32, 'a').toBase64()) + "</updates>") << -1;
        QTest::newRow("no length") << QByteArray("<updates>" + QByteArray(good).replace("length=\"10\"", "") + "</updates>") << -1;
        QTest::newRow("zero length") << QByteArray("<updates>" + QByteArray(good).replace("length=\"10\"", "length=\"0\"") + "</updates>") << -1;
        QTest::newRow("no url") << QByteArray("<updates>" + QByteArray(good).replace("url=", "href=") + "</updates>") << -1;
        QTest::newRow("unknown element") << QByteArray("<updates>" + good + "<note/></updates>") << -1;
        QTest::newRow("text") << QByteArray("<updates>" + good + "hello</updates>") << -1;
    }

    void feed()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, releases);
        QString error;
        const auto items = UpdateFeed::parse(xml, &error);
        QCOMPARE(items ? int(items->size()) : -1, releases);
        QCOMPARE(error.isEmpty(), releases >= 0);
    }

    // The release to offer: the highest build above the running one that did
    // not fail its trial here; a failed build (compared as a number) never
    // hides an older one still above the running build. An
    // information-only entry counts like any other.
    void theNewestReleaseThatMayBeOffered_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QString>("offered"); // "": none
        const QStringList feed{u"99"_s, u"101"_s, u"0110"_s, u"110"_s, u"100"_s};
        QTest::newRow("the highest, the first of equal ones") << feed << u"100"_s << QStringList() << u"0110"_s;
        QTest::newRow("none above") << feed << u"110"_s << QStringList() << u""_s;
        QTest::newRow("equal is not newer") << QStringList{u"100"_s, u"99"_s} << u"100"_s << QStringList() << u""_s;
        QTest::newRow("a failed build gives way to an older one") << QStringList{u"101"_s, u"102"_s} << u"100"_s
                                                                  << QStringList{u"102"_s} << u"101"_s;
        QTest::newRow("failed, written with a zero") << QStringList{u"101"_s, u"102"_s} << u"100"_s
                                                    << QStringList{u"0102"_s} << u"101"_s;
        QTest::newRow("listed with a zero") << QStringList{u"101"_s, u"0102"_s} << u"100"_s << QStringList{u"102"_s}
                                            << u"101"_s;
        QTest::newRow("every failed build") << QStringList{u"101"_s, u"102"_s, u"103"_s} << u"100"_s
                                            << QStringList{u"103"_s, u"101"_s} << u"102"_s;
        QTest::newRow("all above failed") << QStringList{u"101"_s, u"102"_s} << u"100"_s
                                          << QStringList{u"101"_s, u"102"_s} << u""_s;
        QTest::newRow("below the running build") << QStringList{u"99"_s, u"102"_s} << u"100"_s << QStringList{u"102"_s}
                                                 << u""_s;
        QTest::newRow("information only on top") << QStringList{u"101"_s, u"i103"_s} << u"100"_s << QStringList()
                                                 << u"103"_s;
    }
    void theNewestReleaseThatMayBeOffered()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, running);
        QFETCH(QStringList, failed);
        QFETCH(QString, offered);
        QList<UpdateItem> items;
        for (const QString &entry : listed) {
            UpdateItem item;
            item.informationOnly = entry.startsWith(u'i');
            item.build = item.informationOnly ? entry.mid(1) : entry;
            item.version = item.build;
            items.append(item);
        }
        const auto newest = UpdateFeed::newest(items, running, failed);
        QCOMPARE(newest ? newest->version : QString(), offered);
        QCOMPARE(UpdateFeed::compareBuilds(u"9"_s, u"10"_s), -1);
        QCOMPARE(UpdateFeed::compareBuilds(u"007"_s, u"7"_s), 0);
    }

    // Every build that failed its trial here is remembered: the one the
    // supervisor records last joins those kept before, once, as a number.
    void everyFailedBuildIsRemembered()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"defaults.conf"_s));
        const QString last = QString::fromLatin1(UpdateRelaunch::failedBuildKey);
        QCOMPARE(WalletUpdatePolicy::failedBuilds(defaults), QStringList());
        defaults.setValue(last, u"130"_s);
        QCOMPARE(WalletUpdatePolicy::failedBuilds(defaults), QStringList{u"130"_s});
        defaults.setValue(last, u"131"_s);
        QCOMPARE(WalletUpdatePolicy::failedBuilds(defaults), (QStringList{u"130"_s, u"131"_s}));
        defaults.setValue(last, u"0130"_s);
        QCOMPARE(WalletUpdatePolicy::failedBuilds(defaults), (QStringList{u"130"_s, u"131"_s}));
        // Kept across runs; what is not a build is left out.
        defaults.setValue(last, u"13x"_s);
        UserDefaults again(dir.filePath(u"defaults.conf"_s));
        QCOMPARE(WalletUpdatePolicy::failedBuilds(again), (QStringList{u"130"_s, u"131"_s}));
        again.setValue(QString::fromLatin1(WalletUpdatePolicy::failedBuildsKey), u"130,,x1,131,0131"_s);
        QCOMPARE(WalletUpdatePolicy::failedBuilds(again), (QStringList{u"130"_s, u"131"_s}));
    }
};

WALLET_TEST_GUILESS_MAIN(UpdatePolicyTest)
#include "tst_updatepolicy.moc"
