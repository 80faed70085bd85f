/*
 * Does exact decimal arithmetic on a pair of big-integer units and a scale. The free helpers do
 * the integer work: powers of ten, digit output and the one rounding rule that dividedBy() and
 * rounded() share. Multiplication and comparison lose nothing, and the text forms are built from
 * rounded() and toFixedString().
 */
#include "localization/ExactDecimal.h"

#include <string>

namespace {
using Int = ExactDecimal::Int;

Int pow10(int exponent)
{
    Int out = 1;
    for (int i = 0; i < exponent; ++i)
        out *= 10;
    return out;
}

// The decimal digits of a number that is not negative, eighteen at a time.
QString decimalDigits(Int value)
{
    // 10^18 is a power of ten that fits 64 bits, so each remainder converts to quint64 unchanged.
    const Int chunk = pow10(18);
    QString out;
    // The body runs once even for zero, which therefore gives "0".
    do {
        const QString part = QString::number(Int(value % chunk).convert_to<quint64>());
        value /= chunk;
        // Chunks below the leading one keep their zeros: 10^18 + 5 yields "5" first, padded to 18
        // digits because 1 is left over, and then "1" goes in front.
        out.prepend(value == 0 ? part : part.rightJustified(18, QLatin1Char('0')));
    } while (value != 0);
    return out;
}

// numerator ÷ denominator to the nearest integer, halves away from zero.
Int divideRounded(const Int &numerator, const Int &denominator)
{
    // The sign is set aside and the division works on magnitudes, so halves move away from zero on
    // both sides: -7 / 2 gives 3 remainder 1, 1 * 2 >= 2 raises it to 4, and the result is -4. The
    // denominator must not be zero.
    const bool negative = (numerator < 0) != (denominator < 0);
    const Int n = Int(abs(numerator));
    const Int d = Int(abs(denominator));
    Int quotient = n / d;
    const Int remainder = n % d;
    if (remainder * 2 >= d)
        ++quotient;
    return negative ? Int(-quotient) : quotient;
}
} // namespace

ExactDecimal::ExactDecimal(Int units, int scale)
    : m_units(std::move(units))
    , m_scale(scale)
{
}

std::optional<ExactDecimal> ExactDecimal::parse(QStringView text)
{
    std::string digits;
    digits.reserve(size_t(text.size()));
    int scale = -1; // -1: no point seen yet
    int intDigits = 0;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.push_back(char(c.unicode()));
            if (scale >= 0)
                ++scale;
            else
                ++intDigits;
        } else if (c == QLatin1Char('.') && scale < 0) {
            scale = 0;
        } else {
            return std::nullopt;
        }
    }
    // Refuses "", ".5" and "5.". It also guarantees that digits is not empty for the size() - 1
    // below.
    if (intDigits == 0 || scale == 0)
        return std::nullopt;
    // cpp_int reads a leading 0 as an octal prefix.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    // "007.10" has collected "00710" with scale 2 and becomes 710 units. For "000" the search
    // finds nothing, and the minimum keeps the last "0".
    return ExactDecimal(Int(digits.substr(first)), scale < 0 ? 0 : scale);
}

ExactDecimal ExactDecimal::operator*(const ExactDecimal &other) const
{
    // Scales add up, so nothing is rounded: 1.5 * 0.25 is 15 * 25 = 375 units at scale 3, or
    // 0.375.
    return ExactDecimal(m_units * other.m_units, m_scale + other.m_scale);
}

std::optional<ExactDecimal> ExactDecimal::dividedBy(const ExactDecimal &divisor, int places) const
{
    if (divisor.m_units == 0)
        return std::nullopt;
    // (a / 10^sa) / (b / 10^sb) * 10^places = a * 10^(sb + places) / (b * 10^sa)
    Int numerator = m_units * pow10(divisor.m_scale + places);
    // For 1.5 / 0.25 to one place this divides 15 * 10^3 by 25 * 10^1, giving 60 units at scale 1,
    // or 6.0. Rounding happens once, on the final quotient.
    Int denominator = divisor.m_units * pow10(m_scale);
    return ExactDecimal(divideRounded(numerator, denominator), places);
}

ExactDecimal ExactDecimal::rounded(int places) const
{
    // A value with fewer decimals is returned with its own smaller scale, not padded;
    // toFixedString() makes up the difference.
    if (m_scale <= places)
        return *this;
    return ExactDecimal(divideRounded(m_units, pow10(m_scale - places)), places);
}

QString ExactDecimal::toFixedString(int places) const
{
    const ExactDecimal r = rounded(places);
    Int units = r.m_units * pow10(places - r.m_scale);
    const bool negative = units < 0;
    QString digits = decimalDigits(Int(abs(units)));
    if (places > 0) {
        // At least one digit must stand before the point: 5 units with two places become "005" and
        // then "0.05".
        if (digits.size() <= places)
            digits = digits.rightJustified(places + 1, QLatin1Char('0'));
        digits.insert(digits.size() - places, QLatin1Char('.'));
    }
    if (negative)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString ExactDecimal::toPlainString() const
{
    // Asking for the value's own scale means nothing is rounded here.
    QString text = toFixedString(m_scale);
    // Without a fraction the zeros are significant, and trimming would turn "100" into "1".
    if (m_scale > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

std::optional<qint64> ExactDecimal::toInt64() const
{
    const Int scaleFactor = pow10(m_scale);
    // 16.00 is 1600 units at scale 2 and passes, while 16.20 leaves a remainder of 20 and gives
    // none.
    if (m_units % scaleFactor != 0)
        return std::nullopt;
    const Int whole = m_units / scaleFactor;
    // The range is checked on the big integer, before narrowing.
    if (whole > Int(std::numeric_limits<qint64>::max()) || whole < Int(std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return whole.convert_to<qint64>();
}

std::strong_ordering ExactDecimal::operator<=>(const ExactDecimal &other) const
{
    // Both sides are brought to the larger scale, so 1.5 and 1.50 both become 150 and compare
    // equal.
    const int scale = std::max(m_scale, other.m_scale);
    const Int a = m_units * pow10(scale - m_scale);
    const Int b = other.m_units * pow10(scale - other.m_scale);
    if (a < b)
        return std::strong_ordering::less;
    if (a > b)
        return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}
