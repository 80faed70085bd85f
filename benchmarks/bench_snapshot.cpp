// The poll's hot path: decoding an account state with 200 operations and
// deciding whether it differs from the one on show. Each case prints its own
// figure (the median of 200 runs) besides QtTest's result line:
//     build/benchmarks/bench_snapshot
#include "model/WalletSnapshot.h"
#include "model/WalletViewUpdates.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int operationCount = 200;

WalletOperation sampleOperation(int i)
{
    static const char *const kinds[] = {"steam", "catalog", "deposit", "subscription", "return"};
    static const char *const statuses[] = {"COMPLETED", "PAYMENT_PENDING", "PAID", "REFUNDED", "CRYPTO_CONFIRMING"};
    WalletOperation o;
    o.id = QStringLiteral("3f6d2a9c-5b1e-4c7d-9a08-%1").arg(i, 12, 10, QLatin1Char('0'));
    o.kind = QString::fromLatin1(kinds[i % 5]);
    o.amount = 100000 + i * 137;
    o.fee = o.amount / 20;
    o.total = o.amount + o.fee;
    o.login = QStringLiteral("gabe_newell");
    o.plan = o.kind == QLatin1String("subscription") ? QStringLiteral("ultra") : QString();
    o.status = QString::fromLatin1(statuses[i % 5]);
    o.created = 1700000000.5 + i * 3600;
    o.paymentURL = QStringLiteral("https://securepay.tbank.ru/new/") + o.id;
    o.note = i % 7 == 0 ? QStringLiteral("Платёж проверяется банком.") : QString();
    o.source = i % 3 == 0 ? QStringLiteral("wallet") : QStringLiteral("sbp");
    o.mode = QStringLiteral("live");
    o.paidAt = o.created + 30.25;
    o.canCancel = i % 4 == 0;
    if (o.kind == QLatin1String("catalog"))
        o.product = CatalogueProduct{QStringLiteral("PlayStation Plus 12 месяцев"), QStringLiteral("playstation"),
                                     QStringLiteral("TR"), 1};
    if (i % 5 == 4) {
        o.chargeAmount = 1150 + i;
        o.chargeCurrency = QStringLiteral("USD");
        o.crypto = CryptoInvoice{QStringLiteral("usdttrc20"), QStringLiteral("Tether USD"), QStringLiteral("TRON"),
                                 QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"), QStringLiteral("12.345678"),
                                 6, QStringLiteral("waiting")};
    }
    TransactionActivity a{QStringLiteral("credited"), o.created + 300.25, {}};
    for (const char *code : {"requested", "payment", "processing", "credited"})
        a.steps.append({QString::fromLatin1(code), QStringLiteral("done"), o.created + 60});
    o.activity = a;
    return o;
}

WalletSnapshot sampleState()
{
    WalletSnapshot s;
    s.paymentsAvailable = true;
    s.stripeAvailable = true;
    s.cryptoAvailable = true;
    s.walletServiceFeeBps = 100;
    s.mode = QStringLiteral("live");
    s.balance = 1845050;
    s.balanceAvailable = 1545050;
    s.plan = QStringLiteral("lite");
    s.expires = 1800000000;
    s.periodUsed = 250000;
    s.dayUsed = 50000;
    s.notificationSummary = WalletNotificationSummary{3};
    s.cryptoAssets = QList<CryptoAsset>{{QStringLiteral("usdttrc20"), QStringLiteral("Tether USD"), QStringLiteral("TRON"), 6},
                                        {QStringLiteral("btc"), QStringLiteral("Bitcoin"), QStringLiteral("BTC"), 8}};
    s.accounts = {{QStringLiteral("gabe_newell"), QStringLiteral("Основной"), 1, 1690000000},
                  {QStringLiteral("second_login"), QStringLiteral("Второй"), 0, 1690000500}};
    for (int i = 0; i < operationCount; ++i)
        s.transactions.append(sampleOperation(i));
    return s;
}

// Median time of one call in microseconds, over runs calls.
template<typename F>
double medianMicroseconds(F &&call, int runs = 200)
{
    QList<qint64> times;
    times.reserve(runs);
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        call();
        times.append(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times.at(runs / 2)) / 1000.0;
}

} // namespace

class SnapshotBenchmark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode()
    {
        const QByteArray answer = Json::write(sampleState().toJson());
        QCOMPARE(decodeJson<WalletSnapshot>(answer).transactions.size(), operationCount);
        static bool printed = false; // QBENCHMARK runs the slot more than once
        if (!std::exchange(printed, true)) {
            const double us = medianMicroseconds([&] { decodeJson<WalletSnapshot>(answer); });
            qInfo("decode: a state with %d operations (%lld bytes) in %.1f µs", operationCount,
                  qlonglong(answer.size()), us);
            const QJsonValue parsed = Json::parse(answer);
            const double parse = medianMicroseconds([&] { Json::parse(answer); });
            const double records = medianMicroseconds([&] { WalletSnapshot::fromJson(parsed); });
            qInfo("decode: parsing the text %.1f µs, reading the records %.1f µs", parse, records);
        }
        QBENCHMARK {
            const WalletSnapshot s = decodeJson<WalletSnapshot>(answer);
            Q_UNUSED(s);
        }
    }

    // differs writes records straight to text; that text must be exactly
    // what Json::write gives for toJson(), escapes and number forms included.
    void streamedTextMatchesWrite()
    {
        const QString texts[] = {
            QString(), QStringLiteral("plain"), QStringLiteral("\"quoted\" \\ back/slash"),
            QStringLiteral("\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f),
            QStringLiteral("Ünïcode ąčř 中文 العربية €"), QString::fromUtf8("emoji \xF0\x9F\x98\x80 pair"),
            QString(QChar(0xd800)) + QStringLiteral("lone high"), QStringLiteral("lone low") + QChar(0xdc00),
            QString(QChar(0xdbff)), QString(QChar(0xdc00)) + QChar(0xd800), QString(QChar(0xfffe)) + QChar(0xffff),
        };
        const double times[] = {0, -0.0, 1, -1, 0.5, 1700000000.5, 1e-7, 123456789.123456789, 1e15, 1e16, 1e17,
                                9007199254740992.0, 9007199254740993.0, 1e18, 9.3e18, 1e19, -1e300, 5e-324,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
        WalletOperation o = sampleOperation(4);
        WalletOperation base = o;
        base.created = std::numeric_limits<double>::quiet_NaN(); // written as null, like infinity
        base.note = texts[2];
        for (const QString &text : texts) {
            for (const double time : times) {
                o.note = text;
                o.login = text + text;
                o.created = time;
                o.activity->steps.first().at = -time;
                o.chargeAmount = qint64(std::isfinite(time) && std::abs(time) < 9e18 ? time : 0) * 7;
                QCOMPARE(Json::writeRecord(o), Json::write(o.toJson()));
                QCOMPARE(WalletViewUpdates::differs(o, base), Json::write(o.toJson()) != Json::write(base.toJson()));
                QCOMPARE(WalletViewUpdates::differs(o, o), false);
            }
        }
        o.queuePosition = std::numeric_limits<qint64>::min();
        o.chargeAmount = std::numeric_limits<qint64>::max();
        QCOMPARE(Json::writeRecord(o), Json::write(o.toJson()));
        const WalletSnapshot state = sampleState();
        QCOMPARE(Json::writeRecord(state), Json::write(state.toJson()));
    }

    void compare()
    {
        const WalletSnapshot shown = sampleState();
        const WalletSnapshot fresh = sampleState();
        WalletSnapshot moved = fresh;
        moved.transactions.last().activity->steps.last().at = 1800000000.5;
        QVERIFY(!WalletViewUpdates::differs(fresh, shown));
        QVERIFY(WalletViewUpdates::differs(moved, shown));
        QCOMPARE(Json::writeRecord(moved), Json::write(moved.toJson()));
        static bool printed = false;
        if (!std::exchange(printed, true)) {
            const double same = medianMicroseconds([&] { WalletViewUpdates::differs(fresh, shown); });
            const double changed = medianMicroseconds([&] { WalletViewUpdates::differs(moved, shown); });
            qInfo("differs: two equal states with %d operations in %.1f µs, one step apart in %.1f µs",
                  operationCount, same, changed);
            const QJsonObject built = moved.toJson();
            const double build = medianMicroseconds([&] { moved.toJson(); });
            const double write = medianMicroseconds([&] { Json::write(built); });
            qInfo("differs: building one state's JSON %.1f µs, writing it %.1f µs", build, write);
            const double streamed = medianMicroseconds([&] { Json::writeRecord(moved); });
            qInfo("differs: writing one state's text straight from the records %.1f µs", streamed);
        }
        bool differs = true;
        QBENCHMARK {
            differs = WalletViewUpdates::differs(fresh, shown);
        }
        QVERIFY(!differs);
    }
};

QTEST_GUILESS_MAIN(SnapshotBenchmark)
#include "bench_snapshot.moc"
