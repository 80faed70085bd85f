/*
 * Works out the balance card's texts and flags on demand from the store's snapshot, its display
 * rates and the chosen currency; the one piece of card state kept here is the hidden flag. Changes
 * in the store, the language or the currency choice all end in the single changed() signal, after
 * which the bound properties are read again. Amounts shown on the card go through balanceMoney(),
 * which decides between mask, dash, converted and rouble text. The store is held weakly and may be
 * null, so the methods test it first and fall back to an empty, zero or neutral answer.
 */
#include "features/home/BalanceCardModel.h"

#include "features/settings/DisplayCurrencyState.h"
#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

namespace {
const QString kCurrencyLanguageKey = QStringLiteral("wallet.balanceCurrencyLanguage");
const QString kHiddenMoney = QStringLiteral("\u2022\u2022\u2022\u2022");
} // namespace

BalanceCardModel::BalanceCardModel(QObject *parent)
    : BalanceCardModel(nullptr, nullptr, nullptr, parent)
{
}

BalanceCardModel::BalanceCardModel(WalletStore *store, WalletLocalization *localization, UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store ? store : WalletStore::current())
    , m_localization(localization ? localization : &WalletLocalization::instance())
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    init();
}

BalanceCardModel::~BalanceCardModel() = default;

void BalanceCardModel::init()
{
    // Has to exist before languageJob() runs at the end, because chooseCurrency() uses it without
    // a null test. It is a child of this object and is deleted with it.
    m_display = new DisplayCurrencyState(m_store, m_localization, m_defaults, this);
    connect(m_display, &DisplayCurrencyState::changed, this, &BalanceCardModel::changed);
    if (m_store) {
        connect(m_store, &WalletStore::snapshotChanged, this, &BalanceCardModel::changed);
        connect(m_store, &WalletStore::sessionStateChanged, this, &BalanceCardModel::changed);
        connect(m_store, &WalletStore::userChanged, this, &BalanceCardModel::changed);
        // The store is tested again after the signal, since a slot of changed() can run arbitrary
        // code and the weak pointer may be null by then.
        connect(m_store, &WalletStore::connectedChanged, this, [this] {
            Q_EMIT changed();
            if (m_store)
                m_store->requestDisplayRates(false);
        });
    }
    connect(m_localization, &WalletLocalization::languageChanged, this, &BalanceCardModel::languageJob);
    languageJob();
}

WalletStore *BalanceCardModel::store() const
{
    return m_store.data();
}

void BalanceCardModel::languageJob()
{
    // The stored language is compared on every run, so a language changed while no card existed is
    // noticed at the next start too.
    if (m_defaults->string(kCurrencyLanguageKey) != m_localization->language())
        chooseCurrency(QStringLiteral("auto"));
    if (m_store)
        m_store->requestDisplayRates(false);
}

void BalanceCardModel::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    Q_EMIT changed();
}

BalanceCurrency BalanceCardModel::requestedCurrency() const
{
    return m_display->currency().wanted();
}

// May differ from requestedCurrency(): a foreign currency wanted while roubles are in force is the
// state rateNote() explains.
BalanceCurrency BalanceCardModel::effectiveCurrency() const
{
    return m_display->currency().effective();
}

QString BalanceCardModel::effectiveCode() const
{
    return BalanceCurrencies::code(effectiveCurrency());
}

QString BalanceCardModel::balanceMoney(qint64 kopecks) const
{
    // Tested first, so the mask wins over the dash and hides the amount in every mode.
    if (m_hidden)
        return kHiddenMoney;
    if (!m_store)
        return QStringLiteral("\u2014");
    if (!m_store->snapshot().isLive())
        return m_store->customerMoney(kopecks);
    const BalanceCurrency effective = effectiveCurrency();
    // Conversion can fail twice, with no rates at all or with no text from money(); both fall
    // through to the rouble text below, without the approximation sign.
    if (effective != BalanceCurrency::rub && m_store->displayRates()) {
        if (const auto text = m_store->displayRates()->money(kopecks, effective, m_localization->current(),
                                                             Clock::instance().wallSeconds()))
            return QStringLiteral("\u2248 ") + *text;
    }
    return m_store->customerMoney(kopecks);
}

qint64 BalanceCardModel::balance() const
{
    return m_store ? m_store->snapshot().balance : 0;
}

QString BalanceCardModel::balanceText() const
{
    return balanceMoney(balance());
}

QString BalanceCardModel::paymentLine() const
{
    return m_store && m_store->paymentsAvailable() ? L("Готов к вашим большим приключениям.")
                                                   : L("Оплата временно недоступна.");
}

QString BalanceCardModel::ledgerLine() const
{
    // customerMoney() knows nothing of the mask, so without the hidden test the real amount would
    // stand beneath the dots.
    if (m_hidden || effectiveCurrency() == BalanceCurrency::rub || !m_store)
        return {};
    return L("Баланс в учёте: {0}", m_store->customerMoney(m_store->snapshot().balance));
}

QString BalanceCardModel::approxNote() const
{
    if (effectiveCurrency() == BalanceCurrency::rub)
        return {};
    return L("Приблизительно по курсу ЦБ. Учёт и оплата — в RUB.");
}

QString BalanceCardModel::rateNote() const
{
    // Leaves one case for the notes below: a foreign currency was asked for, yet roubles are
    // shown. Without a store that case reads as unavailable, not as loading.
    if (effectiveCurrency() != BalanceCurrency::rub || requestedCurrency() == BalanceCurrency::rub)
        return {};
    if (m_store && m_store->displayRatesLoading())
        return L("Загружаем курс. Пока показан RUB.");
    return L("Курс недоступен. Показан баланс в RUB.");
}

bool BalanceCardModel::refreshEnabled() const
{
    // True just when rateNote() gives its "unavailable" text, so the button is off during a
    // running request.
    return !rateNote().isEmpty() && !(m_store && m_store->displayRatesLoading());
}

bool BalanceCardModel::showsHeld() const
{
    // A missing pending amount counts as 0; a single held kopeck is enough to show the line.
    return m_store && m_store->snapshot().balancePending.value_or(0) >= 1;
}

QString BalanceCardModel::availableLine() const
{
    // A true showsHeld() implies a store, which is why m_store is used below without a test.
    if (!showsHeld())
        return {};
    return L("Доступно к оплате: {0}", balanceMoney(m_store->snapshot().balanceAvailable.value_or(0)));
}

bool BalanceCardModel::depositEnabled() const
{
    // A guest or signed-out customer may press it: it leads to sign-in.
    return !(m_store && m_store->user() && !m_store->paymentsAvailable());
}

bool BalanceCardModel::returnsShown() const
{
    return m_store && m_store->snapshot().returnsAvailable.value_or(false);
}

void BalanceCardModel::deposit()
{
    // requireAccount() comes last because it may bring up the sign-in sheet, which must not happen
    // when deposits are disabled.
    if (m_store && depositEnabled() && m_store->requireAccount())
        m_store->setShowDeposit(true);
}

void BalanceCardModel::openReturn()
{
    if (m_store)
        m_store->setShowReturn(true);
}

void BalanceCardModel::openHistory()
{
    if (m_store)
        m_store->setSection(Section::history);
}

void BalanceCardModel::refreshRates()
{
    // Passes true, unlike the automatic requests. The state is tested again here, so a call made
    // while rates are loading does nothing.
    if (m_store && refreshEnabled())
        m_store->requestDisplayRates(true);
}

void BalanceCardModel::chooseCurrency(const QString &choice)
{
    m_display->choose(choice);
}
