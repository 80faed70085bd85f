// The smallest Qt Quick window: the yardstick for the application's start.
// Prints "first-frame <CLOCK_MONOTONIC ns> cpu <process CPU ns>" when its first frame has been
// swapped, then quits.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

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
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window { width: 1280; height: 860; visible: true; color: \"#05070d\"\n"
                      "  Text { anchors.centerIn: parent; text: \"Hello\"; color: \"white\"; font.pixelSize: 24 } }\n",
                      QUrl(QStringLiteral("qrc:/minimal.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        return 1;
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
