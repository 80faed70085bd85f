#include "localization/BalanceCurrency.h"

namespace BalanceCurrencies {

const QList<BalanceCurrency> &all()
{
    static const QList<BalanceCurrency> currencies{
        BalanceCurrency::rub, BalanceCurrency::usd, BalanceCurrency::cny,
        BalanceCurrency::aed, BalanceCurrency::kzt, BalanceCurrency::uah,
    };
    return currencies;
}

QString code(BalanceCurrency currency)
{
    switch (currency) {
    case BalanceCurrency::rub:
        return QStringLiteral("RUB");
    case BalanceCurrency::usd:
        return QStringLiteral("USD");
    case BalanceCurrency::cny:
        return QStringLiteral("CNY");
    case BalanceCurrency::aed:
        return QStringLiteral("AED");
    case BalanceCurrency::kzt:
        return QStringLiteral("KZT");
    case BalanceCurrency::uah:
        return QStringLiteral("UAH");
    }
    return {};
}

std::optional<BalanceCurrency> fromCode(const QString &text)
{
    for (BalanceCurrency currency : all()) {
        if (code(currency) == text)
            return currency;
    }
    return std::nullopt;
}

BalanceCurrency defaultFor(WalletLanguage language)
{
    switch (language) {
    case WalletLanguage::ru:
    case WalletLanguage::be:
    case WalletLanguage::uz:
    case WalletLanguage::az:
        return BalanceCurrency::rub;
    case WalletLanguage::zh:
        return BalanceCurrency::cny;
    case WalletLanguage::ar:
        return BalanceCurrency::aed;
    case WalletLanguage::kk:
        return BalanceCurrency::kzt;
    case WalletLanguage::uk:
        return BalanceCurrency::uah;
    default:
        return BalanceCurrency::usd;
    }
}

BalanceCurrency selected(const QString &choice, WalletLanguage language, const QString &savedLanguage)
{
    if (savedLanguage == WalletLanguages::code(language)) {
        if (const auto chosen = fromCode(choice))
            return *chosen;
    }
    return defaultFor(language);
}

} // namespace BalanceCurrencies
