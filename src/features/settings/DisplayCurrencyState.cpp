/*
 * Joins the store's rates, the interface language and two saved settings into one DisplayCurrency,
 * built anew on each read, and answers the currency questions from it. Signals from those three
 * sources lead to update(), which checks the rates again, restarts the timer, raises the revision
 * and emits changed(). Rates can also expire with no signal at all, so tick() keeps rearming
 * itself while the store holds rates and calls update() only when their validity has flipped.
 */
#include "features/settings/DisplayCurrencyState.h"

#include "localization/L.h"
#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/WalletStore.h"

#include <cmath>

namespace {
const QString kChoiceKey = QStringLiteral("wallet.balanceCurrency");
const QString kChoiceLanguageKey = QStringLiteral("wallet.balanceCurrencyLanguage");
// Held rates age by themselves; a minute is fine enough for a two-hour window.
constexpr qint64 kTickMs = 60'000;
} // namespace

DisplayCurrencyState::DisplayCurrencyState(WalletStore *store, WalletLocalization *localization, UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_localization(localization ? localization : &WalletLocalization::instance())
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    if (m_store) {
        connect(m_store, &WalletStore::displayRatesChanged, this, &DisplayCurrencyState::update);
        connect(m_store, &WalletStore::displayRatesLoadingChanged, this, &DisplayCurrencyState::update);
    }
    connect(m_localization, &WalletLocalization::languageChanged, this, &DisplayCurrencyState::update);
    // Writes to other settings are ignored, so unrelated changes do not make the views recompute
    // their amounts.
    connect(m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kChoiceKey || key == kChoiceLanguageKey)
            update();
    });
    // The starting value that the first tick() compares with; without it, rates already valid at
    // construction would look like a change.
    m_valid = ratesValidNow();
    if (m_store && m_store->hasDisplayRates())
        m_tick = Clock::instance().schedule(kTickMs, this, [this] { tick(); });
}

DisplayCurrencyState::~DisplayCurrencyState()
{
    if (m_tick)
        Clock::instance().cancel(m_tick);
}

DisplayCurrencyState *DisplayCurrencyState::create(QQmlEngine *, QJSEngine *)
{
    return new DisplayCurrencyState(WalletStore::current());
}

bool DisplayCurrencyState::ratesValidNow() const
{
    // The ruble's own rate serves as the probe: if the table gives one for the present wall-clock
    // time, the rates count as valid.
    return m_store && m_store->displayRates()
        && m_store->displayRates()->rate(BalanceCurrency::rub, Clock::instance().wallSeconds()).has_value();
}

void DisplayCurrencyState::update()
{
    m_valid = ratesValidNow();
    // The pending tick is cancelled before a new one is scheduled, so at most one is waiting and
    // the minute restarts from this update.
    if (m_tick) {
        Clock::instance().cancel(m_tick);
        m_tick = 0;
    }
    if (m_store && m_store->hasDisplayRates())
        m_tick = Clock::instance().schedule(kTickMs, this, [this] { tick(); });
    // Raised before the signal, so a binding that runs on changed() already reads the new number.
    ++m_revision;
    Q_EMIT changed();
}

void DisplayCurrencyState::tick()
{
    // This tick has fired, so its id is cleared first; otherwise update() would try to cancel a
    // spent one.
    m_tick = 0;
    if (ratesValidNow() != m_valid) {
        // update() schedules the next tick itself, hence the return before the code below.
        update();
        return;
    }
    if (m_store && m_store->hasDisplayRates())
        m_tick = Clock::instance().schedule(kTickMs, this, [this] { tick(); });
}

WalletLanguage DisplayCurrencyState::language() const
{
    return m_localization->current();
}

QString DisplayCurrencyState::choice() const
{
    return m_defaults->contains(kChoiceKey) ? m_defaults->string(kChoiceKey) : QStringLiteral("auto");
}

QString DisplayCurrencyState::savedLanguage() const
{
    return m_defaults->string(kChoiceLanguageKey);
}

DisplayCurrency DisplayCurrencyState::currency() const
{
    return DisplayCurrency(m_store ? m_store->displayRates() : std::nullopt, language(), choice(), savedLanguage());
}

QString DisplayCurrencyState::effectiveCode() const
{
    return BalanceCurrencies::code(currency().effective());
}

QString DisplayCurrencyState::wantedCode() const
{
    return BalanceCurrencies::code(currency().wanted());
}

QString DisplayCurrencyState::rateNote() const
{
    const DisplayCurrency display = currency();
    const WalletLanguage lang = language();
    // The order of the tests matters. A foreign currency in force means a rate is in use; a ruble
    // that was wanted needs no note; what remains is a foreign currency wanted but shown in
    // rubles, either still loading or unavailable.
    if (display.effective() != BalanceCurrency::rub)
        return WalletStrings::text(Lraw("Приблизительно по курсу ЦБ. Учёт и оплата — в RUB."), lang);
    if (display.wanted() == BalanceCurrency::rub)
        return {};
    if (m_store && m_store->displayRatesLoading())
        return WalletStrings::text(Lraw("Загружаем курс. Пока показан RUB."), lang);
    return WalletStrings::text(Lraw("Курс недоступен. Суммы показаны в RUB."), lang);
}

bool DisplayCurrencyState::offersRefresh() const
{
    const DisplayCurrency display = currency();
    return display.effective() == BalanceCurrency::rub && display.wanted() != BalanceCurrency::rub;
}

bool DisplayCurrencyState::refreshEnabled() const
{
    return offersRefresh() && !(m_store && m_store->displayRatesLoading());
}

// The 9.0e15 limit lies below 2^53, so an accepted double holds its whole number exactly and the
// cast to qint64 loses nothing. For example, 1250.0 passes, while 1250.5, NaN and infinity give an
// empty string.
QString DisplayCurrencyState::approx(double kopecks, int) const
{
    // QML numbers are doubles; only a whole number of kopecks is an amount.
    if (!std::isfinite(kopecks) || std::trunc(kopecks) != kopecks || std::fabs(kopecks) > 9.0e15)
        return {};
    return currency().approx(qint64(kopecks)).value_or(QString());
}

void DisplayCurrencyState::refresh()
{
    // The condition is tested again here, so a call made while rates are loading, or when the
    // wanted currency is already shown, does nothing.
    if (m_store && refreshEnabled())
        m_store->requestDisplayRates(true);
}

void DisplayCurrencyState::choose(const QString &choice)
{
    m_defaults->setValue(kChoiceKey, choice);
    // The language is saved beside the choice because DisplayCurrencyChoice::selection() honours a
    // choice only while the two languages match.
    m_defaults->setValue(kChoiceLanguageKey, WalletLanguages::code(language()));
    if (m_store)
        m_store->requestDisplayRates(false);
}
