/*
 * Drives the shared UserDefaults object through its own file path and reads that file back
 * independently, so a value held only in memory would fail. The tests that write share one key.
 * cleanup() removes it after each test function, so the next one starts with the key absent.
 */
#include "TestMain.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

// The user's settings: where the file lives, that every write reaches the
// disk and tells the key's observers, and how values of the wrong kind read.
class UserDefaultsTest : public QObject
{
    Q_OBJECT

    const QString m_key = u"test.userDefaults"_s;

private Q_SLOTS:
    void cleanup() { UserDefaults::standard().remove(m_key); }

    void standardFile()
    {
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + u"/com.velmorrant.wallet/defaults.conf"_s;
        QCOMPARE(UserDefaults::standard().filePath(), expected);
        // The mask must come out empty: a directory with mode 0700 passes, one with 0755 fails.
        QCOMPARE(QFileInfo(QFileInfo(expected).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    void writesReachTheDiskAndTheObservers()
    {
        UserDefaults &defaults = UserDefaults::standard();
        // The spy has to exist before the first write; its count then runs on, 1 after setValue()
        // and 2 after remove().
        QSignalSpy changed(&defaults, &UserDefaults::changed);
        defaults.setValue(m_key, u"de"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), m_key);
        QFile file(defaults.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("test.userDefaults=de"));

        defaults.remove(m_key);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!defaults.contains(m_key));
        file.close(); // the file is written anew, not in place
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("test.userDefaults"));
    }

    void valuesOfTheWrongKind()
    {
        UserDefaults &defaults = UserDefaults::standard();
        QCOMPARE(defaults.string(m_key), QString());
        QCOMPARE(defaults.boolean(m_key, true), true);
        // A list is neither joined nor cut to its first item when read as a string.
        defaults.setValue(m_key, QStringList{u"a"_s, u"b"_s});
        QCOMPARE(defaults.string(m_key), QString());
        defaults.setValue(m_key, u"true"_s);
        QCOMPARE(defaults.boolean(m_key), true);
        defaults.setValue(m_key, u"yes"_s);
        // Asking with both fallbacks shows that "yes" is not parsed: a fixed answer would fail one
        // of the two lines.
        QCOMPARE(defaults.boolean(m_key, true), true);
        QCOMPARE(defaults.boolean(m_key, false), false);
    }
};

WALLET_TEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
