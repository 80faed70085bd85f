// The trial's process tools (RelaunchProcess.h).
#include "update/trial/RelaunchProcess.h"

#include "platform/RenderingSetup.h"
#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/bundle/UpdateFeed.h"
#include "update/trial/TrialRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateRelaunch::Process {

int lock = -1;
int holder = -1;
void (*launchHolder)(const QString &lockFolder) = nullptr;
QList<QByteArray> arguments;

QByteArray programOf(const QString &folder)
{
    return QFile::encodeName(folder) + '/' + UpdateBundle::executable;
}

bool allDigits(const char *text)
{
    if (!text || !*text)
        return false;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

std::optional<int> number(const char *text)
{
    if (!allDigits(text) || std::strlen(text) > 8)
        return std::nullopt;
    return std::atoi(text);
}

int takeDescriptor(const char *variable)
{
    const auto descriptor = number(::getenv(variable));
    ::unsetenv(variable);
    if (!descriptor || *descriptor <= 2 || ::fcntl(*descriptor, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return *descriptor;
}

void passOn(int descriptor, const char *variable)
{
    if (descriptor < 0 || ::fcntl(descriptor, F_SETFD, 0) != 0) {
        ::unsetenv(variable);
        return;
    }
    ::setenv(variable, QByteArray::number(descriptor).constData(), 1);
}

qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int milliseconds(const char *variable, int fallback)
{
    return number(::getenv(variable)).value_or(fallback);
}

void execProgram(const QByteArray &program)
{
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
}

void execSupervisor(const QString &given)
{
    // The tree where its bundle is now, should the bundle have been moved
    // since the tree was placed.
    const auto bundle = UpdateBundle::bundleOfTree(given);
    const QString tree = bundle ? BundleSwap::rebased(given, *bundle) : given;
    std::fflush(nullptr);
    // Whatever a library left inheritable stays with this process.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    passOn(lock, lockVariable);
    passOn(holder, holderVariable);
    // The new build makes its own choices of what this run chose for itself.
    std::vector<std::pair<QByteArray, QByteArray>> chosen;
    for (const QByteArray &variable : RenderingSetup::variablesSet()) {
        chosen.emplace_back(variable, qgetenv(variable.constData()));
        ::unsetenv(variable.constData());
    }
    ::setenv(trialVariable, QFile::encodeName(tree).constData(), 1);
    // This program again, named as the bundle's (the build that runs).
    const QByteArray self = programOf(UpdateBundle::bundleOfTree(tree).value_or(tree));
    std::vector<char *> argv{const_cast<char *>(self.constData())};
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::perror("relaunch: supervisor");
    for (const auto &[variable, value] : chosen)
        ::setenv(variable.constData(), value.constData(), 1);
    ::unsetenv(trialVariable);
    ::unsetenv(lockVariable);
    ::unsetenv(holderVariable);
    for (const int descriptor : {lock, holder}) {
        if (descriptor >= 0)
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    }
}

void say(const QString &line)
{
    // A pipe whose reader is gone loses the line, and this process goes on.
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
    std::fprintf(stderr, "relaunch: %s\n", qPrintable(line));
    std::fflush(stderr);
    const timespec none {};
    while (!sigismember(&before, SIGPIPE) && ::sigtimedwait(&pipe, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void releaseHolder()
{
    if (holder >= 0)
        ::close(std::exchange(holder, -1));
}

QString keptReleaseFolder(const QString &cacheFolder)
{
    return QFileInfo(cacheFolder).path() + QStringLiteral("/Trial");
}

QString keptReleaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/com.velmorrant.wallet/Trial");
}

QString keptArchive(const QString &folder, const QString &build)
{
    return folder + QStringLiteral("/build-") + build + QStringLiteral(".tar.zst");
}

QString keptSignature(const QString &folder, const QString &build)
{
    return folder + QStringLiteral("/build-") + build + QStringLiteral(".signature");
}

QString keptFeed(const QString &folder, const QString &build)
{
    return folder + QStringLiteral("/build-") + build + QStringLiteral(".feed");
}

QString keptDigest(const QString &folder, const QString &build)
{
    return folder + QStringLiteral("/build-") + build + QStringLiteral(".sha256");
}

QByteArray keptSignatureBytes(const QString &folder, const QString &build)
{
    QFile file(keptSignature(folder, build));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(file.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

bool keptWhole(const QString &folder, const QString &build)
{
    QFile digest(keptDigest(folder, build));
    if (QFileInfo(keptFeed(folder, build)).size() <= 0 || keptSignatureBytes(folder, build).isEmpty()
        || !digest.open(QIODevice::ReadOnly))
        return false;
    const QByteArray expected = digest.readAll().trimmed();
    return !expected.isEmpty() && fileDigest(keptArchive(folder, build)) == expected;
}

void forgetKeptRelease(const QString &folder, const QString &build)
{
    for (const QString &path :
         {keptArchive(folder, build), keptSignature(folder, build), keptFeed(folder, build), keptDigest(folder, build)})
        QFile::remove(path);
    QDir().rmdir(folder);
}

void forgetKeptRelease(const QString &build)
{
    forgetKeptRelease(keptReleaseFolder(), build);
}

void sweepKeptReleases(const QString &runningBuild, const QStringList &failedBuilds)
{
    const QString folder = keptReleaseFolder();
    static const QRegularExpression kept(u"^build-([0-9]{1,18})\\.(tar\\.zst|signature|feed|sha256)\\z"_s);
    QStringList builds;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = kept.match(name);
        if (match.hasMatch() && !builds.contains(match.captured(1)))
            builds.append(match.captured(1));
    }
    for (const QString &build : builds) {
        const bool failed = std::any_of(failedBuilds.begin(), failedBuilds.end(),
                                        [&build](const QString &other) { return UpdateFeed::compareBuilds(build, other) == 0; });
        const bool running = UpdateFeed::compareBuilds(build, runningBuild) == 0;
        // The folder is the user's, shared by every copy of the bundle: a
        // trial still running, stopped or put off in another copy (of an
        // older build than this copy runs, or of one that failed here since)
        // keeps its release here until its verdict. A record of the build
        // this copy runs is its own trial's, cut by a kill between putting
        // the build in place and its verdict's end.
        const TrialRecord trial = trialOnRecord(build);
        if (!running && (trial.starts > 0 || trial.stops > 0))
            continue;
        if (failed || running || UpdateFeed::compareBuilds(build, runningBuild) < 0)
            forgetKeptRelease(folder, build);
    }
}

} // namespace UpdateRelaunch::Process
