// A trial cut short, tried again at a start, and a trial the supervisor put off (UpdateRelaunch.h).
#include "update/trial/UpdateRelaunch.h"

#include "update/bundle/BundleSwap.h"
#include "update/bundle/UpdateBundle.h"
#include "update/trial/ProgramSide.h"
#include "update/trial/RelaunchProcess.h"
#include "update/trial/WalletUpdatePolicy.h"

#include <QString>

#include <cstdlib>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace UpdateRelaunch {

namespace {

using namespace Process;

bool g_putOff = false; // the supervisor could not try the build, or put it off: not resumed now
QString g_putOffTree;  // ...the tree it put off, which stays for a later start

} // namespace

void Program::takePutOff()
{
    // "1", or the tree put off, which stays for a later start.
    const QString putOff = qEnvironmentVariable(putOffVariable);
    g_putOff = !putOff.isEmpty();
    if (putOff.startsWith(u'/'))
        g_putOffTree = putOff;
    ::unsetenv(putOffVariable);
}

void resumeCutTrial(int lockDescriptor)
{
    if (onTrial() || failedBuild() || g_putOff)
        return;
    const auto bundle = UpdateBundle::running();
    if (!bundle)
        return;
    // Not while another process holds the holder's lock: a trial runs there
    // (started by a copy this one's instance lock does not see), or another
    // start clears the folder, and tries the trial itself.
    const int held = BundleSwap::lockHolder(*bundle);
    if (held < 0)
        return;
    // Never one that failed here: the one the supervisor recorded last, nor
    // any before it.
    const auto tree = BundleSwap::cutTrial(*bundle, WalletUpdatePolicy::failedBuilds());
    if (!tree) {
        ::close(held);
        return;
    }
    say(u"a trial of "_s + *tree + u" was cut short; it is tried again"_s);
    keepInstanceLock(lockDescriptor);
    holder = held;
    execSupervisor(*tree);
    releaseHolder();
}

std::optional<QString> putOffTree()
{
    if (g_putOffTree.isEmpty())
        return std::nullopt;
    return g_putOffTree;
}

} // namespace UpdateRelaunch
