/*
 * Backs a calculator that compares what a top-up would cost under each plan. calculate() hands
 * calculateRun() to the store, which checks the typed amount, posts it with the method and keeps
 * the answer; rows() then formats that answer each time it is read. All properties share the one
 * changed() signal, so any state change makes bindings read them again.
 */
#include "features/plans/BenefitsViewModel.h"

#include "features/plans/WalletPlans.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"

using namespace Qt::StringLiterals;

namespace {
// Kept as the source text: the notice layer translates it when it shows it.
QString amountOutOfRange()
{
    // The limits in this text repeat minimumMinor and maximumMinor (10'000 and 1'500'000 minor
    // units are 100 and 15 000 ₽), so they have to change together.
    return Lraw("Введите сумму от 100 до 15 000 ₽.");
}

QJsonObject benefitsBody(qint64 amount, const QString &method)
{
    return QJsonObject{{u"amount"_s, amount}, {u"method"_s, method}};
}
} // namespace

BenefitsViewModel::BenefitsViewModel(QObject *parent)
    : QObject(parent)
    , m_store(WalletStore::current())
{
    // canCalculate() also depends on the store being busy, so the store's signal is passed on as
    // this model's own.
    if (WalletStore *store = m_store)
        connect(store, &WalletStore::busyChanged, this, &BenefitsViewModel::changed);
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &BenefitsViewModel::changed);
}

void BenefitsViewModel::setAmount(const QString &amount)
{
    if (m_amount == amount)
        return;
    m_amount = amount;
    Q_EMIT changed();
}

void BenefitsViewModel::setMethod(const QString &method)
{
    if (m_method == method)
        return;
    m_method = method;
    Q_EMIT changed();
}

bool BenefitsViewModel::canCalculate() const
{
    return !m_calculating && !(m_store && m_store->busy());
}

QVariantList BenefitsViewModel::rows() const
{
    QVariantList out;
    // Until an answer arrives the list is empty. Editing the amount or method does not clear
    // m_result, so the rows keep showing the last answer.
    if (!m_result)
        return out;
    for (const PlanBenefits::Row &row : m_result->rows) {
        out.append(QVariantMap{
            {u"plan"_s, row.plan},
            {u"title"_s, row.plan == "standard"_L1 ? L("Стандарт") : WalletPlans::capitalized(row.plan)},
            {u"total"_s, WalletFormat::money(row.total)},
            {u"detail"_s, L("Комиссия: {0} · Подписка: {1}", WalletFormat::money(row.fee), WalletFormat::money(row.subscription))},
            {u"available"_s, row.available},
        });
    }
    return out;
}

void BenefitsViewModel::setCalculating(bool on)
{
    if (m_calculating == on)
        return;
    m_calculating = on;
    Q_EMIT changed();
}

void BenefitsViewModel::calculate()
{
    if (!m_store || !m_store->requireAccount())
        return;
    QPointer<BenefitsViewModel> self(this);
    // The flag is set by the run itself: an action the store ignores (another
    // one runs) leaves nothing behind that would keep the button disabled.
    m_store->perform([self] { return calculateRun(self); });
}

QCoro::Task<void> BenefitsViewModel::calculateRun(QPointer<BenefitsViewModel> self)
{
    // The model can be destroyed while the request is pending. The guarded pointer is taken by
    // value, so it lives in the coroutine's frame and can be checked again after the wait.
    if (!self || !self->m_store)
        co_return;
    WalletStore *store = self->m_store;
    self->setCalculating(true);
    const std::optional<qint64> minor = WalletFormat::amount(self->m_amount, maximumMinor);
    if (!minor || *minor < minimumMinor) {
        // Lowered before the throw; otherwise canCalculate() would stay false after a mistyped
        // amount.
        self->setCalculating(false);
        throw WalletClientError::message(amountOutOfRange());
    }
    std::optional<PlanBenefits> answer;
    try {
        answer = co_await store->request<std::optional<PlanBenefits>>(
            u"/v1/benefits"_s, u"POST"_s, benefitsBody(*minor, self->m_method));
    } catch (...) {
        // The failure still goes on to the caller; only the flag is restored first, and only if
        // the model still exists.
        if (self)
            self->setCalculating(false);
        throw;
    }
    if (!self)
        co_return;
    self->m_result = std::move(answer);
    // Written directly instead of through setCalculating(), so one signal announces the result and
    // the end of the run together.
    self->m_calculating = false;
    Q_EMIT self->changed();
}
