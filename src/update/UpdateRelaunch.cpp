#include "update/UpdateRelaunch.h"

#include <QFile>

#include <cstdio>

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace UpdateRelaunch {

namespace {
std::optional<QString> g_requested;
}

void request(const QString &executable)
{
    g_requested = executable;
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
}

} // namespace UpdateRelaunch
