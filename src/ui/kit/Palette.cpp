/*
 * One palette, made on first use, serves C++ and QML alike.
 */
#include "ui/kit/Palette.h"

#include <QJSEngine>

Palette &Palette::instance()
{
    static Palette *palette = new Palette;
    return *palette;
}

Palette *Palette::create(QQmlEngine *, QJSEngine *)
{
    Palette *palette = &instance();
    // Keeps the QML engine from deleting the shared static object.
    QJSEngine::setObjectOwnership(palette, QJSEngine::CppOwnership);
    return palette;
}

QColor Palette::fade(const QColor &color, qreal opacity)
{
    QColor out = color;
    // Alpha 0.65 at opacity 0.4 gives 0.26.
    out.setAlphaF(float(color.alphaF() * opacity));
    return out;
}
