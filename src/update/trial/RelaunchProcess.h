// What the trial's parts share in one process: the variables, the descriptors, the releases kept.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the relaunch's parts share inside this process (UpdateRelaunch.cpp,
// the supervisor, the judge, the display check, the trial's words): the
// variables that pass down a relaunch, the descriptors this process holds
// for it, and the small tools of a process that replaces itself.
namespace UpdateRelaunch::Process {

inline constexpr const char *trialVariable = "WALLET_RELAUNCH_TRIAL";
inline constexpr const char *wordVariable = "WALLET_RELAUNCH_WORD";
inline constexpr const char *lockVariable = "WALLET_RELAUNCH_LOCK";
inline constexpr const char *holderVariable = "WALLET_RELAUNCH_HOLDER";
inline constexpr const char *failedVariable = "WALLET_RELAUNCH_FAILED";
inline constexpr const char *unplacedVariable = "WALLET_RELAUNCH_UNPLACED";
inline constexpr const char *unprovenVariable = "WALLET_RELAUNCH_UNPROVEN";
inline constexpr const char *putOffVariable = "WALLET_RELAUNCH_PUT_OFF";
inline constexpr const char *undecidedVariable = "WALLET_RELAUNCH_UNDECIDED";
inline constexpr const char *controlVariable = "WALLET_RELAUNCH_CONTROL";
inline constexpr const char *limitVariable = "WALLET_RELAUNCH_LIMIT_MS";
inline constexpr const char *trialTimeVariable = "WALLET_RELAUNCH_TRIAL_MS";
inline constexpr const char *answerVariable = "WALLET_RELAUNCH_ANSWER_MS";
inline constexpr const char *roundVariable = "WALLET_RELAUNCH_ROUND_MS";

// The instance lock passed down (or kept for the relaunch); -1: none.
extern int lock;
// The lock of the bundle's folder, for the relaunch; -1: none.
extern int holder;
// What answers further launches while a supervisor that holds the instance
// lock finishes a verdict with no program of its own running
// (UpdateRelaunch::setLaunchHolder); none: nothing answers them then.
extern void (*launchHolder)(const QString &lockFolder);
// The arguments this process was started with, after the program's name:
// passed on to the program a supervisor starts.
extern QList<QByteArray> arguments;

// <folder>/bin/velmorrant-wallet
QByteArray programOf(const QString &folder);
bool allDigits(const char *text);
// A small decimal number, or none.
std::optional<int> number(const char *text);
// A descriptor named by the variable, taken out of the environment and kept
// from this program's own children; -1 when none.
int takeDescriptor(const char *variable);
// The next program inherits descriptor, named by variable.
void passOn(int descriptor, const char *variable);
qint64 monotonicMs();
// The milliseconds the variable says, or fallback.
int milliseconds(const char *variable, int fallback);
// Replaces this process with program and the arguments; returns on failure.
void execProgram(const QByteArray &program);
// Replaces this process with the supervisor of tree (this program again);
// returns on failure, with nothing passed down.
void execSupervisor(const QString &tree);
// A line of the relaunch's on stderr.
void say(const QString &line);
// Lets the other copies of the bundle clear what is left in it.
void releaseHolder();
// The folder where the installer keeps the release archive a build on trial
// was installed from, with its signature and the feed address it was read
// from, until the trial's verdict
// ($XDG_CACHE_HOME/com.velmorrant.wallet/Trial); cacheFolder is the
// updater's download folder beside it.
QString keptReleaseFolder(const QString &cacheFolder);
QString keptReleaseFolder();
// The archive, the signature, the feed address and the archive's SHA-256
// kept there for build.
QString keptArchive(const QString &folder, const QString &build);
QString keptSignature(const QString &folder, const QString &build);
QString keptFeed(const QString &folder, const QString &build);
QString keptDigest(const QString &folder, const QString &build);
// The signature kept in folder for build, decoded; empty when none reads.
QByteArray keptSignatureBytes(const QString &folder, const QString &build);
// The SHA-256 of the file at path, in hex; empty when it cannot be read.
QByteArray fileDigest(const QString &path);
// Whether what is kept in folder for build is whole: the archive, its
// signature, the feed address, and the archive's SHA-256, which the archive
// still has. One kept without its SHA-256 (an earlier installer's) cannot be
// told from a changed one: not whole.
bool keptWhole(const QString &folder, const QString &build);
// Removes what is kept in folder for build (the folder too once it is
// empty): another bundle's trial may keep its own there.
void forgetKeptRelease(const QString &folder, const QString &build);
// ...in this user's folder, once build's trial has a verdict.
void forgetKeptRelease(const QString &build);
// Removes what is kept in this user's folder for builds no trial of this
// bundle can need any more: the running build and earlier ones (their
// trials have ended: a kill between a commit and its forgetKeptRelease left
// them), and failedBuilds, which are never tried again; but, for any build
// other than the running one, never while its trial is on record
// (TrialRecord: running, stopped or put off in another copy of the bundle,
// which shares the folder).
void sweepKeptReleases(const QString &runningBuild, const QStringList &failedBuilds);

} // namespace UpdateRelaunch::Process
