// The backups of the tree in place, made before an install is offered, and their pruning.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

// Backups of the running application, made before an install is offered:
// copies of the bundle's release files (what its bundle.json lists, nothing
// else that lies in its folder) in
//     $XDG_DATA_HOME/com.velmorrant.wallet/UpdateBackups/build-<build>
// ("build-<build>-<uuid>" when that name is taken), of which the one just
// made and the two newest others are kept. A copy is made as ".copy-<uuid>"
// and written to the disk before it takes its name; older backups are pruned
// only once the new one is on the disk. A copy an earlier run left half made
// goes at the next start or backup.

class UpdateBackupError : public std::exception
{
public:
    enum class Code {
        writeInvalidFileName, // the build is not all digits
        writeNoPermission,    // a folder on the way is a link or not a folder; a pruning guard failed
        noSuchFile,           // the data folder is missing
        readNoPermission,     // the bundle is not one of this application's, or of another build
        platform,             // a file operation failed
    };
    explicit UpdateBackupError(Code code, QString detail = {});
    Code code() const { return m_code; }
    QString detail() const { return m_detail; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QString m_detail;
    QByteArray m_what;
};

namespace UpdateBackups {

inline constexpr const char *applicationFolder = "com.velmorrant.wallet";
inline constexpr const char *backupFolder = "UpdateBackups";

// How long a backup waits for another copy of the program that makes one.
inline constexpr int lockWaitMs = 30'000;

// Makes one backup of bundle (whose identity must say build; a bundle that is
// its tree in place is copied) under dataHome and prunes the
// others. Returns the backup's path; throws UpdateBackupError (also when
// another copy of the program has made a backup there for lockWaitMs).
// Blocking file work: call it off the main thread.
QString backup(const QString &bundle, const QString &build, const QString &dataHome);
// For tests: the wait for another copy's backup.
void setLockWaitForTests(int waitMs);

// Removes the copies ("<backups>/.copy-<uuid>") that earlier runs left under
// dataHome. Blocking; removeLeftoversInBackground() runs it on a worker
// thread for the user's data folder.
void removeLeftovers(const QString &dataHome);
void removeLeftoversInBackground();

// Removes surplus backups from root, keeping preserving and the two newest
// others; entries that are not valid backups are never touched. Throws
// UpdateBackupError.
void prune(const QString &root, const QString &preserving);

// The updater's default backup routine: backup() on a worker thread into the
// user's data folder ($XDG_DATA_HOME); the error, if any, is rethrown here.
QCoro::Task<void> makeBackup(QString bundle, QString build);

} // namespace UpdateBackups
