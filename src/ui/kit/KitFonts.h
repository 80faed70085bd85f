#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The fonts the interface draws with, taken from the Debian font packages and
// built into the program: Inter for the interface, Manrope for the wordmark,
// Noto for other scripts and for figures of equal width, Material Icons for
// symbols. CJK and the colour emoji of the flags come from the system's Noto
// through fontconfig (they are large).
class KitFonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString interfaceFamily READ interfaceFamily CONSTANT)
    Q_PROPERTY(QString brandFamily READ brandFamily CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)
    Q_PROPERTY(QString tabularFamily READ tabularFamily CONSTANT)
public:
    static KitFonts *create(class QQmlEngine *, class QJSEngine *);

    // Registers the built-in fonts once per process and makes Inter the
    // application font at 16 px. Later calls do nothing. Returns how many font
    // files were registered by the first call.
    static int registerAll();

    static QString interfaceFamily() { return QStringLiteral("Inter"); }
    static QString brandFamily() { return QStringLiteral("Manrope"); }
    static QString symbolFamily() { return QStringLiteral("Material Icons"); }
    // Noto Sans draws its digits at one width by default (Inter does not).
    static QString tabularFamily() { return QStringLiteral("Noto Sans"); }

private:
    KitFonts() = default;
};
