// The smallest Qt Quick window: the yardstick for the application's start.
// Prints its first-frame marks (FirstFrameProbe.h), then quits.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "FirstFrameProbe.h"

#include <memory>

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
    FirstFrameProbe::reportAndQuit(window);
    return app.exec();
}
