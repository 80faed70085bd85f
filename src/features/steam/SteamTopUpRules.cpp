#include "features/steam/SteamTopUpRules.h"

#include "localization/L.h"
#include "model/WalletFormat.h"
#include "model/WalletSnapshot.h"

#include <algorithm>

using namespace Qt::StringLiterals;

int SteamTopUpRules::feeBps(const QString &method, const QString &plan)
{
    if (method == u"card"_s)
        return 790;
    if (plan == u"ultra"_s)
        return 0;
    if (plan == u"lite"_s)
        return 190;
    return 390;
}

QString SteamTopUpRules::feeText(const QString &method, const QString &plan, bool firstEligible)
{
    if (firstEligible && method != u"card"_s)
        return L("от 0%");
    // A rate for people (7,9 %), not an amount: the fraction is only shown.
    return WalletFormat::percent(feeBps(method, plan) / 10000.0);
}

QString SteamTopUpRules::feeExplanation(bool firstEligible)
{
    return firstEligible ? L("Первое пополнение до 1 000 ₽ через СБП или Dodazu — без комиссии.")
                         : L("Точная комиссия рассчитывается по вашему тарифу, сумме и остаткам лимита.");
}

QString SteamTopUpRules::amountPlaceholder(BalanceCurrency currency, std::optional<qint64> steamMaxMinor)
{
    if (currency != BalanceCurrency::rub)
        return {};
    return u"100–"_s + QString::number(steamMaxMinor.value_or(defaultMaximumMinor) / 100);
}

QString SteamTopUpRules::chipLabel(qint64 digits, BalanceCurrency currency)
{
    if (currency == BalanceCurrency::rub)
        return QString::number(digits) + u" ₽"_s;
    return QString::number(digits) + u' ' + BalanceCurrencies::code(currency);
}

SteamTopUpRules::Amount SteamTopUpRules::checkedAmount(BalanceCurrency amountCurrency, BalanceCurrency effective,
                                                       std::optional<qint64> rub, std::optional<qint64> steamMaxMinor)
{
    if (amountCurrency != effective)
        return {std::nullopt, L("Курс недоступен. Суммы показаны в RUB.")};
    const qint64 maximum = steamMaxMinor.value_or(defaultMaximumMinor);
    if (!rub || *rub < minimumMinor || *rub > maximum)
        return {std::nullopt, L("Проверьте сумму и допустимый лимит пополнения.")};
    return {rub, {}};
}

QString SteamLoginSelection::resolve(const std::optional<QString> &requested, const QString &current,
                                     const QStringList &accounts)
{
    if (requested && accounts.contains(*requested))
        return *requested;
    if (!current.isEmpty())
        return current;
    return accounts.value(0);
}

QList<SteamAccount> SteamLoginSelection::matches(const QList<SteamAccount> &accounts, const QString &search)
{
    const QString query = search.trimmed();
    if (query.isEmpty())
        return accounts;
    QList<SteamAccount> out;
    for (const SteamAccount &account : accounts) {
        if (account.name.contains(query, Qt::CaseInsensitive) || account.login.contains(query, Qt::CaseInsensitive))
            out.append(account);
    }
    return out;
}

int SteamLoginSelection::listHeight(int matches)
{
    return std::min(std::max(88 * matches, 90), 320);
}
