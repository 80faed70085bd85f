#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// When the customer last scrolled, process-wide. The glyph background draws
// nothing within 0.14 s of a scroll, so scrolling gets the whole frame.
// Wheel events of every window are seen by an application event filter
// (installed with the first GPU background); a scroll area that moves by
// dragging or flicking reports it from QML:
//     Flickable { onContentYChanged: FabricFrameRate.noteScroll() }
class FabricFrameRate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static FabricFrameRate &instance();
    static FabricFrameRate *create(QQmlEngine *, QJSEngine *);

    // Seconds on Clock's monotonic clock; far in the past before any scroll.
    static double lastScroll();
    Q_INVOKABLE static void noteScroll();
    // Installs the wheel filter once per process.
    static void installMonitor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FabricFrameRate() = default;
};
