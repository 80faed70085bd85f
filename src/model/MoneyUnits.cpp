/*
 * Keeps money as digit strings from JSON to display text, so no amount passes through floating
 * point. Decoding checks the text before storing it, and the formatter checks raw again because it
 * is a public field. Typed amounts take a separate path: the text is folded and stripped first and
 * matched against the pattern last.
 */
#include "model/MoneyUnits.h"

#include "model/Json.h"
#include "model/TypedDigits.h"

#include <QRegularExpression>

MoneyUnits MoneyUnits::fromJson(const QJsonValue &value)
{
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else if (Json::isInteger(value)) {
        // A negative integer turns into text with a minus sign here, which the digit pattern below
        // then refuses.
        text = QString::number(value.toInteger());
    } else {
        throw JsonDecodeError(QStringLiteral("MoneyUnits: not an integer"));
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,37}$"));
    if (!digits.match(text).hasMatch())
        throw JsonDecodeError(QStringLiteral("Invalid minor units"));
    return MoneyUnits{text};
}

QString MoneyUnits::amount(qint64 decimals) const
{
    static const QString none(QChar(0x2014));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (decimals < 0 || decimals > 18 || !digits.match(raw).hasMatch())
        return none;
    // Pure digit shifting: exact for any length.
    QString whole = raw;
    QString fraction;
    if (decimals > 0) {
        QString padded = raw;
        // Pads to at least decimals + 1 digits so that one is left for the whole part: "5" with 8
        // decimals becomes "000000005", giving "0" and "00000005".
        if (padded.size() <= decimals)
            padded.prepend(QString(int(decimals - padded.size() + 1), QLatin1Char('0')));
        whole = padded.left(padded.size() - decimals);
        fraction = padded.right(decimals);
    }
    // Stops at one digit, so a zero amount shows "0"; "0150" with 2 decimals ends as "1.5".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

namespace DepositInput {

namespace {
// The separator categories and the control characters that break lines.
bool isSpaceOrBreak(char32_t c)
{
    switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U'\u0085':
        return true;
    default:
        break;
    }
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}
} // namespace

std::optional<QString> canonical(const QString &text, qint64 decimals)
{
    if (decimals < 0 || decimals > 18)
        return std::nullopt;
    QString t = TypedDigits::fold(text);
    t = TypedDigits::filterCodePoints(t, [](char32_t c) { return !isSpaceOrBreak(c) && c != U'\u066C'; });
    // Both replacements come after the filter has dropped U+066C: "1 234,50" becomes "1234.50",
    // while "1,234.50" becomes "1.234.50" and fails the pattern.
    t.replace(QChar(0x066B), QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Zero decimals need their own pattern, since {1,0} is not a valid quantifier.
    const QString pattern = decimals == 0
        ? QStringLiteral("^[0-9]{1,12}$")
        : QStringLiteral("^[0-9]{1,12}(?:\\.[0-9]{1,%1})?$").arg(decimals);
    if (!QRegularExpression(pattern).match(t).hasMatch())
        return std::nullopt;
    // Above zero: some digit is not 0.
    for (const QChar c : t) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return t;
    }
    return std::nullopt;
}

} // namespace DepositInput
