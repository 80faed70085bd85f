#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The one symbol map: the symbol names the application passes around as text
// ("xmark", "checkmark.circle.fill", ...) to glyphs of the Material Icons font,
// some framed by a drawn circle where the font has no such glyph.
// SymbolIcon { name: "globe" } draws one.
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Symbols *create(class QQmlEngine *, class QJSEngine *);

    // How the glyph is drawn: alone, inside a thin ring, or cut out of a
    // filled disc.
    enum Frame { Plain, Ring, Disc };
    Q_ENUM(Frame)

    struct Symbol {
        const char *material; // the icon's name in the font (its ligature)
        char32_t codepoint;
        Frame frame = Plain;
    };
    static std::optional<Symbol> find(const QString &name);
    Q_INVOKABLE static QStringList names();
    static QString fontFamily() { return QStringLiteral("Material Icons"); }

    // The symbol to draw for name in a layout mirrored or not: a forward or
    // backward arrow turns round in a right-to-left layout, every other
    // name stays as it is.
    Q_INVOKABLE static QString directional(const QString &name, bool mirrored);

    // {known, glyph, frame} for QML; an unknown name draws nothing.
    Q_INVOKABLE static QVariantMap describe(const QString &name);

private:
    Symbols() = default;
};
