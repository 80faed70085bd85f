/*
 * Checks how a run identifier is made from a byte source passed in as a function, what a failing
 * source gives, and that current() keeps one value.
 */
#include "TestMain.h"

#include "store/WalletRunContext.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The run identifier: 64 lowercase hex digits from 32 secure random bytes,
// the same for the whole process.
class RunContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsEveryByteAsTwoDigits()
    {
        // The last byte is 31 * 8 + 2 = 250, or 0xfa; the first, 0x02, shows that leading zeros
        // are kept.
        const auto context = WalletRunContext::make([](unsigned char *buffer, size_t size) {
            for (size_t i = 0; i < size; ++i)
                buffer[i] = static_cast<unsigned char>(i * 8 + 2); // 0x02, 0x0a, 0x12 … 0xfa
            return true;
        });
        QVERIFY(context);
        QCOMPARE(context->id, u"020a121a222a323a424a525a626a727a828a929aa2aab2bac2cad2dae2eaf2fa"_s);
    }

    void failedSourceGivesNone()
    {
        QVERIFY(!WalletRunContext::make([](unsigned char *, size_t) { return false; }));
    }

    void oneValuePerProcess()
    {
        const auto &first = WalletRunContext::current();
        QVERIFY(first);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(first->id).hasMatch());
        QCOMPARE(WalletRunContext::current()->id, first->id);
        // A fresh make() differs, so the sameness above comes from current() keeping its value.
        QVERIFY(WalletRunContext::make(&WalletRunContext::systemRandom)->id != first->id);
    }
};

WALLET_TEST_GUILESS_MAIN(RunContextTest)
#include "tst_runcontext.moc"
