#include "TestMain.h"

#include "update/BundleSwap.h"
#include "update/UpdateBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A bundle of build at path; "" makes a folder that is no bundle.
bool plantTree(const QString &path, const QString &build)
{
    if (!QDir().mkpath(path + u"/bin"_s))
        return false;
    if (build.isEmpty())
        return true;
    QFile info(path + u"/bundle.json"_s);
    return info.open(QIODevice::WriteOnly)
        && info.write(R"({"identifier":"com.velmorrant.wallet","version":"1.0.0","build":")" + build.toLatin1() + "\"}") > 0;
}

// The holder's entries as "name=build" ("name=" for what is no bundle).
QStringList describe(const QString &holder)
{
    QStringList out;
    for (const QString &name : QDir(holder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const auto info = UpdateBundle::read(holder + u'/' + name);
        out.append(name + u'=' + (info ? info->build : QString()));
    }
    return out;
}

} // namespace

// What the next start finds beside a bundle after a swap was cut, and what
// it leaves: always a bundle in place when one of the trees can be, the
// previous one kept as the swap tree, nothing else.
class UpdateSwapTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_case = 0;

private Q_SLOTS:
    void theNextStartRepairsACutSwap_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QString old = u".Wallet.old-8a4b"_s;
        QTest::newRow("cut between an install's renames")
            << QStringList{old + u"=100"_s, u".Wallet.swap=101"_s}
            << QStringList{u".Wallet.swap=101"_s, u"Wallet=100"_s};
        QTest::newRow("cut between a put-back's renames")
            << QStringList{old + u"=101"_s, u".Wallet.swap=100"_s}
            << QStringList{u".Wallet.swap=101"_s, u"Wallet=100"_s};
        QTest::newRow("cut before the fallback's last rename")
            << QStringList{old + u"=100"_s, u"Wallet=101"_s}
            << QStringList{u".Wallet.swap=100"_s, u"Wallet=101"_s};
        QTest::newRow("the previous bundle kept by an install")
            << QStringList{u".Wallet.swap=100"_s, u"Wallet=101"_s}
            << QStringList{u".Wallet.swap=100"_s, u"Wallet=101"_s};
        QTest::newRow("leftovers, and what is not the bundle's")
            << QStringList{u".Other.swap=90"_s, u".Wallet.discard-1=99"_s, old + u"=98"_s, u".Wallet.staging-2=101"_s,
                           u".Wallet.swap=101"_s, u"Other=90"_s, u"Wallet=100"_s}
            << QStringList{u".Other.swap=90"_s, u".Wallet.swap=101"_s, u"Other=90"_s, u"Wallet=100"_s};
        QTest::newRow("no bundle and nothing to put back")
            << QStringList{old + u"="_s, u".Wallet.staging-2=101"_s}
            << QStringList{old + u"="_s, u".Wallet.staging-2=101"_s};
    }

    void theNextStartRepairsACutSwap()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString holder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        for (const QString &entry : std::as_const(before)) {
            const QStringList parts = entry.split(u'=');
            QVERIFY(plantTree(holder + u'/' + parts[0], parts[1]));
        }
        BundleSwap::repair(holder + u"/Wallet"_s);
        QCOMPARE(describe(holder), after);
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateSwapTest)
#include "tst_updateswap.moc"
