#pragma once

#include "localization/BalanceCurrency.h"
#include "localization/ExactDecimal.h"

#include <QMap>
#include <optional>

class WalletStore;
class UserDefaults;

// The display currency in force for one drawing: the store's rates (as they
// were when this value was made), the interface language and the two stored
// settings. Built afresh wherever it is used; holds no state; reads the clock
// at every call, so rates that went stale stop being used at once.
class DisplayCurrency
{
public:
    DisplayCurrency(std::optional<BalanceDisplayRates> rates, WalletLanguage language, QString choice, QString savedLanguage);

    // From the store's rates, the interface language of WalletLocalization and
    // "wallet.balanceCurrency" / "wallet.balanceCurrencyLanguage" (defaults
    // "auto" and "") in the given defaults (the standard ones by default).
    static DisplayCurrency current(const WalletStore *store, UserDefaults *defaults = nullptr);

    // The stored choice as it applies now ("auto" resolved), rates aside.
    BalanceCurrency wanted() const;
    // wanted() when the rates give it a valid rate now; else roubles.
    BalanceCurrency effective() const;
    // "≈ " and the amount in the effective currency; none for roubles, a
    // negative amount or no valid rate.
    std::optional<QString> approx(qint64 kopecks) const;

    // A typed amount: spaces and no-break spaces removed, comma read as the
    // point; then 1-9 digits with at most 2 decimals. None otherwise.
    static std::optional<ExactDecimal> units(const QString &typed);
    // A typed amount in `in` as rouble kopecks; a foreign amount becomes whole
    // roubles (rounded half up). None without a valid rate.
    std::optional<qint64> rub(const QString &typed, BalanceCurrency in) const;
    // A typed amount re-expressed in another currency: a preset Steam amount
    // maps to the preset at the same position; anything else goes through
    // roubles at the rates. Empty when it cannot be.
    QString converted(const QString &typed, BalanceCurrency from, BalanceCurrency to) const;

    // Four preset Steam top-up amounts per currency, ascending; position i is
    // one step in every currency.
    static const QMap<BalanceCurrency, QList<qint64>> &steamChips();

    WalletLanguage language() const { return m_language; }
    const std::optional<BalanceDisplayRates> &rates() const { return m_rates; }

private:
    double now() const;

    std::optional<BalanceDisplayRates> m_rates;
    WalletLanguage m_language;
    QString m_choice;
    QString m_savedLanguage;
};
