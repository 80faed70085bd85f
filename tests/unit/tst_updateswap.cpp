#include "TestMain.h"

#include "app/WalletApp.h"
#include "UpdateTestPermissions.h"

#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFiles.h"
#include "update/trial/DisplayCheck.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/TrialRecord.h"
#include "update/trial/TrialWords.h"
#include "update/trial/UpdateRelaunch.h"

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

// A folder at path, a tree of build unless build is "".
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

// Plants a bundle at path: its builds/ holds the entries, written as
// describeBundle() shows them, "T<n>" for a tree of build n ("<n>-<uuid>"
// with bin/ and bundle.json):
//     T100                a tree
//     current -> T101     a link to the tree of build 101 planted in the same list
//     name=100            a folder with an identity;  name=  a folder without
//     name -> target      another link
// and "/<entry>" the same at the top of the bundle's folder. The links at
// its top to bin/ and bundle.json of the tree in place come with it.
bool plantBundle(const QString &bundle, const QStringList &entries)
{
    const QString builds = bundle + u"/builds"_s;
    if (!QDir().mkpath(builds))
        return false;
    for (const QString &entry : {u"bin"_s, u"bundle.json"_s}) {
        if (!QFile::link(u"builds/current/"_s + entry, bundle + u'/' + entry))
            return false;
    }
    QMap<QString, QString> trees;
    for (const QString &entry : entries) {
        if (entry.startsWith(u'T'))
            trees.insert(entry, UpdateBundle::newTreeName(entry.mid(1)));
    }
    for (const QString &given : entries) {
        const bool top = given.startsWith(u'/');
        const QString entry = top ? given.mid(1) : given;
        const QString folder = top ? bundle : builds;
        bool planted = false;
        if (entry.startsWith(u'T')) {
            planted = plantFolder(folder + u'/' + trees[entry], entry.mid(1));
        } else if (entry.contains(u" -> "_s)) {
            const QStringList parts = entry.split(u" -> "_s);
            planted = QFile::link(trees.value(parts[1], parts[1]), folder + u'/' + parts[0]);
        } else {
            const QStringList parts = entry.split(u'=');
            planted = plantFolder(folder + u'/' + parts[0], parts.value(1));
        }
        if (!planted)
            return false;
    }
    return true;
}

// What the bundle holds: its builds/ with trees as "T<n>", links as
// "name -> target", folders as "name=build"; and at its top, as "/name",
// anything but builds/ and the links that reach an entry of the tree in place.
QStringList describeBundle(const QString &bundle)
{
    static const QRegularExpression tree(u"^([0-9]+)-[-0-9a-f]{36}$"_s);
    QStringList out;
    const auto shown = [](const QString &name) {
        const QRegularExpressionMatch match = tree.match(name);
        return match.hasMatch() ? u'T' + match.captured(1) : name;
    };
    const auto describe = [&](const QString &folder, const QString &prefix) {
        for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString path = folder + u'/' + name;
            const QFileInfo info(path);
            if (!prefix.isEmpty() && name == u"builds"_s)
                continue;
            if (info.isSymLink()) {
                const QString target = UpdateFiles::linkTarget(path);
                if (!prefix.isEmpty() && target == u"builds/current/"_s + name && info.exists())
                    continue;
                out.append(prefix + shown(name) + u" -> "_s + (target.startsWith(u"builds/"_s) ? target : shown(target)));
            } else if (const auto identity = UpdateBundle::read(path); identity && shown(name).startsWith(u'T')) {
                out.append(prefix + shown(name));
            } else {
                out.append(prefix + shown(name) + u'=' + (identity ? identity->build : QString()));
            }
        }
    };
    describe(bundle + u"/builds"_s, QString());
    describe(bundle, u"/"_s);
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

// A release unpacked into bundle's builds/ as an install unpacks it; extra
// folders at its top ("lib") are made too, and listed.
QString staged(const QString &bundle, const QString &build, const QStringList &extra = {})
{
    const QString staging = BundleSwap::stagingPathFor(bundle);
    if (!plantFolder(staging, build))
        return {};
    if (extra.isEmpty())
        return staging;
    QFile info(staging + u"/bundle.json"_s);
    if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || info.write(R"({"identifier":"com.velmorrant.wallet","version":"1.0.0","build":")" + build.toLatin1()
                      + R"(","files":["bin/",")" + extra.join(u"/\",\""_s).toLatin1() + R"(/"]})")
            <= 0)
        return {};
    for (const QString &entry : extra) {
        if (!QDir().mkpath(staging + u'/' + entry))
            return {};
    }
    return staging;
}

// The build a program started at the bundle's own path would find: its
// bundle.json through the link at the bundle's top.
QString buildAtItsPath(const QString &bundle)
{
    QFile info(bundle + u"/bundle.json"_s);
    if (!QFileInfo(bundle + u"/bin"_s).isDir() || !info.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(info.readAll()).section(u"\"build\":\""_s, 1).section(u'"', 0, 0);
}

} // namespace

// The bundle's one folder and what it holds: a new release is placed in its
// builds/ as a tree to try while the tree in place keeps running, and put in
// place with one rename once accepted; a trial cut short is found again, and
// the next start removes what an earlier run left, read-only trees too.
// Nothing beside the folder is touched, nothing of another user's counts,
// and a bundle whose folder others may write is left alone.
class UpdateSwapTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_case = 0;

    QString freshHolder() { return m_dir.path() + u"/case-%1"_s.arg(++m_case); }
    // A new bundle's path, in a holding folder of its own.
    QString freshBundle() { return freshHolder() + u"/Wallet"_s; }

    // The tree of build in bundle.
    static QString treeOf(const QString &bundle, const QString &build)
    {
        return bundle + u"/builds/"_s + QDir(bundle + u"/builds"_s).entryList({build + u"-*"_s}, QDir::Dirs).value(0);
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

    // A release goes into builds/ to be tried while the tree in place
    // keeps running; once accepted one rename puts it in place, and the
    // previous tree goes. Nothing is written beside the bundle's folder.
    void aTrialThenItsCommit()
    {
        const QString bundle = freshBundle();
        const QString holder = QFileInfo(bundle).absolutePath();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(bundle, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        // The bundle names the build that runs until the new one is
        // accepted; what is on trial is found again should the trial be cut.
        QCOMPARE(describeBundle(bundle), (QStringList{u"T100"_s, u"T102"_s, u"current -> T100"_s}));
        QCOMPARE(UpdateBundle::readInstalled(bundle)->build, u"100"_s);
        QCOMPARE(buildAtItsPath(bundle), u"100"_s);
        QVERIFY2(BundleSwap::triable(*tree, bundle, &error), qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), *tree);
        QCOMPARE(BundleSwap::cutTrial(bundle, {u"102"_s}), std::nullopt);
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::done);
        QCOMPARE(describeBundle(bundle), (QStringList{u"T100"_s, u"T102"_s, u"current -> T102"_s}));
        QCOMPARE(UpdateBundle::readInstalled(bundle)->build, u"102"_s);
        QCOMPARE(buildAtItsPath(bundle), u"102"_s);
        // Nothing left to try: the tree in place is none, the older one neither.
        QVERIFY(!BundleSwap::triable(*tree, bundle, &error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        // Accepted: the previous tree goes.
        BundleSwap::removeOthers(bundle);
        QCOMPARE(describeBundle(bundle), (QStringList{u"T102"_s, u"current -> T102"_s}));
        QCOMPARE(QDir(holder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"Wallet"_s});
    }

    // The links at the top of the bundle's folder follow the entries at the
    // top of the tree in place: a release with an entry more gets its link
    // as it is put in place; one without an entry the previous one had
    // leaves no link to nothing once the previous tree goes. A link of the
    // customer's there is no release's, and keeps the bundle as it is.
    void theLinksAtTheTopFollowTheTreeInPlace()
    {
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s, u"/share -> builds/current/share"_s}));
        QVERIFY(QDir().mkpath(treeOf(bundle, u"100"_s) + u"/share"_s));
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(bundle, u"102"_s, {u"lib"_s}), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::done);
        QCOMPARE(QFileInfo(bundle + u"/lib"_s).canonicalFilePath(), *tree + u"/lib"_s);
        QCOMPARE(UpdateBundle::otherEntryOfBundle(bundle), std::nullopt);
        // share/ is 100's only.
        QCOMPARE(describeBundle(bundle), (QStringList{u"/share -> builds/current/share"_s, u"T100"_s, u"T102"_s, u"current -> T102"_s}));
        BundleSwap::removeOthers(bundle);
        QCOMPARE(describeBundle(bundle), (QStringList{u"T102"_s, u"current -> T102"_s}));

        QVERIFY(QFile::link(u"/usr/share/doc"_s, bundle + u"/docs"_s));
        QCOMPARE(UpdateBundle::otherEntryOfBundle(bundle), u"docs"_s);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), (QStringList{u"/docs -> /usr/share/doc"_s, u"T102"_s, u"current -> T102"_s}));
    }

    void aFailedTrialLeavesTheBundleAsItWas()
    {
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(bundle, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        QVERIFY(BundleSwap::discard(*tree));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), (QStringList{u"T100"_s, u"current -> T100"_s}));
    }

    // A tree left in the bundle by a build that failed here (its removal
    // failed) is never tried again as a trial cut short, whichever build
    // failed after it; builds compare as numbers.
    void aTreeOfAFailedBuildIsNeverResumed()
    {
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        QString error;
        const auto older = BundleSwap::placeBeside(staged(bundle, u"101"_s), bundle, &error);
        QVERIFY2(older, qPrintable(error));
        const auto newer = BundleSwap::placeBeside(staged(bundle, u"102"_s), bundle, &error);
        QVERIFY2(newer, qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), *newer);
        QCOMPARE(BundleSwap::cutTrial(bundle, {u"0102"_s}), *older);
        QCOMPARE(BundleSwap::cutTrial(bundle, {u"101"_s, u"102"_s}), std::nullopt);
    }

    // A folder as a release archive holds it (a program and bundle.json at
    // its top, no builds/) is no bundle: nothing runs from it as one, and
    // nothing is placed or put in place there.
    void aFolderAsAReleaseHoldsItIsNoBundle()
    {
        const QString folder = freshBundle();
        QVERIFY(plantFolder(folder, u"100"_s));
        QFile program(folder + u"/bin/velmorrant-wallet"_s);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        QCOMPARE(UpdateBundle::contents(folder), std::nullopt);
        QCOMPARE(UpdateBundle::locate(folder + u"/bin/velmorrant-wallet"_s), std::nullopt);
        QVERIFY(!BundleSwap::canPutInPlace(folder));
        const QString staging = folder + u".staging"_s;
        QVERIFY(plantFolder(staging, u"102"_s));
        QString error;
        QVERIFY(!BundleSwap::placeBeside(staging, folder, &error));
        QVERIFY(QFileInfo(staging).isDir());
        QVERIFY(!QFileInfo::exists(folder + u"/builds"_s));
    }

    // The tree in place is never removed, whoever asks (a second supervisor
    // under another instance lock, say).
    void theTreeTheBundleNamesIsNeverDiscarded()
    {
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"T101"_s, u"current -> T101"_s}));
        QVERIFY(!BundleSwap::discard(treeOf(bundle, u"101"_s)));
        QCOMPARE(describeBundle(bundle), (QStringList{u"T100"_s, u"T101"_s, u"current -> T101"_s}));
        QVERIFY(BundleSwap::discard(treeOf(bundle, u"100"_s)));
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), (QStringList{u"T101"_s, u"current -> T101"_s}));
    }

    void aCutAtAnyPointOfTheCommitLeavesABundleThatStarts_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("build");
        QTest::newRow("as it begins") << u"commit"_s << u"100"_s;
        QTest::newRow("its entries linked, just before the switch") << u"swap"_s << u"100"_s;
        QTest::newRow("just after the switch") << u"swapped"_s << u"102"_s;
    }

    void aCutAtAnyPointOfTheCommitLeavesABundleThatStarts()
    {
        QFETCH(QString, point);
        QFETCH(QString, build);
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        // What the bundle's path holds at that point, as a program started
        // there would find it.
        std::optional<QString> found;
        BundleSwap::setTestHooks({[&](const char *at) {
            if (point == QLatin1StringView(at))
                found = buildAtItsPath(bundle);
        }});
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(bundle, u"102"_s, {u"lib"_s}), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::done);
        QCOMPARE(found.value_or(u"not reached"_s), build);
        QCOMPARE(buildAtItsPath(bundle), u"102"_s);
    }

    void theNextStartRemovesWhatAnEarlierRunLeft_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("the previous tree, once the new one is in place")
            << QStringList{u"T100"_s, u"T101"_s, u"current -> T101"_s} << QStringList{u"T101"_s, u"current -> T101"_s};
        QTest::newRow("leftovers")
            << QStringList{u"T98"_s, u"T100"_s, u"T101"_s, u"current -> T101"_s, u".staging-0b7f1f4e-0000-4000-8000-000000000001=102"_s,
                           u".discard-0b7f1f4e-0000-4000-8000-000000000002=99"_s, u".link-0b7f1f4e-0000-4000-8000-000000000004 -> T101"_s,
                           u"/lib -> builds/current/lib"_s}
            << QStringList{u"T101"_s, u"current -> T101"_s};
        QTest::newRow("no bundle: nothing is touched")
            << QStringList{u"T100"_s, u".staging-0b7f1f4e-0000-4000-8000-000000000001=101"_s}
            << QStringList{u".staging-0b7f1f4e-0000-4000-8000-000000000001=101"_s, u"/bin -> builds/current/bin"_s,
                           u"/bundle.json -> builds/current/bundle.json"_s, u"T100"_s};
        // Named alike, but not as an install names them: the customer's.
        const QStringList alike{u"T101"_s, u"current -> T101"_s, u".discard-x="_s, u".staging-mine="_s,
                                u".link-0b7f1f4e-0000-4000-8000-000000000005="_s, u"102-mine="_s, u"/lib -> elsewhere/lib"_s};
        QTest::newRow("folders named like leftovers that are not") << alike << alike;
    }

    void theNextStartRemovesWhatAnEarlierRunLeft()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString bundle = freshBundle();
        const QString holder = QFileInfo(bundle).absolutePath();
        QVERIFY(plantBundle(bundle, before));
        // Beside the bundle's folder: never looked at.
        const QString beside = holder + u"/.Wallet.staging-0b7f1f4e-0000-4000-8000-000000000009"_s;
        QVERIFY(plantFolder(beside, u"103"_s));
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        after.sort();
        QCOMPARE(describeBundle(bundle), after);
        QVERIFY(UpdateBundle::read(beside));
    }

    // While another process holds the lock of the bundle's folder (a trial
    // runs), a start's repair touches nothing there; once it is free, the
    // repair clears what is of no use. The lock is the folder's, wherever it
    // is moved.
    void theRepairWaitsForTheHoldersLock()
    {
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"T101"_s, u"current -> T100"_s}));
        const QStringList before = describeBundle(bundle);
        const int held = BundleSwap::lockHolder(bundle);
        QVERIFY(held >= 0);
        QVERIFY(BundleSwap::holdsHolderLock(held, bundle));
        QCOMPARE(BundleSwap::lockHolder(bundle), -1);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), before);
        const QString moved = QFileInfo(bundle).absolutePath() + u"/Moved"_s;
        QVERIFY(QDir().rename(bundle, moved));
        QVERIFY(BundleSwap::holdsHolderLock(held, moved));
        QCOMPARE(BundleSwap::lockHolder(moved), -1);
        ::close(held);
        BundleSwap::repair(moved);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(moved), (QStringList{u"T100"_s, u"current -> T100"_s}));
    }

    // The releases kept for trials sit in the user's cache, which every copy
    // of the bundle shares: a start sweeps those no trial needs (its own
    // build and earlier ones, the builds that failed here), never one whose
    // trial another copy has on record (running, stopped or put off), be it
    // of an older build than this copy runs or of one that failed here; nor
    // anything else in the folder. A record of the build this copy runs is
    // taken as its own trial's, cut by a kill once the build was in place.
    void keptReleasesAreSweptOnlyOnceNoTrialNeedsThem_data()
    {
        QTest::addColumn<QString>("onRecord"); // the build whose trial is on record ("" none)
        QTest::addColumn<QStringList>("after");
        const QStringList others{u"build-101.tar.zst.part"_s, u"notes"_s};
        QTest::newRow("none on record") << QString() << QStringList{u"103"_s} + others;
        QTest::newRow("a trial of the build this copy runs") << u"102"_s << QStringList{u"103"_s} + others;
        QTest::newRow("another copy's trial of an older build") << u"101"_s << QStringList{u"101"_s, u"103"_s} + others;
        QTest::newRow("another copy's trial of a build that failed here")
            << u"104"_s << QStringList{u"103"_s, u"104"_s} + others;
    }

    void keptReleasesAreSweptOnlyOnceNoTrialNeedsThem()
    {
        QFETCH(QString, onRecord);
        QFETCH(QStringList, after);
        const QString folder = UpdateRelaunch::Process::keptReleaseFolder();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        const auto cleared = qScopeGuard([&folder, &onRecord] {
            QDir(folder).removeRecursively();
            if (!onRecord.isEmpty())
                UpdateRelaunch::recordTrial(onRecord);
        });
        const auto plant = [&folder](const QString &name) {
            QFile file(folder + u'/' + name);
            return file.open(QIODevice::WriteOnly) && file.write("kept") == 4;
        };
        for (const QString &build : {u"100"_s, u"101"_s, u"102"_s, u"103"_s, u"104"_s}) {
            for (const QString &part : {u".tar.zst"_s, u".signature"_s, u".feed"_s, u".sha256"_s})
                QVERIFY(plant(u"build-"_s + build + part));
        }
        QVERIFY(plant(u"build-101.tar.zst.part"_s));
        QVERIFY(plant(u"notes"_s));
        if (!onRecord.isEmpty())
            UpdateRelaunch::recordTrial(onRecord, {1, 1});
        UpdateRelaunch::Process::sweepKeptReleases(u"102"_s, {u"104"_s});
        QStringList left;
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString build = name.section(u'.', 0, 0).mid(6);
            const bool kept = name.startsWith(u"build-"_s) && name.count(u'.') <= 2 && !name.endsWith(u".part"_s);
            if (!kept) {
                left.append(name);
            } else if (!left.contains(build)) {
                for (const QString &part : {u".tar.zst"_s, u".signature"_s, u".feed"_s, u".sha256"_s})
                    QVERIFY2(QFileInfo::exists(folder + u"/build-"_s + build + part), qPrintable(build + part));
                left.append(build);
            }
        }
        left.sort();
        after.sort();
        QCOMPARE(left, after);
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

    // A tree made while the bundle named an older build is never put over
    // the newer one another copy has put in place since: that would go back,
    // and the newer tree would go without a backup.
    void aTreeNotAboveTheBundlesBuildIsNeverPutInPlace()
    {
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T101"_s, u"T102"_s, u"current -> T102"_s}));
        QString error;
        QVERIFY(!BundleSwap::triable(treeOf(bundle, u"101"_s), bundle, &error));
        QCOMPARE(BundleSwap::commit(treeOf(bundle, u"101"_s), bundle, &error), BundleSwap::Commit::superseded);
        QCOMPARE(UpdateBundle::readInstalled(bundle).value_or(UpdateBundle::Info{}).build, u"102"_s);
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
    }

    // Another user's link or tree in the bundle is never taken for one of
    // its own (to run, try or remove); as files no release of this user's
    // installed, they keep the bundle from being updated.
    void nothingOfAnotherUserCounts()
    {
        if (::getuid() != 0)
            QSKIP("giving a file to another user takes the superuser");
        const uid_t stranger = 54321;
        const QString bundle = freshBundle();
        const QString link = bundle + u"/builds/.link-0b7f1f4e-0000-4000-8000-000000000001"_s;
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"T102"_s, u"T103"_s, u"current -> T100"_s, u".link-0b7f1f4e-0000-4000-8000-000000000001 -> T103"_s}));
        const QString planted = treeOf(bundle, u"103"_s);
        QCOMPARE(::lchown(QFile::encodeName(planted).constData(), stranger, stranger), 0);
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), stranger, stranger), 0);
        QString error;
        QVERIFY(!BundleSwap::triable(planted, bundle, &error));
        QVERIFY(!BundleSwap::triable(treeOf(bundle, u"102"_s), bundle, &error));
        QVERIFY2(error.contains(u"no release installed"_s), qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), (QStringList{u".link-0b7f1f4e-0000-4000-8000-000000000001 -> T103"_s, u"T100"_s, u"T103="_s, u"current -> T100"_s}));

        // A link of another user's as builds/current names no build.
        QCOMPARE(::lchown(QFile::encodeName(bundle + u"/builds/current"_s).constData(), stranger, stranger), 0);
        QCOMPARE(UpdateBundle::contents(bundle), std::nullopt);
        QCOMPARE(UpdateBundle::locate(bundle + u"/bin/velmorrant-wallet"_s), std::nullopt);
    }

    // Whether others may write where an update writes: the bundle's own
    // folder and its builds/; the folder that holds the bundle is none of
    // that (an update writes nothing there).
    void aBundleFolderOthersMayWrite_data()
    {
        QTest::addColumn<QString>("folder"); // "", "builds" or ".." (the holding folder)
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("owner"); // -1: this user
        QTest::addColumn<int>("group"); // -1: this user's own
        QTest::addColumn<bool>("shared");
        QTest::newRow("this user's alone") << QString() << 0755 << -1 << -1 << false;
        QTest::newRow("written by this user's own group") << QString() << 0775 << -1 << -1 << false;
        QTest::newRow("written by another group") << QString() << 0775 << -1 << 54321 << true;
        QTest::newRow("written by anyone") << QString() << 0777 << -1 << -1 << true;
        QTest::newRow("written by anyone, sticky") << QString() << 01777 << -1 << -1 << true;
        QTest::newRow("another user's") << QString() << 0755 << 54321 << -1 << true;
        QTest::newRow("its builds written by anyone") << u"builds"_s << 0777 << -1 << -1 << true;
        QTest::newRow("its builds another user's") << u"builds"_s << 0755 << 54321 << -1 << true;
        QTest::newRow("the holding folder written by anyone, sticky") << u".."_s << 01777 << -1 << -1 << false;
        QTest::newRow("the holding folder another user's") << u".."_s << 0755 << 54321 << -1 << false;
    }

    void aBundleFolderOthersMayWrite()
    {
        QFETCH(QString, folder);
        QFETCH(int, mode);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(bool, shared);
        if ((owner >= 0 || group >= 0) && ::getuid() != 0)
            QSKIP("giving a folder to another user or group takes the superuser");
        if ((mode & 020) && group < 0 && !privateGroup())
            QSKIP("this user's group is not its own");
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        const QString staging = staged(bundle, u"102"_s);
        const QByteArray path = QFile::encodeName(QDir::cleanPath(bundle + u'/' + folder));
        QCOMPARE(::chown(path.constData(), owner >= 0 ? uid_t(owner) : ::getuid(), group >= 0 ? gid_t(group) : ::getgid()), 0);
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        const auto restore = qScopeGuard([&path] {
            ::chmod(path.constData(), 0755);
            ::chown(path.constData(), ::getuid(), ::getgid());
        });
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
    }

    // Write granted by a POSIX ACL counts as the mode's (the attribute is
    // written as setfacl would write it: entries sorted by tag, then id).
    void aBundleFolderWhoseAclLetsOthersWrite_data()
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

    void aBundleFolderWhoseAclLetsOthersWrite()
    {
        QFETCH(QByteArray, acl);
        QFETCH(bool, shared);
        if (!shared && !privateGroup())
            QSKIP("this user's group is not its own: a mask with write shows as group write");
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        QCOMPARE(UpdateBundle::holderSharedWithOthers(bundle), false);
        const QByteArray path = QFile::encodeName(bundle);
        if (::setxattr(path.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0) {
            if (errno == EOPNOTSUPP)
                QSKIP("this file system keeps no ACLs");
            QFAIL(qPrintable(u"setxattr: "_s + QString::fromLocal8Bit(std::strerror(errno))));
        }
        QCOMPARE(UpdateBundle::holderSharedWithOthers(bundle), shared);
        QString error;
        QCOMPARE(bool(BundleSwap::placeBeside(staged(bundle, u"102"_s), bundle, &error)), !shared);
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

    // A stop counts against the build only where it may have caused it: a
    // session's stop (SIGTERM, SIGINT, SIGHUP, its display gone, its
    // supervisor's own stop taken) that found its event loop answering
    // counts nothing; a kill (a force quit), a kill-client, a crash on the
    // way out, or any stop of a build that had gone silent counts.
    void aStopCountsOnlyWhereTheBuildMayHaveCausedIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stopAsked");
        QTest::addColumn<bool>("displayGone");
        QTest::addColumn<bool>("displayClosed");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<bool>("counts");
        const auto exited = [](int code) { return code << 8; };
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            QTest::addRow("%s, answering", sigabbrev_np(signal)) << signal << false << false << false << true << false;
            QTest::addRow("%s, silent", sigabbrev_np(signal)) << signal << false << false << false << false << true;
        }
        QTest::newRow("SIGKILL, answering") << int(SIGKILL) << false << false << false << true << true;
        QTest::newRow("the supervisor's stop taken, answering") << int(SIGTERM) << true << false << false << true << false;
        QTest::newRow("exit 0 on the supervisor's stop, answering") << exited(0) << true << false << false << true << false;
        QTest::newRow("a crash on the supervisor's stop, answering") << int(SIGSEGV) << true << false << false << true << true;
        QTest::newRow("the supervisor's stop not taken, killed") << int(SIGKILL) << true << false << false << true << true;
        QTest::newRow("exit 1, its display gone, answering") << exited(1) << false << true << false << true << false;
        QTest::newRow("exit 1, its display gone, silent") << exited(1) << false << true << false << false << true;
        QTest::newRow("exit 1, its connection closed by its display, answering")
            << exited(1) << false << false << true << true << true;
    }

    void aStopCountsOnlyWhereTheBuildMayHaveCausedIt()
    {
        QFETCH(int, status);
        QFETCH(bool, stopAsked);
        QFETCH(bool, displayGone);
        QFETCH(bool, displayClosed);
        QFETCH(bool, answering);
        QFETCH(bool, counts);
        QCOMPARE(UpdateRelaunch::stopCounts({.status = status,
                                             .launched = true,
                                             .stopAsked = stopAsked,
                                             .displayGone = displayGone,
                                             .displayClosed = displayClosed,
                                             .answering = answering}),
                 counts);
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
        // Its read of the feed undecided: the wait is the network's.
        QTest::newRow("a quit while its feed is undecided") << QByteArray("LUCRQ") << true << false << false;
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

    // A feed the program did not read (U, O) is judged at one moment: its
    // failure is its own only when it lies between two control reads that
    // read the feed, the first made before it was asked to read again; a
    // read of its own (P) proves it, whatever came before. A control read
    // that reads nothing decides nothing: it is asked again later, and after
    // feedRounds of them the question stays open (its time the network's).
    // A fault it sees in itself (B) is its own at once. Nothing tried (T) and
    // nothing kept (M) count only once the supervisor's own check agrees.
    // Events: program words in capitals; the supervisor's control read "r"
    // (read) or "n" (read nothing), "g" its ask after a pause, "x" an ask
    // not answered in time; "+" / "-" its check of T or M agreeing or not.
    void aFeedNotReadIsJudgedAtOneMoment_data()
    {
        using Step = TrialWords::FeedQuestion::Step;
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("proved");
        QTest::addColumn<bool>("running");
        QTest::addColumn<char>("fault");
        QTest::addColumn<TrialWords::Unproved>("unproved");
        using TrialWords::Unproved;
        QTest::newRow("not read, no control read yet") << QByteArray("LUCR") << Step::control << false << false << char(0) << Unproved::no;
        QTest::newRow("an outage for its tries only: read when asked")
            << QByteArray("LUCRrP") << Step::none << true << true << char(0) << Unproved::no;
        QTest::newRow("read by the previous build: asked again") << QByteArray("LUCRr") << Step::asked << false << false << char(0) << Unproved::no;
        QTest::newRow("failed between two reads that read the feed")
            << QByteArray("LUCRrUr") << Step::none << false << false << 'F' << Unproved::no;
        QTest::newRow("failed after a read, the network gone at the next")
            << QByteArray("LUCRrUn") << Step::later << false << false << char(0) << Unproved::no;
        QTest::newRow("failed when asked after nobody read it, then read by the previous build")
            << QByteArray("LUCRngUr") << Step::asked << false << false << char(0) << Unproved::no;
        QTest::newRow("the network back after two rounds, read when asked")
            << QByteArray("LUCRngUngUr") << Step::asked << false << false << char(0) << Unproved::no;
        QTest::newRow("no answer to an ask, between two reads")
            << QByteArray("LUCRrxr") << Step::none << false << false << 'F' << Unproved::no;
        // Its read for an ask made after nobody read the feed outlasts the
        // ask; the answer comes once it was asked again after a read of the
        // previous build's: a read begun before that read fails nothing, and
        // it is asked again; a failure of the read asked then counts.
        QTest::newRow("a late answer to an earlier ask")
            << QByteArray("LUCRngxrU") << Step::asked << false << false << char(0) << Unproved::no;
        QTest::newRow("a late answer to an earlier ask, then a failure when asked again")
            << QByteArray("LUCRngxrUUr") << Step::none << false << false << 'F' << Unproved::no;
        QTest::newRow("a failure said after its own read") << QByteArray("LPCRU") << Step::none << true << true << char(0) << Unproved::no;
        QTest::newRow("offline, then read when asked later")
            << QByteArray("LUCRngP") << Step::none << true << true << char(0) << Unproved::no;
        QTest::newRow("offline through the rounds of this start")
            << QByteArray("LUCRngUngUn") << Step::open << false << false << char(0) << Unproved::no;
        QTest::newRow("elsewhere, read by the previous build, then by itself")
            << QByteArray("LOCRrP") << Step::none << true << true << char(0) << Unproved::no;
        QTest::newRow("elsewhere, failed between two reads of the previous build's")
            << QByteArray("LOCRrOr") << Step::none << false << false << 'F' << Unproved::no;
        QTest::newRow("elsewhere, nor by the previous build") << QByteArray("LOCRn") << Step::later << false << false << char(0) << Unproved::no;
        QTest::newRow("the feed out of reach, said as to a supervisor that reads none")
            << QByteArray("LECR") << Step::control << false << false << char(0) << Unproved::no;
        QTest::newRow("no TLS backend of its own, the feed out of reach for both")
            << QByteArray("LB") << Step::none << false << false << 'B' << Unproved::no;
        QTest::newRow("no TLS backend of its own when asked") << QByteArray("LUCRrB") << Step::none << false << false << 'B' << Unproved::no;
        QTest::newRow("a key refused first") << QByteArray("LKU") << Step::none << false << false << 'K' << Unproved::no;
        QTest::newRow("nothing tried, not yet checked") << QByteArray("LTCR") << Step::none << false << false << char(0) << Unproved::no;
        QTest::newRow("nothing tried in a folder that keeps it from updating")
            << QByteArray("LTCR+") << Step::none << true << true << char(0) << Unproved::no;
        QTest::newRow("nothing tried in a clean folder") << QByteArray("LTCR-") << Step::none << false << false << 'T' << Unproved::no;
        QTest::newRow("nothing kept, found gone") << QByteArray("LMC+") << Step::none << false << false << char(0) << Unproved::nothingKept;
        QTest::newRow("nothing kept, found whole") << QByteArray("LMC-") << Step::none << false << false << 'M' << Unproved::no;
        QTest::newRow("nothing kept after a fault") << QByteArray("LNM-") << Step::none << false << false << 'N' << Unproved::no;
    }

    void aFeedNotReadIsJudgedAtOneMoment()
    {
        using Step = TrialWords::FeedQuestion::Step;
        QFETCH(QByteArray, events);
        QFETCH(Step, step);
        QFETCH(bool, proved);
        QFETCH(bool, running);
        QFETCH(char, fault);
        QFETCH(TrialWords::Unproved, unproved);
        int ends[2] = {-1, -1};
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const auto closed = qScopeGuard([&ends] {
            ::close(ends[0]);
            ::close(ends[1]);
        });
        TrialWords::Heard heard;
        for (const char event : events) {
            if (event >= 'A' && event <= 'Z') {
                QCOMPARE(::send(ends[1], &event, 1, 0), ssize_t(1));
                TrialWords::read(ends[0], heard);
            } else if (event == 'r' || event == 'n') {
                QVERIFY(TrialWords::controlDue(heard));
                TrialWords::controlDecided(heard, event == 'r');
            } else if (event == 'g') {
                TrialWords::askedAgain(heard);
            } else if (event == 'x') {
                TrialWords::askUnanswered(heard);
            } else {
                // Agreeing: the folder refuses the copy; the kept release is not whole.
                TrialWords::folderChecked(heard, event == '+');
                TrialWords::keptChecked(heard, event == '-');
            }
        }
        QCOMPARE(heard.feed.step, step);
        QCOMPARE(heard.proved, proved);
        // Proved by a folder that keeps it from updating: never put in place.
        QCOMPARE(heard.untried, proved && events.contains('T'));
        QCOMPARE(heard.running, running);
        QCOMPARE(heard.fault, fault);
        // The time of a question still open is the network's.
        QCOMPARE(TrialWords::excused(heard), step != Step::none);
        QCOMPARE(heard.unproved, unproved);
        QVERIFY(heard.feed.controls <= TrialWords::feedRounds);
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
        QTest::addColumn<int>("retried");     // what its read asked for found (a FeedProof), -1: none asked
        QTest::addColumn<QByteArray>("words");
        const int none = -1;
        // To a supervisor of an earlier release, which reads no feed itself.
        QTest::newRow("proved") << KeyProof::verified << FeedProof::read << false << none << QByteArray("PC");
        QTest::newRow("the key alone, the feed out of reach") << KeyProof::verified << FeedProof::outOfReach << false << none << QByteArray("EC");
        QTest::newRow("a folder that keeps it from updating") << KeyProof::untried << FeedProof::untried << false << none << QByteArray("EC");
        QTest::newRow("a feed not read") << KeyProof::verified << FeedProof::failed << false << none << QByteArray("F");
        QTest::newRow("a feed not read elsewhere") << KeyProof::verified << FeedProof::elsewhere << false << none << QByteArray("F");
        QTest::newRow("a feed it cannot read") << KeyProof::verified << FeedProof::unreadable << false << none << QByteArray("F");
        QTest::newRow("a key that does not verify") << KeyProof::refused << FeedProof::read << false << none << QByteArray("K");
        QTest::newRow("no key") << KeyProof::noKey << FeedProof::read << false << none << QByteArray("N");
        QTest::newRow("its kept release gone") << KeyProof::missing << FeedProof::read << false << none << QByteArray("MC");
        QTest::newRow("its kept release gone, a feed it cannot read") << KeyProof::missing << FeedProof::unreadable << false << none << QByteArray("F");
        // To one that reads the feed itself: each word one meaning.
        QTest::newRow("proved, read by both") << KeyProof::verified << FeedProof::read << true << none << QByteArray("PC");
        QTest::newRow("the feed out of reach, for the supervisor to judge") << KeyProof::verified << FeedProof::outOfReach << true << none << QByteArray("UC");
        QTest::newRow("a feed not read, for the supervisor to judge") << KeyProof::verified << FeedProof::failed << true << none << QByteArray("UC");
        QTest::newRow("a feed not read elsewhere, for the supervisor to judge") << KeyProof::verified << FeedProof::elsewhere << true << none << QByteArray("OC");
        QTest::newRow("a folder that keeps it from updating, nothing tried") << KeyProof::untried << FeedProof::untried << true << none << QByteArray("TC");
        QTest::newRow("the key verified, the feed left untried") << KeyProof::verified << FeedProof::untried << true << none << QByteArray("TC");
        QTest::newRow("an address that is not https") << KeyProof::verified << FeedProof::unreadable << true << none << QByteArray("F");
        QTest::newRow("its kept release gone, a feed not read") << KeyProof::missing << FeedProof::failed << true << none << QByteArray("MC");
        // A fault it sees in itself: its own word, to a supervisor that knows it.
        QTest::newRow("no TLS backend") << KeyProof::verified << FeedProof::cannotSpeak << true << none << QByteArray("B");
        QTest::newRow("no TLS backend, to an earlier supervisor") << KeyProof::verified << FeedProof::cannotSpeak << false << none << QByteArray("F");
        // Asked to read again once the supervisor read the feed itself.
        QTest::newRow("a feed not read, read when asked") << KeyProof::verified << FeedProof::outOfReach << true << int(FeedProof::read) << QByteArray("UCP");
        QTest::newRow("a feed not read, again when asked") << KeyProof::verified << FeedProof::failed << true << int(FeedProof::outOfReach) << QByteArray("UCU");
        QTest::newRow("a feed not read elsewhere, again when asked") << KeyProof::verified << FeedProof::elsewhere << true << int(FeedProof::elsewhere) << QByteArray("OCO");
        QTest::newRow("a feed not read, no TLS backend when asked") << KeyProof::verified << FeedProof::failed << true << int(FeedProof::cannotSpeak) << QByteArray("UCB");
        QTest::newRow("a fault, then asked") << KeyProof::refused << FeedProof::failed << true << int(FeedProof::read) << QByteArray("K");
    }

    void whatAProgramOnTrialSaysOfItsUpdatePath()
    {
        QFETCH(UpdateRelaunch::KeyProof, key);
        QFETCH(UpdateRelaunch::FeedProof, feed);
        QFETCH(bool, controlled);
        QFETCH(int, retried);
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
            if (retried >= 0)
                UpdateRelaunch::feedRetried(UpdateRelaunch::FeedProof(retried));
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
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T101"_s, u"current -> T101"_s, u".discard-0b7f1f4e-0000-4000-8000-000000000001="_s, u"T100"_s}));
        const QString builds = bundle + u"/builds"_s;
        for (const QString &tree : QDir(builds).entryList({u".discard-*"_s, u"100-*"_s}, QDir::Dirs | QDir::Hidden)) {
            const QString root = builds + u'/' + tree;
            const bool named = tree.startsWith(u"100-"_s);
            QVERIFY(QDir().mkpath(root + u"/share/locked/inner"_s));
            QVERIFY(QDir().mkpath(root + u"/share/closed"_s));
            QFile file(root + u"/share/locked/inner/x.txt"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // The tree's release lists them; a folder nobody may read goes
            // only once set aside: what a tree holds that cannot be read
            // could be anyone's.
            QFile info(root + u"/bundle.json"_s);
            QVERIFY(!named
                    || (info.open(QIODevice::WriteOnly | QIODevice::Truncate)
                        && info.write(R"({"identifier":"com.velmorrant.wallet","build":"100","files":["bin/","share/locked/inner/x.txt","share/closed/"]})") > 0));
            info.close();
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share/locked/inner"_s).constData(), 0555), 0);
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share/locked"_s).constData(), 0555), 0);
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share/closed"_s).constData(), named ? 0555 : 0), 0);
            QCOMPARE(::chmod(QFile::encodeName(root + u"/share"_s).constData(), 0555), 0);
            QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0555), 0);
        }
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), (QStringList{u"T101"_s, u"current -> T101"_s}));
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
    // updated in place: no new tree goes into it, one already there is
    // neither tried nor put in place, and nothing is moved.
    void aBundleFolderThatHoldsOtherFilesStaysAsItIs_data()
    {
        QTest::addColumn<QString>("other"); // its path in the bundle
        QTest::addColumn<QString>("found"); // what otherEntryOfBundle() names
        QTest::newRow("another program's, at its top") << u"other/bin/tool"_s << u"other"_s;
        QTest::newRow("in the tree in place, through its link") << u"bin/tool"_s << u"bin/tool"_s;
        QTest::newRow("beside its builds") << u"builds/notes.txt"_s << u"builds/notes.txt"_s;
    }

    void aBundleFolderThatHoldsOtherFilesStaysAsItIs()
    {
        QFETCH(QString, other);
        QFETCH(QString, found);
        const QString bundle = freshBundle();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"current -> T100"_s}));
        QString error;
        const auto tree = BundleSwap::placeBeside(staged(bundle, u"102"_s), bundle, &error);
        QVERIFY2(tree, qPrintable(error));
        // Another program's files arrive while the new build waits.
        QVERIFY(QDir().mkpath(QFileInfo(bundle + u'/' + other).absolutePath()));
        QVERIFY(QFile(bundle + u'/' + other).open(QIODevice::WriteOnly));
        QCOMPARE(UpdateBundle::otherEntryOfBundle(bundle), found);
        const QStringList placed = describeBundle(bundle);
        QVERIFY(!BundleSwap::triable(*tree, bundle, &error));
        QVERIFY2(error.contains(u"no release installed ("_s + found), qPrintable(error));
        QCOMPARE(BundleSwap::cutTrial(bundle, {}), std::nullopt);
        QCOMPARE(BundleSwap::commit(*tree, bundle, &error), BundleSwap::Commit::notNow);
        const QString staging = staged(bundle, u"103"_s);
        QVERIFY(!BundleSwap::placeBeside(staging, bundle, &error));
        QVERIFY(QFileInfo(staging).isDir());
        UpdateFiles::removeTree(staging);
        QCOMPARE(describeBundle(bundle), placed);
        QCOMPARE(UpdateBundle::readInstalled(bundle)->build, u"100"_s);
        QVERIFY(QFileInfo::exists(bundle + u'/' + other));
    }

    // A tree that holds anything its release did not install is never
    // discarded nor removed: the files stay where they are, tree and all.
    void treesThatHoldOtherFilesAreNotRemoved_data()
    {
        QTest::addColumn<QString>("pattern"); // of the folder given a file of the customer's
        QTest::addColumn<QStringList>("after");
        QTest::newRow("the previous tree")
            << u"100-*"_s << QStringList{u"T100"_s, u"T101"_s, u"T99="_s, u"current -> T101"_s};
        // Whatever it holds cannot be told.
        QTest::newRow("only a tree without an identity") << QString() << QStringList{u"T101"_s, u"T99="_s, u"current -> T101"_s};
        QTest::newRow("a tree set aside with others' files in it")
            << u".discard-*"_s << QStringList{u".discard-0b7f1f4e-0000-4000-8000-000000000009=97"_s,
                                               u"T101"_s, u"T99="_s, u"current -> T101"_s};
    }

    void treesThatHoldOtherFilesAreNotRemoved()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, after);
        const QString bundle = freshBundle();
        const QString builds = bundle + u"/builds"_s;
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"T101"_s, u"current -> T101"_s, UpdateBundle::newTreeName(u"99"_s) + u'=',
                                     u".discard-0b7f1f4e-0000-4000-8000-000000000009=97"_s}));
        const QString unnamed = builds + u'/' + QDir(builds).entryList({u"99-*"_s}, QDir::Dirs).value(0);
        const QString kept = pattern.isEmpty() ? unnamed : builds + u'/' + QDir(builds).entryList({pattern}, QDir::Dirs | QDir::Hidden).value(0);
        if (!pattern.isEmpty())
            QVERIFY(QFile(kept + u"/notes.txt"_s).open(QIODevice::WriteOnly));
        QVERIFY(!BundleSwap::discard(unnamed));
        QVERIFY(!BundleSwap::discard(kept));
        BundleSwap::removeOthers(bundle);
        BundleSwap::repair(bundle);
        UpdateFiles::waitForRemovals();
        QCOMPARE(describeBundle(bundle), after);
        QVERIFY(pattern.isEmpty() || QFileInfo::exists(kept + u"/notes.txt"_s));
    }

    // The bundle a program runs from: found from the program's own path,
    // through the link at the bundle's top or straight from its tree, and
    // only for the tree in place; a folder as a release archive holds it is
    // none. Wherever the bundle's folder is moved, it is found there.
    void theBundleOfAProgramInATree()
    {
        const QString bundle = freshBundle();
        const QString holder = QFileInfo(bundle).absolutePath();
        QVERIFY(plantBundle(bundle, {u"T100"_s, u"T101"_s, u"current -> T101"_s}));
        QVERIFY(plantFolder(holder + u"/Plain"_s, u"90"_s));
        const QString builds = bundle + u"/builds"_s;
        for (const QString &folder : QDir(builds).entryList(QDir::Dirs | QDir::NoDotAndDotDot) + QStringList{u"../../Plain"_s}) {
            QFile program(builds + u'/' + folder + u"/bin/velmorrant-wallet"_s);
            QVERIFY(program.open(QIODevice::WriteOnly));
        }
        const auto programIn = [](const QString &bundle, const QString &build) {
            return bundle + u"/builds/"_s + QDir(bundle + u"/builds"_s).entryList({build + u"-*"_s}, QDir::Dirs).value(0)
                + u"/bin/velmorrant-wallet"_s;
        };
        QCOMPARE(UpdateBundle::locate(bundle + u"/bin/velmorrant-wallet"_s), bundle);
        QCOMPARE(UpdateBundle::locate(programIn(bundle, u"101"_s)), bundle);
        QCOMPARE(UpdateBundle::locate(programIn(bundle, u"100"_s)), std::nullopt);
        QCOMPARE(UpdateBundle::locate(holder + u"/Plain/bin/velmorrant-wallet"_s), std::nullopt);
        // Moved into another folder, under another name.
        const QString elsewhere = m_dir.path() + u"/elsewhere-%1"_s.arg(m_case);
        QVERIFY(QDir().mkpath(elsewhere));
        const QString moved = elsewhere + u"/Dodazu"_s;
        QVERIFY(QDir().rename(bundle, moved));
        QCOMPARE(UpdateBundle::locate(moved + u"/bin/velmorrant-wallet"_s), moved);
        QCOMPARE(UpdateBundle::locate(programIn(moved, u"101"_s)), moved);
        QCOMPARE(UpdateBundle::readInstalled(moved).value_or(UpdateBundle::Info{}).build, u"101"_s);
        QCOMPARE(buildAtItsPath(moved), u"101"_s);
    }

    // The command a session manager saves to start the program in the next
    // session names the bundle's path, never the tree the program runs from
    // (the tree on trial, or one in place that an update removes); outside a
    // bundle it stays as Qt saved it.
    void theSessionRestartsTheBundlesPath()
    {
        const QStringList saved{u"/home/u/Dodazu/builds/101-1c9e/bin/velmorrant-wallet"_s, u"-session"_s,
                                u"10d2_1700000000"_s, u"-name"_s, u"com.velmorrant.wallet"_s};
        QStringList expected = saved;
        expected.first() = u"/home/u/Dodazu/bin/velmorrant-wallet"_s;
        QCOMPARE(WalletApp::restartCommand(saved, u"/home/u/Dodazu"_s), expected);
        QCOMPARE(WalletApp::restartCommand(saved, std::nullopt), saved);
        QCOMPARE(WalletApp::restartCommand({}, u"/home/u/Dodazu"_s), QStringList());
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateSwapTest)
#include "tst_updateswap.moc"
