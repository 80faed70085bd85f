#include "TestMain.h"
#include "UpdateTestPermissions.h"

#include "update/BundleSwap.h"
#include "update/DisplayCheck.h"
#include "update/TrialWords.h"
#include "update/UpdateBundle.h"
#include "update/UpdateFiles.h"
#include "update/UpdateRelaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <grp.h>
#include <sys/socket.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A folder at path, a bundle of build unless build is "".
bool plantFolder(const QString &path, const QString &build)
{
    if (!QDir().mkpath(path + u"/bin"_s))
        return false;
    if (build.isEmpty())
        return true;
    QFile info(path + u"/bundle.json"_s);
    return info.open(QIODevice::WriteOnly)
        && info.write(R"({"identifier":"com.velmorrant.wallet","version":"1.0.0","build":")" + build.toLatin1() + "\"}") > 0;
}

// Plants the holder's entries, written as holderState() shows them, "T<n>"
// for a tree of build n (".Wallet.build-<n>-<uuid>"):
//     T100              a tree
//     Wallet -> T101    a link to the tree of build 101 planted in the same list
//     Wallet=100        a folder with an identity;  name=  a folder without
bool plantHolder(const QString &holder, const QStringList &entries)
{
    QMap<QString, QString> trees;
    for (const QString &entry : entries) {
        if (entry.startsWith(u'T'))
            trees.insert(entry, UpdateBundle::newTreeName(u"Wallet"_s, entry.mid(1)));
    }
    for (const QString &entry : entries) {
        bool planted = false;
        if (entry.startsWith(u'T')) {
            planted = plantFolder(holder + u'/' + trees[entry], entry.mid(1));
        } else if (entry.contains(u" -> "_s)) {
            const QStringList parts = entry.split(u" -> "_s);
            planted = QDir().mkpath(holder) && QFile::link(trees.value(parts[1], parts[1]), holder + u'/' + parts[0]);
        } else {
            const QStringList parts = entry.split(u'=');
            planted = plantFolder(holder + u'/' + parts[0], parts.value(1));
        }
        if (!planted)
            return false;
    }
    return true;
}

// The holder's entries: trees as "T<n>", links as "name -> target", folders
// as "name=build".
QStringList describeHolder(const QString &holder)
{
    static const QRegularExpression tree(u"^\\.Wallet\\.build-([0-9]+)-[-0-9a-f]{36}$"_s);
    QStringList out;
    const auto shown = [](const QString &name) {
        const QRegularExpressionMatch match = tree.match(name);
        return match.hasMatch() ? u'T' + match.captured(1) : name;
    };
    for (const QString &name : QDir(holder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = holder + u'/' + name;
        if (QFileInfo(path).isSymLink()) {
            out.append(shown(name) + u" -> "_s + shown(QFile::symLinkTarget(path).section(u'/', -1)));
        } else if (const auto info = UpdateBundle::read(path); info && shown(name).startsWith(u'T')) {
            out.append(shown(name));
        } else {
            out.append(shown(name) + u'=' + (info ? info->build : QString()));
        }
    }
    out.sort();
    return out;
}

// Whether this user's primary group is its own: named after it, nobody else in it.
bool privateGroup()
{
    const passwd *user = ::getpwuid(::getuid());
    const group *own = ::getgrgid(::getgid());
    if (!user || !own || std::strcmp(user->pw_name, own->gr_name) != 0)
        return false;
    for (char **member = own->gr_mem; *member; ++member) {
        if (std::strcmp(*member, user->pw_name) != 0)
            return false;
    }
    return true;
}

// A POSIX access ACL as the kernel keeps it: version, then (tag, perm, id)
// entries, little-endian.
QByteArray aclValue(const QList<std::array<quint32, 3>> &entries, quint32 version = 2)
{
    QByteArray value;
    const auto put = [&value](quint32 number, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value.append(char((number >> (8 * i)) & 0xff));
    };
    put(version, 4);
    for (const auto &[tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return value;
}

QString staged(const QString &holder, const QString &build)
{
    const QString staging = BundleSwap::stagingPathFor(holder + u"/Wallet"_s);
    return plantFolder(staging, build) ? staging : QString();
}

} // namespace

// The bundle's path and what lies beside it: a new release is placed beside
// the bundle as a tree to try while the path keeps naming the build that
// runs, and put in place with one rename once accepted (a bundle still a
// folder becomes a tree then); a trial cut short is found again, and the
// next start removes what an earlier run left, read-only trees too. Nothing
// of another user's counts, and a holding folder others may write is left
// alone.
class UpdateSwapTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_case = 0;

    QString freshHolder() { return m_dir.path() + u"/case-%1"_s.arg(++m_case); }

    // The tree of build beside the bundle in holder.
    static QString treeOf(const QString &holder, const QString &build)
    {
        return holder + u'/' + QDir(holder).entryList({u".Wallet.build-"_s + build + u"-*"_s}, QDir::Dirs | QDir::Hidden).value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Before any worker thread starts: they inherit it.
        QVERIFY(permissionChecksApply(true));
    }

    void cleanupTestCase()
    {
        permissionChecksApply(false);
        // Said whichever way it went: a run without the superuser leaves the
        // rows about other users' files untested.
        if (::getuid() == 0)
            qInfo("the rows that give files to another user or group ran (as the superuser)");
        else
            qInfo("the rows that give files to another user or group were skipped: they need the superuser");
    }

    void cleanup()
    {
        BundleSwap::setTestHooks({});
        UpdateFiles::waitForRemovals();
    }

    void aTrialThenItsCommit_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<QStringList>("onTrial");
        QTest::addColumn<QStringList>("committed");
        const QStringList linked{u"T100"_s, u"T102"_s, u"Wallet -> T100"_s};
        const QStringList done{u"T100"_s, u"T102"_s, u"Wallet -> T102"_s};
        QTest::newRow("a link") << QStringList{u"T100"_s, u"Wallet -> T100"_s} << true << linked << done;
        QTest::newRow("a link, no exchange") << QStringList{u"T100"_s, u"Wallet -> T100"_s} << false << linked << done;
        QTest::newRow("a folder as installed") << QStringList{u"Wallet=100"_s} << true
                                               << QStringList{u"T102"_s, u"Wallet=100"_s} << done;
    }

    void aTrialThenItsCommit()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, exchange);
        QFETCH(QStringList, onTrial);
        QFETCH(QStringList, committed);
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, before));
        BundleSwap::setTestHooks({!exchange, {}});
        QString error;
        onTrial.sort();
        committed.sort();
        const auto tree = BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        // The path names the build that runs until the new one is accepted;
        // what is on trial is found again should the trial be cut.
        QCOMPARE(describeHolder(holder), onTrial);
        QCOMPARE(UpdateBundle::readInstalled(bundle)->build, u"100"_s);
        QVERIFY2(BundleSwap::triable(*tree, bundle, &error), qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), *tree);
        QCOMPARE(BundleSwap::cutTrial(bundle, {u"102"_s}), std::nullopt);
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::done);
        QCOMPARE(describeHolder(holder), committed);
        QCOMPARE(UpdateBundle::readInstalled(bundle)->build, u"102"_s);
        // Nothing left to try: the bundle's own tree is none, the older one neither.
        QVERIFY(!BundleSwap::triable(*tree, bundle, &error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        // Accepted: the previous tree goes.
        BundleSwap::removeOthers(bundle);
        QCOMPARE(describeHolder(holder), (QStringList{u"T102"_s, u"Wallet -> T102"_s}));
    }

    void aFailedTrialLeavesTheBundleAsItWas()
    {
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T100"_s, u"Wallet -> T100"_s}));
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        QVERIFY(BundleSwap::discard(*tree));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), (QStringList{u"T100"_s, u"Wallet -> T100"_s}));
    }

    // A tree left beside the bundle by a build that failed here (its
    // removal failed) is never tried again as a trial cut short, whichever
    // build failed after it; builds compare as numbers.
    void aTreeOfAFailedBuildIsNeverResumed()
    {
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T100"_s, u"Wallet -> T100"_s}));
        QString error;
        const auto older = BundleSwap::placeBeside(staged(holder, u"101"_s), bundle, &error);
        QVERIFY2(older, qPrintable(error));
        const auto newer = BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error);
        QVERIFY2(newer, qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), *newer);
        QCOMPARE(BundleSwap::cutTrial(bundle, {u"0102"_s}), *older);
        QCOMPARE(BundleSwap::cutTrial(bundle, {u"101"_s, u"102"_s}), std::nullopt);
    }

    // Where the file system cannot exchange two names in one step, a bundle
    // that is still a folder is never made a link: two renames would leave
    // its path empty in between, and a kill there nothing that starts.
    void aFolderIsNotPutAsideWithoutTheExchange()
    {
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"Wallet=100"_s}));
        // This file system exchanges, and trying it leaves nothing behind.
        QVERIFY(BundleSwap::canPutInPlace(bundle));
        QCOMPARE(describeHolder(holder), QStringList{u"Wallet=100"_s});
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        QStringList reached;
        BundleSwap::setTestHooks({true, [&](const char *at) { reached.append(QString::fromLatin1(at)); }});
        QVERIFY(!BundleSwap::canPutInPlace(bundle));
        QVERIFY(!BundleSwap::triable(*tree, bundle, &error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::never);
        QCOMPARE(reached, QStringList{u"commit"_s});
        QCOMPARE(describeHolder(holder), (QStringList{u"T102"_s, u"Wallet=100"_s}));
        // A link is replaced in one rename everywhere.
        const QString linked = freshHolder();
        QVERIFY(plantHolder(linked, {u"T100"_s, u"Wallet -> T100"_s}));
        QVERIFY(BundleSwap::canPutInPlace(linked + u"/Wallet"_s));
    }

    // The tree the bundle's path names is never removed, whoever asks (a
    // second supervisor under another instance lock, say).
    void theTreeTheBundleNamesIsNeverDiscarded()
    {
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T100"_s, u"T101"_s, u"Wallet -> T101"_s}));
        QVERIFY(!BundleSwap::discard(treeOf(holder, u"101"_s)));
        QCOMPARE(describeHolder(holder), (QStringList{u"T100"_s, u"T101"_s, u"Wallet -> T101"_s}));
        QVERIFY(BundleSwap::discard(treeOf(holder, u"100"_s)));
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), (QStringList{u"T101"_s, u"Wallet -> T101"_s}));
    }

    void aCutAtAnyPointOfTheCommitLeavesABundleThatStarts_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("build");
        for (const bool exchange : {true, false}) {
            const char *how = exchange ? "" : ", no exchange";
            for (const auto &[point, build] : {std::pair{"swap", "100"}, std::pair{"swapped", "102"}}) {
                QTest::addRow("a link, %s%s", point, how) << QStringList{u"T100"_s, u"Wallet -> T100"_s} << exchange
                                                          << QString::fromLatin1(point) << QString::fromLatin1(build);
                if (exchange)
                    QTest::addRow("a folder, %s", point) << QStringList{u"Wallet=100"_s} << exchange
                                                         << QString::fromLatin1(point) << QString::fromLatin1(build);
            }
        }
    }

    void aCutAtAnyPointOfTheCommitLeavesABundleThatStarts()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, exchange);
        QFETCH(QString, point);
        QFETCH(QString, build);
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, before));
        // What the bundle's path holds at that point, as a program started
        // there would find it.
        std::optional<QString> found;
        BundleSwap::setTestHooks({!exchange, [&](const char *at) {
                                      if (point == QLatin1StringView(at))
                                          found = UpdateBundle::readInstalled(bundle).value_or(UpdateBundle::Info{}).build;
                                  }});
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::done);
        QCOMPARE(found.value_or(u"not reached"_s), build);
        QVERIFY(QFileInfo(bundle + u"/bin"_s).isDir());
    }

    void theNextStartRemovesWhatAnEarlierRunLeft_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("the previous tree, once the new one is in place")
            << QStringList{u"T100"_s, u"T101"_s, u"Wallet -> T101"_s} << QStringList{u"T101"_s, u"Wallet -> T101"_s};
        QTest::newRow("leftovers, and what is not the bundle's")
            << QStringList{u"T98"_s, u"T100"_s, u"T101"_s, u"Wallet -> T101"_s, u".Wallet.staging-0b7f1f4e-0000-4000-8000-000000000001=102"_s,
                           u".Wallet.discard-0b7f1f4e-0000-4000-8000-000000000002=99"_s, u".Wallet.old-3=97"_s, u".Wallet.link-0b7f1f4e-0000-4000-8000-000000000004 -> T101"_s,
                           u".Other.swap=90"_s, u"Other=90"_s}
            << QStringList{u".Other.swap=90"_s, u"Other=90"_s, u"T101"_s, u"Wallet -> T101"_s};
        QTest::newRow("an earlier scheme's previous link")
            << QStringList{u"T100"_s, u"T101"_s, u".Wallet.previous -> T100"_s, u"Wallet -> T101"_s}
            << QStringList{u"T101"_s, u"Wallet -> T101"_s};
        QTest::newRow("a folder as installed, with an earlier release's previous bundle")
            << QStringList{u"Wallet=101"_s, u".Wallet.swap=100"_s, u".Wallet.previous -> nothing"_s}
            << QStringList{u"Wallet=101"_s};
        QTest::newRow("no bundle: nothing is touched")
            << QStringList{u"T100"_s, u".Wallet.staging-0b7f1f4e-0000-4000-8000-000000000001=101"_s}
            << QStringList{u".Wallet.staging-0b7f1f4e-0000-4000-8000-000000000001=101"_s, u"T100"_s};
        // Named alike, but not as an install names them: the customer's.
        const QStringList alike{u"T101"_s, u"Wallet -> T101"_s, u".Wallet.previous="_s, u".Wallet.old-mine="_s,
                                u".Wallet.discard-x="_s, u".Wallet.staging-mine="_s, u".Wallet.link-0b7f1f4e-0000-4000-8000-000000000005="_s};
        QTest::newRow("folders named like leftovers that are not") << alike << alike;
    }

    void theNextStartRemovesWhatAnEarlierRunLeft()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString holder = freshHolder();
        QVERIFY(plantHolder(holder, before));
        BundleSwap::repair(holder + u"/Wallet"_s);
        UpdateFiles::waitForRemovals();
        after.sort();
        QCOMPARE(describeHolder(holder), after);
    }

    // While another process holds the lock of the holding folder (a trial
    // runs), a start's repair touches nothing there; once it is free, the
    // repair clears what is of no use.
    void theRepairWaitsForTheHoldersLock()
    {
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T100"_s, u"T101"_s, u"Wallet -> T100"_s}));
        const QStringList before = describeHolder(holder);
        const int held = BundleSwap::lockHolder(bundle);
        QVERIFY(held >= 0);
        QVERIFY(BundleSwap::holdsHolderLock(held, bundle));
        QCOMPARE(BundleSwap::lockHolder(bundle), -1);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), before);
        ::close(held);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), (QStringList{u"T100"_s, u"Wallet -> T100"_s}));
    }

    // Whether the display of a program on trial is still there (a program
    // whose display went away ended for the session's end, not its own
    // fault): the one its platform names, or, with none named, either.
    void theDisplayOfAProgramOnTrial_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("x");       // DISPLAY names this session's display (else one nobody serves)
        QTest::addColumn<bool>("wayland"); // WAYLAND_DISPLAY is set (to a compositor that is gone)
        QTest::addColumn<bool>("answers");
        QTest::newRow("xcb, its display there") << u"xcb"_s << true << false << true;
        QTest::newRow("xcb, its display gone") << u"xcb"_s << false << false << false;
        QTest::newRow("wayland, its compositor gone") << u"wayland"_s << true << true << false;
        QTest::newRow("none named, a Wayland compositor gone, the X display there") << QString() << true << true << true;
        QTest::newRow("none named, both gone") << QString() << false << true << false;
    }

    void theDisplayOfAProgramOnTrial()
    {
        QFETCH(QString, platform);
        QFETCH(bool, x);
        QFETCH(bool, wayland);
        QFETCH(bool, answers);
        const QByteArray session = qgetenv("DISPLAY");
        if (session.isEmpty())
            QSKIP("this test runs on the test session's display");
        const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY")};
        const auto restore = qScopeGuard([&] {
            qputenv("QT_QPA_PLATFORM", saved[0]);
            qputenv("DISPLAY", session);
            if (saved[1].isEmpty())
                qunsetenv("WAYLAND_DISPLAY");
            else
                qputenv("WAYLAND_DISPLAY", saved[1]);
        });
        if (platform.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", platform.toLatin1());
        qputenv("DISPLAY", x ? session : QByteArray(":4097"));
        if (wayland)
            qputenv("WAYLAND_DISPLAY", QFile::encodeName(m_dir.path()) + "/wayland-gone");
        else
            qunsetenv("WAYLAND_DISPLAY");
        QCOMPARE(DisplayCheck::displayAnswers(), answers);
    }

    // A tree made while the bundle's path named an older build is never put
    // over the newer one another copy has put in place since: that would
    // go back, and the newer tree would go without a backup.
    void aTreeNotAboveTheBundlesBuildIsNeverPutInPlace()
    {
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T101"_s, u"T102"_s, u"Wallet -> T102"_s}));
        QString error;
        QVERIFY(!BundleSwap::triable(treeOf(holder, u"101"_s), bundle, &error));
        QCOMPARE(BundleSwap::commit(treeOf(holder, u"101"_s), bundle, &error), BundleSwap::Commit::superseded);
        QCOMPARE(UpdateBundle::readInstalled(bundle).value_or(UpdateBundle::Info{}).build, u"102"_s);
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
    }

    // Another user's link or tree beside the bundle is never taken for one
    // of its own (to run, try or remove), and a holding folder that others
    // may write is refused.
    void nothingOfAnotherUserCounts()
    {
        if (::getuid() != 0)
            QSKIP("giving a file to another user takes the superuser");
        const uid_t stranger = 54321;
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T100"_s, u"T102"_s, u"T103"_s, u"Wallet -> T100"_s, u".Wallet.link-0b7f1f4e-0000-4000-8000-000000000001 -> T103"_s}));
        const QString planted = treeOf(holder, u"103"_s);
        QCOMPARE(::lchown(QFile::encodeName(planted).constData(), stranger, stranger), 0);
        QCOMPARE(::lchown(QFile::encodeName(holder + u"/.Wallet.link-0b7f1f4e-0000-4000-8000-000000000001"_s).constData(), stranger, stranger), 0);
        // The highest build of this user's is the one to try again.
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), treeOf(holder, u"102"_s));
        QString error;
        QVERIFY(!BundleSwap::triable(planted, bundle, &error));
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), (QStringList{u".Wallet.link-0b7f1f4e-0000-4000-8000-000000000001 -> T103"_s, u"T100"_s, u"T103="_s, u"Wallet -> T100"_s}));

        // A link of another user's at the bundle's path names no bundle.
        QCOMPARE(::lchown(QFile::encodeName(bundle).constData(), stranger, stranger), 0);
        QCOMPARE(UpdateBundle::contents(bundle), std::nullopt);
        QCOMPARE(UpdateBundle::locate(bundle + u"/bin/velmorrant-wallet"_s), std::nullopt);
    }

    void aHoldingFolderOthersMayWrite_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("owner"); // -1: this user
        QTest::addColumn<int>("group"); // -1: this user's own
        QTest::addColumn<bool>("shared");
        QTest::newRow("this user's alone") << 0755 << -1 << -1 << false;
        QTest::newRow("written by this user's own group") << 0775 << -1 << -1 << false;
        QTest::newRow("written by another group") << 0775 << -1 << 54321 << true;
        QTest::newRow("written by anyone") << 0777 << -1 << -1 << true;
        QTest::newRow("written by anyone, sticky") << 01777 << -1 << -1 << true;
        QTest::newRow("another user's") << 0755 << 54321 << -1 << true;
    }

    void aHoldingFolderOthersMayWrite()
    {
        QFETCH(int, mode);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(bool, shared);
        if ((owner >= 0 || group >= 0) && ::getuid() != 0)
            QSKIP("giving a folder to another user or group takes the superuser");
        if ((mode & 020) && group < 0 && !privateGroup())
            QSKIP("this user's group is not its own");
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"Wallet=100"_s}));
        const QString staging = staged(holder, u"102"_s);
        const QByteArray path = QFile::encodeName(holder);
        QCOMPARE(::chown(path.constData(), owner >= 0 ? uid_t(owner) : ::getuid(), group >= 0 ? gid_t(group) : ::getgid()), 0);
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        QCOMPARE(UpdateBundle::holderSharedWithOthers(bundle), shared);
        // Nothing is placed, tried or put in place there.
        QString error;
        const auto tree = BundleSwap::placeBeside(staging, bundle, &error);
        QCOMPARE(bool(tree), !shared);
        if (shared) {
            QVERIFY2(error.contains(u"other users"_s), qPrintable(error));
            QVERIFY(QFileInfo::exists(staging));
        } else {
            QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::done);
        }
        ::chmod(path.constData(), 0755);
        ::chown(path.constData(), ::getuid(), ::getgid());
    }

    // Write granted by a POSIX ACL counts as the mode's (the attribute is
    // written as setfacl would write it: entries sorted by tag, then id).
    void aHoldingFolderWhoseAclLetsOthersWrite_data()
    {
        QTest::addColumn<QByteArray>("acl");
        QTest::addColumn<bool>("shared");
        const std::array<quint32, 3> owner{0x01, 7, 0};
        const std::array<quint32, 3> group{0x04, 5, 0};
        const std::array<quint32, 3> other{0x20, 5, 0};
        const std::array<quint32, 3> maskAll{0x10, 7, 0};
        const std::array<quint32, 3> maskReadOnly{0x10, 5, 0};
        QTest::newRow("another user may write") << aclValue({owner, {0x02, 7, 54321}, group, maskAll, other}) << true;
        QTest::newRow("another user may read") << aclValue({owner, {0x02, 5, 54321}, group, maskReadOnly, other}) << false;
        QTest::newRow("another group may write") << aclValue({owner, group, {0x08, 7, 54321}, maskAll, other}) << true;
        QTest::newRow("the mask takes write away")
            << aclValue({owner, {0x02, 7, 54321}, group, {0x08, 7, 54321}, maskReadOnly, other}) << false;
        QTest::newRow("this user by name") << aclValue({owner, {0x02, 7, quint32(::getuid())}, group, maskAll, other}) << false;
    }

    void aHoldingFolderWhoseAclLetsOthersWrite()
    {
        QFETCH(QByteArray, acl);
        QFETCH(bool, shared);
        if (!shared && !privateGroup())
            QSKIP("this user's group is not its own: a mask with write shows as group write");
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"Wallet=100"_s}));
        QCOMPARE(UpdateBundle::holderSharedWithOthers(bundle), false);
        const QByteArray path = QFile::encodeName(holder);
        if (::setxattr(path.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0) {
            if (errno == EOPNOTSUPP)
                QSKIP("this file system keeps no ACLs");
            QFAIL(qPrintable(u"setxattr: "_s + QString::fromLocal8Bit(std::strerror(errno))));
        }
        QCOMPARE(UpdateBundle::holderSharedWithOthers(bundle), shared);
        QString error;
        QCOMPARE(bool(BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error)), !shared);
    }

    // The attribute's own format: anything that does not read as an ACL
    // counts as shared.
    void aclValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("shared");
        const std::array<quint32, 3> owner{0x01, 7, 0};
        const std::array<quint32, 3> group{0x04, 5, 0};
        const std::array<quint32, 3> other{0x20, 5, 0};
        QTest::newRow("the mode's three") << aclValue({owner, group, other}) << false;
        QTest::newRow("a named user with write") << aclValue({owner, {0x02, 6, 54321}, group, {0x10, 7, 0}, other}) << true;
        QTest::newRow("masked off") << aclValue({owner, {0x02, 6, 54321}, group, {0x10, 5, 0}, other}) << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("another version") << aclValue({owner, group, other}, 1) << true;
        QTest::newRow("cut short") << aclValue({owner, group, other}).chopped(3) << true;
        QTest::newRow("an unknown tag") << aclValue({owner, group, {0x40, 0, 0}, other}) << true;
    }

    void aclValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, shared);
        QCOMPARE(UpdateBundle::aclLetsOthersWrite(value), shared);
    }

    // How a trial's program ended, judged: only its own fault fails it.
    void trialVerdicts_data()
    {
        using UpdateRelaunch::Verdict;
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("quitAsked");
        QTest::addColumn<bool>("stopAsked");
        QTest::addColumn<bool>("holdsLock");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("displayGone");
        QTest::addColumn<bool>("displayClosed");
        const auto exited = [](int code) { return code << 8; };
        for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE, SIGUSR1})
            QTest::addRow("ended by %s", sigabbrev_np(signal)) << signal << false << false << false << true << Verdict::failed << false << false;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
            QTest::addRow("%s before its launch ended", sigabbrev_np(signal)) << signal << false << false << false << true << Verdict::stopped << false << false;
            QTest::addRow("%s after its launch", sigabbrev_np(signal)) << signal << true << false << false << true << Verdict::stopped << false << false;
        }
        QTest::newRow("a crash while its supervisor is stopped") << SIGSEGV << false << false << true << true << Verdict::stopped << false << false;
        QTest::newRow("exit 1 while its supervisor is stopped") << exited(1) << false << false << true << true << Verdict::stopped << false << false;
        // Its event loop ended before it was accepted: only a quit the
        // customer asked for is no fault of its own.
        QTest::newRow("exit 0 after its launch, asked") << exited(0) << true << true << false << true << Verdict::accepted << false << false;
        QTest::newRow("exit 0 after its launch, unasked") << exited(0) << true << false << false << true << Verdict::failed << false << false;
        QTest::newRow("exit 0 before its launch ended, asked") << exited(0) << false << true << false << true << Verdict::stopped << false << false;
        QTest::newRow("exit 0 before its launch ended, unasked") << exited(0) << false << false << false << true << Verdict::failed << false << false;
        QTest::newRow("a crash after a quit was asked") << SIGSEGV << false << true << false << true << Verdict::failed << false << false;
        QTest::newRow("exit 1 after a quit was asked") << exited(1) << false << true << false << true << Verdict::failed << false << false;
        QTest::newRow("exit 1 after its launch") << exited(1) << true << false << false << true << Verdict::failed << false << false;
        QTest::newRow("the loader refuses it") << exited(127) << false << false << false << true << Verdict::failed << false << false;
        QTest::newRow("exit 75, the lock held") << exited(75) << false << false << false << true << Verdict::failed << false << false;
        QTest::newRow("exit 75, no lock") << exited(75) << false << false << false << false << Verdict::handedOver << false << false;
        // Its display went away (a session that ends takes it first): what
        // would fail it is nobody's fault.
        QTest::newRow("exit 1, its display gone") << exited(1) << false << false << false << true << Verdict::stopped << true << false;
        QTest::newRow("exit 1 after its launch, its display gone") << exited(1) << true << false << false << true << Verdict::stopped << true << false;
        QTest::newRow("a crash, its display gone") << SIGABRT << true << false << false << true << Verdict::stopped << true << false;
        QTest::newRow("exit 0 after its launch, asked, its display gone") << exited(0) << true << true << false << true << Verdict::accepted << true << false;
        QTest::newRow("exit 0 after its launch, unasked, its display gone") << exited(0) << true << false << false << true << Verdict::stopped << true << false;
        QTest::newRow("exit 75, no lock, its display gone") << exited(75) << false << false << false << false << Verdict::handedOver << true << false;
        // Its display connection was closed under it (xkill): Qt's exit with
        // 1 then is a force quit; nothing else it does is excused by that.
        QTest::newRow("exit 1, its connection closed by its display") << exited(1) << false << false << false << true << Verdict::stopped << false << true;
        QTest::newRow("exit 1 after its launch, its connection closed") << exited(1) << true << false << false << true << Verdict::stopped << false << true;
        QTest::newRow("exit 2, its connection closed") << exited(2) << true << false << false << true << Verdict::failed << false << true;
        QTest::newRow("a crash, its connection closed") << SIGSEGV << true << false << false << true << Verdict::failed << false << true;
    }

    void trialVerdicts()
    {
        QFETCH(int, status);
        QFETCH(bool, launched);
        QFETCH(bool, quitAsked);
        QFETCH(bool, stopAsked);
        QFETCH(bool, holdsLock);
        QFETCH(UpdateRelaunch::Verdict, verdict);
        QFETCH(bool, displayGone);
        QFETCH(bool, displayClosed);
        // A build whose launch ended had its updater's first check ended too,
        // its update path proved (the cases of that check follow).
        QCOMPARE(UpdateRelaunch::judge({.status = status,
                                        .launched = launched,
                                        .checked = launched,
                                        .proved = launched,
                                        .quitAsked = quitAsked,
                                        .stopAsked = stopAsked,
                                        .holdsLock = holdsLock,
                                        .displayGone = displayGone,
                                        .displayClosed = displayClosed}),
                 verdict);
    }

    // A quit the customer asked for counts as the build's acceptance only
    // once its launch and its updater's first check have both ended: a build
    // whose updater quits at its first check is no build to keep. An exit
    // nobody asked for fails it, whatever it proved.
    void trialVerdictsAroundTheUpdatersFirstCheck_data()
    {
        using UpdateRelaunch::Verdict;
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("quitAsked");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("proved");
        const auto exited = [](int code) { return code << 8; };
        QTest::newRow("a quit asked after both") << exited(0) << true << true << true << Verdict::accepted << true;
        QTest::newRow("exit 0 after both, unasked") << exited(0) << true << true << false << Verdict::failed << true;
        // Its check ended without proving that it can update: no acceptance.
        QTest::newRow("exit 0 after both, the path unproved") << exited(0) << true << true << false << Verdict::failed << false;
        QTest::newRow("a quit asked after both, the path unproved") << exited(0) << true << true << true << Verdict::stopped << false;
        QTest::newRow("exit 0 after its launch, during the check") << exited(0) << true << false << false << Verdict::failed << true;
        QTest::newRow("exit 0 after the check, before its launch ended") << exited(0) << false << true << false << Verdict::failed << true;
        QTest::newRow("a quit asked after its launch, during the check") << exited(0) << true << false << true << Verdict::stopped << true;
        QTest::newRow("exit 1 after both") << exited(1) << true << true << false << Verdict::failed << true;
        QTest::newRow("a crash during the check") << SIGSEGV << true << false << false << Verdict::failed << true;
        QTest::newRow("SIGTERM during the check") << SIGTERM << true << false << false << Verdict::stopped << true;
    }

    void trialVerdictsAroundTheUpdatersFirstCheck()
    {
        QFETCH(int, status);
        QFETCH(bool, launched);
        QFETCH(bool, checked);
        QFETCH(bool, quitAsked);
        QFETCH(UpdateRelaunch::Verdict, verdict);
        QFETCH(bool, proved);
        QCOMPARE(UpdateRelaunch::judge({.status = status,
                                        .launched = launched,
                                        .checked = checked,
                                        .proved = proved,
                                        .quitAsked = quitAsked,
                                        .holdsLock = true}),
                 verdict);
    }

    // What the supervisor makes of the words it heard: a quit excused while
    // the program waits for the service or the customer (a keyring's prompt
    // cancelled) or during its first check after its launch; the proof of
    // its update path, a fault, or nothing proved.
    void theWordsOfAProgramOnTrial_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<bool>("quitExcused");
        QTest::addColumn<bool>("proved");
        QTest::addColumn<bool>("missingSaid");
        QTest::newRow("a quit on its launch screen") << QByteArray("Q") << false << false << false;
        QTest::newRow("a quit while it waits for the service") << QByteArray("SQ") << true << false << false;
        QTest::newRow("a quit at the keyring's prompt") << QByteArray("WQ") << true << false << false;
        QTest::newRow("a quit after the prompt was answered") << QByteArray("WwQ") << false << false << false;
        QTest::newRow("a quit during its first check after its launch") << QByteArray("LQ") << true << false << false;
        QTest::newRow("a quit after its first check") << QByteArray("LPCQ") << false << true << false;
        // Said, not yet checked by the supervisor: nothing either way.
        QTest::newRow("its kept release gone") << QByteArray("LMC") << false << false << true;
        QTest::newRow("a folder that keeps it from updating") << QByteArray("LTC") << false << false << false;
    }

    void theWordsOfAProgramOnTrial()
    {
        QFETCH(QByteArray, words);
        QFETCH(bool, quitExcused);
        QFETCH(bool, proved);
        QFETCH(bool, missingSaid);
        int ends[2] = {-1, -1};
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        QCOMPARE(::send(ends[1], words.constData(), size_t(words.size()), 0), ssize_t(words.size()));
        ::close(ends[1]);
        TrialWords::Heard heard;
        TrialWords::read(ends[0], heard);
        ::close(ends[0]);
        QCOMPARE(heard.quitExcused, quitExcused);
        QCOMPARE(heard.proved, proved);
        QCOMPARE(heard.missingSaid, missingSaid);
        QCOMPARE(heard.unproved, TrialWords::Unproved::no);
    }

    // A feed the program did not read (U) proves nothing and fails nothing
    // until the supervisor's own read of it answers: read there, the
    // failure is the program's (F); not read there either, the key alone
    // proves the path, and a running word said meanwhile counts. Meanwhile
    // the time is the service's. A feed not read at another address (O) is
    // the program's fault where the previous build reads its own; where it
    // cannot, nothing vouches for the other address: nothing is proved,
    // nothing failed. Nothing tried (T) and nothing kept (M) count only once
    // the supervisor's own check agrees (the folder keeps the copy from
    // updating, the kept release is gone or changed); where it does not, the
    // word is the program's fault.
    void aFeedNotReadIsJudgedByTheControlRead_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<int>("control"); // -1: no answer yet, 0: not read there, 1: read there
        QTest::addColumn<int>("check");   // the supervisor's own check of T or M: -1 none yet, 0 disagrees, 1 agrees
        QTest::addColumn<bool>("proved");
        QTest::addColumn<bool>("running");
        QTest::addColumn<char>("fault");
        QTest::addColumn<bool>("excused");
        QTest::addColumn<TrialWords::Unproved>("unproved");
        using TrialWords::Unproved;
        QTest::newRow("not read, no answer yet") << QByteArray("LUCR") << -1 << -1 << false << false << char(0) << true << Unproved::no;
        QTest::newRow("not read by either") << QByteArray("LUCR") << 0 << -1 << true << true << char(0) << false << Unproved::no;
        QTest::newRow("read by the previous build") << QByteArray("LUCR") << 1 << -1 << false << false << 'F' << false << Unproved::no;
        QTest::newRow("not read by either, before its running word") << QByteArray("LUC") << 0 << -1 << true << false << char(0) << false << Unproved::no;
        QTest::newRow("a key refused first") << QByteArray("LKU") << 0 << -1 << false << false << 'K' << false << Unproved::no;
        QTest::newRow("not read elsewhere, no answer yet") << QByteArray("LOCR") << -1 << -1 << false << false << char(0) << true << Unproved::no;
        QTest::newRow("not read elsewhere, read by the previous build") << QByteArray("LOCR") << 1 << -1 << false << false << 'F' << false << Unproved::no;
        QTest::newRow("not read elsewhere, nor by the previous build") << QByteArray("LOCR") << 0 << -1 << false << false << char(0) << false << Unproved::unvouched;
        QTest::newRow("nothing tried, not yet checked") << QByteArray("LTCR") << -1 << -1 << false << false << char(0) << false << Unproved::no;
        QTest::newRow("nothing tried in a folder that keeps it from updating") << QByteArray("LTCR") << -1 << 1 << true << true << char(0) << false << Unproved::no;
        QTest::newRow("nothing tried in a clean folder") << QByteArray("LTCR") << -1 << 0 << false << false << 'T' << false << Unproved::no;
        QTest::newRow("nothing kept, found gone") << QByteArray("LMC") << -1 << 1 << false << false << char(0) << false << Unproved::nothingKept;
        QTest::newRow("nothing kept, found whole") << QByteArray("LMC") << -1 << 0 << false << false << 'M' << false << Unproved::no;
        QTest::newRow("nothing kept after a fault") << QByteArray("LNM") << -1 << 0 << false << false << 'N' << false << Unproved::no;
    }

    void aFeedNotReadIsJudgedByTheControlRead()
    {
        QFETCH(QByteArray, words);
        QFETCH(int, control);
        QFETCH(int, check);
        QFETCH(bool, proved);
        QFETCH(bool, running);
        QFETCH(char, fault);
        QFETCH(bool, excused);
        QFETCH(TrialWords::Unproved, unproved);
        int ends[2] = {-1, -1};
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        QCOMPARE(::send(ends[1], words.constData(), size_t(words.size()), 0), ssize_t(words.size()));
        ::close(ends[1]);
        TrialWords::Heard heard;
        TrialWords::read(ends[0], heard);
        ::close(ends[0]);
        if (control >= 0)
            TrialWords::controlDecided(heard, control == 1);
        if (check >= 0) {
            // Agreeing: the folder refuses the copy; the kept release is not whole.
            TrialWords::folderChecked(heard, check == 1);
            TrialWords::keptChecked(heard, check == 0);
        }
        QCOMPARE(heard.proved, proved);
        // Proved by a folder that keeps it from updating: never put in place.
        QCOMPARE(heard.untried, proved && words.contains('T'));
        QCOMPARE(heard.running, running);
        QCOMPARE(heard.fault, fault);
        QCOMPARE(TrialWords::excused(heard), excused);
        QCOMPARE(heard.unproved, unproved);
    }

    // What a program on trial says once its updater's first check has ended:
    // the proof of its update path, then the check's end; after a fault, the
    // fault alone, so that a supervisor that does not know the fault's word
    // never accepts it either.
    void whatAProgramOnTrialSaysOfItsUpdatePath_data()
    {
        using UpdateRelaunch::FeedProof;
        using UpdateRelaunch::KeyProof;
        QTest::addColumn<KeyProof>("key");
        QTest::addColumn<FeedProof>("feed");
        QTest::addColumn<bool>("controlled"); // its supervisor reads the feed itself
        QTest::addColumn<QByteArray>("words");
        // To a supervisor of an earlier release, which reads no feed itself.
        QTest::newRow("proved") << KeyProof::verified << FeedProof::read << false << QByteArray("PC");
        QTest::newRow("the key alone, the feed out of reach") << KeyProof::verified << FeedProof::outOfReach << false << QByteArray("EC");
        QTest::newRow("a folder that keeps it from updating") << KeyProof::untried << FeedProof::untried << false << QByteArray("EC");
        QTest::newRow("a feed not read") << KeyProof::verified << FeedProof::failed << false << QByteArray("F");
        QTest::newRow("a feed not read elsewhere") << KeyProof::verified << FeedProof::elsewhere << false << QByteArray("F");
        QTest::newRow("a feed it cannot read") << KeyProof::verified << FeedProof::unreadable << false << QByteArray("F");
        QTest::newRow("a key that does not verify") << KeyProof::refused << FeedProof::read << false << QByteArray("K");
        QTest::newRow("no key") << KeyProof::noKey << FeedProof::read << false << QByteArray("N");
        QTest::newRow("its kept release gone") << KeyProof::missing << FeedProof::read << false << QByteArray("MC");
        QTest::newRow("its kept release gone, a feed it cannot read") << KeyProof::missing << FeedProof::unreadable << false << QByteArray("F");
        // To one that reads the feed itself: each word one meaning.
        QTest::newRow("proved, read by both") << KeyProof::verified << FeedProof::read << true << QByteArray("PC");
        QTest::newRow("the feed out of reach, for the supervisor to judge") << KeyProof::verified << FeedProof::outOfReach << true << QByteArray("UC");
        QTest::newRow("a feed not read, for the supervisor to judge") << KeyProof::verified << FeedProof::failed << true << QByteArray("UC");
        QTest::newRow("a feed not read elsewhere, for the supervisor to judge") << KeyProof::verified << FeedProof::elsewhere << true << QByteArray("OC");
        QTest::newRow("a folder that keeps it from updating, nothing tried") << KeyProof::untried << FeedProof::untried << true << QByteArray("TC");
        QTest::newRow("the key verified, the feed left untried") << KeyProof::verified << FeedProof::untried << true << QByteArray("TC");
        QTest::newRow("an address that is not https") << KeyProof::verified << FeedProof::unreadable << true << QByteArray("F");
        QTest::newRow("its kept release gone, a feed not read") << KeyProof::missing << FeedProof::failed << true << QByteArray("MC");
    }

    void whatAProgramOnTrialSaysOfItsUpdatePath()
    {
        QFETCH(UpdateRelaunch::KeyProof, key);
        QFETCH(UpdateRelaunch::FeedProof, feed);
        QFETCH(bool, controlled);
        QFETCH(QByteArray, words);
        int ends[2] = {-1, -1};
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        // A child on trial, the socket its supervisor's.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            ::setenv("WALLET_RELAUNCH_WORD", QByteArray::number(ends[1]).constData(), 1);
            if (controlled)
                ::setenv("WALLET_RELAUNCH_CONTROL", "1", 1);
            UpdateRelaunch::atProgramStart(0, nullptr);
            UpdateRelaunch::keyChecked(key);
            UpdateRelaunch::feedChecked(feed);
            UpdateRelaunch::updaterChecked();
            ::_exit(0);
        }
        QVERIFY(child > 0);
        ::close(ends[1]);
        QByteArray said;
        char bytes[16];
        for (ssize_t got; (got = ::recv(ends[0], bytes, sizeof bytes, 0)) != 0;) {
            if (got > 0)
                said.append(bytes, got);
            else if (errno != EINTR)
                break;
        }
        ::close(ends[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(said, words);
    }

    void readOnlyTreesAreRemovedToo()
    {
        // A release may ship folders nobody may write, or even read.
        const QString holder = freshHolder();
        QVERIFY(plantHolder(holder, {u"T101"_s, u"Wallet -> T101"_s, u".Wallet.discard-0b7f1f4e-0000-4000-8000-000000000001="_s, u"T100"_s}));
        for (const QString &tree : QDir(holder).entryList({u".Wallet.discard-*"_s, u".Wallet.build-100-*"_s}, QDir::Dirs | QDir::Hidden)) {
            const QString root = holder + u'/' + tree;
            QVERIFY(QDir().mkpath(root + u"/share/locked/inner"_s));
            QVERIFY(QDir().mkpath(root + u"/share/closed"_s));
            QFile file(root + u"/share/locked/inner/x.txt"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // The tree's release lists them; a folder nobody may read goes
            // only once set aside: what a tree holds that cannot be read
            // could be anyone's.
            QFile info(root + u"/bundle.json"_s);
            QVERIFY(!tree.contains(u"build"_s)
                    || (info.open(QIODevice::WriteOnly | QIODevice::Truncate)
                        && info.write(R"({"identifier":"com.velmorrant.wallet","build":"100","files":["bin/","share/locked/inner/x.txt","share/closed/"]})") > 0));
            info.close();
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share/locked/inner"_s).constData(), 0555), 0);
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share/locked"_s).constData(), 0555), 0);
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share/closed"_s).constData(), tree.contains(u"build"_s) ? 0555 : 0), 0);
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share"_s).constData(), 0555), 0);
            QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0555), 0);
        }
        BundleSwap::repair(holder + u"/Wallet"_s);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), (QStringList{u"T101"_s, u"Wallet -> T101"_s}));
    }

    void aTreeThatCannotBeRemovedIsReported()
    {
        const QString holder = freshHolder();
        QVERIFY(QDir().mkpath(holder + u"/stuck/tree/bin"_s));
        // The folder holding the tree is not the tree's: nothing makes it writable.
        QCOMPARE(::chmod(QFile::encodeName(holder + u"/stuck"_s).constData(), 0555), 0);
        QString error;
        QVERIFY(!UpdateFiles::removeTree(holder + u"/stuck/tree"_s, &error));
        QVERIFY2(error.contains(u"tree"_s), qPrintable(error));
        QCOMPARE(::chmod(QFile::encodeName(holder + u"/stuck"_s).constData(), 0755), 0);
        QVERIFY(UpdateFiles::removeTree(holder + u"/stuck"_s, &error));
        QVERIFY(!QFileInfo::exists(holder + u"/stuck"_s));
        QVERIFY(UpdateFiles::removeTree(holder + u"/stuck"_s, &error)); // nothing there: done
    }

    // What a folder holds beyond what its release installed: the list in its
    // bundle.json (the folders on the way count as listed), or, for a
    // bundle.json an earlier release wrote without one, what such a release
    // installed.
    void whatAReleaseInstalled_data()
    {
        QTest::addColumn<QByteArray>("files"); // bundle.json's "files", none when empty
        QTest::addColumn<QStringList>("held");  // "x/" for a folder
        QTest::addColumn<std::optional<QString>>("other");
        const QByteArray listed = R"(["bin/velmorrant-wallet","lib/","share/doc/a.txt"])";
        const QStringList release{u"bin/velmorrant-wallet"_s, u"lib/"_s, u"share/doc/a.txt"_s};
        QTest::newRow("just the release") << listed << release << std::optional<QString>();
        QTest::newRow("less than the release") << listed << QStringList{u"bin/"_s} << std::optional<QString>();
        QTest::newRow("a file beside") << listed << release + QStringList{u"notes.txt"_s} << std::optional(u"notes.txt"_s);
        QTest::newRow("a file in a folder on the way")
            << listed << release + QStringList{u"share/mine.txt"_s} << std::optional(u"share/mine.txt"_s);
        QTest::newRow("a file in a listed folder") << listed << release + QStringList{u"lib/x.so"_s} << std::optional(u"lib/x.so"_s);
        QTest::newRow("an empty folder") << listed << release + QStringList{u"opt/"_s} << std::optional(u"opt"_s);
        QTest::newRow("a hidden file") << listed << release + QStringList{u".cache"_s} << std::optional(u".cache"_s);
        QTest::newRow("a list out of the folder: no identity")
            << QByteArray(R"(["../elsewhere"])") << QStringList() << std::optional(QString());
        const QStringList earlier{u"bin/velmorrant-wallet"_s, u"share/applications/com.velmorrant.wallet.desktop"_s,
                                  u"share/icons/hicolor/48x48/apps/com.velmorrant.wallet.png"_s,
                                  u"share/icons/hicolor/scalable/apps/com.velmorrant.wallet.svg"_s};
        QTest::newRow("no list, what a release installed") << QByteArray() << earlier << std::optional<QString>();
        QTest::newRow("no list, another program's entry")
            << QByteArray() << earlier + QStringList{u"share/applications/other.desktop"_s}
            << std::optional(u"share/applications/other.desktop"_s);
        QTest::newRow("no list, another program") << QByteArray() << QStringList{u"bin/tool"_s} << std::optional(u"bin/tool"_s);
    }

    void whatAReleaseInstalled()
    {
        QFETCH(QByteArray, files);
        QFETCH(QStringList, held);
        QFETCH(std::optional<QString>, other);
        const QString folder = freshHolder() + u"/Wallet"_s;
        QVERIFY(QDir().mkpath(folder));
        QFile info(folder + u"/bundle.json"_s);
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(R"({"identifier":"com.velmorrant.wallet","version":"1.0.0","build":"100")"
                   + (files.isEmpty() ? QByteArray() : ",\"files\":" + files) + '}');
        info.close();
        for (const QString &path : held) {
            QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + path).absolutePath()));
            if (path.endsWith(u'/'))
                QVERIFY(QDir().mkpath(folder + u'/' + path));
            else
                QVERIFY(QFile(folder + u'/' + path).open(QIODevice::WriteOnly));
        }
        QCOMPARE(UpdateBundle::otherEntry(folder), other);
    }

    // A bundle whose folder holds anything its release did not install is not
    // updated in place: no new tree goes beside it, one already there is
    // neither tried nor put in place, and nothing is moved.
    void aBundleFolderThatHoldsOtherFilesStaysAsItIs_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::newRow("a folder as installed") << QStringList{u"Wallet=100"_s};
        QTest::newRow("a link to a tree") << QStringList{u"T100"_s, u"Wallet -> T100"_s};
    }

    void aBundleFolderThatHoldsOtherFilesStaysAsItIs()
    {
        QFETCH(QStringList, before);
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, before));
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(holder, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        // Another program's files arrive while the new build waits.
        QVERIFY(QDir().mkpath(bundle + u"/other/bin"_s));
        QVERIFY(QFile(bundle + u"/other/bin/tool"_s).open(QIODevice::WriteOnly));
        const QStringList placed = describeHolder(holder);
        QVERIFY(!BundleSwap::triable(*tree, bundle, &error));
        QVERIFY2(error.contains(u"other"_s), qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::notNow);
        const QString staging = staged(holder, u"103"_s);
        QVERIFY(!BundleSwap::placeBeside(staging, bundle, &error));
        QVERIFY(QFileInfo(staging).isDir());
        UpdateFiles::removeTree(staging);
        QCOMPARE(describeHolder(holder), placed);
        QCOMPARE(UpdateBundle::readInstalled(bundle)->build, u"100"_s);
        QVERIFY(QFileInfo::exists(bundle + u"/other/bin/tool"_s));
    }

    // A tree (or an earlier scheme's bundle set aside) that holds anything
    // its release did not install is never discarded nor removed: the files
    // stay where they are, tree and all.
    void treesThatHoldOtherFilesAreNotRemoved_data()
    {
        QTest::addColumn<QString>("pattern"); // of the folder given a file of the customer's
        QTest::addColumn<QStringList>("after");
        QTest::newRow("the previous tree")
            << u".Wallet.build-100-*"_s << QStringList{u"T100"_s, u"T101"_s, u"T99="_s, u"Wallet -> T101"_s};
        QTest::newRow("an earlier scheme's previous bundle")
            << u".Wallet.previous"_s << QStringList{u".Wallet.previous=98"_s, u"T101"_s, u"T99="_s, u"Wallet -> T101"_s};
        // Whatever it holds cannot be told.
        QTest::newRow("only a tree without an identity") << QString() << QStringList{u"T101"_s, u"T99="_s, u"Wallet -> T101"_s};
        QTest::newRow("a bundle folder an earlier version set aside")
            << u".Wallet.discard-*"_s << QStringList{u".Wallet.discard-0b7f1f4e-0000-4000-8000-000000000009=97"_s,
                                                   u"T101"_s, u"T99="_s, u"Wallet -> T101"_s};
    }

    void treesThatHoldOtherFilesAreNotRemoved()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, after);
        const QString holder = freshHolder();
        const QString bundle = holder + u"/Wallet"_s;
        QVERIFY(plantHolder(holder, {u"T100"_s, u"T101"_s, u"Wallet -> T101"_s, u".Wallet.previous=98"_s,
                                     UpdateBundle::newTreeName(u"Wallet"_s, u"99"_s) + u'=',
                                     u".Wallet.discard-0b7f1f4e-0000-4000-8000-000000000009=97"_s}));
        const QString unnamed = holder + u'/' + QDir(holder).entryList({u".Wallet.build-99-*"_s}, QDir::Dirs | QDir::Hidden).value(0);
        const QString kept = pattern.isEmpty() ? unnamed : holder + u'/' + QDir(holder).entryList({pattern}, QDir::Dirs | QDir::Hidden).value(0);
        if (!pattern.isEmpty())
            QVERIFY(QFile(kept + u"/notes.txt"_s).open(QIODevice::WriteOnly));
        QVERIFY(!BundleSwap::discard(unnamed));
        QVERIFY(!BundleSwap::discard(kept));
        BundleSwap::removeOthers(bundle);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeHolder(holder), after);
        QVERIFY(pattern.isEmpty() || QFileInfo::exists(kept + u"/notes.txt"_s));
    }

    void theBundleOfAProgramInATree()
    {
        const QString holder = freshHolder();
        QVERIFY(plantHolder(holder, {u"T100"_s, u"T101"_s, u"Wallet -> T101"_s, u"Plain=90"_s}));
        for (const QString &folder : QDir(holder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile program(holder + u'/' + folder + u"/bin/velmorrant-wallet"_s);
            QVERIFY(program.open(QIODevice::WriteOnly));
        }
        const auto programIn = [&](const QString &pattern) {
            return holder + u'/' + QDir(holder).entryList({pattern}, QDir::Dirs | QDir::Hidden).value(0) + u"/bin/velmorrant-wallet"_s;
        };
        // Through the link or straight from the tree it names: the link.
        QCOMPARE(UpdateBundle::locate(holder + u"/Wallet/bin/velmorrant-wallet"_s), holder + u"/Wallet"_s);
        QCOMPARE(UpdateBundle::locate(programIn(u".Wallet.build-101-*"_s)), holder + u"/Wallet"_s);
        // A tree the link does not name is no bundle; a folder as installed is.
        QCOMPARE(UpdateBundle::locate(programIn(u".Wallet.build-100-*"_s)), std::nullopt);
        QCOMPARE(UpdateBundle::locate(programIn(u"Plain"_s)), holder + u"/Plain"_s);
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateSwapTest)
#include "tst_updateswap.moc"
