// ctest: run-serial (measures memory)
#include "FabricTestSupport.h"
#include "QmlTestSupport.h"
#include "SignedInCustomer.h"
#include "ServiceDouble.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "localization/WalletLocalization.h"
#include "platform/RenderingSetup.h"
#include "platform/SecretBackend.h"
#include "platform/UserDefaults.h"
#include "store/SecureStore.h"
#include "store/WalletStore.h"
#include "ui/tour/WalletTour.h"

#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QHash>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

// Peak resident memory of this process, in kB.
long long peakResidentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resident memory by mapping (kB): the heap, anonymous mappings and each
// file by name, the largest first; then malloc's own figures and the
// number of threads. Printed as "detail" lines, which the test passes on.
void printBreakdown()
{
    QFile smaps(u"/proc/self/smaps"_s);
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QByteArray, long long> byMapping;
    QByteArray current;
    long long anonymous = 0;
    long long total = 0;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first().isEmpty())
            continue;
        if (!fields.first().endsWith(':')) {
            // A mapping's header: address range, rights, offset, device, inode, name.
            current = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray("[anon]");
            const int slash = current.lastIndexOf('/');
            if (slash >= 0)
                current = current.mid(slash + 1);
        } else if (fields.first() == "Rss:" && fields.size() >= 2) {
            const long long kb = fields.at(1).toLongLong();
            byMapping[current] += kb;
            total += kb;
        } else if (fields.first() == "Anonymous:" && fields.size() >= 2) {
            anonymous += fields.at(1).toLongLong();
        }
    }
    QList<QPair<long long, QByteArray>> sorted;
    for (auto it = byMapping.cbegin(); it != byMapping.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("detail resident %lld kB now, %lld kB anonymous\n", total, anonymous);
    for (int i = 0; i < std::min<qsizetype>(18, sorted.size()); ++i)
        std::printf("detail   %8lld kB %s\n", sorted.at(i).first, sorted.at(i).second.constData());
    const struct mallinfo2 info = mallinfo2();
    std::printf("detail malloc: %zu kB in arenas (%zu kB in use, %zu kB free), %zu kB mapped blocks\n",
                info.arena / 1024, info.uordblks / 1024, info.fordblks / 1024, info.hblkhd / 1024);
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                std::printf("detail threads %s\n", line.mid(8).trimmed().constData());
        }
    }
}

// Lets the window idle for a few seconds, then prints its peak and, when
// WALLET_MEMORY_DETAIL is set, what the resident memory is made of.
int reportPeak()
{
    QTest::qWait(3000);
    std::printf("peak-resident-kb %lld\n", peakResidentKb());
    if (qEnvironmentVariableIsSet("WALLET_MEMORY_DETAIL"))
        printBreakdown();
    std::fflush(stdout);
    return 0;
}

// The yardstick (minimalWindowQml).
int minimalWindow()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(minimalWindowQml(), QUrl(u"qrc:/minimal.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 1;
    return reportPeak();
}

// The application's signed-in dashboard against the service double, the
// tour already seen, as the idle CPU measurement shows it.
int dashboard()
{
    isolateUserDefaults();
    MemorySecretBackend secrets;
    SecureStore::setBackend(&secrets);
    ServiceDouble service;
    if (!service.start())
        return 1;
    service.useAsServiceBase();
    WalletLocalization::instance().select(u"ru"_s);
    SeededCustomer anna;
    anna.pin = u"1234"_s; // no offer of a PIN over the dashboard
    seedSignedInCustomer(service, secrets, anna);
    UserDefaults::standard().setValue(WalletTour::key(u"u1"_s), true);

    int result = 1;
    {
        WalletStore store;
        QQmlApplicationEngine engine;
        auto *window = loadMainWindow(engine);
        if (window && QTest::qWaitForWindowExposed(window)) {
            window->requestActivate();
            store.startInBackground();
            const bool shown = QTest::qWaitFor(
                [&] { return !store.isStarting() && !findItem(window->contentItem(), u"launchScreen"_s); }, 20000);
            if (shown)
                result = reportPeak();
        }
        store.stop();
    }
    SecureStore::setBackend(nullptr);
    return result;
}

long long childPeak(const QString &which)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(WalletTestMain::program(), {u"--measure"_s, which});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    const QByteArray out = child.readAllStandardOutput();
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("detail "))
            qInfo("%s: %s", qPrintable(which), line.mid(7).constData());
    }
    const int at = out.indexOf("peak-resident-kb ");
    return at < 0 ? -1 : out.mid(at + 17).split('\n').first().trimmed().toLongLong();
}

} // namespace

// Peak resident memory of the idle dashboard against a minimal Qt Quick
// window with one shader effect, each in a process of its own started from
// this program, on a first start and on a later one. Printed, not judged:
// the figures belong in the notes.
class IdleMemoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dashboardAgainstMinimalWindow()
    {
        // The first start of each compiles its shaders (a customer's first
        // start after an install); every later one finds them in the
        // shader cache, as here from the second run on.
        const long long minimalFirst = childPeak(u"minimal"_s);
        const long long walletFirst = childPeak(u"dashboard"_s);
        const long long minimal = childPeak(u"minimal"_s);
        const long long wallet = childPeak(u"dashboard"_s);
        QVERIFY2(minimal > 0 && minimalFirst > 0, "the minimal window did not report");
        QVERIFY2(wallet > 0 && walletFirst > 0, "the dashboard did not report");
        qInfo("peak resident memory, first start (shaders compiled): idle dashboard %.1f MB, minimal window with one "
              "shader effect %.1f MB (x%.2f)",
              walletFirst / 1024.0, minimalFirst / 1024.0, double(walletFirst) / double(minimalFirst));
        qInfo("peak resident memory, shaders cached: idle dashboard %.1f MB, minimal window with one shader effect "
              "%.1f MB (x%.2f)",
              wallet / 1024.0, minimal / 1024.0, double(wallet) / double(minimal));
    }
};

static int runIdleMemoryTest(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--measure") == 0) {
        // The minimal window as Qt makes it; the dashboard as main() sets
        // the process up.
        const bool minimal = qstrcmp(argv[2], "minimal") == 0;
        if (!minimal)
            RenderingSetup::apply();
        QGuiApplication app(argc, argv);
        return minimal ? minimalWindow() : dashboard();
    }
    QCoreApplication app(argc, argv);
    IdleMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}
WALLET_TEST_MAIN_FUNCTION(runIdleMemoryTest)

#include "tst_idlememory.moc"
