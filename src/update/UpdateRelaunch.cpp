#include "update/UpdateRelaunch.h"

#include "update/BundleSwap.h"
#include "update/UpdateBundle.h"

#include <QFile>

#include <cstdio>
#include <utility>

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace UpdateRelaunch {

namespace {
std::optional<QString> g_requested;
std::function<bool()> g_putBack;
bool g_firstFrameSeen = false;
} // namespace

void request(const QString &executable, std::function<bool()> putBack)
{
    g_requested = executable;
    g_putBack = std::move(putBack);
}

std::optional<QString> requested()
{
    return g_requested;
}

void execIfRequested()
{
    if (!g_requested)
        return;
    const QByteArray path = QFile::encodeName(*g_requested);
    std::fflush(nullptr);
    // Whatever a library left inheritable stays with this process.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};
    ::execv(path.constData(), argv);
    std::perror("relaunch");
    // The new program cannot run: the previous one goes back to its place
    // and runs instead.
    const auto putBack = std::exchange(g_putBack, {});
    if (!putBack || !putBack())
        return;
    std::fprintf(stderr, "relaunch: the previous build is back\n");
    std::fflush(nullptr);
    ::execv(path.constData(), argv);
    std::perror("relaunch");
}

void firstFrameDrawn()
{
    if (std::exchange(g_firstFrameSeen, true))
        return;
    if (const auto bundle = UpdateBundle::running())
        BundleSwap::discardPrevious(*bundle);
}

} // namespace UpdateRelaunch
