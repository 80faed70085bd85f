#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The twelve colours every view draws with (sRGB, exact components). A lighter
// shade is an opacity applied where the colour is used. QML reads them as the
// singleton Theme (QtQuick has a type named Palette of its own):
//     color: Theme.muted
//     border.color: Theme.fade(Theme.blue, 0.4)
class Palette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor action READ action CONSTANT)
    Q_PROPERTY(QColor navy READ navy CONSTANT)
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor glass READ glass CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor credit READ credit CONSTANT)
    Q_PROPERTY(QColor debit READ debit CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    // The platform's red and green (dark appearance), for notice accents.
    Q_PROPERTY(QColor systemRed READ systemRed CONSTANT)
    Q_PROPERTY(QColor systemGreen READ systemGreen CONSTANT)
    Q_PROPERTY(QColor systemOrange READ systemOrange CONSTANT)
    // The main window's own background (slightly bluer than canvas).
    Q_PROPERTY(QColor window READ window CONSTANT)
public:
    static Palette &instance();
    static Palette *create(class QQmlEngine *, class QJSEngine *);

    static QColor ink() { return rgb(0.93, 0.95, 0.99); }
    static QColor muted() { return rgb(0.62, 0.67, 0.75); }
    static QColor blue() { return rgb(0.51, 0.67, 1.0); }
    static QColor action() { return rgb(0.10, 0.32, 0.88); }
    static QColor navy() { return rgb(0.04, 0.13, 0.37); }
    static QColor canvas() { return rgb(0.035, 0.047, 0.07); }
    static QColor surface() { return rgb(0.07, 0.09, 0.13); }
    static QColor glass() { return rgb(0.06, 0.08, 0.12, 0.65); }
    static QColor line() { return rgb(1, 1, 1, 0.10); }
    static QColor credit() { return rgb(0.22, 0.85, 0.51); }
    static QColor debit() { return rgb(1.0, 0.40, 0.44); }
    static QColor warning() { return rgb(0.94, 0.73, 0.40); }
    static QColor systemRed() { return QColor(255, 69, 58); }
    static QColor systemGreen() { return QColor(48, 209, 88); }
    static QColor systemOrange() { return QColor(255, 159, 10); }
    static QColor window() { return rgb(0.035, 0.047, 0.071); }

    // The colour with its opacity multiplied by opacity.
    Q_INVOKABLE static QColor fade(const QColor &color, qreal opacity);

private:
    Palette() = default;
    static QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
};
