#include "features/money/PaymentMethods.h"

#include "localization/WalletStrings.h"

#include <QJSEngine>

PaymentMethods *PaymentMethods::create(QQmlEngine *, QJSEngine *)
{
    static PaymentMethods *methods = new PaymentMethods;
    QJSEngine::setObjectOwnership(methods, QJSEngine::CppOwnership);
    return methods;
}

QList<PaymentMethods::Method> PaymentMethods::shown(bool stripeAvailable, bool cryptoAvailable, bool cardAvailable,
                                                    bool walletAvailable, WalletLanguage language)
{
    const auto L = [language](const QString &key) { return WalletStrings::text(key, language); };
    const QString dot = QStringLiteral(" \u00B7 ");
    QList<Method> out;
    const QString sbp = L("СБП");
    out.append({QStringLiteral("sbp"), sbp, sbp});
    if (cardAvailable) {
        const QString card = L("Карта");
        out.append({QStringLiteral("card"), card, card});
    }
    if (walletAvailable)
        out.append({QStringLiteral("wallet"), QStringLiteral("Dodazu"), QStringLiteral("Dodazu")});
    if (stripeAvailable)
        out.append({QStringLiteral("stripe"), QStringLiteral("Stripe") + dot + QStringLiteral("USD"),
                    QStringLiteral("Stripe") + dot + L("Зарубежная карта") + dot + QStringLiteral("USD")});
    if (cryptoAvailable) {
        const QString crypto = L("Криптовалюта");
        out.append({QStringLiteral("crypto"), crypto, crypto});
    }
    return out;
}

QVariantList PaymentMethods::methods(bool stripeAvailable, bool cryptoAvailable, bool cardAvailable,
                                     bool walletAvailable, const QString &language)
{
    QVariantList out;
    for (const Method &m : shown(stripeAvailable, cryptoAvailable, cardAvailable, walletAvailable,
                                 WalletLanguages::fromCode(language).value_or(WalletLanguages::current())))
        out.append(QVariantMap{{QStringLiteral("code"), m.code},
                               {QStringLiteral("title"), m.title},
                               {QStringLiteral("accessibleName"), m.accessibleName}});
    return out;
}
