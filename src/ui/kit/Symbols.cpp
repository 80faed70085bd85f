/*
 * Keeps a constant table from symbol names to glyphs and answers lookups on it. find() does the
 * exact lookup, and describe() repacks its result for QML with the code point turned into a
 * string. directional() works on names alone and doesn't consult the table, so a mirrored layout
 * calls it first and passes the name it returns to describe(). The lookups are static and change
 * nothing, so they need no instance and no order of calls.
 */
#include "ui/kit/Symbols.h"

#include <QHash>
#include <QJSEngine>

namespace {
using S = Symbols::Symbol;

// The table is built on the first call and shared by every later one, so a lookup made while other
// static objects are being set up still finds it filled.
const QHash<QString, S> &table()
{
    // An entry with two values takes its frame from the struct's default, Plain. Names may share a
    // code point: "arrow.triangle.2.circlepath" and its ".circle" form both use 0xe627 and differ
    // only by the Ring frame, while "gamecontroller" and "gamecontroller.fill" draw alike. Keys
    // have to be unique, as a repeated one would replace the earlier entry without a warning.
    static const QHash<QString, S> symbols{
        // marks and answers
        {QStringLiteral("xmark"), {"close", 0xe5cd}},
        {QStringLiteral("xmark.circle"), {"highlight_off", 0xe888}},
        {QStringLiteral("xmark.circle.fill"), {"cancel", 0xe5c9}},
        {QStringLiteral("checkmark"), {"check", 0xe5ca}},
        {QStringLiteral("checkmark.circle"), {"check_circle_outline", 0xe92d}},
        {QStringLiteral("checkmark.circle.fill"), {"check_circle", 0xe86c}},
        {QStringLiteral("checkmark.seal"), {"verified", 0xef76}},
        {QStringLiteral("checkmark.seal.fill"), {"verified", 0xef76}},
        {QStringLiteral("circle"), {"radio_button_unchecked", 0xe836}},
        {QStringLiteral("circle.inset.filled"), {"radio_button_checked", 0xe837}},
        {QStringLiteral("exclamationmark.circle"), {"error_outline", 0xe001}},
        {QStringLiteral("exclamationmark.circle.fill"), {"error", 0xe000}},
        {QStringLiteral("exclamationmark.triangle"), {"warning_amber", 0xf083}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"warning", 0xe002}},
        {QStringLiteral("questionmark.circle"), {"help_outline", 0xe8fd}},
        {QStringLiteral("info.circle"), {"info_outline", 0xe88f}},
        {QStringLiteral("info.circle.fill"), {"info", 0xe88e}},
        // chevrons and arrows
        {QStringLiteral("chevron.down"), {"expand_more", 0xe5cf}},
        {QStringLiteral("chevron.up"), {"expand_less", 0xe5ce}},
        {QStringLiteral("chevron.right"), {"chevron_right", 0xe5cc}},
        {QStringLiteral("chevron.left"), {"chevron_left", 0xe5cb}},
        {QStringLiteral("chevron.down.circle.fill"), {"expand_circle_down", 0xe7cd}},
        {QStringLiteral("arrow.right"), {"arrow_forward", 0xe5c8}},
        {QStringLiteral("arrow.left"), {"arrow_back", 0xe5c4}},
        {QStringLiteral("arrow.up.right"), {"north_east", 0xf1e1}},
        {QStringLiteral("arrow.down.left"), {"south_west", 0xf1e5}},
        {QStringLiteral("arrow.up.right.circle"), {"north_east", 0xf1e1, Symbols::Ring}},
        {QStringLiteral("arrow.down.circle"), {"arrow_downward", 0xe5db, Symbols::Ring}},
        {QStringLiteral("arrow.down.circle.fill"), {"arrow_downward", 0xe5db, Symbols::Disc}},
        {QStringLiteral("arrow.uturn.backward.circle.fill"), {"undo", 0xe166, Symbols::Disc}},
        {QStringLiteral("arrow.clockwise"), {"refresh", 0xe5d5}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {"sync", 0xe627}},
        {QStringLiteral("arrow.triangle.2.circlepath.circle"), {"sync", 0xe627, Symbols::Ring}},
        {QStringLiteral("clock"), {"schedule", 0xe8b5}},
        {QStringLiteral("clock.arrow.circlepath"), {"history", 0xe889}},
        {QStringLiteral("hourglass"), {"hourglass_empty", 0xe88b}},
        // objects
        {QStringLiteral("trash"), {"delete_outline", 0xe92e}},
        {QStringLiteral("plus"), {"add", 0xe145}},
        {QStringLiteral("globe"), {"language", 0xe894}},
        {QStringLiteral("bell"), {"notifications_none", 0xe7f5}},
        {QStringLiteral("bell.fill"), {"notifications", 0xe7f4}},
        {QStringLiteral("sparkles"), {"auto_awesome", 0xe65f}},
        {QStringLiteral("star"), {"star_border", 0xe83a}},
        {QStringLiteral("star.fill"), {"star", 0xe838}},
        {QStringLiteral("newspaper"), {"newspaper", 0xeb81}},
        {QStringLiteral("magnifyingglass"), {"search", 0xe8b6}},
        {QStringLiteral("lightbulb"), {"lightbulb_outline", 0xe90f}},
        {QStringLiteral("paperclip"), {"attach_file", 0xe226}},
        {QStringLiteral("doc.on.clipboard"), {"content_paste", 0xe14f}},
        {QStringLiteral("doc.on.doc"), {"content_copy", 0xe14d}},
        {QStringLiteral("desktopcomputer"), {"desktop_windows", 0xe30c}},
        {QStringLiteral("creditcard"), {"credit_card", 0xe870}},
        {QStringLiteral("calculator"), {"calculate", 0xea5f}},
        {QStringLiteral("qrcode"), {"qr_code", 0xef6b}},
        {QStringLiteral("lock"), {"lock", 0xe897}},
        {QStringLiteral("lock.shield"), {"security", 0xe32a}},
        {QStringLiteral("key"), {"key", 0xe73c}},
        {QStringLiteral("link"), {"link", 0xe157}},
        {QStringLiteral("eye"), {"visibility", 0xe8f4}},
        {QStringLiteral("eye.slash"), {"visibility_off", 0xe8f5}},
        {QStringLiteral("envelope"), {"mail_outline", 0xe0e1}},
        {QStringLiteral("paperplane"), {"send", 0xe163}},
        {QStringLiteral("phone"), {"phone", 0xe0cd}},
        {QStringLiteral("gift"), {"card_giftcard", 0xe8f6}},
        {QStringLiteral("cart"), {"shopping_cart", 0xe8cc}},
        {QStringLiteral("bolt"), {"bolt", 0xea0b}},
        {QStringLiteral("ticket"), {"confirmation_number", 0xe638}},
        {QStringLiteral("house"), {"home", 0xe88a}},
        {QStringLiteral("gearshape"), {"settings", 0xe8b8}},
        {QStringLiteral("ellipsis"), {"more_horiz", 0xe5d3}},
        {QStringLiteral("square.and.arrow.down"), {"file_download", 0xe2c4}},
        {QStringLiteral("square.and.arrow.up"), {"ios_share", 0xe6b8}},
        {QStringLiteral("wallet.bifold"), {"account_balance_wallet", 0xe850}},
        // games and pages
        {QStringLiteral("gamecontroller"), {"sports_esports", 0xea28}},
        {QStringLiteral("gamecontroller.fill"), {"sports_esports", 0xea28}},
        // A console page: a generic controller, never a maker's logo.
        {QStringLiteral("playstation.logo"), {"videogame_asset", 0xe338}},
        {QStringLiteral("square.grid.2x2"), {"window", 0xf088}},
        {QStringLiteral("square.grid.2x2.fill"), {"grid_view", 0xe9b0}},
        // people
        {QStringLiteral("person"), {"person", 0xe7fd}},
        {QStringLiteral("person.crop.circle"), {"account_circle", 0xe853}},
        {QStringLiteral("person.crop.circle.badge.checkmark"), {"how_to_reg", 0xe174}},
        {QStringLiteral("person.crop.circle.badge.plus"), {"person_add", 0xe7fe}},
        {QStringLiteral("person.crop.rectangle.stack"), {"recent_actors", 0xe03f}},
    };
    return symbols;
}
} // namespace

// The object is made on the first call and is never deleted; later calls return the same one.
Symbols *Symbols::create(QQmlEngine *, QJSEngine *)
{
    static Symbols *symbols = new Symbols;
    // The static pointer outlives any engine, so an engine must not delete the object when it is
    // destroyed: the next call would return a dangling pointer.
    QJSEngine::setObjectOwnership(symbols, QJSEngine::CppOwnership);
    return symbols;
}

// Matches the whole name, case included, with no fallback: "xmark" gives 0xe5cd, "Xmark" gives
// nullopt. The result is a copy, and its material pointer stays valid because it points to a
// string literal.
std::optional<Symbols::Symbol> Symbols::find(const QString &name)
{
    const auto it = table().constFind(name);
    if (it == table().cend())
        return std::nullopt;
    return *it;
}

QStringList Symbols::names()
{
    QStringList out = table().keys();
    // QHash gives its keys in no fixed order, and the order may differ from run to run; sorting
    // makes the list stable.
    out.sort();
    return out;
}

// Compares whole names, so "arrow.up.right" comes back as it is, and so does a name the table
// doesn't hold. The swap undoes itself when applied twice, so a name must pass through here once
// per drawing.
QString Symbols::directional(const QString &name, bool mirrored)
{
    if (!mirrored)
        return name;
    if (name == QLatin1String("arrow.right"))
        return QStringLiteral("arrow.left");
    if (name == QLatin1String("arrow.left"))
        return QStringLiteral("arrow.right");
    return name;
}

QVariantMap Symbols::describe(const QString &name)
{
    const std::optional<Symbol> symbol = find(name);
    // An unknown name gets the same three keys as a known one, so QML reads an empty string and a
    // Plain frame, not undefined values.
    if (!symbol)
        return {{QStringLiteral("known"), false}, {QStringLiteral("glyph"), QString()}, {QStringLiteral("frame"), int(Plain)}};
    // fromUcs4 reads from a pointer, hence the local copy; the length of 1 is needed because no
    // zero follows the code point.
    const char32_t cp = symbol->codepoint;
    // For "arrow.down.circle" this gives known true, a glyph string holding 0xe5db and frame 1,
    // which is Ring. The frame goes out as a plain int, so reordering the Frame enum changes the
    // numbers QML receives.
    return {{QStringLiteral("known"), true},
            {QStringLiteral("glyph"), QString::fromUcs4(&cp, 1)},
            {QStringLiteral("frame"), int(symbol->frame)}};
}
