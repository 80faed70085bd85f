/*
 * Serves fixed currency tables to C++ and QML from function-local statics, each built on first use
 * and then shared. The list of codes keeps its written order, which the hash of signs does not, so
 * ordered display has to start from the list.
 */
#include "features/money/DepositCurrencies.h"

#include <QJSEngine>

DepositCurrencies *DepositCurrencies::create(QQmlEngine *, QJSEngine *)
{
    static DepositCurrencies *tables = new DepositCurrencies;
    // The object has no parent, so an engine could otherwise delete it and leave the static
    // pointer dangling for the next engine.
    QJSEngine::setObjectOwnership(tables, QJSEngine::CppOwnership);
    return tables;
}

const QStringList &DepositCurrencies::fiat()
{
    static const QStringList codes{
        QStringLiteral("RUB"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("AED"),
        QStringLiteral("GBP"), QStringLiteral("CNY"), QStringLiteral("SAR"), QStringLiteral("KZT"),
        QStringLiteral("UAH"), QStringLiteral("CHF"), QStringLiteral("TRY"),
    };
    return codes;
}

const QHash<QString, QString> &DepositCurrencies::symbols()
{
    // Keys match the codes in fiat() one for one; a sign may span several characters, as AED
    // (three) and CHF (two) do.
    static const QHash<QString, QString> signs{
        {QStringLiteral("RUB"), QStringLiteral("\u20BD")},
        {QStringLiteral("USD"), QStringLiteral("$")},
        {QStringLiteral("EUR"), QStringLiteral("\u20AC")},
        {QStringLiteral("AED"), QStringLiteral("\u062F.\u0625")},
        {QStringLiteral("GBP"), QStringLiteral("\u00A3")},
        {QStringLiteral("CNY"), QStringLiteral("\u00A5")},
        {QStringLiteral("SAR"), QStringLiteral("\uFDFC")},
        {QStringLiteral("KZT"), QStringLiteral("\u20B8")},
        {QStringLiteral("UAH"), QStringLiteral("\u20B4")},
        {QStringLiteral("CHF"), QStringLiteral("Fr")},
        {QStringLiteral("TRY"), QStringLiteral("\u20BA")},
    };
    return signs;
}
