#pragma once

#include "model/CryptoRecords.h"
#include "ui/kit/GlassChoice.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The deposit sheet's rules as pure functions over its inputs, so that they
// are tested in tables without a window.
namespace DepositRules {

// What the customer has chosen in the form.
struct Inputs
{
    QString amount = QStringLiteral("1000"); // as typed
    QString denomination = QStringLiteral("RUB");
    QString method = QStringLiteral("sbp");
    QString coin;
};

// The service's fee rule is 1 % (100 basis points): then the sheet previews
// and quotes; any other value, or none, orders the typed roubles directly.
bool feeMode(std::optional<qint64> walletServiceFeeBps);
// The asset of `coin` among the offered ones.
std::optional<CryptoAsset> selectedAsset(const QList<CryptoAsset> &assets, const QString &coin);
bool isFiat(const QString &code);
// The canonical amount text, or none when the typed text is no valid amount
// in the denomination's decimals (2 for fiat, the asset's, else 0).
std::optional<QString> input(const Inputs &in, const QList<CryptoAsset> &assets);
// amount|denomination|method|coin, as typed: what a preview was asked for.
QString signature(const Inputs &in);
// The currencies offered for the amount.
QList<GlassChoice> currencyChoices(bool feeMode, const Inputs &in, const QList<CryptoAsset> &assets);
// The body of a preview and of a quote request.
QJsonObject payload(const QString &canonicalInput, const Inputs &in);
// Kopecks as plain rouble text: 100000 → "1000", 100050 → "1000.5", 100005 → "1000.05".
QString plainRoubles(qint64 kopecks);
// US cents with exactly two decimals, no grouping: 123456 → "1234.56".
QString usdCents(qint64 cents);

// The local check of a preview (isQuote false) or a quote against what was
// asked, the 1 % fee rule, the limits and the clock.
bool verify(const DepositQuote &answer, const QString &canonicalInput, const Inputs &in, bool isQuote, double now);

// The quote summary's amount and method lines.
QString summaryAmount(const Inputs &in, const QList<CryptoAsset> &assets);
QString summaryMethod(const Inputs &in, const QList<CryptoAsset> &assets, const QString &email);

// The breakdown of a deposit quote for the view: {rows: [{title, value,
// prominent, approx}], estimate, note}. Texts in the interface language.
QVariantMap breakdown(const DepositQuote &quote);

// The choices of the crypto asset picker.
QList<GlassChoice> assetChoices(const QList<CryptoAsset> &assets);
// The selection the picker settles on when it comes on screen.
QString settledAsset(const QList<CryptoAsset> &assets, const QString &selection);

} // namespace DepositRules
