#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One plan as its card shows it. Texts are in the interface language.
struct PlanOffer
{
    QString id; // "standard", "lite" or "ultra"
    QString name;
    QString price;
    QString rate;
    QString description;
    QStringList perks;
    bool featured = false;
};

// The plan rules: the offers, their figures, the card buttons and the
// checkout's method and order fields. Plain functions of their inputs.
namespace WalletPlans {

// Standard, Lite and Ultra in display order, looked up in the current language.
QList<PlanOffer> offers();

// 9 900 for "lite", 24 900 for any other code (kopecks).
qint64 price(const QString &plan);
// The limit of one 30-day period: 10 000 ₽ for "lite", 100 000 ₽ otherwise.
qint64 periodLimit(const QString &plan);
QString periodLimitText(const QString &plan);
// "lite" → "Lite".
QString capitalized(const QString &code);

// The card button's title and whether it can be pressed.
QString cardTitle(const QString &plan, const QString &customerPlan, const QString &name);
bool cardEnabled(const QString &plan, const QString &customerPlan, bool busy, bool signedIn, bool paymentsAvailable);

// "wallet", "sbp", "stripe" or "crypto": a card chosen while the service
// takes no foreign cards goes as SBP.
QString checkoutMethod(bool payFromWallet, std::optional<bool> walletSubscriptionAvailable, const QString &paymentMethod,
                       std::optional<bool> stripeAvailable);
// The fields of the order; the checkout adds "email" and "idempotency".
QJsonObject orderFields(const QString &plan, const QString &method, const QString &payCurrency,
                        const std::optional<QString> &quoteID);
// What a subscription paid from the balance buys (plan, price, method), for
// the checkout's guard against a second one while one is in doubt; an empty
// object for every other method.
QJsonObject balancePurchase(const QString &plan, const QString &method);

} // namespace WalletPlans
