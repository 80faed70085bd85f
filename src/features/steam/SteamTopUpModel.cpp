#include "features/steam/SteamTopUpModel.h"

#include "features/money/Checkout.h"
#include "features/money/PurchaseAbout.h"
#include "platform/Clock.h"
#include "features/settings/DisplayCurrency.h"
#include "features/steam/SteamTopUpRules.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "model/WalletFormat.h"
#include "store/WalletClientError.h"
#include "store/WalletStore.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
// The order's fields: the quote and, for a queued one, the queue's consent.
QJsonObject steamOrderFields(const Quote &quote)
{
    QJsonObject fields{{u"quoteId"_s, quote.id}};
    if (quote.deferred.value_or(false))
        fields.insert(u"deferredConsent"_s, u"deferred-v1"_s);
    return fields;
}

// What an order paid from the balance buys, whatever its quote: the login,
// the amount credited and the method. Nothing for other methods.
QJsonObject steamBalancePurchase(const Quote &quote)
{
    if (quote.method != u"wallet"_s)
        return {};
    return QJsonObject{{u"login"_s, quote.login}, {u"amount"_s, quote.amount}, {u"method"_s, quote.method}};
}

// What the same top-up paid from the balance would buy, for an order paid
// otherwise (Checkout::run's sameAsBalance).
QJsonObject steamSameAsBalance(const Quote &quote)
{
    if (quote.method == u"wallet"_s)
        return {};
    return QJsonObject{{u"login"_s, quote.login}, {u"amount"_s, quote.amount}, {u"method"_s, u"wallet"_s}};
}
} // namespace

SteamTopUpModel::SteamTopUpModel(QObject *parent)
    : SteamTopUpModel(WalletStore::current(), parent)
{
}

SteamTopUpModel::SteamTopUpModel(WalletStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    connectStore();
    m_seenLogins = savedLogins();
}

void SteamTopUpModel::connectStore()
{
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &SteamTopUpModel::changed);
    if (!m_store)
        return;
    connect(m_store, &WalletStore::snapshotChanged, this, &SteamTopUpModel::accountsChanged);
    connect(m_store, &WalletStore::requestedSteamLoginChanged, this, &SteamTopUpModel::applyRequestedLogin);
    connect(m_store, &WalletStore::busyChanged, this, &SteamTopUpModel::changed);
    connect(m_store, &WalletStore::sessionStateChanged, this, &SteamTopUpModel::changed);
    connect(m_store, &WalletStore::displayRatesChanged, this, &SteamTopUpModel::changed);
    // "wallet.appLocked" closes the confirmation.
    connect(m_store, &WalletStore::sessionLocked, this, [this] { setShowingQuote(false); });
    connect(m_store, &WalletStore::accountChanged, this, &SteamTopUpModel::startOver);
}

QStringList SteamTopUpModel::savedLogins() const
{
    QStringList out;
    if (m_store) {
        for (const SteamAccount &account : m_store->snapshot().accounts)
            out.append(account.login);
    }
    return out;
}

void SteamTopUpModel::accountsChanged()
{
    const QStringList logins = savedLogins();
    if (logins != m_seenLogins) {
        m_seenLogins = logins;
        // The login in use stays while it is saved; else the first one.
        if (!logins.contains(m_login))
            m_login = logins.value(0);
    }
    Q_EMIT changed();
}

void SteamTopUpModel::startOver()
{
    m_seenLogins = savedLogins();
    m_login = m_seenLogins.value(0);
    m_amount = QLatin1String(defaultAmount);
    m_amountCurrency = BalanceCurrency::rub;
    m_method = QLatin1String(defaultMethod);
    m_promoCode.clear();
    m_quote.reset();
    m_confirmed = false;
    m_showingQuote = false;
    syncAmountCurrency();
    Q_EMIT changed();
}

void SteamTopUpModel::appear()
{
    applyRequestedLogin();
    syncAmountCurrency();
}

void SteamTopUpModel::applyRequestedLogin()
{
    if (!m_store)
        return;
    const QString requested = m_store->requestedSteamLogin();
    m_login = SteamLoginSelection::resolve(requested.isEmpty() ? std::nullopt : std::optional<QString>(requested),
                                           m_login, savedLogins());
    if (!requested.isEmpty())
        m_store->setRequestedSteamLogin(QString());
    Q_EMIT changed();
}

void SteamTopUpModel::syncAmountCurrency()
{
    if (!m_store)
        return;
    const DisplayCurrency display = DisplayCurrency::current(m_store);
    const BalanceCurrency effective = display.effective();
    if (effective == m_amountCurrency)
        return;
    m_amount = display.converted(m_amount, m_amountCurrency, effective);
    m_amountCurrency = effective;
    Q_EMIT changed();
}

void SteamTopUpModel::setLogin(const QString &login)
{
    m_login = login;
    Q_EMIT changed();
}

void SteamTopUpModel::setAmount(const QString &amount)
{
    m_amount = amount;
    Q_EMIT changed();
}

void SteamTopUpModel::setMethod(const QString &method)
{
    m_method = method;
    Q_EMIT changed();
}

void SteamTopUpModel::setPromoCode(const QString &code)
{
    m_promoCode = code;
    Q_EMIT changed();
}

void SteamTopUpModel::setDisplayCode(const QString &code)
{
    if (m_displayCode == code)
        return;
    m_displayCode = code;
    syncAmountCurrency();
    Q_EMIT changed();
}

bool SteamTopUpModel::hasAccounts() const
{
    return m_store && !m_store->snapshot().accounts.isEmpty();
}

QVariantList SteamTopUpModel::accounts() const
{
    QVariantList out;
    if (m_store) {
        for (const SteamAccount &account : m_store->snapshot().accounts)
            out.append(QVariant::fromValue(account));
    }
    return out;
}

QString SteamTopUpModel::amountTitle() const
{
    return L("Зачислить в Steam, {0}", amountCurrencyCode());
}

QString SteamTopUpModel::amountPlaceholder() const
{
    return SteamTopUpRules::amountPlaceholder(m_amountCurrency, m_store ? m_store->snapshot().steamMaxMinor : std::nullopt);
}

QString SteamTopUpModel::rubLine() const
{
    if (m_amountCurrency == BalanceCurrency::rub || !m_store)
        return {};
    const std::optional<qint64> rub = DisplayCurrency::current(m_store).rub(m_amount, m_amountCurrency);
    if (!rub)
        return {};
    return L("Зачислим в Steam") + u": "_s + WalletFormat::money(*rub);
}

QVariantList SteamTopUpModel::chips() const
{
    QVariantList out;
    for (qint64 digits : DisplayCurrency::steamChips().value(m_amountCurrency)) {
        const QString text = QString::number(digits);
        out.append(QVariantMap{{u"digits"_s, text},
                               {u"label"_s, SteamTopUpRules::chipLabel(digits, m_amountCurrency)},
                               {u"selected"_s, m_amount == text}});
    }
    return out;
}

QString SteamTopUpModel::feeText() const
{
    if (!m_store)
        return {};
    const WalletSnapshot &snapshot = m_store->snapshot();
    return SteamTopUpRules::feeText(m_method, snapshot.plan, snapshot.firstEligible);
}

QString SteamTopUpModel::feeExplanation() const
{
    return SteamTopUpRules::feeExplanation(m_store && m_store->snapshot().firstEligible);
}

bool SteamTopUpModel::paymentsAvailable() const
{
    return m_store && m_store->paymentsAvailable();
}

bool SteamTopUpModel::busy() const
{
    return m_store && m_store->busy();
}

bool SteamTopUpModel::quoteEnabled() const
{
    return !busy() && !m_login.isEmpty() && paymentsAvailable();
}

bool SteamTopUpModel::showDeferredNote() const
{
    return m_store && m_store->snapshot().deferredAvailable.value_or(false);
}

void SteamTopUpModel::setShowingQuote(bool on)
{
    m_showingQuote = on;
    Q_EMIT changed();
}

void SteamTopUpModel::setConfirmed(bool on)
{
    m_confirmed = on;
    Q_EMIT changed();
}

QString SteamTopUpModel::quoteAmountText() const
{
    return WalletFormat::money(quoteAmount());
}

QString SteamTopUpModel::quoteFeeText() const
{
    return WalletFormat::money(quoteFee());
}

QString SteamTopUpModel::quoteTotalText() const
{
    return WalletFormat::money(quoteTotal());
}

QString SteamTopUpModel::promoLine() const
{
    if (!m_quote || !m_quote->promoCode)
        return {};
    return L("Промокод {0} применён: комиссия 0%.", *m_quote->promoCode);
}

QString SteamTopUpModel::consentText() const
{
    return quoteDeferred()
        ? L("Логин получателя верный. Принимаю условия очереди. После зачисления отменить перевод нельзя.")
        : L("Логин получателя верный. После зачисления отменить перевод нельзя.");
}

QString SteamTopUpModel::orderTitle() const
{
    if (!m_quote)
        return {};
    const QString label = m_quote->method == u"wallet"_s ? L("Списать с Dodazu") : L("Перейти к оплате");
    return label + u" · "_s + WalletFormat::money(m_quote->total);
}

bool SteamTopUpModel::orderEnabled() const
{
    return m_quote && m_confirmed && !busy() && paymentsAvailable();
}

SteamTopUpModel::QuoteRequest SteamTopUpModel::quoteRequest() const
{
    if (!m_store)
        return {std::nullopt, L("Проверьте сумму и допустимый лимит пополнения.")};
    const DisplayCurrency display = DisplayCurrency::current(m_store);
    const WalletSnapshot &snapshot = m_store->snapshot();
    const SteamTopUpRules::Amount amount = SteamTopUpRules::checkedAmount(
        m_amountCurrency, display.effective(), display.rub(m_amount, m_amountCurrency), snapshot.steamMaxMinor);
    if (!amount.minor)
        return {std::nullopt, amount.failure};
    return {QJsonObject{{u"login"_s, m_login},
                        {u"amount"_s, *amount.minor},
                        {u"method"_s, m_method},
                        {u"useBonus"_s, false},
                        {u"deferred"_s, snapshot.deferredAvailable.value_or(false)},
                        {u"promoCode"_s, m_promoCode}},
            {}};
}

void SteamTopUpModel::requestQuote()
{
    if (!m_store || !quoteEnabled())
        return;
    QPointer<SteamTopUpModel> self(this);
    WalletStore *store = m_store;
    // Read when the button is pressed: the form may change while it runs.
    const QuoteRequest request = quoteRequest();
    store->perform([self, store, request] { return askQuote(self, store, request); });
}

QCoro::Task<void> SteamTopUpModel::askQuote(QPointer<SteamTopUpModel> self, WalletStore *store, QuoteRequest request)
{
    if (!request.body)
        throw WalletClientError::message(request.failure);
    const Quote quote = co_await store->request<Quote>(u"/v1/quote"_s, u"POST"_s, *request.body);
    if (self)
        self->takeQuote(quote);
}

void SteamTopUpModel::takeQuote(const Quote &quote)
{
    m_quote = quote;
    m_confirmed = false;
    m_showingQuote = true;
    Q_EMIT changed();
}

void SteamTopUpModel::order()
{
    if (!m_store || !orderEnabled())
        return;
    QPointer<SteamTopUpModel> self(this);
    WalletStore *store = m_store;
    const Quote quote = *m_quote;
    store->perform([self, store, quote] { return placeOrder(self, store, quote); });
}

QCoro::Task<void> SteamTopUpModel::placeOrder(QPointer<SteamTopUpModel> self, WalletStore *store, Quote quote)
{
    if (self)
        self->setShowingQuote(false);
    // The checkout settles a balance order in doubt before it sends another
    // for the same purchase, and says that it is being checked while it is:
    // the quote stays hidden then, as when the earlier order of this
    // purchase turned out made (its outcome told once it can be kept),
    // paid from the balance or not. When an earlier order of another
    // purchase turned out placed, or is still being checked, nothing went
    // for this one: its quote shows again with its confirmation (asked
    // again once it has run out), so one more press buys it.
    const QString route = u"/v1/orders"_s;
    const QJsonObject fields = steamOrderFields(quote);
    const QJsonObject purchase = steamBalancePurchase(quote);
    const QJsonObject about = purchase.isEmpty() ? QJsonObject() : PurchaseAbout::steam(quote.login, quote.total);
    const QJsonObject sameAsBalance = steamSameAsBalance(quote);
    Checkout::Result result = Checkout::Result::Placed;
    std::exception_ptr failure;
    try {
        result = co_await Checkout::run(store, route, fields, purchase, about, sameAsBalance);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool sentNothing = failure ? Checkout::sentNothing(failure) : result == Checkout::Result::NothingSent;
    if (sentNothing && self && self->m_quote == quote) {
        if (Clock::instance().wallSeconds() < quote.expires) {
            self->setShowingQuote(true);
        } else if (!failure) {
            const QuoteRequest request = self->quoteRequest();
            co_await askQuote(self, store, request);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SteamTopUpModel::addAccount()
{
    if (m_store && m_store->requireAccount())
        m_store->setShowAccount(true);
}

void SteamTopUpModel::lowerFee()
{
    if (m_store)
        m_store->setSection(Section::plans);
}
