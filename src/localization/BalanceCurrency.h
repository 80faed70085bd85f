#pragma once

#include "localization/WalletLanguage.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// Kept out of this header (the store includes it): include
// "localization/ExactDecimal.h" to call rate() and amount().
class ExactDecimal;

// The six display currencies; the code is the identity.
enum class BalanceCurrency { rub, usd, cny, aed, kzt, uah };

namespace BalanceCurrencies {

// RUB, USD, CNY, AED, KZT, UAH.
const QList<BalanceCurrency> &all();
// "RUB", "USD" ...
QString code(BalanceCurrency currency);
// The currency whose code equals text exactly (upper case), or none.
std::optional<BalanceCurrency> fromCode(const QString &text);
// The display currency of an interface language when nothing else applies:
// roubles for ru, be, uz, az; CNY for zh, AED for ar, KZT for kk, UAH for uk;
// US dollars for every other language.
BalanceCurrency defaultFor(WalletLanguage language);
// The display currency in force: the stored choice when it was made in the
// current interface language and is a code; else the language's default.
// "auto" (or anything that is not a code) means the default.
BalanceCurrency selected(const QString &choice, WalletLanguage language, const QString &savedLanguage);

} // namespace BalanceCurrencies

// The service's reference rates for display (GET "/v1/display-rates?v=2").
// Every use re-validates the record against the time the caller passes, so
// rates go stale by themselves; one bad rate makes every currency unusable.
struct BalanceDisplayRates {
    QString base;                 // must be "RUB"
    QString source;               // must be "CBR"
    QString date;                 // yyyy-MM-dd
    double fetched = 0;           // seconds since 1970
    QMap<QString, QString> rates; // code → roubles per unit, decimal text

    static BalanceDisplayRates fromJson(const QJsonValue &value); // throws JsonDecodeError
    QJsonObject toJson() const;
    bool operator==(const BalanceDisplayRates &) const = default;

    // Roubles per unit of currency (exactly 1 for roubles), or none when the
    // record may not be used at now (seconds since 1970).
    std::optional<ExactDecimal> rate(BalanceCurrency currency, double now) const;
    // kopecks ÷ 100 ÷ rate, two decimals, halves away from zero; none for a
    // negative amount or no valid rate.
    std::optional<ExactDecimal> amount(qint64 kopecks, BalanceCurrency currency, double now) const;
    // amount() as money text in the language's locale (ICU), two decimals.
    std::optional<QString> money(qint64 kopecks, BalanceCurrency currency, WalletLanguage language, double now) const;
};

// Money text of an exact amount in a currency for an ICU locale identifier,
// with exactly `fractionDigits` decimals; none when ICU gives no text.
std::optional<QString> formatCurrencyAmount(const ExactDecimal &amount, const QString &currencyCode,
                                            const QString &localeIdentifier, int fractionDigits = 2);
