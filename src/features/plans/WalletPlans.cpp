#include "features/plans/WalletPlans.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

using namespace Qt::StringLiterals;

QList<PlanOffer> WalletPlans::offers()
{
    return {
        {u"standard"_s, L("Стандарт"), L("Бесплатно"), WalletFormat::percent(0.039), L("Для тех, кто играет в своём темпе."),
         {L("СБП — 3,9%"), L("Карта — 7,9%"), L("Steam и весь каталог"), L("Первое СБП или Dodazu до 1 000 ₽ — 0%")}, false},
        {u"lite"_s, u"Lite"_s, WalletFormat::money(9900), WalletFormat::percent(0.019), L("Для регулярных пополнений."),
         {L("СБП — 1,9% до 10 000 ₽"), L("Лимит на 30 дней"), L("Steam и весь каталог"), L("Сверх лимита — 3,9%")}, false},
        {u"ultra"_s, u"Ultra"_s, WalletFormat::money(24900), WalletFormat::percent(0), L("Всё, что нужно вашей библиотеке."),
         {L("СБП — 0% до 100 000 ₽"), L("До 10 000 ₽ / сутки"), L("Steam и весь каталог"), L("Сверх лимита — 2,9%")}, true},
    };
}

qint64 WalletPlans::price(const QString &plan)
{
    return plan == "lite"_L1 ? 9900 : 24900;
}

qint64 WalletPlans::periodLimit(const QString &plan)
{
    return plan == "lite"_L1 ? 1'000'000 : 10'000'000;
}

QString WalletPlans::periodLimitText(const QString &plan)
{
    return plan == "lite"_L1 ? u"10 000"_s : u"100 000"_s;
}

QString WalletPlans::capitalized(const QString &code)
{
    return code.isEmpty() ? code : code.left(1).toUpper() + code.mid(1);
}

QString WalletPlans::cardTitle(const QString &plan, const QString &customerPlan, const QString &name)
{
    if (plan == customerPlan)
        return L("Ваш тариф");
    if (plan == "standard"_L1)
        return L("По умолчанию");
    return L("Подключить {0}", name);
}

bool WalletPlans::cardEnabled(const QString &plan, const QString &customerPlan, bool busy, bool signedIn, bool paymentsAvailable)
{
    if (plan == "standard"_L1 || customerPlan != "standard"_L1 || busy)
        return false;
    return !(signedIn && !paymentsAvailable);
}

QString WalletPlans::checkoutMethod(bool payFromWallet, std::optional<bool> walletSubscriptionAvailable,
                                    const QString &paymentMethod, std::optional<bool> stripeAvailable)
{
    if (payFromWallet && walletSubscriptionAvailable.value_or(false))
        return u"wallet"_s;
    if (paymentMethod == "stripe"_L1 && !stripeAvailable.value_or(false))
        return u"sbp"_s;
    return paymentMethod;
}

QJsonObject WalletPlans::orderFields(const QString &plan, const QString &method, const QString &payCurrency,
                                     const std::optional<QString> &quoteID)
{
    QJsonObject fields{{u"plan"_s, plan}, {u"method"_s, method}};
    if (method == "crypto"_L1) {
        fields.insert(u"payCurrency"_s, payCurrency);
        if (quoteID)
            fields.insert(u"quoteId"_s, *quoteID);
    }
    return fields;
}

QJsonObject WalletPlans::balancePurchase(const QString &plan, const QString &method)
{
    if (method != "wallet"_L1)
        return {};
    return QJsonObject{{u"plan"_s, plan}, {u"amount"_s, price(plan)}, {u"method"_s, method}};
}
