/*
 * Decides which currency balances are shown in and converts typed amounts between currencies.
 * current() gathers rates, language and stored settings; wanted() resolves the choice and
 * effective() falls back to roubles when no rate holds. Conversions meet in rouble kopecks:
 * units() reads the text, rub() turns it into kopecks, and converted() goes on from there to the
 * target currency, unless the text is a preset amount.
 */
#include "features/settings/DisplayCurrency.h"

#include "localization/WalletLocalization.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

DisplayCurrency::DisplayCurrency(std::optional<BalanceDisplayRates> rates, WalletLanguage language, QString choice, QString savedLanguage)
    : m_rates(std::move(rates))
    , m_language(language)
    , m_choice(std::move(choice))
    , m_savedLanguage(std::move(savedLanguage))
{
}

DisplayCurrency DisplayCurrency::current(const WalletStore *store, UserDefaults *defaults)
{
    UserDefaults &settings = defaults ? *defaults : UserDefaults::standard();
    QString choice = QStringLiteral("auto");
    // A stored value replaces "auto" even when it is empty.
    if (settings.contains(QStringLiteral("wallet.balanceCurrency")))
        choice = settings.string(QStringLiteral("wallet.balanceCurrency"));
    return DisplayCurrency(store ? store->displayRates() : std::nullopt, WalletLocalization::instance().current(), choice,
                           settings.string(QStringLiteral("wallet.balanceCurrencyLanguage")));
}

double DisplayCurrency::now() const
{
    return Clock::instance().wallSeconds();
}

BalanceCurrency DisplayCurrency::wanted() const
{
    return BalanceCurrencies::selected(m_choice, m_language, m_savedLanguage);
}

BalanceCurrency DisplayCurrency::effective() const
{
    const BalanceCurrency want = wanted();
    // Roubles are the base and need no rate, so this fallback works without a store or rates.
    if (want == BalanceCurrency::rub || !m_rates || !m_rates->rate(want, now()))
        return BalanceCurrency::rub;
    return want;
}

std::optional<QString> DisplayCurrency::approx(qint64 kopecks) const
{
    const BalanceCurrency currency = effective();
    if (currency == BalanceCurrency::rub || !m_rates)
        return std::nullopt;
    // The clock is read again here, so a rate that ran out since effective() can still give none.
    const auto text = m_rates->money(kopecks, currency, m_language, now());
    if (!text)
        return std::nullopt;
    return QStringLiteral("≈ ") + *text;
}

std::optional<ExactDecimal> DisplayCurrency::units(const QString &typed)
{
    QString cleaned = typed;
    cleaned.remove(QChar(u' '));
    cleaned.remove(QChar(0x00A0));
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    // ^[0-9]{1,9}(\.[0-9]{1,2})?$
    const qsizetype point = cleaned.indexOf(QLatin1Char('.'));
    // For "1 234,5", cleaned to "1234.5", whole is 4 and fraction is 1. A second point counts into
    // the fraction, so "1.2.3" has a fraction of 3 and is refused.
    const qsizetype whole = point < 0 ? cleaned.size() : point;
    const qsizetype fraction = point < 0 ? 0 : cleaned.size() - point - 1;
    if (whole < 1 || whole > 9 || (point >= 0 && (fraction < 1 || fraction > 2)))
        return std::nullopt;
    return ExactDecimal::parse(cleaned);
}

std::optional<qint64> DisplayCurrency::rub(const QString &typed, BalanceCurrency in) const
{
    const auto amount = units(typed);
    if (!amount)
        return std::nullopt;
    // At most two decimals were let through, so the product is whole: 12.34 gives 1234 kopecks.
    if (in == BalanceCurrency::rub)
        return (*amount * ExactDecimal::fromInteger(100)).toInt64();
    if (!m_rates)
        return std::nullopt;
    const auto unitRate = m_rates->rate(in, now());
    if (!unitRate)
        return std::nullopt;
    // At 90.25 roubles a unit, 10.5 units are 947.625 roubles, rounded to 948 and returned as
    // 94800 kopecks.
    const auto roubles = (*amount * *unitRate).rounded(0).toInt64();
    if (!roubles)
        return std::nullopt;
    return *roubles * 100;
}

QString DisplayCurrency::converted(const QString &typed, BalanceCurrency from, BalanceCurrency to) const
{
    const QList<qint64> &fromChips = steamChips().value(from);
    const QList<qint64> &toChips = steamChips().value(to);
    // Presets go first and need no rates: "10" in dollars is at position 1 and becomes "1000" in
    // roubles. The text must match exactly, so "10.0" goes through the rates.
    for (qsizetype i = 0; i < fromChips.size(); ++i) {
        if (QString::number(fromChips.at(i)) == typed)
            return QString::number(toChips.at(i));
    }
    const auto kopecks = rub(typed, from);
    if (!kopecks)
        return {};
    if (to == BalanceCurrency::rub) {
        // Whole roubles as digits, else roubles with exactly two decimals.
        if (*kopecks % 100 != 0)
            return ExactDecimal(ExactDecimal::Int(*kopecks), 2).toFixedString(2);
        return QString::number(*kopecks / 100);
    }
    if (!m_rates)
        return {};
    const auto amount = m_rates->amount(*kopecks, to, now());
    return amount ? amount->toPlainString() : QString();
}

// The lists must keep equal lengths and matching order, because converted() uses a position found
// in one list to index another.
const QMap<BalanceCurrency, QList<qint64>> &DisplayCurrency::steamChips()
{
    static const QMap<BalanceCurrency, QList<qint64>> chips{
        {BalanceCurrency::rub, {500, 1000, 2000, 5000}},
        {BalanceCurrency::usd, {5, 10, 20, 50}},
        {BalanceCurrency::cny, {50, 100, 200, 500}},
        {BalanceCurrency::aed, {20, 50, 100, 200}},
        {BalanceCurrency::kzt, {2500, 5000, 10000, 25000}},
        {BalanceCurrency::uah, {250, 500, 1000, 2500}},
    };
    return chips;
}
