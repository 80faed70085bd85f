// The poll's hot path: decoding the account state and deciding whether it
// differs from the one on show.
#include "model/WalletSnapshot.h"
#include "model/WalletViewUpdates.h"

#include <QtTest>

namespace {

WalletSnapshot sampleState()
{
    WalletSnapshot s;
    s.mode = QStringLiteral("live");
    s.balance = 1845050;
    s.balanceAvailable = 1545050;
    s.plan = QStringLiteral("lite");
    s.expires = 1800000000;
    s.notificationSummary = WalletNotificationSummary{3};
    s.cryptoAssets = QList<CryptoAsset>{{QStringLiteral("usdttrc20"), QStringLiteral("Tether USD"), QStringLiteral("TRON"), 6}};
    for (int i = 0; i < 10; ++i) {
        WalletOperation o;
        o.id = QStringLiteral("3f6d2a9c-5b1e-4c7d-9a08-%1").arg(i, 12, 10, QLatin1Char('0'));
        o.kind = QStringLiteral("steam");
        o.amount = 100000 + i;
        o.total = o.amount + 5000;
        o.fee = 5000;
        o.login = QStringLiteral("gabe_newell");
        o.status = QStringLiteral("COMPLETED");
        o.created = 1700000000.5 + i;
        o.mode = QStringLiteral("live");
        o.source = QStringLiteral("sbp");
        TransactionActivity a{QStringLiteral("credited"), 1700000300.25 + i, {}};
        for (const char *code : {"requested", "payment", "credited"})
            a.steps.append({QString::fromLatin1(code), QStringLiteral("done"), 1700000000.0 + i});
        o.activity = a;
        s.transactions.append(o);
    }
    return s;
}

} // namespace

class SnapshotBenchmark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode()
    {
        const QByteArray answer = Json::write(sampleState().toJson());
        QBENCHMARK {
            const WalletSnapshot s = decodeJson<WalletSnapshot>(answer);
            Q_UNUSED(s);
        }
    }

    void compare()
    {
        const WalletSnapshot shown = sampleState();
        const WalletSnapshot fresh = sampleState();
        bool differs = true;
        QBENCHMARK {
            differs = WalletViewUpdates::differs(fresh, shown);
        }
        QVERIFY(!differs);
    }
};

QTEST_GUILESS_MAIN(SnapshotBenchmark)
#include "bench_snapshot.moc"
