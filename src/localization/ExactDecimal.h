#pragma once

#include <QString>
#include <QStringView>
#include <boost/multiprecision/cpp_int.hpp>
#include <compare>
#include <optional>

// An exact base-10 number: an arbitrary-size integer of units and a count of
// decimal places (value = units / 10^scale). Rates and typed amounts are
// computed with it, never with floating point.
class ExactDecimal
{
public:
    using Int = boost::multiprecision::cpp_int;

    ExactDecimal() = default;
    ExactDecimal(Int units, int scale);
    static ExactDecimal fromInteger(qint64 value) { return ExactDecimal(Int(value), 0); }

    // ASCII digits, optionally a point and more digits ("12", "0.5", "007.10").
    // Anything else (sign, exponent, comma, spaces, a bare point) gives none.
    static std::optional<ExactDecimal> parse(QStringView text);

    const Int &units() const { return m_units; }
    int scale() const { return m_scale; }
    bool isNegative() const { return m_units < 0; }

    ExactDecimal operator*(const ExactDecimal &other) const;
    // this ÷ divisor rounded to `places` decimals, halves away from zero; none
    // for a zero divisor.
    std::optional<ExactDecimal> dividedBy(const ExactDecimal &divisor, int places) const;
    // Rounded to `places` decimals, halves away from zero.
    ExactDecimal rounded(int places) const;

    // Point separator, no grouping, no trailing zeros ("16.2", "16", "0.05").
    QString toPlainString() const;
    // Exactly `places` decimals ("16.20"); rounds halves away from zero.
    QString toFixedString(int places) const;
    // The whole value when it has no fraction and fits 64 bits.
    std::optional<qint64> toInt64() const;

    std::strong_ordering operator<=>(const ExactDecimal &other) const;
    bool operator==(const ExactDecimal &other) const { return (*this <=> other) == 0; }

private:
    Int m_units = 0;
    int m_scale = 0;
};
