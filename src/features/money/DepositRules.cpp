/*
 * Turns what was typed and chosen in a deposit form into canonical input, request bodies, picker
 * choices and display texts, and checks the service's answers against what was asked. The typed
 * amount passes through input() first; its canonical text goes into payload() and later into
 * verify(), which expects the answer to echo it. Money stays in integer kopecks or cents and
 * becomes text only for display or for the amount field. The caller passes inputs, asset list and
 * time in on each call, and no answer is remembered in between.
 */
#include "features/money/DepositRules.h"

#include "features/money/DepositCurrencies.h"
#include "localization/L.h"
#include "model/MoneyUnits.h"
#include "model/WalletFormat.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace DepositRules {

namespace {
constexpr qint64 minimumKopecks = 10000;
constexpr qint64 kRulesMaximumKopecks = 1500000;

bool isUuid(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"_s));
    return pattern.match(text).hasMatch();
}

QVariantMap row(const QString &title, const QString &value, bool prominent, const QVariant &approx)
{
    return {{u"title"_s, title}, {u"value"_s, value}, {u"prominent"_s, prominent}, {u"approx"_s, approx}};
}
} // namespace

bool feeMode(std::optional<qint64> walletServiceFeeBps)
{
    return walletServiceFeeBps == 100;
}

std::optional<CryptoAsset> selectedAsset(const QList<CryptoAsset> &assets, const QString &coin)
{
    for (const CryptoAsset &asset : assets) {
        if (asset.code == coin)
            return asset;
    }
    return std::nullopt;
}

bool isFiat(const QString &code)
{
    return DepositCurrencies::fiat().contains(code);
}

std::optional<QString> input(const Inputs &in, const QList<CryptoAsset> &assets)
{
    qint64 decimals = 0;
    if (isFiat(in.denomination))
        decimals = 2;
    else if (const auto asset = selectedAsset(assets, in.coin))
        decimals = asset->decimals;
    return DepositInput::canonical(in.amount, decimals);
}

QString signature(const Inputs &in)
{
    return QStringList{in.amount, in.denomination, in.method, in.coin}.join(u'|');
}

QList<GlassChoice> currencyChoices(bool fee, const Inputs &in, const QList<CryptoAsset> &assets)
{
    // Foreign currencies need fee mode and a method other than sbp; otherwise roubles are the only
    // choice. For crypto the chosen coin goes in front, so an amount can also be typed in the coin
    // itself.
    QStringList codes = fee && in.method != u"sbp"_s ? DepositCurrencies::fiat() : QStringList{u"RUB"_s};
    if (fee && in.method == u"crypto"_s) {
        if (const auto asset = selectedAsset(assets, in.coin))
            codes.prepend(asset->code);
    }
    QList<GlassChoice> out;
    for (const QString &code : codes) {
        const QString sign = DepositCurrencies::symbol(code);
        out.append(GlassChoice{code, sign.isEmpty() ? CryptoAsset::symbol(code) : code + u" · "_s + sign, QString()});
    }
    return out;
}

QJsonObject payload(const QString &canonicalInput, const Inputs &in)
{
    // The canonical text is sent rather than the typed one, because verify() compares the echoed
    // inputAmount with it character for character.
    QJsonObject body{{u"inputAmount"_s, canonicalInput}, {u"inputCurrency"_s, in.denomination}, {u"method"_s, in.method}};
    if (in.method == u"crypto"_s)
        body.insert(u"payCurrency"_s, in.coin);
    return body;
}

QString plainRoubles(qint64 kopecks)
{
    const qint64 whole = kopecks / 100;
    const qint64 rest = kopecks % 100;
    if (rest == 0)
        return QString::number(whole);
    // Padding keeps 5 kopecks as 05; without it 100005 would read as 1000.5. One chop is enough
    // for the trailing zero, since rest is not 0 here: 50 becomes 5.
    QString fraction = QString::number(rest).rightJustified(2, u'0');
    if (fraction.endsWith(u'0'))
        fraction.chop(1);
    return QString::number(whole) + u'.' + fraction;
}

QString usdCents(qint64 cents)
{
    // The sign is taken off first because -5 / 100 is 0 and would lose it: -5 gives -0.05.
    // Negating as unsigned also holds for the smallest qint64, whose positive value does not fit
    // the signed type.
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return (negative ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.'
           + QString::number(magnitude % 100).rightJustified(2, u'0');
}

bool verify(const DepositQuote &answer, const QString &canonicalInput, const Inputs &in, bool isQuote, double now)
{
    if (answer.inputAmount != canonicalInput)
        return false;
    if (answer.inputCurrency != in.denomination)
        return false;
    if (answer.method != in.method)
        return false;
    // payable must be present in both cases; its value counts only for a quote, so a preview that
    // says it is not payable still passes and can be shown.
    if (!answer.payable)
        return false;
    if (answer.amount < minimumKopecks || answer.amount > kRulesMaximumKopecks)
        return false;
    if (answer.kind != u"wallet_deposit"_s)
        return false;
    // One percent rounded half up to a whole kopeck: an amount of 10050 gives 10100 / 100 = 101,
    // while 10049 gives 100.
    if (answer.serviceFee != (answer.amount + 50) / 100)
        return false;
    if (answer.total != answer.amount + answer.serviceFee)
        return false;
    if (!(now < answer.expires))
        return false;
    if (in.method == u"stripe"_s || in.method == u"crypto"_s) {
        if (answer.chargeCurrency != u"USD"_s || !answer.chargeAmount || *answer.chargeAmount < 1)
            return false;
    }
    if (in.method == u"crypto"_s && answer.payCurrency != in.coin)
        return false;
    // Typed roubles need no conversion, so the answer has to carry exactly that sum; text that
    // gives no amount fails here too, as an empty optional never equals a number.
    if (in.denomination == u"RUB"_s && WalletFormat::amount(canonicalInput, kRulesMaximumKopecks) != answer.amount)
        return false;
    // Only a quote can be ordered from, so it alone carries an id: a UUID for a quote, an empty id
    // for a preview.
    if (isQuote)
        return *answer.payable && isUuid(answer.id);
    return answer.id.isEmpty();
}

QString summaryAmount(const Inputs &in, const QList<CryptoAsset> &assets)
{
    const auto asset = selectedAsset(assets, in.coin);
    const QString unit = isFiat(in.denomination) || !asset ? in.denomination : CryptoAsset::symbol(asset->code);
    return in.amount + u' ' + unit;
}

QString summaryMethod(const Inputs &in, const QList<CryptoAsset> &assets, const QString &email)
{
    QString label;
    if (in.method == u"crypto"_s) {
        const auto asset = selectedAsset(assets, in.coin);
        label = (asset ? CryptoAsset::symbol(asset->code) : in.coin) + u" · "_s + (asset ? asset->network : QString());
    } else if (in.method == u"stripe"_s) {
        label = u"Stripe · USD"_s;
    } else {
        label = L("СБП");
    }
    return label + u" · "_s + email;
}

QVariantMap breakdown(const DepositQuote &quote)
{
    QVariantList rows{
        row(L("На баланс Dodazu"), WalletFormat::money(quote.amount), false, quote.amount),
        row(L("Наша комиссия · 1%"), WalletFormat::money(quote.serviceFee), false, quote.serviceFee),
        row(L("К оплате"), WalletFormat::money(quote.total), true, quote.total),
    };
    if (quote.chargeAmount)
        rows.append(row(u"USD"_s, usdCents(*quote.chargeAmount), false, QVariant()));
    QString estimate;
    QString note;
    if (quote.estimatedCryptoAmount && quote.payCurrency) {
        estimate = L("Ориентировочно: {0}", *quote.estimatedCryptoAmount + u' ' + CryptoAsset::symbol(*quote.payCurrency)
                                                 + u" · "_s + quote.network.value_or(QString()));
        note = L("Точная криптосумма с комиссией провайдера появится в счёте. Комиссия вашей сети оплачивается отдельно.");
    } else {
        note = L("Комиссии платёжной системы и конвертации могут учитываться отдельно. Расчёт действует 5 минут.");
    }
    return {{u"rows"_s, rows}, {u"estimate"_s, estimate}, {u"note"_s, note}};
}

QList<GlassChoice> assetChoices(const QList<CryptoAsset> &assets)
{
    QList<GlassChoice> out;
    for (const CryptoAsset &asset : assets)
        out.append(GlassChoice{asset.code, CryptoAsset::symbol(asset.code) + u" · "_s + asset.name, asset.network});
    return out;
}

QString settledAsset(const QList<CryptoAsset> &assets, const QString &selection)
{
    // A selection still offered is kept; otherwise the first asset takes over, or an empty code
    // when there are none.
    for (const CryptoAsset &asset : assets) {
        if (asset.code == selection)
            return selection;
    }
    return assets.isEmpty() ? QString() : assets.first().code;
}

} // namespace DepositRules
