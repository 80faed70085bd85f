/*
 * Turns a DisplayCurrencyState into what one button and its sheet show, working out each value
 * when it is read instead of caching it. A pick is handed to the state, and the state's changed()
 * is passed on as this object's own, which makes the views read the code and the rows again.
 * Without a state the getters fall back to the ruble code, "auto" and the application's current
 * language.
 */
#include "features/settings/DisplayCurrencyChoice.h"

#include "features/settings/DisplayCurrencyState.h"
#include "localization/L.h"
#include "localization/WalletStrings.h"

#include <QVariantMap>
#include <algorithm>

DisplayCurrencyChoice::DisplayCurrencyChoice(QObject *parent)
    : QObject(parent)
{
}

void DisplayCurrencyChoice::setState(DisplayCurrencyState *state)
{
    if (state == m_state)
        return;
    // The old state is disconnected before the pointer moves, so a replaced state can no longer
    // trigger changed() here.
    disconnect(m_connection);
    m_state = state;
    if (m_state)
        m_connection = connect(m_state, &DisplayCurrencyState::changed, this, &DisplayCurrencyChoice::changed);
    Q_EMIT changed();
}

QString DisplayCurrencyChoice::code() const
{
    return m_state ? m_state->effectiveCode() : BalanceCurrencies::code(BalanceCurrency::rub);
}

QString DisplayCurrencyChoice::selection() const
{
    if (!m_state)
        return QStringLiteral("auto");
    // A choice made in another language reads as automatic, as it does for
    // the currency in force.
    if (m_state->savedLanguage() == WalletLanguages::code(m_state->language()))
        return m_state->choice();
    return QStringLiteral("auto");
}

QString DisplayCurrencyChoice::automaticCode() const
{
    const WalletLanguage language = m_state ? m_state->language() : WalletLanguages::current();
    return BalanceCurrencies::code(BalanceCurrencies::defaultFor(language));
}

QVariantList DisplayCurrencyChoice::rows() const
{
    const WalletLanguage language = m_state ? m_state->language() : WalletLanguages::current();
    const QString selected = selection();
    QVariantList out;
    const auto row = [&](const QString &id, const QString &label) {
        out.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("selected"), id == selected},
        });
    };
    // The label names what automatic mode would give, even while another row is selected.
    row(QStringLiteral("auto"), WalletStrings::text(Lraw("Авто · {0}"), language, {automaticCode()}));
    for (BalanceCurrency currency : BalanceCurrencies::all())
        row(BalanceCurrencies::code(currency), BalanceCurrencies::code(currency));
    return out;
}

void DisplayCurrencyChoice::open()
{
    if (m_showing)
        return;
    m_showing = true;
    Q_EMIT showingChanged();
}

void DisplayCurrencyChoice::close()
{
    if (!m_showing)
        return;
    m_showing = false;
    Q_EMIT showingChanged();
}

void DisplayCurrencyChoice::choose(const QString &id)
{
    // Without a state nothing can be stored, so the sheet stays open.
    if (!m_state)
        return;
    m_state->choose(id);
    close();
}

double DisplayCurrencyChoice::listHeight(double screenHeight)
{
    if (screenHeight <= 0)
        return 386;
    // A height of 600 gives 310, 400 gives 110 and is raised to 180, and 900 gives 610 and is cut
    // to 386.
    return std::min(std::max(screenHeight - 290, 180.0), 386.0);
}

double DisplayCurrencyChoice::panelWidth(double screenWidth)
{
    if (screenWidth <= 0)
        return 530;
    return std::min(screenWidth - 60, 530.0);
}
