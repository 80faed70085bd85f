#pragma once

#include <QString>

// The single-instance lock: an exclusive advisory lock (flock) on
// "instance.lock" in a private folder of the user's, held for the whole life
// of the process. The operating system drops it when the process ends, also
// after a crash, so a lock file left behind never blocks a start. The file
// is never written to and never deleted. A relaunch after an update hands
// the lock down to the programs it starts (adoptInherited), so that it is
// held all the way and a second start meanwhile hands over.
class WalletInstanceLock final
{
public:
    enum class Result {
        // This process holds the lock (now, or from an earlier attempt).
        locked,
        // Another process holds it: another copy of the application runs.
        heldElsewhere,
        // The folder or the file cannot be made or opened, the folder is not
        // private to this user, or the lock was refused for another reason.
        failed,
    };

    // Keeps the folder; touches no file.
    explicit WalletInstanceLock(QString directory);
    // Closes an open descriptor, which releases the lock.
    ~WalletInstanceLock();
    WalletInstanceLock(const WalletInstanceLock &) = delete;
    WalletInstanceLock &operator=(const WalletInstanceLock &) = delete;

    // Takes the lock if it can. Missing folders are made with 0700; the lock
    // folder itself, made now or found, must then pass privateFolderProblem().
    // The file is made with 0600 and opened without following a symbolic
    // link in its own name.
    Result acquire();

    // A descriptor on the lock file that holds the lock already, handed down
    // by the program that started this one: the next acquire() of the same
    // file's lock takes it over instead of opening the file again (which
    // would find the lock held). A descriptor on another file is closed then.
    static void adoptInherited(int descriptor);

    // -1 while the lock is not held.
    int descriptor() const { return m_descriptor; }
    QString directory() const { return m_directory; }
    QString filePath() const;
    // Why the last acquire() failed, for the log; empty after any other result.
    QString problem() const { return m_problem; }

    // "$XDG_RUNTIME_DIR/com.velmorrant.wallet" when runtimeDirectory() has
    // one, else "<user caches>/com.velmorrant.wallet/launch" ($XDG_CACHE_HOME
    // or ~/.cache).
    static QString defaultDirectory();
    // $XDG_RUNTIME_DIR when it is set, absolute and passes
    // privateFolderProblem(); empty otherwise.
    static QString runtimeDirectory();
    static QString fileName() { return QStringLiteral("instance.lock"); }

    // Why path may not hold the lock, or empty when it may: it must be a
    // folder itself (lstat, so not a symbolic link), owned by this user, with
    // no rights for group or others.
    static QString privateFolderProblem(const QString &path);

    // Makes path and its missing parents; every folder made here gets 0700.
    // False when a part of the path is not a folder or cannot be made.
    static bool makePrivateFolder(const QString &path);

private:
    int m_descriptor = -1;
    QString m_directory;
    QString m_problem;
};
