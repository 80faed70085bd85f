/*
 * Checks that the symbol map, the icon font it draws from and the registration of the built-in
 * fonts agree with each other. The fonts are registered once before the first test, and the tests
 * then look them up by family name. A symbol name leads through Symbols::find to a code point and
 * an icon name; one test asks the font for a glyph at that code point, another compares the pair
 * with the icon package's stylesheet. The remaining tests cover mirrored arrows, repeated
 * registration and digit widths.
 */
#include "TestMain.h"

#include "ui/kit/KitFonts.h"
#include "ui/kit/Symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The symbol map draws every symbol the application names, and the built-in
// fonts register once.
class SymbolsFontsTest : public QObject
{
    Q_OBJECT

    // Every symbol name the pages and records use.
    static QStringList usedNames()
    {
        // Kept by hand and apart from Symbols::names(), so a name that disappears from the map
        // still fails here. A symbol newly used by a page is covered once it is added to this
        // list.
        return {"xmark", "xmark.circle", "xmark.circle.fill", "checkmark", "checkmark.circle",
                "checkmark.circle.fill", "checkmark.seal", "checkmark.seal.fill", "circle", "circle.inset.filled",
                "exclamationmark.circle", "exclamationmark.circle.fill", "exclamationmark.triangle.fill",
                "questionmark.circle", "chevron.down", "chevron.right", "chevron.left", "chevron.down.circle.fill",
                "arrow.right", "arrow.up.right", "arrow.down.left", "arrow.up.right.circle", "arrow.down.circle",
                "arrow.down.circle.fill", "arrow.uturn.backward.circle.fill", "arrow.clockwise",
                "arrow.triangle.2.circlepath", "arrow.triangle.2.circlepath.circle", "clock",
                "clock.arrow.circlepath", "trash", "plus", "globe", "bell", "bell.fill", "sparkles", "newspaper",
                "magnifyingglass", "lightbulb", "paperclip", "doc.on.clipboard", "desktopcomputer", "creditcard",
                "calculator", "qrcode", "lock.shield", "eye", "eye.slash", "gamecontroller", "gamecontroller.fill",
                "playstation.logo", "person.crop.circle", "person.crop.circle.badge.checkmark",
                "person.crop.circle.badge.plus", "person.crop.rectangle.stack", "square.grid.2x2",
                "square.grid.2x2.fill", "wallet.bifold", "star.fill"};
    }

private Q_SLOTS:
    // Must come first: until the families are registered, a lookup by name would be answered with
    // some other font.
    void initTestCase() { KitFonts::registerAll(); }

    void everyUsedNameIsDrawn()
    {
        const QRawFont font = QRawFont::fromFont(QFont(Symbols::fontFamily()));
        QVERIFY(font.isValid());
        // Qt substitutes another font for a family it does not know, and that font would be valid
        // too. Comparing the name proves that the glyph checks below run on the icon font.
        QCOMPARE(font.familyName(), Symbols::fontFamily());
        for (const QString &name : usedNames()) {
            const auto symbol = Symbols::find(name);
            QVERIFY2(symbol, qPrintable(name));
            // find() only proves that the map has an entry; this proves that the font has a glyph
            // for it, so the symbol is not drawn as an empty box.
            QVERIFY2(font.supportsCharacter(symbol->codepoint), qPrintable(name));
        }
        // An unknown name is a normal input: find() gives nothing and describe() still answers,
        // with "known" false.
        QVERIFY(!Symbols::find(QStringLiteral("no.such.symbol")));
        QCOMPARE(Symbols::describe(QStringLiteral("no.such.symbol")).value("known").toBool(), false);
        QCOMPARE(Symbols::describe(QStringLiteral("arrow.up.right.circle")).value("frame").toInt(), int(Symbols::Ring));
    }

    // Each entry's code point is the font's own for the icon name it claims
    // (the package's stylesheet lists them).
    void codepointsMatchTheFontsNames()
    {
        QFile css(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/css/material-design-icons.css"));
        if (!css.open(QIODevice::ReadOnly))
            QSKIP("the icon font's stylesheet is not installed");
        const QString text = QString::fromUtf8(css.readAll());
        QHash<QString, uint> codes;
        // Takes the icon name and the hexadecimal code from each rule. A rule for an icon "abc"
        // with the content \e123 gives "abc" and "e123", and base 16 turns the latter into 57635.
        static const QRegularExpression rule(QStringLiteral(R"re(\.material-icons\.([a-z0-9_]+):before \{\s*content: "\\([0-9a-f]+)")re"));
        for (auto it = rule.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            codes.insert(m.captured(1), m.captured(2).toUInt(nullptr, 16));
        }
        // Guards the pattern itself: if the stylesheet were laid out differently and few rules
        // matched, the failure would show here and not as a wrong symbol.
        QVERIFY(codes.size() > 1000);
        // Walks the whole map, including entries that are not in usedNames().
        for (const QString &name : Symbols::names()) {
            const auto symbol = Symbols::find(name);
            const QString icon = QString::fromLatin1(symbol->material);
            // Checked before the comparison because value() returns 0 for a missing icon, which
            // would look like a wrong code point.
            QVERIFY2(codes.contains(icon), qPrintable(name));
            QCOMPARE(codes.value(icon), uint(symbol->codepoint));
        }
    }

    // Forward and backward arrows turn round in a mirrored layout; symbols
    // without a reading direction stay.
    void directionalSymbols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("forward") << u"arrow.right"_s << false << u"arrow.right"_s;
        QTest::newRow("forward, mirrored") << u"arrow.right"_s << true << u"arrow.left"_s;
        QTest::newRow("back, mirrored") << u"arrow.left"_s << true << u"arrow.right"_s;
        // The diagonal arrow marks an external link and not a reading direction, so it stays as it
        // is.
        QTest::newRow("external link, mirrored") << u"arrow.up.right"_s << true << u"arrow.up.right"_s;
        QTest::newRow("none, mirrored") << QString() << true << QString();
    }
    void directionalSymbols()
    {
        QFETCH(QString, name);
        QFETCH(bool, mirrored);
        QFETCH(QString, drawn);
        QCOMPARE(Symbols::directional(name, mirrored), drawn);
    }

    void fontsRegisterOnce()
    {
        // initTestCase has already registered the fonts, so both calls here are repeats. They must
        // return the full count again, not the number newly added, which would be 0.
        const int first = KitFonts::registerAll();
        QCOMPARE(first, 17);
        QCOMPARE(KitFonts::registerAll(), first);
        const QStringList families = QFontDatabase::families();
        for (const QString &family : {KitFonts::interfaceFamily(), KitFonts::brandFamily(), KitFonts::symbolFamily(),
                                      KitFonts::tabularFamily()})
            QVERIFY2(families.contains(family), qPrintable(family));
        QCOMPARE(QGuiApplication::font().families().first(), KitFonts::interfaceFamily());
        // pixelSize() gives -1 for a font sized in points, so this also requires the size to be
        // set in pixels.
        QCOMPARE(QGuiApplication::font().pixelSize(), 16);
        QVERIFY(QFontDatabase::styles(KitFonts::brandFamily()).contains(QStringLiteral("Bold")));
    }

    // Amounts want figures of one width.
    void tabularFiguresHaveOneWidth()
    {
        QFont font(KitFonts::tabularFamily());
        font.setPixelSize(20);
        const QFontMetricsF metrics(font);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        // Every other digit is held against the width of 0; with equal widths, amounts line up in
        // columns and do not shift as they change.
        for (char c = '1'; c <= '9'; ++c)
            QCOMPARE(metrics.horizontalAdvance(QLatin1Char(c)), zero);
    }
};

// Fonts need a QGuiApplication, hence the main with a GUI.
WALLET_TEST_MAIN(SymbolsFontsTest)
#include "tst_symbolsfonts.moc"
