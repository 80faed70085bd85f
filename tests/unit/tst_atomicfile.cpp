/*
 * Drives AtomicFile against real temporary folders and compares what is on disk before and after
 * each step. The normal path is construct, open(), some write() calls, then commit(), with new
 * bytes going into a hidden temporary until commit() moves it onto the target. Other tests leave
 * that path early, by scope exit or by a refusal at create, write or commit, and read the failed
 * step from AtomicFileError. The helpers list folders, read bytes and read modes, so a leftover
 * temporary or a changed target shows up. The umask and the file size limit belong to the whole
 * process, so tests that alter them put them back.
 */
#include "TestMain.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
const QString prefix = u".Dodazu-export-"_s;

// Hidden entries are listed too, because the temporary's name starts with a dot and a leftover
// would otherwise go unseen. Sorting by name keeps the comparisons stable.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives the marker text, so a missing target is told apart from an
// empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
// which cannot pass for the expected 0600.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Lowers the file size limit for a scope, so that writes past it fail with
// EFBIG instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The signal is ignored before the limit drops, since SIGXFSZ ends a process by default.
        // The old handler is kept for the destructor.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        // Just the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process can raise the soft one again afterwards.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // Undone in reverse order: the limit is back before the signal regains its old effect.
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

// The target changes in one step or not at all, and no temporary is left.
class AtomicFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesInPiecesAndMovesOntoTheTarget_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("umask");
        QTest::newRow("new target") << false << 022;
        QTest::newRow("replaces a file") << true << 022;
        // With a umask of 0 nothing is masked off, so the 0600 checked later has to come from
        // AtomicFile itself and not from the environment.
        QTest::newRow("open umask") << false << 0;
    }

    void writesInPiecesAndMovesOntoTheTarget()
    {
        QFETCH(bool, existing);
        QFETCH(int, umask);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        if (existing) {
            put(target, "old contents");
            // Gives the old file mode 0604, which differs from the 0600 expected after the commit.
            // The replaced file's mode is therefore seen not to carry over.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        }
        // The umask matters when the temporary is created, so it is changed just around open() and
        // restored before other files are made.
        const mode_t oldMask = ::umask(mode_t(umask));
        AtomicFile file(target, prefix);
        file.open();
        ::umask(oldMask);

        // The temporary sits beside the target, hidden, owner-only, named
        // by the prefix and an upper-case UUID; the target is as it was.
        const QString temporary = file.temporaryPath();
        QCOMPARE(QFileInfo(temporary).absolutePath(), QFileInfo(target).absolutePath());
        static const QRegularExpression name(QRegularExpression::anchoredPattern(
            u"\\.Dodazu-export-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"_s));
        QVERIFY2(name.match(QFileInfo(temporary).fileName()).hasMatch(), qPrintable(temporary));
        QCOMPARE(modeOf(temporary), mode_t(0600));

        file.write("first;");
        file.write(QByteArray(100000, 'x'));
        // An empty write is accepted and adds nothing: the final contents are the 6 bytes of
        // "first;" plus 100000 more.
        file.write("");
        // After the writes the target still holds its old bytes, or is still absent, which reads
        // as the marker.
        QCOMPARE(contents(target), existing ? QByteArray("old contents") : QByteArray("<unreadable>"));
        file.commit();

        QCOMPARE(contents(target), QByteArray("first;") + QByteArray(100000, 'x'));
        QCOMPARE(modeOf(target), mode_t(0600));
        QCOMPARE(entries(dir.path()), QStringList{u"out.csv"_s});
        // After the commit there is no temporary left to name, so the path is empty.
        QVERIFY(file.temporaryPath().isEmpty());
    }

    void endingWithoutCommitLeavesTheTargetAndNoTemporary()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        put(target, "keep me");
        {
            AtomicFile file(target, prefix);
            file.open();
            file.write("half written");
            // The target and the temporary, which shows that the temporary really existed before
            // the scope ended.
            QCOMPARE(entries(dir.path()).size(), 2);
        }
        QCOMPARE(contents(target), QByteArray("keep me"));
        QCOMPARE(entries(dir.path()), QStringList{u"out.csv"_s});
    }

    void aFolderThatRefusesTheFileFailsAtCreate_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << u"missing/deeper"_s;
        QTest::newRow("a file, not a folder") << u"plain.txt"_s;
    }

    void aFolderThatRefusesTheFileFailsAtCreate()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        put(dir.filePath(u"plain.txt"_s), "x");
        AtomicFile file(dir.filePath(folder + u"/out.csv"_s), prefix);
        try {
            file.open();
            QFAIL("opened");
        } catch (const AtomicFileError &error) {
            QCOMPARE(error.step(), AtomicFileError::Step::Create);
            // The system's error number must have been captured; 0 would mean that no cause was
            // recorded.
            QVERIFY(error.error() != 0);
        }
        QVERIFY(!file.isOpen());
        QCOMPARE(entries(dir.path()), QStringList{u"plain.txt"_s});
    }

    void aFailedWriteRemovesTheTemporary()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        put(target, "keep me");
        AtomicFile file(target, prefix);
        file.open();
        {
            FileSizeLimit limit(4096);
            // The first 1000 bytes fit under the limit of 4096. The next 10000 would end at 11000,
            // so that write has to fail part of the way through.
            file.write(QByteArray(1000, 'a'));
            try {
                file.write(QByteArray(10000, 'b'));
                QFAIL("wrote past the limit");
            } catch (const AtomicFileError &error) {
                QCOMPARE(error.step(), AtomicFileError::Step::Write);
                QCOMPARE(error.error(), EFBIG);
            }
        }
        QVERIFY(!file.isOpen());
        QCOMPARE(contents(target), QByteArray("keep me"));
        QCOMPARE(entries(dir.path()), QStringList{u"out.csv"_s});
        // The failed write has already closed the file and removed the temporary, so a later
        // commit must throw instead of touching the target.
        QVERIFY_THROWS_EXCEPTION(AtomicFileError, file.commit());
    }

    void aTargetThatCannotBeReplacedFailsAtCommit()
    {
        // A folder with contents in the target's place: rename(2) refuses.
        QTemporaryDir dir;
        const QString target = dir.filePath(u"out.csv"_s);
        QVERIFY(QDir(dir.path()).mkpath(u"out.csv/inside"_s));
        AtomicFile file(target, prefix);
        file.open();
        file.write("data");
        try {
            file.commit();
            QFAIL("committed");
        } catch (const AtomicFileError &error) {
            QCOMPARE(error.step(), AtomicFileError::Step::Commit);
        }
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(entries(dir.path()), QStringList{u"out.csv"_s});
    }

    void aSymbolicLinkAtTheTargetIsReplacedNotFollowed()
    {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(u"elsewhere.txt"_s);
        put(elsewhere, "not yours");
        const QString target = dir.filePath(u"out.csv"_s);
        // The link points at a file with its own contents. Writing through it would change
        // elsewhere.txt, while a rename replaces the link itself.
        QVERIFY(QFile::link(elsewhere, target));
        AtomicFile file(target, prefix);
        file.open();
        file.write("new");
        file.commit();
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(contents(target), QByteArray("new"));
        QCOMPARE(contents(elsewhere), QByteArray("not yours"));
    }
};

WALLET_TEST_GUILESS_MAIN(AtomicFileTest)
#include "tst_atomicfile.moc"
