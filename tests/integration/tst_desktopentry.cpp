#include "TestMain.h"

#include "app/WalletApp.h"
#include "buildsettings.h"
#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

// The program as a desktop shows it, installed with `cmake --install` into a
// folder of its own, which it lays out as an updatable bundle: the desktop
// entry passes the distribution's validator, names the installed program and
// the icon, and the icon is in the hicolor theme at every size a desktop asks
// for, the same pictures the window shows.
class DesktopEntryTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;
    QString m_entryPath;
    QHash<QString, QString> m_entry;

    struct Run {
        int code = -1;
        QString output;
    };
    // `cmake --install` into prefix; staged under destdir when one is given.
    // From workingFolder when one is given (a relative prefix is its).
    static Run install(const QString &prefix, const QString &destdir = QString(), const QString &workingFolder = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DESTDIR"_s);
        if (!destdir.isEmpty())
            environment.insert(u"DESTDIR"_s, destdir);
        return run(QStandardPaths::findExecutable(u"cmake"_s), {u"--install"_s, QStringLiteral(WALLET_BINARY_DIR), u"--prefix"_s, prefix},
                   environment, workingFolder);
    }

    // The names in folder, hidden ones too, sorted.
    static QStringList namesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static Run run(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                   const QString &workingFolder = QString())
    {
        QProcess process;
        if (!workingFolder.isEmpty())
            process.setWorkingDirectory(workingFolder);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll()).trimmed()};
    }

    // The keys of the [Desktop Entry] group.
    static QHash<QString, QString> readEntry(const QString &path)
    {
        QHash<QString, QString> keys;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return keys;
        bool inGroup = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'['))
                inGroup = line == u"[Desktop Entry]"_s;
            else if (inGroup && line.contains(u'=') && !line.startsWith(u'#'))
                keys.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
        }
        return keys;
    }

    static QList<int> pictureSizes() { return {16, 24, 32, 48, 64, 128, 256}; }

    QString themePath(const QString &size, const QString &suffix) const
    {
        return m_prefix.filePath(u"share/icons/hicolor/%1/apps/%2.%3"_s.arg(size, m_entry.value(u"Icon"_s), suffix));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(u"cmake"_s).isEmpty(), "cmake is not on the PATH");
        const Run installed = install(m_prefix.path());
        QVERIFY2(installed.code == 0, qPrintable(installed.output));
        m_entryPath = m_prefix.filePath(u"share/applications/com.velmorrant.wallet.desktop"_s);
        QVERIFY2(QFileInfo(m_entryPath).isFile(), qPrintable(m_entryPath));
        m_entry = readEntry(m_entryPath);
    }

    // The prefix is an updatable bundle from its first build: the install's
    // tree in builds/, in place, and a link at the top for each entry of the
    // tree, so that bin/velmorrant-wallet and bundle.json name the build in
    // place. The tree's bundle.json lists every file the install put there,
    // and nothing else: an update moves those only.
    void theBundleListsTheFilesInstalled()
    {
        const auto tree = UpdateBundle::contents(m_prefix.path());
        QVERIFY(tree);
        const auto info = UpdateBundle::read(*tree);
        QVERIFY(info);
        QCOMPARE(info->build, QStringLiteral(WALLET_BUILD));
        QVERIFY(info->files);
        QStringList installed;
        QDirIterator it(*tree, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(*tree).relativeFilePath(it.next());
            if (path != u"bundle.json"_s)
                installed.append(path);
        }
        installed.sort();
        QStringList listed = *info->files;
        listed.sort();
        QCOMPARE(listed, installed);
        QVERIFY(listed.contains(u"bin/velmorrant-wallet"_s));
        QCOMPARE(UpdateBundle::otherEntryOfBundle(m_prefix.path()), std::nullopt);

        const QString builds = m_prefix.filePath(u"builds"_s);
        QCOMPARE(namesIn(builds), (QStringList{QFileInfo(*tree).fileName(), u"current"_s}));
        QCOMPARE(namesIn(m_prefix.path()), (QStringList{u"bin"_s, u"builds"_s, u"bundle.json"_s, u"share"_s}));
        // Relative links inside the folder: it moves and copies whole.
        QCOMPARE(UpdateFiles::linkTarget(builds + u"/current"_s), QFileInfo(*tree).fileName());
        for (const QString &entry : {u"bin"_s, u"bundle.json"_s, u"share"_s}) {
            QCOMPARE(UpdateFiles::linkTarget(m_prefix.filePath(entry)), u"builds/current/"_s + entry);
            QCOMPARE(QFileInfo(m_prefix.filePath(entry)).canonicalFilePath(), QFileInfo(*tree + u'/' + entry).canonicalFilePath());
        }
        QCOMPARE(UpdateBundle::locate(m_prefix.filePath(u"bin/velmorrant-wallet"_s)), m_prefix.path());
        QVERIFY(BundleSwap::canPutInPlace(m_prefix.path()));
    }

    // Copied whole (`cp -a`, as a file manager copies) into another folder,
    // the bundle is one there too, with the same build in place; installed
    // into again, the new install's tree takes the place with one rename and
    // the one it replaced goes at the next start.
    void anInstalledBundleCopiedElsewhereOrInstalledAgain()
    {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString copy = elsewhere.filePath(u"Dodazu"_s);
        QCOMPARE(run(u"cp"_s, {u"-a"_s, m_prefix.path(), copy}).code, 0);
        const auto tree = UpdateBundle::contents(copy);
        QVERIFY(tree);
        QVERIFY(tree->startsWith(copy + u"/builds/"_s));
        QCOMPARE(UpdateBundle::locate(copy + u"/bin/velmorrant-wallet"_s), copy);
        QCOMPARE(UpdateBundle::otherEntryOfBundle(copy), std::nullopt);

        const Run again = install(copy);
        QVERIFY2(again.code == 0, qPrintable(again.output));
        const auto replaced = UpdateBundle::contents(copy);
        QVERIFY(replaced && *replaced != *tree);
        QCOMPARE(UpdateBundle::otherEntryOfBundle(copy), std::nullopt);
        QCOMPARE(namesIn(copy + u"/builds"_s).size(), 3);
        BundleSwap::repair(copy);
        UpdateFiles::waitForRemovals();
        QCOMPARE(namesIn(copy + u"/builds"_s), (QStringList{QFileInfo(*replaced).fileName(), u"current"_s}));
        QCOMPARE(namesIn(elsewhere.path()), QStringList{u"Dodazu"_s});
    }

    // Installed into a folder given relatively (to the working folder, as
    // CMake's own steps take it), or whose name holds brackets, "*", "?" or
    // spaces, or staged for a package, the install lays out a whole bundle
    // there, found from its program's path, and its manifest lists the
    // tree's files where they are; a name with ";" (a list's separator to
    // CMake) stops the install before anything is made.
    void anInstallIntoAnyFolderLaysOutAWholeBundle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("laidOut");
        QTest::addColumn<bool>("staged");
        QTest::newRow("a relative prefix") << u"Dodazu"_s << true << true << false;
        QTest::newRow("brackets") << u"Dodazu [beta]"_s << false << true << false;
        QTest::newRow("brackets, given relatively") << u"Apps [x]/Dodazu"_s << true << true << false;
        QTest::newRow("a star and a question mark") << u"Do*az? now"_s << false << true << false;
        QTest::newRow("staged for a package") << u"opt/Dodazu"_s << false << true << true;
        QTest::newRow("a semicolon") << u"Dodazu;beta"_s << false << false << false;
    }

    void anInstallIntoAnyFolderLaysOutAWholeBundle()
    {
        QFETCH(QString, name);
        QFETCH(bool, relative);
        QFETCH(bool, laidOut);
        QFETCH(bool, staged);
        QTemporaryDir working;
        QVERIFY(working.isValid());
        const QString folder = working.filePath(name);
        const Run installed = staged ? install(u'/' + name, working.path())
                                     : install(relative ? name : folder, QString(), working.path());
        if (!laidOut) {
            QVERIFY2(installed.code != 0 && installed.output.simplified().contains(u"holds a semicolon"_s),
                     qPrintable(installed.output));
            QCOMPARE(namesIn(working.path()), QStringList());
            return;
        }
        QVERIFY2(installed.code == 0, qPrintable(installed.output));
        QCOMPARE(namesIn(folder), (QStringList{u"bin"_s, u"builds"_s, u"bundle.json"_s, u"share"_s}));
        const auto tree = UpdateBundle::contents(folder);
        QVERIFY(tree);
        QCOMPARE(namesIn(folder + u"/builds"_s), (QStringList{QFileInfo(*tree).fileName(), u"current"_s}));
        const auto info = UpdateBundle::read(*tree);
        QVERIFY(info && info->files && info->files->contains(u"bin/velmorrant-wallet"_s));
        QCOMPARE(UpdateBundle::locate(folder + u"/bin/velmorrant-wallet"_s), QFileInfo(folder).canonicalFilePath());
        QCOMPARE(UpdateBundle::otherEntryOfBundle(folder), std::nullopt);
        QVERIFY(BundleSwap::canPutInPlace(folder));
        // The manifest (without DESTDIR, as CMake writes it) names the
        // tree's files in the tree, never in its staging folder.
        QFile manifest(QStringLiteral(WALLET_BINARY_DIR) + u"/install_manifest.txt"_s);
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QString inTree = (staged ? u'/' + name : QFileInfo(folder).absoluteFilePath()) + u"/builds/"_s
            + QFileInfo(*tree).fileName() + u"/bin/velmorrant-wallet"_s;
        const QStringList listed = QString::fromUtf8(manifest.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(listed.contains(inTree), qPrintable(listed.join(u'\n')));
        QVERIFY2(!listed.join(u'\n').contains(u"/.staging-"_s), qPrintable(listed.join(u'\n')));
    }

    // A folder whose top holds an entry of the tree's of its own (~/.local
    // with its bin/, say) cannot be laid out as a bundle: the install stops,
    // says to install into a folder of its own, and leaves nothing there. So
    // does an install staged for a package (DESTDIR) whose folder on this
    // system holds such an entry (/usr, /usr/local): a package would make
    // that bin/ a link.
    void anInstallIntoAFolderWithItsOwnBinStops_data()
    {
        QTest::addColumn<bool>("staged");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("into the folder") << false << u"local-XXXXXX"_s;
        QTest::newRow("staged for a package for the folder") << true << u"local-XXXXXX"_s;
        QTest::newRow("into a folder whose name holds brackets") << false << u"local [x]-XXXXXX"_s;
    }

    void anInstallIntoAFolderWithItsOwnBinStops()
    {
        QFETCH(bool, staged);
        QFETCH(QString, pattern);
        QTemporaryDir local(QDir::tempPath() + u'/' + pattern);
        QTemporaryDir stage;
        QVERIFY(local.isValid() && stage.isValid());
        QVERIFY(QDir().mkpath(local.filePath(u"bin"_s)));
        QFile tool(local.filePath(u"bin/tool"_s));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.close();
        const Run refused = install(local.path(), staged ? stage.path() : QString());
        QVERIFY2(refused.code != 0 && refused.output.simplified().contains(u"install Dodazu into a folder of its own"_s), qPrintable(refused.output));
        QCOMPARE(namesIn(local.path()), QStringList{u"bin"_s});
        QCOMPARE(namesIn(local.filePath(u"bin"_s)), QStringList{u"tool"_s});
        QCOMPARE(UpdateBundle::contents(local.path()), std::nullopt);
        const QString packaged = stage.path() + local.path();
        QCOMPARE(namesIn(packaged), QStringList());
        QCOMPARE(UpdateBundle::contents(packaged), std::nullopt);
    }

    // Not a warning nor a hint either.
    void entryValidates()
    {
        const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is not on the PATH");
        const Run check = run(validator, {m_entryPath});
        QVERIFY2(check.code == 0 && check.output.isEmpty(), qPrintable(check.output));
    }

    // Exec starts the installed program and hands it the sign-in callback's
    // address; the entry is the handler of those addresses.
    void entryStartsTheInstalledProgram()
    {
        const QStringList exec = m_entry.value(u"Exec"_s).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(exec, (QStringList{QFileInfo(QStringLiteral(WALLET_APP_EXECUTABLE)).fileName(), u"%u"_s}));
        QVERIFY(QFileInfo(m_prefix.filePath(u"bin/"_s + exec.constFirst())).isExecutable());
        QVERIFY(m_entry.value(u"MimeType"_s).split(u';').contains(u"x-scheme-handler/velmorrantwallet"_s));
    }

    // The entry's icon name finds the drawing and every rendered size in the
    // theme; the window shows the same pictures from the program's resources.
    void iconIsInstalledUnderTheEntrysName()
    {
        const QString name = m_entry.value(u"Icon"_s);
        QCOMPARE(name, QFileInfo(m_entryPath).completeBaseName());

        QFile drawing(themePath(u"scalable"_s, u"svg"_s));
        QVERIFY2(drawing.open(QIODevice::ReadOnly), qPrintable(drawing.fileName()));
        QXmlStreamReader svg(&drawing);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name().toString(), u"svg"_s);
        QCOMPARE(svg.attributes().value(u"viewBox"_s).toString(), u"0 0 256 256"_s);
        while (!svg.atEnd())
            svg.readNext();
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));

        const QIcon window = WalletApp::applicationIcon();
        for (const int side : pictureSizes()) {
            const QString path = themePath(u"%1x%1"_s.arg(side), u"png"_s);
            const QImage picture(path);
            QVERIFY2(!picture.isNull(), qPrintable(path));
            QCOMPARE(picture.size(), QSize(side, side));
            // A tile on a clear ground: the corners are transparent.
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
            QCOMPARE(window.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        QCOMPARE(window.availableSizes().size(), pictureSizes().size());
    }
};

WALLET_TEST_MAIN(DesktopEntryTest)
#include "tst_desktopentry.moc"
