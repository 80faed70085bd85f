/*
 * Drives a deposit form from typed values to checkout. The setters copy the inputs and hand them
 * to update(), which applies the resets, drops stale results and starts a delayed preview when the
 * signature changes. In fee mode the first confirm() fetches a quote and the next one orders with
 * it; otherwise confirm() orders the typed sum at once. An answer is accepted only if the inputs
 * still have the signature it was requested with and verify() passes. The getters derive their
 * values from m_in, m_preview, m_quote and the store, so changed() has to follow a change to any
 * of these.
 */
#include "features/money/DepositSheetModel.h"

#include "features/money/Checkout.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "platform/Clock.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletStore.h"

using namespace Qt::StringLiterals;
using namespace DepositRules;

namespace {
constexpr qint64 kDepositMaximumKopecks = 1500000;

// Texts and routes.
QString depositMismatchText()
{
    return L("Расчёт не соответствует операции. Рассчитайте сумму снова.");
}
QString invalidAmountText()
{
    return L("Введите положительную сумму без лишних знаков после запятой.");
}
QString rangeText()
{
    return L("Введите сумму от 100 до 15 000 ₽.");
}
QString previewRoute()
{
    return u"/v1/deposit-preview"_s;
}
QString depositQuoteRoute()
{
    return u"/v1/deposit-quote"_s;
}
QString depositsRoute()
{
    return u"/v1/deposits"_s;
}
} // namespace

DepositSheetModel::DepositSheetModel(QObject *parent)
    : QObject(parent)
    , m_store(WalletStore::current())
{
    if (m_store) {
        connect(m_store, &WalletStore::snapshotChanged, this, &DepositSheetModel::snapshotUpdated);
        // These three signals only alter derived getters, whereas a new snapshot may also force a
        // change of method and so goes through snapshotUpdated().
        for (auto signal : {&WalletStore::busyChanged, &WalletStore::emailChanged, &WalletStore::sessionStateChanged})
            connect(m_store, signal, this, &DepositSheetModel::changed);
        m_stripeSeen = m_store->snapshot().stripeDepositsAvailable == true;
    }
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &DepositSheetModel::changed);
}

DepositSheetModel::~DepositSheetModel() = default;

QList<CryptoAsset> DepositSheetModel::assets() const
{
    return m_store ? m_store->snapshot().cryptoAssets.value_or(QList<CryptoAsset>()) : QList<CryptoAsset>();
}

bool DepositSheetModel::feeMode() const
{
    return m_store && DepositRules::feeMode(m_store->snapshot().walletServiceFeeBps);
}

bool DepositSheetModel::stripeAvailable() const
{
    return m_store && m_store->snapshot().stripeDepositsAvailable == true;
}

bool DepositSheetModel::cryptoAvailable() const
{
    return m_store && m_store->snapshot().cryptoAvailable == true;
}

bool DepositSheetModel::busy() const
{
    return m_store && m_store->busy();
}

std::optional<QString> DepositSheetModel::input() const
{
    return DepositRules::input(m_in, assets());
}

void DepositSheetModel::open()
{
    m_previewJob.cancel();
    m_in = Inputs();
    m_quote.reset();
    m_preview.reset();
    m_previewError.reset();
    m_checking = false;
    m_stripeSeen = stripeAvailable();
    restartPreview();
    Q_EMIT changed();
}

void DepositSheetModel::close()
{
    m_previewJob.cancel();
    // A cancelled run returns without touching m_checking, so it has to be cleared here or the
    // sheet would stay in the checking state.
    m_checking = false;
    Q_EMIT changed();
}

void DepositSheetModel::setAmount(const QString &text)
{
    Inputs next = m_in;
    next.amount = text;
    update(next);
}

void DepositSheetModel::setMethod(const QString &method)
{
    Inputs next = m_in;
    next.method = method;
    update(next);
}

void DepositSheetModel::setCoin(const QString &coin)
{
    Inputs next = m_in;
    next.coin = coin;
    update(next);
}

void DepositSheetModel::chooseCurrency(const QString &code)
{
    Inputs next = m_in;
    next.denomination = code;
    next.amount.clear();
    update(next);
}

void DepositSheetModel::chooseAlternative(const QString &code)
{
    if (!m_preview)
        return;
    // The previewed rouble amount is carried over, since an amount typed in the old coin means
    // nothing in the new one. Roubles are set before update() sees the coin change, so its coin
    // rule does not fire and reset the amount again.
    Inputs next = m_in;
    next.denomination = u"RUB"_s;
    next.amount = plainRoubles(m_preview->amount);
    next.coin = code;
    update(next);
}

void DepositSheetModel::editAmount()
{
    m_quote.reset();
    Q_EMIT changed();
}

// The change rules. A change of method or coin runs before the signature's,
// so that a reset to roubles still finds the preview of the old inputs.
void DepositSheetModel::update(const Inputs &next)
{
    const Inputs before = m_in;
    m_in = next;
    if (m_in.method != before.method) {
        // sbp takes roubles only, so it always resets; crypto keeps whatever denomination was set;
        // any other method keeps fiat and resets a coin. Switching to stripe from an amount in a
        // coin therefore goes back to roubles.
        if (m_in.method == u"sbp"_s || !(isFiat(m_in.denomination) || m_in.method == u"crypto"_s))
            resetToRub();
    }
    if (m_in.coin != before.coin && m_in.denomination == before.coin)
        resetToRub();
    // Compared after the resets, so a single edit leads to a single preview restart. A quote
    // belongs to exactly the inputs it was asked for and goes as well.
    if (signature(m_in) != signature(before)) {
        m_quote.reset();
        m_preview.reset();
        m_previewError.reset();
        restartPreview();
    }
    Q_EMIT changed();
}

void DepositSheetModel::resetToRub()
{
    // The preview comes first, then the quote; with neither there is no known rouble value, so the
    // amount is left empty. A held amount of 100050 becomes 1000.5.
    const std::optional<DepositQuote> &held = m_preview ? m_preview : m_quote;
    m_in.amount = held ? plainRoubles(held->amount) : QString();
    m_in.denomination = u"RUB"_s;
}

void DepositSheetModel::snapshotUpdated()
{
    const bool stripe = stripeAvailable();
    // The switch to sbp happens only on the change from available to unavailable. setMethod()
    // emits changed() itself, hence the early return.
    if (m_stripeSeen != stripe) {
        m_stripeSeen = stripe;
        if (!stripe && m_in.method == u"stripe"_s) {
            setMethod(u"sbp"_s);
            return;
        }
    }
    Q_EMIT changed();
}

void DepositSheetModel::restartPreview()
{
    m_previewJob.start([this](CancelToken token) { return loadPreview(token); }, this);
}

QCoro::Task<void> DepositSheetModel::loadPreview(CancelToken token)
{
    const std::optional<QString> canonical = input();
    if (!feeMode() || !canonical || (m_in.method == u"crypto"_s && m_in.coin.isEmpty()) || !m_store) {
        // A replaced run may have left m_checking set and will not clear it; this run, having
        // nothing to ask, does so.
        if (m_checking) {
            m_checking = false;
            Q_EMIT changed();
        }
        co_return;
    }
    // A copy of the inputs is kept over the awaits, because m_in may change meanwhile; the
    // payload, the check and the key must all concern the same request.
    const Inputs asked = m_in;
    const QString key = signature(asked);
    m_checking = true;
    Q_EMIT changed();
    WalletStore *store = m_store;
    std::optional<QString> failure;
    std::optional<DepositQuote> answer;
    // A failure is only noted here; it is shown after the check below, so a cancelled or overtaken
    // run cannot put an error over newer inputs.
    try {
        co_await cancellableSleep(previewPauseMs, token);
        answer = co_await store->request<DepositQuote>(previewRoute(), u"POST"_s, payload(*canonical, asked), {}, true, {}, token);
    } catch (...) {
        failure = WalletFailure::of(std::current_exception()).shownText();
    }
    // Cancelled (a newer edit, the sheet closed or gone) or overtaken: the
    // run that replaced this one owns the state.
    if (token.isCancelled() || signature(m_in) != key)
        co_return;
    // update() and open() cleared both results before this run, so afterwards either m_preview or
    // m_previewError is set.
    m_checking = false;
    if (failure) {
        m_previewError = failure;
    } else if (verify(*answer, *canonical, asked, false, Clock::instance().wallSeconds())) {
        m_preview = answer;
        m_previewError.reset();
    } else {
        m_previewError = depositMismatchText();
    }
    Q_EMIT changed();
}

void DepositSheetModel::confirm()
{
    if (!m_store)
        return;
    m_store->perform([self = QPointer(this)]() { return confirmJob(self); });
}

// Static, with a QPointer held by value in the coroutine frame, because the sheet may be destroyed
// while the job waits; self is tested again after the quote request before it is used. Errors are
// thrown to whoever awaits the job.
QCoro::Task<void> DepositSheetModel::confirmJob(QPointer<DepositSheetModel> self)
{
    if (!self || !self->m_store)
        co_return;
    WalletStore *store = self->m_store;
    const std::optional<QString> canonical = self->input();
    if (!canonical)
        throw WalletClientError::message(invalidAmountText());
    const Inputs asked = self->m_in;

    if (self->feeMode() && !self->m_quote) {
        const QString key = signature(asked);
        const DepositQuote answer = co_await store->request<DepositQuote>(depositQuoteRoute(), u"POST"_s, payload(*canonical, asked));
        if (!self || signature(self->m_in) != key)
            co_return;
        if (!verify(answer, *canonical, asked, true, Clock::instance().wallSeconds()))
            throw WalletClientError::message(depositMismatchText());
        self->m_quote = answer;
        Q_EMIT self->changed();
        co_return;
    }

    QJsonObject fields;
    if (self->feeMode()) {
        const DepositQuote held = *self->m_quote;
        // Checked again at order time because the quote may have expired since it was fetched. A
        // stale one is dropped with no order placed, and the next press fetches a new quote.
        if (!verify(held, *canonical, asked, true, Clock::instance().wallSeconds())) {
            self->m_quote.reset();
            Q_EMIT self->changed();
            co_return;
        }
        fields = QJsonObject{{u"amount"_s, held.amount}, {u"method"_s, asked.method}, {u"quoteId"_s, held.id}};
        if (asked.method == u"crypto"_s)
            fields.insert(u"payCurrency"_s, asked.coin);
    } else {
        // Without the fee rule the typed text is read as roubles: 1000 gives 100000 kopecks, and
        // 10000 is the least accepted.
        const std::optional<qint64> kopecks = WalletFormat::amount(*canonical, kDepositMaximumKopecks);
        if (!kopecks || *kopecks < 10000)
            throw WalletClientError::message(rangeText());
        fields = QJsonObject{{u"amount"_s, *kopecks}, {u"method"_s, asked.method}};
    }
    co_await Checkout::run(store, depositsRoute(), fields);
}

QString DepositSheetModel::previewState() const
{
    if (m_checking)
        return u"checking"_s;
    if (m_previewError)
        return u"error"_s;
    if (m_preview)
        return u"preview"_s;
    return {};
}

QString DepositSheetModel::amountPlaceholder() const
{
    return m_in.denomination == u"RUB"_s ? u"100–15 000"_s : u"0.00"_s;
}

QVariantList DepositSheetModel::currencyChoices() const
{
    return GlassChoice::toVariantList(DepositRules::currencyChoices(feeMode(), m_in, assets()));
}

QVariantList DepositSheetModel::assetChoices() const
{
    return GlassChoice::toVariantList(DepositRules::assetChoices(assets()));
}

QString DepositSheetModel::note() const
{
    return feeMode() ? L("Сумма задаёт эквивалент зачисления в Dodazu. Комиссия 1% и расходы провайдера оплачиваются отдельно.")
                     : L("Оплата откроется в вашем браузере. Баланс обновится после подтверждения банка.");
}

bool DepositSheetModel::previewRubVisible() const
{
    // For roubles the line would repeat the typed amount, since verify() requires the two to be
    // equal.
    return m_preview && m_in.denomination != u"RUB"_s;
}

QString DepositSheetModel::previewRub() const
{
    return m_preview ? WalletFormat::money(m_preview->amount) : QString();
}

qint64 DepositSheetModel::previewRubMinor() const
{
    return m_preview ? m_preview->amount : 0;
}

QString DepositSheetModel::minimumLine() const
{
    if (!m_preview || !m_preview->minimumCryptoAmount)
        return {};
    const auto asset = selectedAsset(assets(), m_in.coin);
    const QString ticker = asset ? CryptoAsset::symbol(asset->code) : m_in.coin.toUpper();
    return L("Минимум провайдера: {0}. Зачисление — примерно от {1}.", *m_preview->minimumCryptoAmount + u' ' + ticker,
             WalletFormat::money(m_preview->minimumWalletAmount.value_or(0)));
}

bool DepositSheetModel::belowMinimum() const
{
    return m_preview && m_preview->belowMinimum == true;
}

QVariantList DepositSheetModel::alternatives() const
{
    QVariantList out;
    if (!belowMinimum())
        return out;
    for (const CryptoAsset &asset : m_preview->alternatives.value_or(QList<CryptoAsset>()))
        out.append(QVariantMap{{u"code"_s, asset.code}, {u"title"_s, CryptoAsset::symbol(asset.code) + u" · "_s + asset.network}});
    return out;
}

QString DepositSheetModel::summaryAmount() const
{
    return DepositRules::summaryAmount(m_in, assets());
}

QString DepositSheetModel::summaryMethod() const
{
    return DepositRules::summaryMethod(m_in, assets(), m_store ? m_store->email() : QString());
}

QVariantMap DepositSheetModel::breakdown() const
{
    return m_quote ? DepositRules::breakdown(*m_quote) : QVariantMap();
}

QString DepositSheetModel::mainTitle() const
{
    return feeMode() && !m_quote ? L("Рассчитать сумму") : L("Перейти к оплате");
}

bool DepositSheetModel::mainEnabled() const
{
    if (!m_store || m_store->busy() || m_store->email().isEmpty() || !m_store->paymentsAvailable() || !input())
        return false;
    // Before a quote exists, a finished preview marked payable is required; verify() lets previews
    // through with payable false, so the flag is tested here. With a quote held or outside fee
    // mode, the conditions above are enough.
    if (feeMode() && !m_quote)
        return !m_checking && m_preview && m_preview->payable == true;
    return true;
}
