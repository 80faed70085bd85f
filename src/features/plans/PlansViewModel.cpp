/*
 * Drives a page of plan cards and the checkout for the plan chosen on it. choose() sets
 * m_selected, which opens the checkout; subscribe() then runs subscribeRun() through the store. A
 * crypto payment takes two presses, the first fetching a quote and the second ordering on it,
 * while other methods order at once. The held quote fits one plan, method and coin, so changing
 * any of these drops it. Since the customer can change the choice or leave during a request, the
 * run checks the current state again after each wait.
 */
#include "features/plans/PlansViewModel.h"

#include "features/money/Checkout.h"
#include "features/money/PurchaseAbout.h"
#include "features/money/DepositRules.h"
#include "features/plans/WalletPlans.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "model/WalletFormat.h"
#include "platform/AppEvents.h"
#include "platform/Clock.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"
#include "ui/kit/GlassChoice.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString quoteMismatch()
{
    return L("Расчёт не соответствует операции. Рассчитайте сумму снова.");
}

// The body of the crypto price request.
QJsonObject quoteBody(const QString &plan, const QString &currency)
{
    return QJsonObject{{u"plan"_s, plan}, {u"payCurrency"_s, currency}};
}

// A refusal that says the held quote cannot be ordered any more.
bool rejectsQuote(const WalletClientError &error)
{
    // Accepts either sign of a refused quote: the error's kind, or a service code beginning with
    // "quote_". subscribeRun() uses this to decide whether the held quote must go.
    return error.kind() == WalletClientError::Kind::QuoteRejected || error.code().startsWith("quote_"_L1);
}

} // namespace

PlansViewModel::PlansViewModel(QObject *parent)
    : QObject(parent)
    , m_store(WalletStore::current())
{
    if (WalletStore *store = m_store) {
        // What the getters return is computed from the store on each read, so these signals are
        // passed on as changed() to make bindings read again.
        connect(store, &WalletStore::snapshotChanged, this, &PlansViewModel::changed);
        connect(store, &WalletStore::busyChanged, this, &PlansViewModel::changed);
        connect(store, &WalletStore::sessionStateChanged, this, &PlansViewModel::changed);
        connect(store, &WalletStore::userChanged, this, &PlansViewModel::changed);
        connect(store, &WalletStore::emailChanged, this, &PlansViewModel::changed);
        connect(store, &WalletStore::sessionLocked, this, &PlansViewModel::closeCheckout);
        // Another account must not inherit the previous one's choices, so this resets all of them,
        // where a lock merely closes the checkout.
        connect(store, &WalletStore::accountChanged, this, &PlansViewModel::startOver);
    }
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &PlansViewModel::changed);
    // The lock closes the sheet; unlocking does not bring it back.
    connect(&AppEvents::instance(), &AppEvents::appLocked, this, &PlansViewModel::closeCheckout);
}

PlansViewModel::~PlansViewModel() = default;

// --- the page ----------------------------------------------------------------

QVariantList PlansViewModel::cards() const
{
    // Without a store the page still lists the offers, treating the customer as signed out and on
    // the standard plan.
    const QString customerPlan = m_store ? m_store->customerPlan() : u"standard"_s;
    const bool busy = this->busy();
    const bool signedIn = m_store && m_store->user().has_value();
    const bool payments = paymentsAvailable();
    QVariantList out;
    for (const PlanOffer &offer : WalletPlans::offers()) {
        // The standard plan has no 30-day period and no price to convert, so its price line goes
        // without the suffix and approxMinor is -1.
        const bool standard = offer.id == "standard"_L1;
        out.append(QVariantMap{
            {u"id"_s, offer.id},
            {u"name"_s, offer.name},
            {u"price"_s, offer.price},
            // The price is isolated: in Hebrew its Latin code would otherwise
            // pull the period's digits next to the price's ("RUB / 30 99").
            {u"priceLine"_s, standard ? offer.price
                                      : WalletStrings::isolated(offer.price, WalletLanguages::current()) + L(" / 30 дней")},
            {u"rate"_s, offer.rate},
            {u"description"_s, offer.description},
            {u"perks"_s, offer.perks},
            {u"featured"_s, offer.featured},
            {u"title"_s, WalletPlans::cardTitle(offer.id, customerPlan, offer.name)},
            {u"enabled"_s, WalletPlans::cardEnabled(offer.id, customerPlan, busy, signedIn, payments)},
            {u"approxMinor"_s, standard ? -1.0 : double(WalletPlans::price(offer.id))},
        });
    }
    return out;
}

bool PlansViewModel::paymentsAvailable() const
{
    return m_store && m_store->paymentsAvailable();
}

bool PlansViewModel::showUsage() const
{
    // paymentsAvailable() is false without a store, so the order of the two conditions protects
    // the dereference.
    return paymentsAvailable() && m_store->customerPlan() != "standard"_L1;
}

QString PlansViewModel::usageTitle() const
{
    return m_store ? L("Ваш {0} активен", WalletPlans::capitalized(m_store->customerPlan())) : QString();
}

QString PlansViewModel::usageUntil() const
{
    return m_store ? L("До {0}", WalletFormat::date(m_store->snapshot().expires)) : QString();
}

double PlansViewModel::usageValue() const
{
    if (!m_store)
        return 0;
    // Capped at the plan's limit so the value does not pass usageTotal(): with a limit of 100 and
    // 120 used it gives 100. usageText() prints the uncapped figure.
    return double(std::min(WalletPlans::periodLimit(m_store->customerPlan()), m_store->snapshot().periodUsed));
}

double PlansViewModel::usageTotal() const
{
    return double(WalletPlans::periodLimit(m_store ? m_store->customerPlan() : u"standard"_s));
}

QString PlansViewModel::usageText() const
{
    if (!m_store)
        return {};
    const WalletSnapshot &snapshot = m_store->snapshot();
    return L("Использовано {0} из {1} ₽ за период. Дневной расход: {2}.", WalletFormat::money(snapshot.periodUsed),
             WalletPlans::periodLimitText(m_store->customerPlan()), WalletFormat::money(snapshot.dayUsed));
}

void PlansViewModel::choose(const QString &plan)
{
    if (!m_store || !m_store->requireAccount())
        return;
    // Choosing another plan also discards a quote held for the previous one.
    setSelected(plan);
}

// --- the checkout ------------------------------------------------------------

QString PlansViewModel::checkoutTitle() const
{
    return u"Dodazu "_s + WalletPlans::capitalized(selected());
}

QString PlansViewModel::priceText() const
{
    return WalletFormat::money(WalletPlans::price(selected()));
}

double PlansViewModel::priceMinor() const
{
    return double(WalletPlans::price(selected()));
}

bool PlansViewModel::showWalletSwitch() const
{
    // An absent flag counts as unavailable, here and in the Stripe and crypto checks below.
    return m_store && m_store->snapshot().walletSubscriptionAvailable.value_or(false);
}

void PlansViewModel::setPayFromWallet(bool on)
{
    if (m_payFromWallet == on)
        return;
    m_payFromWallet = on;
    Q_EMIT changed();
}

bool PlansViewModel::showMethodGroup() const
{
    // Both conditions matter: if the service stops offering payment from the wallet while the
    // switch is still on, the methods come back and the customer can still pick one.
    return !(m_payFromWallet && showWalletSwitch());
}

bool PlansViewModel::stripeAvailable() const
{
    return m_store && m_store->snapshot().stripeAvailable.value_or(false);
}

bool PlansViewModel::cryptoAvailable() const
{
    return m_store && m_store->snapshot().cryptoAvailable.value_or(false);
}

void PlansViewModel::setPaymentMethod(const QString &method)
{
    if (m_paymentMethod == method)
        return;
    m_paymentMethod = method;
    // The quote was priced for the previous choice. Without it primaryTitle() goes back to
    // offering the calculation and the next crypto press asks for a new quote.
    m_cryptoQuote.reset();
    Q_EMIT changed();
}

void PlansViewModel::setPayCurrency(const QString &currency)
{
    if (m_payCurrency == currency)
        return;
    m_payCurrency = currency;
    m_cryptoQuote.reset();
    Q_EMIT changed();
}

QVariantList PlansViewModel::assetChoices() const
{
    if (!m_store)
        return {};
    return GlassChoice::toVariantList(DepositRules::assetChoices(m_store->snapshot().cryptoAssets.value_or(QList<CryptoAsset>())));
}

QString PlansViewModel::estimateText() const
{
    if (!m_cryptoQuote)
        return {};
    // A quote may come without an estimate; a dash then stands in for the amount. With "0.5" and
    // "btc" the text ends in "0.5 BTC".
    const QString amount = m_cryptoQuote->estimatedCryptoAmount.value_or(u"—"_s);
    return L("Ориентировочно: {0}", amount + u' ' + m_cryptoQuote->payCurrency.value_or(QString()).toUpper());
}

QString PlansViewModel::primaryTitle() const
{
    // Mirrors the two presses of subscribeRun(): with crypto chosen and no quote held, the press
    // only calculates, and the title must say so.
    if (m_paymentMethod == "crypto"_L1 && !m_payFromWallet && !m_cryptoQuote)
        return L("Рассчитать сумму");
    return L("Подключить на 30 дней");
}

bool PlansViewModel::primaryEnabled() const
{
    return !busy() && paymentsAvailable();
}

bool PlansViewModel::busy() const
{
    return m_store && m_store->busy();
}

QString PlansViewModel::email() const
{
    return m_store ? m_store->email() : QString();
}

void PlansViewModel::setEmail(const QString &email)
{
    if (m_store)
        m_store->setEmail(email);
}

void PlansViewModel::closeCheckout()
{
    setSelected(std::nullopt);
}

void PlansViewModel::startOver()
{
    // The fields are reset directly, not through their setters, so bindings see one change with
    // everything already cleared.
    m_selected.reset();
    m_payFromWallet = false;
    m_paymentMethod = QLatin1String(defaultMethod);
    m_payCurrency.clear();
    m_cryptoQuote.reset();
    Q_EMIT changed();
}

void PlansViewModel::setSelected(std::optional<QString> plan)
{
    // Choosing the plan that is already selected changes nothing, so a quote held for it survives.
    if (m_selected == plan)
        return;
    m_selected = std::move(plan);
    // Covers closing as well as switching: a checkout opened later starts without a quote.
    m_cryptoQuote.reset();
    Q_EMIT changed();
}

void PlansViewModel::dropQuote()
{
    if (!m_cryptoQuote)
        return;
    m_cryptoQuote.reset();
    Q_EMIT changed();
}

QString PlansViewModel::method() const
{
    // Needs a store; subscribeRun() checks for one before its first call. The result can differ
    // from m_paymentMethod, since the wallet switch and the service's availability flags are
    // weighed too.
    const WalletSnapshot &snapshot = m_store->snapshot();
    return WalletPlans::checkoutMethod(m_payFromWallet, snapshot.walletSubscriptionAvailable, m_paymentMethod,
                                       snapshot.stripeAvailable);
}

void PlansViewModel::subscribe()
{
    if (!m_selected || !m_store)
        return;
    // The guarded pointer lets the run find out that the model has gone, both before it starts and
    // after each wait.
    QPointer<PlansViewModel> self(this);
    m_store->perform([self] { return subscribeRun(self); });
}

QCoro::Task<void> PlansViewModel::subscribeRun(QPointer<PlansViewModel> self)
{
    if (!self || !self->m_selected || !self->m_store)
        co_return;
    WalletStore *store = self->m_store;
    // Copied before the first wait, because the customer can change the fields while a request is
    // pending. The copies are what was asked for, and the later checks compare the current state
    // with them.
    const QString plan = *self->m_selected;
    const QString method = self->method();
    const QString currency = self->m_payCurrency;

    if (method == "crypto"_L1 && !self->m_cryptoQuote) {
        // Looked up before the wait, so the message is in the language in use when the button was
        // pressed.
        const QString mismatch = quoteMismatch();
        const DepositQuote quote = co_await store->request<DepositQuote>(
            u"/v1/subscription-quote"_s, u"POST"_s, quoteBody(plan, currency));
        // The customer chose another plan, method or coin meanwhile: this
        // quote is for none of them.
        if (!self || self->m_selected != plan || self->m_payCurrency != currency || self->method() != method)
            co_return;
        // Checked against the plan, the coin and the current time before it is stored, so an
        // unsuitable quote is never shown.
        if (!quote.validSubscription(plan, currency, Clock::instance().wallSeconds()))
            throw WalletClientError::message(mismatch);
        self->m_cryptoQuote = quote;
        Q_EMIT self->changed();
        // The first press ends here with nothing ordered: the customer sees the estimate and has
        // to press again to subscribe.
        co_return;
    }

    // Stays empty for methods other than crypto, which also keeps the refusal handling below from
    // touching a quote.
    std::optional<QString> quoteID;
    if (method == "crypto"_L1) {
        // The quote may have run out since the first press: never order on it.
        if (!self->m_cryptoQuote->validSubscription(plan, currency, Clock::instance().wallSeconds())) {
            // Dropped before the throw so that the next press fetches a fresh quote instead of
            // failing on the same one again.
            self->dropQuote();
            throw WalletClientError::message(quoteMismatch());
        }
        quoteID = self->m_cryptoQuote->id;
    }
    const QJsonObject fields = WalletPlans::orderFields(plan, method, currency, quoteID);
    // Empty when the plan is not paid from the balance; the two objects below depend on that.
    const QJsonObject purchase = WalletPlans::balancePurchase(plan, method);
    const QString route = u"/v1/subscriptions"_s;
    // Once the service has accepted the subscription the checkout ends
    // normally (a failed refresh after it is reported apart) and the sheet
    // closes over its payment sheet.
    // When an earlier order of another purchase turned out placed, nothing
    // went for this one: the plan stays chosen, so one more press buys it.
    // When the earlier order of this plan turned out made while what became
    // of it could not be kept yet (paid from the balance or not), it is no
    // longer chosen: nothing is offered to pay twice.
    const QJsonObject about = purchase.isEmpty() ? QJsonObject() : PurchaseAbout::plan(plan, WalletPlans::price(plan));
    // Exactly one of the two is built: a balance payment carries its description in about, while
    // another method carries the balance purchase it would have been, so that an earlier balance
    // order of the same plan can be recognised.
    const QJsonObject sameAsBalance = purchase.isEmpty() ? WalletPlans::balancePurchase(plan, u"wallet"_s) : QJsonObject();
    Checkout::Result result = Checkout::Result::Placed;
    try {
        result = co_await Checkout::run(store, route, fields, purchase, about, sameAsBalance);
    } catch (const WalletClientError &error) {
        // The id is compared because a different quote may be held by now, and that one was not
        // refused. Other errors leave the quote in place, so the customer can try again with it.
        if (self && quoteID && rejectsQuote(error) && self->m_cryptoQuote && self->m_cryptoQuote->id == *quoteID)
            self->dropQuote();
        // std::current_exception() gives the error being handled, so this call has to stay inside
        // the catch block. The plan is compared so that a checkout opened meanwhile for another
        // plan stays open.
        if (self && self->m_selected == plan && Checkout::earlierPlaced(std::current_exception()))
            self->setSelected(std::nullopt);
        throw;
    }
    // NothingSent keeps the plan chosen for another press; other results close the checkout,
    // provided it is still the one this run was started for.
    if (result != Checkout::Result::NothingSent && self && self->m_selected == plan)
        self->setSelected(std::nullopt);
}
