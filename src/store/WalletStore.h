#pragma once

#include "localization/BalanceCurrency.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The one observable application state. Created once in main() (or by a
// test), handed to QML as the singleton "WalletStore" with C++ ownership, and
// used on the main thread only. The class is split by concern over several
// .cpp files (WalletStore_<concern>.cpp).
class WalletStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // --- published values: session -------------------------------------

    // --- published values: notices -------------------------------------

    // --- published values: display rates -------------------------------
    // The last accepted rates record is C++-only (displayRates()); QML sees
    // whether one is held. Readers re-validate it at every use.
    Q_PROPERTY(bool hasDisplayRates READ hasDisplayRates NOTIFY displayRatesChanged)
    Q_PROPERTY(bool displayRatesLoading READ displayRatesLoading NOTIFY displayRatesLoadingChanged)

public:
    explicit WalletStore(QObject *parent = nullptr);
    ~WalletStore() override;

    // The store QML sees; set by whoever creates it (main() or a test).
    static WalletStore *current();
    static WalletStore *create(QQmlEngine *, QJSEngine *);

    // --- request layer -------------------------------------------------

    // --- notices -------------------------------------------------------

    // --- display rates -------------------------------------------------
    const std::optional<BalanceDisplayRates> &displayRates() const { return m_displayRates; }
    bool hasDisplayRates() const { return m_displayRates.has_value(); }
    bool displayRatesLoading() const { return m_displayRatesLoading; }
    // Publish a new value; a value equal to the held one notifies nobody.
    // Used by the rate fetch (and by tests).
    void setDisplayRates(const std::optional<BalanceDisplayRates> &rates);
    void setDisplayRatesLoading(bool loading);
    // A view asks for fresh rates (force lifts only the store's waiting
    // intervals). Emits displayRatesRequested(force), which the rate fetch
    // answers; the views wait for nothing.
    Q_INVOKABLE void requestDisplayRates(bool force);

Q_SIGNALS:
    // --- session -------------------------------------------------------

    // --- notices -------------------------------------------------------

    // --- display rates -------------------------------------------------
    void displayRatesChanged();
    void displayRatesLoadingChanged();
    void displayRatesRequested(bool force);

private:
    // --- request layer -------------------------------------------------

    // --- notices -------------------------------------------------------

    // --- display rates -------------------------------------------------
    std::optional<BalanceDisplayRates> m_displayRates;
    bool m_displayRatesLoading = false;
};
