/*
 * Builds small release archives and runs them through the steps of an update. verify() checks a
 * signature over the archive, unpack() writes its entries into a staging folder, and matches()
 * then compares that folder with the release announced and with the release's own list of files.
 * Each test run works in a numbered case folder of its own, so that anything written beside the
 * staging folder shows up in a listing or at a known path. The signing tool is run as a separate
 * process, as its user would run it.
 */
#include "TestMain.h"
#include "UpdateTestSupport.h"

#include "update/bundle/BundleSwap.h"
#include "update/bundle/ReleaseArchive.h"
#include "update/bundle/UpdateBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Entries = QList<ArchiveEntry>;

// Entries and Fault serve as test columns, which need types known to the meta-type system. A QList
// is known once its element type is.
Q_DECLARE_METATYPE(ArchiveEntry)
Q_DECLARE_METATYPE(ReleaseArchive::Fault)

namespace {
// A file that cannot be opened reads as empty. The test that compares key files checks their sizes
// first, so two failed reads cannot pass for two equal keys.
QByteArray keyFileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// A release archive's signature and its unpacking: whatever an archive
// holds, nothing is written outside the staging folder.
class UpdateArchiveTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Qt Test runs all data rows on one object, so the counter goes up with each row and m_dir is
    // shared by all of them.
    int m_case = 0;

    // A fresh folder holding "staging" and nothing else.
    QString freshCase()
    {
        const QString folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        QDir().mkpath(folder + u"/staging"_s);
        return folder;
    }

private Q_SLOTS:
    // The staging folder goes away while a release is unpacked into it:
    // another copy's clean-up in the bundle (a copy the instance lock does
    // not see) sets it aside, or the customer moves the bundle's folder into
    // another folder. The unpacking neither goes on into a new folder at that
    // path, which would hold only the entries after that, nor makes the
    // folders on the way again: nothing is written where the bundle was.
    void aStagingFolderTakenAwayMeanwhileFailsTheUnpacking_data()
    {
        // Two ways to lose the folder, and for the move two states to be caught in: the fillers'
        // folder already there, or still to be made.
        QTest::addColumn<bool>("bundleMoved");
        QTest::addColumn<bool>("folderNamed"); // the fillers' folder an entry of its own, or made on the way
        QTest::newRow("set aside by a copy's clean-up") << false << true;
        QTest::newRow("the bundle's folder moved") << true << true;
        QTest::newRow("moved, its folders made on the way") << true << false;
    }

    void aStagingFolderTakenAwayMeanwhileFailsTheUnpacking()
    {
        QFETCH(bool, bundleMoved);
        QFETCH(bool, folderNamed);
        const QString folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        const QString bundle = folder + u"/Wallet"_s;
        QVERIFY(makeBundle(bundle, u"1.0.0"_s, u"100"_s));
        QVERIFY(QDir().mkpath(folder + u"/elsewhere"_s));
        // The path BundleSwap names lies inside the bundle, so moving the bundle takes the staging
        // folder along. That is why this test does not use freshCase(), whose staging folder
        // stands alone.
        const QString staging = BundleSwap::stagingPathFor(bundle);
        QVERIFY(QDir().mkdir(staging));
        // Fillers first, the release's identity and program last.
        QList<ArchiveEntry> entries;
        // The progress callback first runs once the first entry is written, so this entry decides
        // what exists when the folder goes away: "share" itself, or only a README with "share"
        // still to be made.
        if (folderNamed)
            entries.append({"share/", ArchiveEntry::folder, {}, {}, 0755});
        else // written before the move; the fillers' folder comes after it
            entries.append({"README", ArchiveEntry::file, "first", {}, 0644});
        // Enough entries left after the move that an unpacking which carried on would leave
        // visible files behind.
        for (int i = 0; i < 50; ++i)
            entries.append({"share/" + QByteArray::number(i), ArchiveEntry::file, "filler", {}, 0644});
        entries += bundleEntries(u"1.0.1"_s, u"101"_s);
        const QString archive = folder + u"/release.tar.zst"_s;
        QVERIFY(writeArchive(archive, entries));
        bool cleared = false;
        QString error;
        // Starts as the value not expected, so that "disk" can only come from unpack() itself.
        ReleaseArchive::Fault fault = ReleaseArchive::Fault::archive;
        const bool unpacked = ReleaseArchive::unpack(ReleaseArchive::Archive(archive), staging, {},
                                                     [&](double) {
                                                         // The first call finds false and does the move.
                                                         // Later calls find true and return, so the folder is
                                                         // taken away once only.
                                                         if (std::exchange(cleared, true))
                                                             return;
                                                         // A rename keeps the folder and its contents alive
                                                         // under another path. A handle already open on it
                                                         // stays valid, so writes through one would succeed
                                                         // without a sign that the folder is no longer where
                                                         // it was.
                                                         if (bundleMoved)
                                                             QDir().rename(bundle, folder + u"/elsewhere/Wallet"_s);
                                                         else // as that clean-up does: set aside, then removed
                                                             QDir().rename(staging, bundle + u"/builds/.discard-1"_s);
                                                     },
                                                     &error, nullptr, &fault);
        // Without this a callback that was never called would leave the rest proving nothing about
        // a folder taken away.
        QVERIFY(cleared);
        // The disk's doing, not the release's: the customer is not told the release is broken.
        QCOMPARE(fault, ReleaseArchive::Fault::disk);
        QVERIFY2(!unpacked, qPrintable(u"unpacked into a folder that holds "_s + QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')));
        QVERIFY2(!QFileInfo::exists(staging), qPrintable(u"made again: "_s + QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')));
        QStringList beside{u"elsewhere"_s, u"release.tar.zst"_s};
        // With the bundle moved, a "Wallet" listed here would mean that the folders on the way
        // were made again. It goes to the front because the listing puts upper case first.
        if (!bundleMoved)
            beside.prepend(u"Wallet"_s);
        QCOMPARE(folderEntries(folder), beside);
    }

    void theSignatureCoversEveryByte()
    {
        const QString folder = freshCase();
        const QString archive = folder + u"/release.tar.zst"_s;
        QVERIFY(writeArchive(archive, bundleEntries(u"1.0.1"_s, u"101"_s)));
        // The helpers give signature and key as base64 text, while verify() takes the raw bytes.
        const QByteArray signature = QByteArray::fromBase64(signWithTestKey(archive).toLatin1());
        const QByteArray key = QByteArray::fromBase64(testPublicKey().toLatin1());
        QString error;
        QVERIFY2(ReleaseArchive::verify(ReleaseArchive::Archive(archive), signature, key, &error), qPrintable(error));

        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        char byte = 0;
        file.getChar(&byte);
        // Reading the byte moved the position on by one, so it is set back to overwrite the same
        // byte. XOR with 1 changes any value, and the file keeps its length.
        file.seek(file.size() / 2);
        file.putChar(char(byte ^ 0x01));
        file.close();
        // A new Archive, made after the file was closed, so that it reads the altered bytes.
        const ReleaseArchive::Archive changed(archive);
        QVERIFY(!ReleaseArchive::verify(changed, signature, key, &error));
        QVERIFY(!ReleaseArchive::verify(changed, signature, QByteArray(32, 'k'), &error));
        QVERIFY(!ReleaseArchive::verify(changed, QByteArray(), key, &error));
        // An Archive can be made for a path where no file is; the failure comes out of verify() as
        // false.
        QVERIFY(!ReleaseArchive::verify(ReleaseArchive::Archive(folder + u"/none.tar.zst"_s), signature, key, &error));
    }

    void whatIsUnpackedIsWhatWasChecked()
    {
        // The file at the archive's name is replaced after its signature was
        // checked: the unpacking still reads the bytes checked.
        const QString folder = freshCase();
        const QString path = folder + u"/release.tar.zst"_s;
        QVERIFY(writeArchive(path, bundleEntries(u"1.0.1"_s, u"101"_s)));
        const QByteArray signature = QByteArray::fromBase64(signWithTestKey(path).toLatin1());
        // One Archive object serves both verify() and unpack(). That ties the bytes unpacked to
        // the bytes checked; opening the path a second time would pick up the replacement.
        const ReleaseArchive::Archive archive(path);
        QString error;
        QVERIFY2(ReleaseArchive::verify(archive, signature, QByteArray::fromBase64(testPublicKey().toLatin1()), &error),
                 qPrintable(error));
        // The replacement is a well-formed release with another build number, so it would unpack
        // without complaint. Only the build read back, 101 and not 666, tells which file was used.
        QVERIFY(writeArchive(folder + u"/other.tar.zst"_s, bundleEntries(u"6.6.6"_s, u"666"_s)));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(folder + u"/other.tar.zst"_s, path));
        QVERIFY2(ReleaseArchive::unpack(archive, folder + u"/staging"_s, {}, {}, &error), qPrintable(error));
        const auto info = UpdateBundle::read(folder + u"/staging"_s);
        QVERIFY(info);
        QCOMPARE(info->build, u"101"_s);
    }

    void aGoodBundleUnpacks()
    {
        const QString folder = freshCase();
        const QString archive = folder + u"/release.tar.zst"_s;
        Entries entries = bundleEntries(u"1.0.1"_s, u"101"_s);
        // An entry for the archive's own root has to be accepted: it stands for the staging
        // folder, which is already there.
        entries.prepend({"./", ArchiveEntry::folder, {}, {}, 0755});
        // A symbolic link's target is read from the link's own folder, so "v1" means lib/v1. A
        // hard link's target is named from the archive's root, hence the full "lib/v1/data.txt".
        entries += {{"lib/v1/data.txt", ArchiveEntry::file, "data", {}, 0644},
                    {"lib/current", ArchiveEntry::link, {}, "v1", 0777},
                    {"lib/chained", ArchiveEntry::link, {}, "current/data.txt", 0777},
                    {"lib/v1/same.txt", ArchiveEntry::hardlink, {}, "lib/v1/data.txt", 0644}};
        // The list of files is added last, when all entries are known. Without it matches() would
        // refuse the release further down.
        QVERIFY(writeArchive(archive, listFiles(entries)));
        const QString staging = folder + u"/staging"_s;
        QList<double> progress;
        QString error;
        QVERIFY2(ReleaseArchive::unpack(ReleaseArchive::Archive(archive), staging, {}, [&](double f) { progress.append(f); }, &error), qPrintable(error));
        QCOMPARE(progress.last(), 1.0);
        // Progress may repeat a value but never go back, and it ends at exactly 1.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // symLinkTarget() gives an absolute path even though the link holds just "v1".
        QCOMPARE(QFile::symLinkTarget(staging + u"/lib/current"_s), staging + u"/lib/v1"_s);
        QCOMPARE(QFileInfo(staging + u"/lib/chained"_s).canonicalFilePath(), staging + u"/lib/v1/data.txt"_s);
        QVERIFY(QFileInfo(staging + u"/bin/velmorrant-wallet"_s).isExecutable());

        UpdateItem item;
        item.version = u"1.0.1"_s;
        item.build = u"101"_s;
        // The third argument is the build the release must be newer than: 101 passes over 100, but
        // not over 101. Version and build must also agree with what the unpacked bundle says of
        // itself.
        QVERIFY2(ReleaseArchive::matches(staging, item, u"100"_s, &error), qPrintable(error));
        QVERIFY(!ReleaseArchive::matches(staging, item, u"101"_s, &error)); // not newer
        item.version = u"1.0.2"_s;
        QVERIFY(!ReleaseArchive::matches(staging, item, u"100"_s, &error)); // not the one announced
    }

    // A release says what it installs, and holds nothing else: an update
    // later moves and removes only that.
    void aReleaseHoldsOnlyTheFilesItLists_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("refusal");
        // Two entries beyond the plain bundle, so that the list has to cover a folder and a file
        // in it as well. Whatever a row adds after listFiles() is missing from the list.
        const Entries release = bundleEntries(u"1.0.1"_s, u"101"_s)
            + Entries{{"share/", ArchiveEntry::folder, {}, {}, 0755}, {"share/a.txt", ArchiveEntry::file, "a", {}, 0644}};
        QTest::newRow("every file listed") << listFiles(release) << QString();
        QTest::newRow("no list") << release << u"does not list its files"_s;
        QTest::newRow("a file it does not list")
            << listFiles(release) + Entries{{"share/b.txt", ArchiveEntry::file, "b", {}, 0644}} << u"share/b.txt"_s;
        QTest::newRow("a folder it does not list")
            << listFiles(release) + Entries{{"opt/", ArchiveEntry::folder, {}, {}, 0755}} << u"opt"_s;
    }

    void aReleaseHoldsOnlyTheFilesItLists()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, refusal);
        const QString folder = freshCase();
        const QString archive = folder + u"/release.tar.zst"_s;
        QVERIFY(writeArchive(archive, entries));
        const QString staging = folder + u"/staging"_s;
        QString error;
        // Unpacking succeeds in every row, the refused ones too. The list is compared only by
        // matches(), once everything is on disk.
        QVERIFY2(ReleaseArchive::unpack(ReleaseArchive::Archive(archive), staging, {}, {}, &error), qPrintable(error));
        UpdateItem item;
        item.version = u"1.0.1"_s;
        item.build = u"101"_s;
        // An empty refusal means the release is accepted. Otherwise the error must name the
        // missing list or the entry at fault, so a refusal for some other reason does not pass.
        QCOMPARE(ReleaseArchive::matches(staging, item, u"100"_s, &error), refusal.isEmpty());
        if (!refusal.isEmpty())
            QVERIFY2(error.contains(refusal), qPrintable(error));
    }

    void modesLoseGroupAndOtherWrite()
    {
        // Kept as archived but for group and other write: nothing in the
        // installed bundle is writable by anyone but its owner.
        const QString folder = freshCase();
        const QString archive = folder + u"/release.tar.zst"_s;
        Entries entries = bundleEntries(u"1.0.1"_s, u"101"_s);
        entries += {{"share/", ArchiveEntry::folder, {}, {}, 0777},
                    {"share/open.txt", ArchiveEntry::file, "x", {}, 0666},
                    {"share/tool", ArchiveEntry::file, "x", {}, 0775},
                    {"share/private.txt", ArchiveEntry::file, "x", {}, 0600}};
        QVERIFY(writeArchive(archive, entries));
        const QString staging = folder + u"/staging"_s;
        QString error;
        QVERIFY2(ReleaseArchive::unpack(ReleaseArchive::Archive(archive), staging, {}, {}, &error), qPrintable(error));
        // lstat reports the entry itself and does not follow a link. The mask 07777 keeps the
        // set-id and sticky bits, so one of those left over would fail the comparison.
        const auto mode = [&](const char *name) {
            struct stat st {};
            ::lstat(QFile::encodeName(staging + u'/' + QLatin1StringView(name)).constData(), &st);
            return int(st.st_mode & 07777);
        };
        // Only the bits 022 are taken away: 0777 becomes 0755, 0666 becomes 0644 and 0775 becomes
        // 0755. The private file stays at 0600, so no permission is added either.
        QCOMPARE(mode("share"), 0755);
        QCOMPARE(mode("share/open.txt"), 0644);
        QCOMPARE(mode("share/tool"), 0755);
        QCOMPARE(mode("share/private.txt"), 0600);
        QCOMPARE(mode("bin/velmorrant-wallet"), 0755);
    }

    void foldersTheArchiveDoesNotListLoseGroupWriteToo_data()
    {
        QTest::addColumn<int>("mask");
        // A folder made with mode 0777 ends up as 0775 under this mask and as 0777 under the next,
        // so the write bits have to be removed by the unpacking and not by the umask.
        QTest::newRow("umask 002") << 002;
        QTest::newRow("umask 000") << 000;
    }

    void foldersTheArchiveDoesNotListLoseGroupWriteToo()
    {
        // "lib/" and "lib/plugins/" are made on the way, with the umask's modes.
        QFETCH(int, mask);
        // The staging folder is not made here but further down, under the row's mask, because its
        // own mode is checked too.
        const QString folder = m_dir.path() + u"/case-%1"_s.arg(++m_case);
        const QString archive = folder + u"/release.tar.zst"_s;
        QVERIFY(QDir().mkpath(folder));
        Entries entries = bundleEntries(u"1.0.1"_s, u"101"_s);
        entries.append({"lib/plugins/x.so", ArchiveEntry::file, "x", {}, 0644});
        QVERIFY(writeArchive(archive, entries));
        // The umask belongs to the whole process. Results are kept in variables until it is
        // restored, since a failing QVERIFY returns at once and would leave the mask in place for
        // later tests.
        const mode_t before = ::umask(mode_t(mask));
        const QString staging = folder + u"/staging"_s;
        const bool made = QDir().mkpath(staging);
        QString error;
        const bool unpacked = made && ReleaseArchive::unpack(ReleaseArchive::Archive(archive), staging, {}, {}, &error);
        ::umask(before);
        QVERIFY2(unpacked, qPrintable(error));
        // The empty name is the staging folder itself.
        for (const char *name : {"", "/lib", "/lib/plugins", "/lib/plugins/x.so", "/bin"}) {
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(staging + QLatin1StringView(name)).constData(), &st), 0);
            QVERIFY2(!(st.st_mode & (S_IWGRP | S_IWOTH)), qPrintable(u"%1: %2"_s.arg(QLatin1StringView(name)).arg(st.st_mode & 07777, 0, 8)));
        }
    }

    // Whose fault a failed unpacking was is said by the step that failed,
    // never read from its text: the customer is told the release failed its
    // check, or that the disk did not take it.
    void whoseFaultAFailedUnpackingIs_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<qint64>("fileLimit"); // the largest file this process may write; 0: none
        QTest::addColumn<ReleaseArchive::Fault>("fault");
        const auto file = [](const QByteArray &name, const QByteArray &data = "x") {
            return ArchiveEntry{name, ArchiveEntry::file, data, {}, 0644};
        };
        QTest::newRow("an entry refused") << Entries{file("../outside-written")} << qint64(0) << ReleaseArchive::Fault::archive;
        // The file system refuses the 300-byte name, as Linux takes at most 255 bytes. The fault
        // is still the archive's, because no disk would accept that entry.
        QTest::newRow("a name no file system takes")
            << Entries{file("share/" + QByteArray(300, 'n'))} << qint64(0) << ReleaseArchive::Fault::archive;
        // 256 KiB against a limit of 64 KiB, so the write fails part of the way through the file.
        QTest::newRow("a file larger than the disk takes")
            << Entries{file("share/large", QByteArray(256 * 1024, 'x'))} << qint64(64 * 1024) << ReleaseArchive::Fault::disk;
    }
    void whoseFaultAFailedUnpackingIs()
    {
        QFETCH(Entries, entries);
        QFETCH(qint64, fileLimit);
        QFETCH(ReleaseArchive::Fault, fault);
        const QString folder = freshCase();
        const QString archive = folder + u"/release.tar.zst"_s;
        // Written before the limit is set, so that only the unpacking runs into it.
        QVERIFY(writeArchive(archive, bundleEntries(u"1.0.1"_s, u"101"_s) + entries));
        // A disk that takes no more: writes past the limit fail with EFBIG.
        rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that
        // unpack() can report.
        const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
        // Runs on every way out, a failed check included. A limit left in place would break the
        // writes of later tests.
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            ::signal(SIGXFSZ, previousSignal);
        });
        if (fileLimit) {
            // Only the soft limit is lowered. An ordinary process cannot raise its hard limit
            // again, so that one stays as it was.
            const rlimit limited{rlim_t(fileLimit), before.rlim_max};
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        QString error;
        // Starts as the opposite of the fault expected, so a value unpack() never set cannot pass.
        ReleaseArchive::Fault found = fault == ReleaseArchive::Fault::disk ? ReleaseArchive::Fault::archive
                                                                          : ReleaseArchive::Fault::disk;
        QVERIFY(!ReleaseArchive::unpack(ReleaseArchive::Archive(archive), folder + u"/staging"_s, {}, {}, &error,
                                        nullptr, &found));
        QVERIFY(!error.isEmpty());
        QVERIFY2(found == fault, qPrintable(error));
    }

    void anUnpackStopsAtTheNextEntryWhenAsked()
    {
        const QString folder = freshCase();
        const QString archive = folder + u"/release.tar.zst"_s;
        Entries entries = bundleEntries(u"1.0.1"_s, u"101"_s);
        for (int i = 0; i < 200; ++i)
            entries.append({"share/" + QByteArray::number(i) + ".txt", ArchiveEntry::file, "x", {}, 0644});
        QVERIFY(writeArchive(archive, entries));
        // Passed by pointer and read while the unpacking runs. It is atomic because such a request
        // may come from another thread, though here the callback sets it.
        std::atomic_bool stop = false;
        int entriesRead = 0;
        QString error;
        // Asked while the first entry is written.
        QVERIFY(!ReleaseArchive::unpack(
            ReleaseArchive::Archive(archive), folder + u"/staging"_s, {},
            [&](double) {
                ++entriesRead;
                stop = true;
            },
            &error, &stop));
        QCOMPARE(error, u"stopped"_s);
        QCOMPARE(entriesRead, 1);
        // The entry being written is finished and the next one is not begun: one progress call,
        // and only the archive's first entry in the folder.
        QCOMPARE(folderEntries(folder + u"/staging"_s), QStringList{u"bundle.json"_s});
    }

    // Runs the tool's keygen, sign and verify in turn, then keygen again over the same files. The
    // first keygen may replace a public key file; the second must stop because the secret key
    // exists.
    void theSigningToolWritesAnOwnerOnlyKeyAndNeverOverwritesOne()
    {
        const QString folder = freshCase();
        const QString secret = folder + u"/key.secret"_s;
        const QString pub = folder + u"/key.public"_s;
        // Over a public key file that was open and linked elsewhere.
        QFile old(pub);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();
        // A hard link is a second name for the same file. Together with the handle opened next, it
        // shows whether keygen put a new file at the public key's name or wrote into the old one.
        QVERIFY(::link(QFile::encodeName(pub).constData(), QFile::encodeName(folder + u"/key.link"_s).constData()) == 0);
        QFile held(pub);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QProcess tool;
        tool.start(QStringLiteral(WALLET_UPDATE_SIGN), {u"keygen"_s, secret, pub});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
        // Owner read and write only, whatever umask the test was started with.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QVERIFY(QFileInfo(secret).size() > 64);
        QVERIFY(QFileInfo(pub).size() > 40);
        // The old file, wherever it is still reached, keeps the old text.
        QCOMPARE(held.readAll(), QByteArray("old\n"));
        QFile linked(folder + u"/key.link"_s);
        QVERIFY(linked.open(QIODevice::ReadOnly));
        QCOMPARE(linked.readAll(), QByteArray("old\n"));
        // The full listing also shows that the tool left no temporary file behind.
        QCOMPARE(folderEntries(folder), (QStringList{u"key.link"_s, u"key.public"_s, u"key.secret"_s, u"staging"_s}));
        // It signs with the new key.
        const QString archive = folder + u"/release.tar.zst"_s;
        QVERIFY(writeArchive(archive, bundleEntries(u"1.0.1"_s, u"101"_s)));
        QProcess sign;
        sign.start(QStringLiteral(WALLET_UPDATE_SIGN), {u"sign"_s, secret, archive});
        QVERIFY(sign.waitForFinished(10000));
        const QString signature = QString::fromLatin1(sign.readAllStandardOutput().trimmed());
        // True only if the tool ends in time with exit code 0. The key file is read anew by each
        // run, so the call at the end tests the key as it is then.
        const auto verified = [&] {
            QProcess verify;
            verify.start(QStringLiteral(WALLET_UPDATE_SIGN), {u"verify"_s, pub, archive, signature});
            return verify.waitForFinished(10000) && verify.exitCode() == 0;
        };
        QVERIFY(verified());

        // A second keygen over that secret key (the only copy of the one
        // releases are signed with) is refused, and changes nothing.
        const QByteArray kept = keyFileText(secret);
        // Both files are kept for comparison: the refusal has to come before the public key is
        // replaced, or the pair would no longer belong together.
        const QByteArray keptPublic = keyFileText(pub);
        QProcess again;
        again.start(QStringLiteral(WALLET_UPDATE_SIGN), {u"keygen"_s, secret, pub});
        QVERIFY(again.waitForFinished(10000));
        QCOMPARE(again.exitCode(), 1);
        QVERIFY2(again.readAllStandardError().contains("never overwritten"), "the refusal says why");
        QCOMPARE(keyFileText(secret), kept);
        QCOMPARE(keyFileText(pub), keptPublic);
        QCOMPARE(folderEntries(folder), (QStringList{u"key.link"_s, u"key.public"_s, u"key.secret"_s, u"release.tar.zst"_s, u"staging"_s}));
        QVERIFY(verified());
    }

    void hostileEntriesAreRefused_data()
    {
        QTest::addColumn<Entries>("entries");
        // An absolute path into the test's shared folder. The "../" names lead to the case folder
        // instead, so the two kinds of escape are looked for in different places.
        const QByteArray outside = QFile::encodeName(m_dir.path()) + "/outside-written";
        auto file = [](const QByteArray &name, int mode = 0644) {
            return ArchiveEntry{name, ArchiveEntry::file, "pwned", {}, mode};
        };
        auto link = [](const QByteArray &name, const QByteArray &target) {
            return ArchiveEntry{name, ArchiveEntry::link, {}, target, 0777};
        };
        QTest::newRow("upward name") << Entries{file("../outside-written")};
        QTest::newRow("upward inside a name") << Entries{file("bin/../../outside-written")};
        QTest::newRow("absolute name") << Entries{file(outside)};
        QTest::newRow("link upward") << Entries{link("out", "../"), file("out/outside-written")};
        QTest::newRow("link upward from a folder") << Entries{link("lib/out", "../../..")};
        QTest::newRow("absolute link") << Entries{link("etc", "/etc")};
        // The target stays within the staging folder, yet writing through any link is refused.
        QTest::newRow("write through an inner link") << Entries{link("here", "."), file("here/x")};
        QTest::newRow("link to itself, then upward") << Entries{link("d", "."), link("d/up", "..")};
        // Each link stays inside read alone; followed one through the other
        // they lead out.
        QTest::newRow("chain of links upward") << Entries{link("x/l1", ".."), link("l2", "x/l1/..")};
        // When l2 is made there is no "a" yet and "a/.." looks like the staging folder. Once "a"
        // points to ".", the same path leads one folder higher, so links must be judged together
        // and not only when each is read.
        QTest::newRow("link made later where an earlier one passes")
            << Entries{link("l2", "a/.."), link("a", ".")};
        // Following p and q never ends by itself, so the check has to give up on a loop and
        // refuse.
        QTest::newRow("links in a loop, then upward") << Entries{link("p", "q"), link("q", "p"), link("r", "p/..")};
        QTest::newRow("hard link out") << Entries{{"passwd", ArchiveEntry::hardlink, {}, "/etc/passwd", 0644}};
        QTest::newRow("hard link to nothing earlier") << Entries{{"x", ArchiveEntry::hardlink, {}, "bin/velmorrant-wallet2", 0644}};
        QTest::newRow("device") << Entries{{"null", ArchiveEntry::device, {}, {}, 0666}};
        QTest::newRow("pipe") << Entries{{"pipe", ArchiveEntry::pipe, {}, {}, 0666}};
        QTest::newRow("set-user-id") << Entries{file("bin/tool", 04755)};
        QTest::newRow("set-group-id") << Entries{file("bin/tool", 02755)};
        QTest::newRow("sticky folder") << Entries{{"tmp/", ArchiveEntry::folder, {}, {}, 01777}};
        // The test puts a bundle.json before every row's entries, so this is the second of that
        // name.
        QTest::newRow("repeated name") << Entries{file("bundle.json")};
        // With the bundle.json in front these make six entries, one over the limit of five.
        QTest::newRow("too many entries") << Entries{file("a"), file("b"), file("c"), file("d"), file("e")};
        // 5000 bytes in one entry, over the 4096 allowed for the whole release.
        QTest::newRow("too many bytes") << Entries{{"big", ArchiveEntry::file, QByteArray(5000, 'x'), {}, 0644}};
    }

    void hostileEntriesAreRefused()
    {
        QFETCH(Entries, entries);
        const QString folder = freshCase();
        // Kept beside the case folder and not in it, so that the listing below must show the
        // staging folder alone. freshCase() has already raised m_case, so the number is that of
        // this row.
        const QString archive = m_dir.path() + u"/hostile-%1.tar.zst"_s.arg(m_case);
        // A good entry comes first, so the refusal has to come in the middle of an unpacking and
        // not merely at its start.
        Entries all = Entries{{"bundle.json", ArchiveEntry::file, "{}", {}, 0644}} + entries;
        QVERIFY(writeArchive(archive, all));
        // Small limits: the bundle is three entries and a few bytes.
        ReleaseArchive::Limits limits;
        limits.maxEntries = 5;
        limits.maxBytes = 4096;
        QString error;
        QVERIFY(!ReleaseArchive::unpack(ReleaseArchive::Archive(archive), folder + u"/staging"_s, limits, {}, &error));
        QVERIFY(!error.isEmpty());
        // Entries written before the refusal may remain inside the staging folder. The rule
        // checked is that nothing appears beside it.
        QCOMPARE(folderEntries(folder), QStringList{u"staging"_s});
        QVERIFY(!QFile::exists(m_dir.path() + u"/outside-written"_s));
        QVERIFY(!QFile::exists(m_dir.path() + u"/x"_s));
        struct stat st {};
        // lstat finds a node of any kind without opening it, so -1 means that no device was made
        // at that name.
        QCOMPARE(::lstat(QFile::encodeName(folder + u"/staging/null"_s).constData(), &st), -1);
    }
};

WALLET_TEST_GUILESS_MAIN(UpdateArchiveTest)
#include "tst_updatearchive.moc"
