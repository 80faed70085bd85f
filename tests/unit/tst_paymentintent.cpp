#include "FailingWrites.h"
#include "FakeClock.h"
#include "TestMain.h"

#include "model/Json.h"
#include "platform/SecretBackend.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/PaymentIntent.h"
#include "features/money/ReplayWindow.h"
#include "platform/ServiceTime.h"
#include "store/SecureStore.h"
#include "store/WalletClientError.h"
#include "store/WalletRequest.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Purchase fingerprints and the stored map of intents.
class PaymentIntentTest : public QObject
{
    Q_OBJECT

    MemorySecretBackend m_keychain;

    static QJsonObject steamFields()
    {
        return QJsonObject{{u"quoteId"_s, u"q-1"_s}, {u"login"_s, u"gamer_1"_s}, {u"email"_s, u"anna@example.com"_s}};
    }

private Q_SLOTS:
    void init()
    {
        m_keychain.items.clear();
        SecureStore::setBackend(&m_keychain);
    }
    void cleanup() { SecureStore::setBackend(nullptr); }

    void knownFingerprint()
    {
        // SHA-256 of {"fields":{"email":"anna@example.com","login":"gamer_1","quoteId":"q-1"},"owner":"u1","route":"\/v1\/orders"}
        QCOMPARE(PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"u1"_s),
                 u"199993cdebdc68fdb19e319058ed080f0d13019f039d3ab0deaa3312a1192e83"_s);
    }

    void fieldOrderDoesNotMatter()
    {
        QJsonObject reversed;
        reversed.insert(u"email"_s, u"anna@example.com"_s);
        reversed.insert(u"login"_s, u"gamer_1"_s);
        reversed.insert(u"quoteId"_s, u"q-1"_s);
        QCOMPARE(PaymentIntent::fingerprint(u"/v1/orders"_s, reversed, u"u1"_s),
                 PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"u1"_s));
    }

    void quoteIdCounts_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("quoteIdCounts");
        QTest::newRow("Steam order") << u"/v1/orders"_s << true;
        QTest::newRow("catalogue order") << u"/v1/catalogue/orders"_s << true;
        QTest::newRow("deposit") << u"/v1/deposits"_s << false;
        QTest::newRow("subscription") << u"/v1/subscriptions"_s << false;
        QTest::newRow("deposit, other spelling") << u"/v1/deposits/"_s << true;
    }

    void quoteIdCounts()
    {
        QFETCH(QString, route);
        QFETCH(bool, quoteIdCounts);
        QJsonObject other = steamFields();
        other.insert(u"quoteId"_s, u"q-2"_s);
        const bool differ = PaymentIntent::fingerprint(route, steamFields(), u"u1"_s) != PaymentIntent::fingerprint(route, other, u"u1"_s);
        QCOMPARE(differ, quoteIdCounts);
    }

    void ownerCounts()
    {
        QVERIFY(PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"local"_s)
                != PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"u1"_s));
    }

    void slashesAreEscapedBeforeHashing()
    {
        const QString fingerprint = PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"u1"_s);
        // The same purchase hashed with "/" left as it is.
        QVERIFY(fingerprint != u"19a3b84033b5f38d769c57883625b6cea12e3f09a6b91963a2f3e45b27c0799e"_s);
        QCOMPARE(fingerprint.size(), 64);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(fingerprint).hasMatch());
    }

    void fieldJsonCannotExpress()
    {
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, PaymentIntent::fingerprint(u"/v1/orders"_s, QJsonObject{{u"amount"_s, std::nan("")}}, u"u1"_s));
    }

    void intentJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("key only") << QByteArray(R"({"key":"k"})") << true << QByteArray(R"({"key":"k"})");
        QTest::newRow("all three") << QByteArray(R"({"key":"k","operation":"op-1","payload":"{}"})") << true
                                   << QByteArray(R"({"key":"k","operation":"op-1","payload":"{}"})");
        QTest::newRow("nulls read as absent") << QByteArray(R"({"key":"k","operation":null})") << true << QByteArray(R"({"key":"k"})");
        QTest::newRow("other keys ignored") << QByteArray(R"({"key":"k","extra":1})") << true << QByteArray(R"({"key":"k"})");
        // A balance order's purchase mark, which readers without it ignore.
        QTest::newRow("with the purchase") << QByteArray(R"({"key":"k","payload":"{}","purchase":"m"})") << true
                                           << QByteArray(R"({"key":"k","payload":"{}","purchase":"m"})");
        QTest::newRow("with route, owner and time") << QByteArray(R"({"at":1700000000.5,"key":"k","owner":"u1","route":"/v1/orders"})") << true
                                                    << QByteArray(R"({"at":1700000000.5,"key":"k","owner":"u1","route":"/v1/orders"})");
        QTest::newRow("no key") << QByteArray(R"({"operation":"op-1"})") << false << QByteArray();
        QTest::newRow("key not text") << QByteArray(R"({"key":1})") << false << QByteArray();
    }

    void intentJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, written);
        try {
            const PaymentIntent intent = PaymentIntent::fromJson(Json::parse(json));
            QVERIFY(decodes);
            QCOMPARE(Json::write(intent.toJson()), written);
        } catch (const JsonDecodeError &) {
            QVERIFY(!decodes);
        }
    }

    // What a balance order buys is marked apart from its fingerprint: the
    // quote leaves the mark alone, the owner, the route and the goods do not.
    void purchaseMark()
    {
        const QJsonObject goods{{u"login"_s, u"gabe"_s}, {u"amount"_s, 100000}, {u"method"_s, u"wallet"_s}};
        const QString mark = PaymentIntent::purchaseMark(u"/v1/orders"_s, goods, u"u1"_s);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(mark).hasMatch());
        QCOMPARE(PaymentIntent::purchaseMark(u"/v1/orders"_s, goods, u"u1"_s), mark);
        QVERIFY(PaymentIntent::purchaseMark(u"/v1/orders"_s, goods, u"u2"_s) != mark);
        QVERIFY(PaymentIntent::purchaseMark(u"/v1/catalogue/orders"_s, goods, u"u1"_s) != mark);
        QJsonObject other = goods;
        other[u"amount"_s] = 100001;
        QVERIFY(PaymentIntent::purchaseMark(u"/v1/orders"_s, other, u"u1"_s) != mark);
        QVERIFY(PaymentIntent::fingerprint(u"/v1/orders"_s, goods, u"u1"_s) != mark);
    }

    // Whose an intent is and where its order went: stored, or for one kept
    // without them, told by its fingerprint of the stored body.
    void routeOfAnIntent()
    {
        const QJsonObject body{{u"quoteId"_s, u"q-1"_s}, {u"email"_s, u"anna@example.com"_s}};
        const QString payload = QString::fromUtf8(Json::write(body));
        const QString older = PaymentIntent::fingerprint(u"/v1/catalogue/orders"_s, body, u"u1"_s);
        const PaymentIntent kept{u"k"_s, std::nullopt, payload, u"m"_s};
        QCOMPARE(kept.routeFor(older, u"u1"_s), std::optional(u"/v1/catalogue/orders"_s));
        QCOMPARE(kept.routeFor(older, u"u2"_s), std::nullopt);
        PaymentIntent unreadable = kept;
        unreadable.payload = u"{oops"_s;
        QCOMPARE(unreadable.routeFor(older, u"u1"_s), std::nullopt);
        PaymentIntent stored = unreadable;
        stored.owner = u"u1"_s;
        stored.route = u"/v1/orders"_s;
        QCOMPARE(stored.routeFor(u"any"_s, u"u1"_s), std::optional(u"/v1/orders"_s));
        QCOMPARE(stored.routeFor(u"any"_s, u"u2"_s), std::nullopt);
    }

    // The keychain keeps what a replay needs, while the service replays it:
    // answered intents lose their body (and the receipt e-mail in it), a
    // day-old intent goes, other accounts' answered intents go once someone
    // else signs in; their orders still in doubt stay for them.
    void pruning()
    {
        const double now = 1'800'000'000;
        const auto intent = [now](const char *owner, bool answered, double age) {
            PaymentIntent out{u"k"_s, answered ? std::optional(u"op"_s) : std::nullopt, u"{\"email\":\"anna@example.com\"}"_s};
            if (owner)
                out.owner = QString::fromLatin1(owner);
            if (age >= 0)
                out.at = now - age;
            return out;
        };
        PaymentIntent::save({{u"own answered"_s, intent("u1", true, 60)},
                             {u"own in doubt"_s, intent("u1", false, 60)},
                             {u"own a day old"_s, intent("u1", false, PaymentIntent::replayWindow)},
                             {u"other answered"_s, intent("u2", true, 60)},
                             {u"other in doubt"_s, intent("u2", false, 60)},
                             {u"kept without a time"_s, intent(nullptr, true, -1)}});
        PaymentIntent::prune(u"u1"_s, now);
        const QMap<QString, PaymentIntent> left = PaymentIntent::load();
        QCOMPARE(left.keys(), (QStringList{u"kept without a time"_s, u"other in doubt"_s, u"own answered"_s, u"own in doubt"_s}));
        QCOMPARE(left[u"own answered"_s].payload, std::nullopt);
        QVERIFY(left[u"own in doubt"_s].payload);
        QVERIFY(left[u"other in doubt"_s].payload);
        QCOMPARE(left[u"kept without a time"_s].at, std::optional(now));
        PaymentIntent::prune(u"u1"_s, now + PaymentIntent::replayWindow);
        QVERIFY(PaymentIntent::load().isEmpty());
    }

    // How long an order in doubt may still be sent again: less than the
    // service's day (less the slack) since its first send, and never once
    // the wall clock is found behind the first send or the latest look.
    void replayWindow_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("seen"); // negative: never looked at
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("open");
        // The service's time at the first send and now (its answers' Date);
        // negative: not known.
        QTest::addColumn<double>("serviceAt");
        QTest::addColumn<double>("serviceNow");
        // The limits as numbers (a day is 86 400 s, the slack 300 s), each
        // with a row on either side, so that another length or slack fails.
        const double t = 1'800'000'000;
        QTest::newRow("just sent") << t << -1.0 << t << true << -1.0 << -1.0;
        QTest::newRow("an hour") << t << t + 1800 << t + 3600 << true << -1.0 << -1.0;
        QTest::newRow("a second short of a day less the slack") << t << -1.0 << t + 86'099 << true << -1.0 << -1.0;
        QTest::newRow("a day less the slack") << t << -1.0 << t + 86'100 << false << -1.0 << -1.0;
        QTest::newRow("a day") << t << -1.0 << t + 86'400 << false << -1.0 << -1.0;
        QTest::newRow("a minute behind the first send") << t << -1.0 << t - 60 << true << -1.0 << -1.0;
        QTest::newRow("299 s behind the first send") << t << -1.0 << t - 299 << true << -1.0 << -1.0;
        QTest::newRow("301 s behind the first send") << t << -1.0 << t - 301 << false << -1.0 << -1.0;
        QTest::newRow("an hour behind the first send") << t << -1.0 << t - 3600 << false << -1.0 << -1.0;
        QTest::newRow("299 s behind the latest look") << t << t + 7200 << t + 6901 << true << -1.0 << -1.0;
        QTest::newRow("301 s behind the latest look") << t << t + 7200 << t + 6899 << false << -1.0 << -1.0;
        QTest::newRow("behind the latest look") << t << t + 7200 << t + 3600 << false << -1.0 << -1.0;
        QTest::newRow("moved back, still past the latest look") << t << t + 600 << t + 700 << true << -1.0 << -1.0;
        // This computer's clock says an hour; the service's own time says
        // how long it really was (its clock may differ from this one's).
        const double s = 1'700'000'000;
        QTest::newRow("the service's day less the slack, a second short") << t << -1.0 << t + 3600 << true << s << s + 86'099;
        QTest::newRow("the service's day less the slack") << t << -1.0 << t + 3600 << false << s << s + 86'100;
        QTest::newRow("the service's time now not known") << t << -1.0 << t + 3600 << true << s << -1.0;
        QTest::newRow("the service's time of the send not known") << t << -1.0 << t + 3600 << true << -1.0 << s + 86'400;
        QTest::newRow("this clock's day over, the service's not") << t << -1.0 << t + 86'400 << false << s << s + 60;
    }
    void replayWindow()
    {
        QFETCH(double, at);
        QFETCH(double, seen);
        QFETCH(double, now);
        QFETCH(bool, open);
        QFETCH(double, serviceAt);
        QFETCH(double, serviceNow);
        const auto known = [](double value) { return value < 0 ? std::nullopt : std::optional(value); };
        QCOMPARE(ReplayWindow::open(at, known(seen), now, known(serviceAt), known(serviceNow)), open);
    }

    // The time this program judges windows by, on a fake clock: a wall
    // clock set back while it runs is measured past on the boot clock,
    // whether a look took the time between the move and a sleep or not; the
    // service's time is what its Date header said, carried on by the boot
    // clock, never behind what it said.
    void judgedTime()
    {
        FakeClock clock(1'800'000'000);
        ReplayWindow::newRun();
        QCOMPARE(ReplayWindow::now(), 1'800'000'000.0);
        QCOMPARE(ServiceTime::now(), std::nullopt);
        ServiceTime::heard(QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
        QCOMPARE(ServiceTime::now(), std::optional(784'111'777.0));
        ServiceTime::heard(QByteArray("not a date"));
        QCOMPARE(ServiceTime::now(), std::optional(784'111'777.0));
        // Set back two hours, unseen, then a day asleep.
        clock.setWall(clock.wallSeconds() - 7200);
        clock.sleep(86'400);
        QCOMPARE(ReplayWindow::now(), 1'800'000'000.0 + 86'400);
        QCOMPARE(ServiceTime::now(), std::optional(784'111'777.0 + 86'400));
        // An earlier Date leaves the time carried on.
        ServiceTime::heard(QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
        QCOMPARE(ServiceTime::now(), std::optional(784'111'777.0 + 86'400));
        clock.advance(60'000);
        QCOMPARE(ReplayWindow::now(), 1'800'000'000.0 + 86'460);
        // Set forward: counted.
        clock.setWall(clock.wallSeconds() + 3600);
        QCOMPARE(ReplayWindow::now(), 1'800'000'000.0 + 86'460 + 3600);
        ReplayWindow::newRun();
        QCOMPARE(ServiceTime::now(), std::nullopt);
    }

    // A balance order in doubt is never pruned unsaid: once its window has
    // closed it is kept as of unknown outcome for its owner (another
    // account's too, told when it signs in), then it goes; while open, the
    // latest look is kept.
    void pruningTellsWhatItDrops()
    {
        const double now = 1'800'000'000;
        const QJsonObject about{{u"what"_s, u"steam"_s}, {u"name"_s, u"gabe"_s}, {u"amount"_s, 100000}};
        const auto doubt = [&](const char *key, const char *owner, double age) {
            PaymentIntent out{QString::fromLatin1(key), std::nullopt, u"{}"_s, u"mark"_s};
            out.owner = QString::fromLatin1(owner);
            out.route = u"/v1/orders"_s;
            out.at = now - age;
            out.about = about;
            return out;
        };
        PaymentIntent::save({{u"own fresh"_s, doubt("k1", "u1", 60)},
                             {u"own old"_s, doubt("k2", "u1", ReplayWindow::length)},
                             {u"other old"_s, doubt("k3", "u2", ReplayWindow::length)}});
        PaymentIntent::prune(u"u1"_s, now);
        const QMap<QString, PaymentIntent> left = PaymentIntent::load();
        QCOMPARE(left.keys(), QStringList{u"own fresh"_s});
        QCOMPARE(left.first().seen, std::optional(now));
        const QList<DoubtOutcome> own = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(own.size(), 1);
        QCOMPARE(own[0].key, u"k2"_s);
        QCOMPARE(own[0].result, QString::fromLatin1(DoubtOutcome::unknown));
        QCOMPARE(own[0].about, about);
        QCOMPARE(DoubtOutcomes::of(u"u2"_s).size(), 1);
        // The clock set back an hour behind that look: the fresh one goes
        // too, told.
        PaymentIntent::prune(u"u1"_s, now - 3600);
        QVERIFY(PaymentIntent::load().isEmpty());
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 2);
    }

    // What an intents item lost may have been a balance order in doubt:
    // before the text is set aside it is kept as damaged for its owner (the
    // reader, where the owner does not read or nothing of the item does);
    // an entry that plainly was none (no purchase mark, or answered) is
    // not. When that cannot be kept, the item stays as it was and the read
    // fails, so that the next read tells it.
    void unreadableIntentsAreToldBeforeTheyAreSetAside()
    {
        const QJsonObject about{{u"what"_s, u"steam"_s}, {u"name"_s, u"gabe"_s}, {u"amount"_s, 100000}};
        const QJsonObject stored{
            {u"f-other"_s, QJsonObject{{u"key"_s, 7}, {u"purchase"_s, u"m"_s}, {u"owner"_s, u"u2"_s}, {u"about"_s, about}}},
            {u"f-bare"_s, QJsonObject{{u"key"_s, u"K-BARE"_s}, {u"purchase"_s, 5}}},
            {u"f-answered"_s, QJsonObject{{u"operation"_s, u"op"_s}, {u"purchase"_s, u"m"_s}}},
            {u"f-card"_s, QJsonObject{{u"payload"_s, u"{}"_s}}},
            {u"f-good"_s, QJsonObject{{u"key"_s, u"K-GOOD"_s}, {u"purchase"_s, u"m"_s}}}};
        const QByteArray text = QJsonDocument(stored).toJson(QJsonDocument::Compact);
        m_keychain.items.insert(u"paymentIntents"_s, text);
        ItemWritesFail flaky(m_keychain, u"doubtOutcomes"_s);
        SecureStore::setBackend(&flaky);
        QVERIFY_THROWS_EXCEPTION(WalletClientError, PaymentIntent::read(u"u1"_s));
        QCOMPARE(m_keychain.items.value(u"paymentIntents"_s), text);
        QCOMPARE(m_keychain.items.size(), 1);

        flaky.failing = false;
        const PaymentIntent::Book book = PaymentIntent::read(u"u1"_s);
        QCOMPARE(book.intents.keys(), QStringList{u"f-good"_s});
        QVERIFY(book.couldHold(u"f-card"_s));
        const QList<DoubtOutcome> own = DoubtOutcomes::of(u"u1"_s);
        QCOMPARE(own.size(), 1);
        QCOMPARE(own[0].key, u"K-BARE"_s);
        QCOMPARE(own[0].subject, QString::fromLatin1(DoubtOutcome::order));
        QCOMPARE(own[0].result, QString::fromLatin1(DoubtOutcome::damaged));
        const QList<DoubtOutcome> other = DoubtOutcomes::of(u"u2"_s);
        QCOMPARE(other.size(), 1);
        QCOMPARE(other[0].about, about);
        QVERIFY(DoubtOutcomes::holdsOrders(u"u1"_s));

        // Nothing of it reads: the reader is told.
        m_keychain.items.insert(u"paymentIntents"_s, "{\"f-");
        QVERIFY(PaymentIntent::read(u"u3"_s).intents.isEmpty());
        QCOMPARE(DoubtOutcomes::of(u"u3"_s).size(), 1);
        QVERIFY(DoubtOutcomes::holdsOrders(u"u3"_s));
        QCOMPARE(DoubtOutcomes::of(u"u1"_s).size(), 1);
    }

    // Each outcome entry that no longer reads is kept damaged under its key
    // for the account it still names, with what it bought; else for the
    // reader, naming nothing. A return only where it plainly says so.
    void unreadableOutcomesAreKeptDamagedForWhomTheyName()
    {
        const QJsonObject about{{u"what"_s, u"steam"_s}, {u"name"_s, u"gabe"_s}, {u"amount"_s, 100000}};
        const QJsonObject stored{{u"K-OTHER"_s, QJsonObject{{u"owner"_s, u"u2"_s}, {u"result"_s, u"placed"_s}, {u"about"_s, about}}},
                                 {u"K-BARE"_s, 5},
                                 {u"K-RET"_s, QJsonObject{{u"subject"_s, u"return"_s}, {u"about"_s, about}}}};
        m_keychain.items.insert(u"doubtOutcomes"_s, QJsonDocument(stored).toJson(QJsonDocument::Compact));
        QVERIFY(DoubtOutcomes::holdsOrders(u"u1"_s));
        QStringList own;
        for (const DoubtOutcome &outcome : DoubtOutcomes::of(u"u1"_s)) {
            QCOMPARE(outcome.result, QString::fromLatin1(DoubtOutcome::damaged));
            QVERIFY(outcome.about.isEmpty());
            own.append(outcome.key + u' ' + outcome.subject);
        }
        own.sort();
        QCOMPARE(own, (QStringList{u"K-BARE order"_s, u"K-RET return"_s}));
        const QList<DoubtOutcome> other = DoubtOutcomes::of(u"u2"_s);
        QCOMPARE(other.size(), 1);
        QCOMPARE(other[0].key, u"K-OTHER"_s);
        QCOMPARE(other[0].result, QString::fromLatin1(DoubtOutcome::damaged));
        QCOMPARE(other[0].about, about);
    }

    void mapRoundTrips()
    {
        QVERIFY(PaymentIntent::load().isEmpty());
        QMap<QString, PaymentIntent> map;
        map.insert(PaymentIntent::fingerprint(u"/v1/orders"_s, steamFields(), u"u1"_s), PaymentIntent{u"key-1"_s, u"op-1"_s, u"{}"_s});
        map.insert(u"f2"_s, PaymentIntent{u"key-2"_s, std::nullopt, std::nullopt});
        map.insert(u"f3"_s, PaymentIntent{u"key-3"_s, std::nullopt, u"{}"_s, u"mark"_s});
        PaymentIntent::save(map);
        QVERIFY(m_keychain.items.contains(u"paymentIntents"_s));
        QCOMPARE(PaymentIntent::load(), map);
    }

    void corruptItemFailsAndStays_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("{oops");
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("intent without key") << QByteArray(R"({"f":{"operation":"op"}})");
    }

    void corruptItemFailsAndStays()
    {
        QFETCH(QByteArray, stored);
        m_keychain.items.insert(u"paymentIntents"_s, stored);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, PaymentIntent::load());
        QCOMPARE(m_keychain.items.value(u"paymentIntents"_s), stored);
    }

    void keychainFailuresPassOn()
    {
        m_keychain.failNext = true;
        try {
            PaymentIntent::load();
            QFAIL("loaded");
        } catch (const WalletClientError &error) {
            QVERIFY(error.text().startsWith(u"Не удалось прочитать сохранённый вход."_s));
        }
    }
};

WALLET_TEST_GUILESS_MAIN(PaymentIntentTest)
#include "tst_paymentintent.moc"
