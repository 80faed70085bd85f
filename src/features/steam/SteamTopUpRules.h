#pragma once

#include "localization/BalanceCurrency.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct SteamAccount;

// The Steam top-up page's rules, pure and free of the store, so a table
// reaches every case.
namespace SteamTopUpRules {

// Kopecks. The smallest top-up; the largest when the service names none.
inline constexpr qint64 minimumMinor = 10000;
inline constexpr qint64 defaultMaximumMinor = 1500000;

// The fee rate the side column shows, in basis points: the card's own rate,
// else the plan's.
int feeBps(const QString &method, const QString &plan);
// The rate text: "от 0%" (looked up) for a first top-up not paid by card,
// else the rate in the interface language's percent format.
QString feeText(const QString &method, const QString &plan, bool firstEligible);
// The explanation under the rate; it follows firstEligible alone.
QString feeExplanation(bool firstEligible);

// The amount field's placeholder: "100–<whole roubles of the maximum>" for
// roubles, nothing for the other currencies.
QString amountPlaceholder(BalanceCurrency currency, std::optional<qint64> steamMaxMinor);
// A chip's face: "500 ₽" or "10 USD".
QString chipLabel(qint64 digits, BalanceCurrency currency);

// The kopecks a quote may be asked for: the typed amount read in its
// currency and within the limits. A failure carries the looked-up text.
struct Amount
{
    std::optional<qint64> minor;
    QString failure;
};
// rub: the typed amount as rouble kopecks (DisplayCurrency::rub), or none.
Amount checkedAmount(BalanceCurrency amountCurrency, BalanceCurrency effective, std::optional<qint64> rub,
                     std::optional<qint64> steamMaxMinor);

} // namespace SteamTopUpRules

// Which saved login the Steam page shows when another page hands it one.
namespace SteamLoginSelection {
// A requested saved login wins; else a non-empty current text stays; else
// the first saved login, or "".
QString resolve(const std::optional<QString> &requested, const QString &current, const QStringList &accounts);
// The saved logins the selection sheet lists for a search text: all when the
// text is blank, else those whose name or login holds it, any case.
QList<SteamAccount> matches(const QList<SteamAccount> &accounts, const QString &search);
// The height of the sheet's list for that many matches.
int listHeight(int matches);
} // namespace SteamLoginSelection
