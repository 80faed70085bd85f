/*
 * Checks the backups of an installed bundle against real folders on disk: how they are made,
 * named, pruned and refused. Small helpers lay out build trees, bundles with their links, and
 * fixed modification dates, and turn a thrown UpdateBackupError into a comparable code. Bundles
 * live in one temporary folder shared by the whole class, while each test function gets its own
 * data folder, so backups of one test don't count in another. Most tests make bundles, run the
 * backup, the pruning or the clearing, then compare the exact list of names left in the backup
 * folder.
 */
#include "TestMain.h"
#include "UpdateTestPermissions.h"

#include "update/bundle/UpdateBackups.h"
#include "update/bundle/UpdateBundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Code = UpdateBackupError::Code;

namespace {

// True when the file opened and took all the bytes. Opening follows links, so writing to
// <bundle>/bundle.json changes the file in the tree that builds/current points to, and the link
// stays.
bool writeBundleFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One build's tree (or a backup of one) at path: its program and bundle.json.
bool makeTree(const QString &path, const QString &build, const QString &identifier = u"com.velmorrant.wallet"_s)
{
    // Missing parents are made too, so a test can plant a backup under m_root without making that
    // folder first. Build 50 gives the version 1.0.50 and the program text "program 50".
    return QDir().mkpath(path + u"/bin"_s) && writeBundleFile(path + u"/bin/velmorrant-wallet"_s, "program " + build.toUtf8())
        && writeBundleFile(path + u"/bundle.json"_s,
                     QJsonDocument(QJsonObject{{u"identifier"_s, identifier}, {u"version"_s, u"1.0."_s + build}, {u"build"_s, build}})
                         .toJson());
}

// A bundle at path as an install lays it out, such a tree in place
// (<path>/builds/current), its entries reached through the links at its top.
bool makeBundle(const QString &path, const QString &build, const QString &identifier = u"com.velmorrant.wallet"_s)
{
    const QString tree = path + u"/builds/"_s + UpdateBundle::newTreeName(build);
    // The link holds the tree's bare name, which resolves inside builds/. QFile::link does not
    // replace an existing link, so a second call for the same path returns false here and leaves
    // builds/current on the first tree.
    if (!makeTree(tree, build, identifier) || !QFile::link(QFileInfo(tree).fileName(), path + u"/builds/current"_s))
        return false;
    // These targets are relative to the bundle's top and go through builds/current, so whichever
    // tree that link names is the one seen at the top.
    for (const QString &entry : {u"bin"_s, u"bundle.json"_s}) {
        if (!QFile::link(u"builds/current/"_s + entry, path + u'/' + entry))
            return false;
    }
    return true;
}

// Sets access and modification time to whole seconds. lutimes changes a link itself and not its
// target.
void setModified(const QString &path, time_t seconds)
{
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::lutimes(QFile::encodeName(path).constData(), times);
}

// Gives the code of the UpdateBackupError that work threw, or nullopt when it threw nothing, so
// refusals and successes are compared the same way. Exceptions of other types pass through.
std::optional<Code> failure(const std::function<void()> &work)
{
    try {
        work();
    } catch (const UpdateBackupError &error) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace

// The backups of the running bundle: where they go, what they are named,
// what the pruning keeps, and what it never touches.
class UpdateBackupsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The data folder handed to the backups, and the backup folder expected inside it. Both are
    // set anew by init() for each test.
    QString m_home;
    QString m_root;

    // Path of an installed bundle for the build. A second call for the same build comes back to
    // the same folder, still usable from the first call; its makeBundle result is not looked at,
    // so a test sees a bad setup through its later checks.
    QString bundleOf(const QString &build)
    {
        const QString path = m_dir.path() + u"/installed-"_s + build;
        makeBundle(path, build);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each test function, whose name makes the folder unique: theThreeNewestStay
        // gets data-theThreeNewestStay.
        m_home = m_dir.path() + u"/data-"_s + QString::fromLatin1(QTest::currentTestFunction());
        QDir().mkpath(m_home);
        // Just the path: the folder is not made here, so tests can see whether a backup makes it.
        // Those that need it beforehand create it themselves.
        m_root = m_home + u"/com.velmorrant.wallet/UpdateBackups"_s;
    }

    void theThreeNewestStay()
    {
        // Backups made within one second could not be told apart reliably by date, so each is
        // given a fixed past date, 60 seconds after the one before.
        time_t when = 1'700'000'000;
        for (const QString &build : {u"10"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s}) {
            const QString made = UpdateBackups::backup(bundleOf(build), build, m_home);
            QCOMPARE(made, m_root + u"/build-"_s + build);
            // The date is set after the backup and its pruning have run, so it counts from the
            // next round on. When 13 is made, 10, 11 and 12 carry +60, +120 and +180, and 10 goes;
            // making 14 then removes 11.
            setModified(made, when += 60);
        }
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{u"build-12"_s, u"build-13"_s, u"build-14"_s}));
        // Masking the permissions and comparing with the empty set means none of the masked bits
        // may be set: no group read on the application's folder, no group or other read on the
        // backup folder.
        QCOMPARE(QFileInfo(m_home + u"/com.velmorrant.wallet"_s).permissions() & QFile::ReadGroup, QFile::Permissions());
        QCOMPARE(QFileInfo(m_root).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(UpdateBundle::read(m_root + u"/build-14"_s)->build, u"14"_s);
        QVERIFY(QFile::exists(m_root + u"/build-14/bin/velmorrant-wallet"_s));
    }

    // The release's files only: what else lies in the bundle's folder
    // (another program's, the customer's) is not the backup's.
    void aBackupHoldsOnlyTheReleasesFiles()
    {
        const QString bundle = bundleOf(u"30"_s);
        // This one lies at the bundle's top, outside the tree in place.
        QVERIFY(QDir().mkpath(bundle + u"/other/bin"_s));
        QVERIFY(writeBundleFile(bundle + u"/other/bin/tool"_s, "tool"));
        // Written through the bin link, this lands in the tree itself, beside the program that is
        // copied. Leaving it out therefore takes a choice file by file, not just by folder.
        QVERIFY(writeBundleFile(bundle + u"/bin/notes.txt"_s, "notes"));
        const QString made = UpdateBackups::backup(bundle, u"30"_s, m_home);
        QCOMPARE(UpdateBundle::otherEntry(made), std::nullopt);
        QVERIFY(QFile::exists(made + u"/bin/velmorrant-wallet"_s));
        QCOMPARE(QDir(made).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{u"bin"_s, u"bundle.json"_s}));
        // The backup leaves the foreign file in the bundle where it was.
        QVERIFY(QFile::exists(bundle + u"/other/bin/tool"_s));
    }

    void aSecondBackupOfOneBuildTakesAUuidName()
    {
        const QString first = UpdateBackups::backup(bundleOf(u"20"_s), u"20"_s, m_home);
        const QString second = UpdateBackups::backup(bundleOf(u"20"_s), u"20"_s, m_home);
        QCOMPARE(first, m_root + u"/build-20"_s);
        // The first backup keeps the plain name, the second adds a UUID in lower case. \z matches
        // at the very end, where $ would also accept a trailing newline.
        QVERIFY(QRegularExpression(u"/build-20-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"_s).match(second).hasMatch());
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(second));
    }

    void foreignEntriesAreNeverTouchedAndLeftCopiesGo()
    {
        QDir().mkpath(m_root);
        // A copy left by an interrupted backup goes with the next backup.
        QVERIFY(makeTree(m_root + u"/.copy-0b7f1f4e-0000-4000-8000-000000000000"_s, u"1"_s));
        // A foreign file, a backup whose bundle says another build, one of
        // another application, and a link named like a backup stay.
        QVERIFY(writeBundleFile(m_root + u"/notes.txt"_s, "mine"));
        // The folder's name says 12 and its bundle.json says 13, so the name alone does not make
        // it a backup.
        QVERIFY(makeTree(m_root + u"/build-12"_s, u"13"_s));
        QVERIFY(makeTree(m_root + u"/build-5"_s, u"5"_s, u"com.other.app"_s));
        QVERIFY(makeTree(m_dir.path() + u"/elsewhere"_s, u"6"_s));
        QVERIFY(QFile::link(m_dir.path() + u"/elsewhere"_s, m_root + u"/build-6"_s));
        // Taken before any backup is made, and without the left copy, which is expected to go.
        // What remains is the list that must still be complete at the end.
        QStringList foreign = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        foreign.removeOne(u".copy-0b7f1f4e-0000-4000-8000-000000000000"_s);
        time_t when = 1'700'000'000;
        // Four own backups, one more than are kept. The foreign build-12, build-5 and build-6 must
        // not use up any of the three places, or fewer than 2, 3 and 4 would be left.
        for (const QString &build : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
            setModified(UpdateBackups::backup(bundleOf(build), build, m_home), when += 60);
        QStringList left = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // removeOne returns false when the name is gone, which fails the test and prints that
        // name. What is left afterwards is the backups' own.
        for (const QString &name : foreign)
            QVERIFY2(left.removeOne(name), qPrintable(name));
        left.sort();
        QCOMPARE(left, (QStringList{u"build-2"_s, u"build-3"_s, u"build-4"_s}));
        // The tree behind the build-6 link is still there too, not just the link.
        QVERIFY(QFile::exists(m_dir.path() + u"/elsewhere/bundle.json"_s));
    }

    void aCopyLeftByAnEarlierRunGoesAtTheNextStart()
    {
        // The tail after .copy- decides: a UUID marks a left copy, while .copy-notes below has
        // none and stays. The finished build-1 stays as well.
        QVERIFY(makeTree(m_root + u"/.copy-0b7f1f4e-0000-4000-8000-000000000001"_s, u"1"_s));
        QVERIFY(makeTree(m_root + u"/build-1"_s, u"1"_s));
        QVERIFY(writeBundleFile(m_root + u"/.copy-notes"_s, "not a copy of ours"));
        UpdateBackups::removeLeftovers(m_home);
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{u".copy-notes"_s, u"build-1"_s}));
    }

    void readOnlyFoldersAreCopiedAndPruned()
    {
        // A release may ship folders nobody may write: copied whole, with
        // their modes, and removed when pruned.
        QVERIFY(permissionChecksApply(true));
        // A failing QVERIFY or QCOMPARE returns from the function at once, so the setting is put
        // back by a guard and not at the end.
        const auto restore = qScopeGuard([] { permissionChecksApply(false); });
        time_t when = 1'700'000'000;
        for (const QString &build : {u"60"_s, u"61"_s, u"62"_s, u"63"_s}) {
            const QString bundle = bundleOf(build);
            // Build 60 is the oldest of the four, so the backup with the locked folder is the one
            // pruned when 63 is made.
            if (build == u"60"_s) {
                QVERIFY(QDir().mkpath(bundle + u"/builds/current/share/locked"_s));
                QVERIFY(writeBundleFile(bundle + u"/builds/current/share/locked/x.txt"_s, "x"));
                // Of the release: its bundle.json lists it.
                QVERIFY(writeBundleFile(bundle + u"/bundle.json"_s,
                                        R"({"identifier":"com.velmorrant.wallet","build":"60","files":["bin/velmorrant-wallet","share/locked/x.txt"]})"));
                // Comes after x.txt is written: a folder with mode 0555 takes no new entries while
                // permission checks apply.
                QCOMPARE(::chmod(QFile::encodeName(bundle + u"/builds/current/share/locked"_s).constData(), 0555), 0);
            }
            const QString made = UpdateBackups::backup(bundle, build, m_home);
            setModified(made, when += 60);
            if (build == u"60"_s) {
                // The copy has lost the owner's write bit like the original, and still holds its
                // file.
                QCOMPARE(QFileInfo(made + u"/share/locked"_s).permissions() & QFile::WriteOwner, QFile::Permissions());
                QVERIFY(QFile::exists(made + u"/share/locked/x.txt"_s));
            }
        }
        // That 60 is gone shows the locked folder could be emptied: removing a file needs write
        // permission on the folder around it.
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{u"build-61"_s, u"build-62"_s, u"build-63"_s}));
    }

    // The tree in place is copied, not the bundle's folder with its links,
    // nor a tree on trial beside it.
    void aBundleIsCopiedFromItsTreeInPlace()
    {
        const QString bundle = bundleOf(u"70"_s);
        // A second tree in builds/ that builds/current does not name. The backup must still say
        // build 70.
        QVERIFY(makeTree(bundle + u"/builds/"_s + UpdateBundle::newTreeName(u"71"_s), u"71"_s));
        const QString made = UpdateBackups::backup(bundle, u"70"_s, m_home);
        QVERIFY(!QFileInfo(made).isSymLink());
        QCOMPARE(UpdateBundle::read(made)->build, u"70"_s);
        QCOMPARE(QDir(made).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{u"bin"_s, u"bundle.json"_s}));
        // A plain file and no link, so the backup does not depend on the bundle it came from.
        QVERIFY(QFileInfo(made + u"/bin/velmorrant-wallet"_s).isFile());
        QVERIFY(!QFileInfo(made + u"/bin/velmorrant-wallet"_s).isSymLink());
    }

    void equalDatesKeepTheGreaterName()
    {
        QDir().mkpath(m_root);
        for (const QString &build : {u"30"_s, u"31"_s, u"32"_s}) {
            QVERIFY(makeTree(m_root + u"/build-"_s + build, build));
            // All three get the same second, which leaves the name to decide between them.
            setModified(m_root + u"/build-"_s + build, 1'700'000'000);
        }
        QVERIFY(makeTree(m_root + u"/build-33"_s, u"33"_s));
        // build-33 is the kept item and takes one of the three places. The other two go to the
        // greater names, 31 and 32, and 30 is removed.
        UpdateBackups::prune(m_root, m_root + u"/build-33"_s);
        QCOMPARE(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{u"build-31"_s, u"build-32"_s, u"build-33"_s}));
    }

    void refusals()
    {
        const QString bundle = bundleOf(u"40"_s);
        // The build names a folder: checked before anything is touched.
        for (const QString &build : {u""_s, u"4a"_s, u"unknown"_s, u"40\n"_s}) {
            QCOMPARE(failure([&] { UpdateBackups::backup(bundle, build, m_home); }), Code::writeInvalidFileName);
            QVERIFY(!QFile::exists(m_home + u"/com.velmorrant.wallet"_s));
        }
        // A leading zero is accepted and kept as written. The resulting build-040 is used again
        // below and is the one entry expected at the end.
        QCOMPARE(failure([&] { UpdateBackups::backup(bundleOf(u"040"_s), u"040"_s, m_home); }), std::nullopt);

        // The bundle must be this application of this build.
        QCOMPARE(failure([&] { UpdateBackups::backup(bundle, u"41"_s, m_home); }), Code::readNoPermission);
        const QString other = m_dir.path() + u"/other"_s;
        QVERIFY(makeBundle(other, u"40"_s, u"com.other.app"_s));
        QCOMPARE(failure([&] { UpdateBackups::backup(other, u"40"_s, m_home); }), Code::readNoPermission);
        const QString big = m_dir.path() + u"/big"_s;
        QVERIFY(makeBundle(big, u"40"_s));
        // Correct JSON with the right identifier and build, but the padding alone is 65536 bytes,
        // so the file as a whole is larger than that. It is the size that gets it refused.
        QVERIFY(writeBundleFile(big + u"/bundle.json"_s, "{\"identifier\":\"com.velmorrant.wallet\",\"build\":\"40\",\"pad\":\""
                                                          + QByteArray(65536, 'x') + "\"}"));
        QCOMPARE(failure([&] { UpdateBackups::backup(big, u"40"_s, m_home); }), Code::readNoPermission);
        // Nor the backup folder, around it or inside it.
        QCOMPARE(failure([&] { UpdateBackups::backup(m_root + u"/build-040"_s, u"40"_s, m_home); }), Code::readNoPermission);
        QCOMPARE(failure([&] { UpdateBackups::backup(m_home, u"40"_s, m_home); }), Code::readNoPermission);

        // The way there: no data folder, a link, a file in place of a folder.
        QCOMPARE(failure([&] { UpdateBackups::backup(bundle, u"40"_s, m_dir.path() + u"/missing"_s); }), Code::noSuchFile);
        // The link leads to the real data folder of this test and is refused all the same.
        QVERIFY(QFile::link(m_home, m_dir.path() + u"/linked-home"_s));
        QCOMPARE(failure([&] { UpdateBackups::backup(bundle, u"40"_s, m_dir.path() + u"/linked-home"_s); }), Code::writeNoPermission);
        const QString plainHome = m_dir.path() + u"/file-home"_s;
        QDir().mkpath(plainHome);
        QVERIFY(writeBundleFile(plainHome + u"/com.velmorrant.wallet"_s, "a file"));
        QCOMPARE(failure([&] { UpdateBackups::backup(bundle, u"40"_s, plainHome); }), Code::writeNoPermission);
        // Nothing half made stays behind.
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{u"build-040"_s});
    }

    // Another copy of the program (in a session the instance lock does not
    // see) clears what earlier runs left while this one makes a backup: the
    // copy in progress is none of that: the backup is made, and whole.
    void aCopyInProgressIsNoLeftover()
    {
        const QString bundle = m_dir.path() + u"/installed-big"_s;
        QVERIFY(makeBundle(bundle, u"90"_s));
        // Ten folders of 50 files make the copy take longer, so that the clearing can run in the
        // middle of it.
        for (int folder = 0; folder < 10; ++folder) {
            const QString path = bundle + u"/builds/current/share/%1"_s.arg(folder);
            QVERIFY(QDir().mkpath(path));
            for (int file = 0; file < 50; ++file)
                QVERIFY(writeBundleFile(path + u"/%1.txt"_s.arg(file), "filler"));
        }
        // All of it the release's own, as its bundle.json lists.
        QJsonArray listed{u"bin/velmorrant-wallet"_s};
        for (int folder = 0; folder < 10; ++folder)
            for (int file = 0; file < 50; ++file)
                listed.append(u"share/%1/%2.txt"_s.arg(folder).arg(file));
        QVERIFY(writeBundleFile(bundle + u"/bundle.json"_s,
                                QJsonDocument(QJsonObject{{u"identifier"_s, u"com.velmorrant.wallet"_s},
                                                          {u"version"_s, u"1.0.90"_s},
                                                          {u"build"_s, u"90"_s},
                                                          {u"files"_s, listed}})
                                    .toJson()));
        // Paths of all files below root, with root cut off so that lists from two places can be
        // compared, and sorted because the iterator promises no order.
        const auto files = [](const QString &root) {
            QStringList found;
            QDirIterator walk(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (walk.hasNext())
                found.append(walk.next().mid(root.size()));
            found.sort();
            return found;
        };
        // 502 names: the 500 fillers, the program and bundle.json.
        const QStringList whole = files(bundle + u"/builds/current"_s);
        QVERIFY(QDir().mkpath(m_root));
        int made = 0;
        for (int round = 0; round < 10; ++round) {
            std::atomic_bool done = false;
            // Clears over and over until the backup has returned, so it can fall at any point of
            // the copy.
            std::thread clearing([this, &done] {
                while (!done)
                    UpdateBackups::removeLeftovers(m_home);
            });
            QString backup;
            // A refused round is allowed and just not counted. The error must be caught here in
            // any case: leaving the scope with the thread unjoined would end the whole process.
            try {
                backup = UpdateBackups::backup(bundle, u"90"_s, m_home);
            } catch (const UpdateBackupError &) {
            }
            done = true;
            // Joined before any check, because a failing QCOMPARE returns and would destroy a
            // thread still running.
            clearing.join();
            if (backup.isEmpty())
                continue;
            ++made;
            QCOMPARE(files(backup), whole);
        }
        // Without this, ten refused rounds would pass without a single backup compared.
        QVERIFY(made > 0);
    }

    // Another copy of the program is stopped (Ctrl+Z, a frozen session)
    // while it makes its backup, and holds the backups' lock: this copy's
    // backup gives up after its wait instead of waiting with it for ever,
    // and nothing is made.
    void aBackupGivesUpOnAnotherCopysLock()
    {
        const QString bundle = bundleOf(u"70"_s);
        QVERIFY(QDir().mkpath(m_root));
        // A flock belongs to the open file description, so a lock taken through this descriptor
        // blocks another open of the folder even in the same process. That lets one process play
        // both copies of the program.
        int held = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Closing the descriptor drops the lock. exchange leaves -1 behind, so the guard's later
        // call does nothing after the explicit one.
        const auto release = [&held] {
            if (held >= 0)
                ::close(std::exchange(held, -1));
        };
        const auto released = qScopeGuard(release);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        // A short wait for the test. The setting outlives this function, hence the guard that puts
        // lockWaitMs back.
        UpdateBackups::setLockWaitForTests(300);
        const auto restore = qScopeGuard([] { UpdateBackups::setLockWaitForTests(UpdateBackups::lockWaitMs); });
        std::atomic_bool done = false;
        std::optional<Code> code;
        // On its own thread, so that a backup that never gives up shows as a failed test after 60
        // seconds and does not hang the run. code is read after join, when the thread has finished
        // writing it.
        std::thread making([&] {
            code = failure([&] { UpdateBackups::backup(bundle, u"70"_s, m_home); });
            done = true;
        });
        const bool gaveUp = QTest::qWaitFor([&] { return done.load(); }, 60000);
        // Must come before join: a backup still waiting for the lock can then finish, and join
        // returns. gaveUp is checked after both for the same reason.
        release();
        making.join();
        QVERIFY(gaveUp);
        QCOMPARE(code, Code::platform);
        // Empty, hidden entries included, so not even a partial copy was left.
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // Free again: the next backup is made.
        QCOMPARE(UpdateBackups::backup(bundle, u"70"_s, m_home), m_root + u"/build-70"_s);
    }

    void thePruningGuards()
    {
        // The accepted case first: right folder names, and a kept item inside with a matching
        // bundle.json. Each case below breaks one of these.
        QVERIFY(makeTree(m_root + u"/build-50"_s, u"50"_s));
        QCOMPARE(failure([&] { UpdateBackups::prune(m_root, m_root + u"/build-50"_s); }), std::nullopt);
        // A folder of another name, a kept item elsewhere or without identity.
        const QString wrongName = m_home + u"/com.velmorrant.wallet/Backups"_s;
        // The right parent, but the last folder is Backups and not UpdateBackups.
        QVERIFY(makeTree(wrongName + u"/build-50"_s, u"50"_s));
        QCOMPARE(failure([&] { UpdateBackups::prune(wrongName, wrongName + u"/build-50"_s); }), Code::writeNoPermission);
        // The last folder is right, but its parent is not the application's.
        const QString wrongParent = m_home + u"/other/UpdateBackups"_s;
        QVERIFY(makeTree(wrongParent + u"/build-50"_s, u"50"_s));
        QCOMPARE(failure([&] { UpdateBackups::prune(wrongParent, wrongParent + u"/build-50"_s); }), Code::writeNoPermission);
        // A real bundle of build 50 that lies outside the folder to prune.
        QCOMPARE(failure([&] { UpdateBackups::prune(m_root, bundleOf(u"50"_s)); }), Code::writeNoPermission);
        // An empty folder with a backup's name: there is no bundle.json to say what it is.
        QVERIFY(QDir().mkpath(m_root + u"/build-51"_s));
        QCOMPARE(failure([&] { UpdateBackups::prune(m_root, m_root + u"/build-51"_s); }), Code::writeNoPermission);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file, not
// a header: its generated code has to be compiled where the class is visible.
WALLET_TEST_GUILESS_MAIN(UpdateBackupsTest)
#include "tst_updatebackups.moc"
