// The application's start up to its first frame, as main() runs it: prints
// "first-frame <CLOCK_MONOTONIC ns> cpu <process CPU ns>" when the first frame with the launch
// screen has been swapped, then quits. Run by the start-up time test next to
// startup_minimal_window.
#include "app/WalletApp.h"
#include "ui/kit/KitFonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}
// CPU time of the whole process so far, all threads.
long long processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}
// An item of the scene by objectName, through the visual tree.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication::setOrganizationDomain(QStringLiteral("velmorrant.com"));
    QGuiApplication::setApplicationName(QStringLiteral("com.velmorrant.wallet"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VELMORRANT | Dodazu"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmorrant.wallet"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    KitFonts::registerAll();
    WalletApp wallet;
    if (!wallet.load())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(wallet.engine()->rootObjects().value(0));
    if (!window)
        return 1;
    QQuickItem *launch = findItem(window->contentItem(), QStringLiteral("launchScreen"));
    if (!launch || !launch->isVisible()) {
        std::fprintf(stderr, "no launch screen\n");
        return 2;
    }
    std::atomic<long long> first{0};
    std::atomic<long long> cpu{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            long long expected = 0;
            if (first.compare_exchange_strong(expected, monotonicNs())) {
                cpu = processCpuNs();
                QMetaObject::invokeMethod(&app, [&] {
                    std::printf("first-frame %lld cpu %lld\n", first.load(), cpu.load());
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                }, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    return app.exec();
}
