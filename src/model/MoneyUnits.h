#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// An amount in minor units of some currency, carried as 1 to 37 ASCII digits
// (more than 64 bits hold). Read from a JSON string or integer, always
// written as a string; leading zeros stay as received.
struct MoneyUnits
{
    QString raw;

    // raw divided by 10^decimals as plain decimal text ("1.5", "0.00000005"),
    // no trailing zeros; "—" for decimals outside 0...18 or an unusable raw.
    QString amount(qint64 decimals) const;

    static MoneyUnits fromJson(const QJsonValue &value); // throws JsonDecodeError
    QJsonValue toJson() const { return QJsonValue(raw); }
    bool operator==(const MoneyUnits &) const = default;
};

// The normaliser of amounts typed into the deposit sheet.
namespace DepositInput {

// The canonical decimal text of a typed amount (digits of any script, spaces
// dropped, "," and the Arabic separator read as "."), at most 12 integer and
// `decimals` fraction digits, above zero; none otherwise. The text is kept as
// typed: "007.5" stays "007.5".
std::optional<QString> canonical(const QString &text, qint64 decimals);

} // namespace DepositInput
