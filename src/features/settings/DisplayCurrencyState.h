#pragma once

#include "features/settings/DisplayCurrency.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class UserDefaults;
class WalletLocalization;
class WalletStore;

// What the display-currency views show, for QML and for C++ view-models that
// show approximate amounts: the wanted and effective currency, the picker's
// rate-state line, and approximate amounts. changed() fires whenever any of
// it may differ: new rates or loading flag in the store, a change of
// language, a write to either display-currency setting, and held rates that
// turn valid or stale as time passes (checked every minute).
//
// QML uses one per engine (the singleton); bind approximate amounts with the
// revision so they follow every change:
//     text: DisplayCurrencyState.approx(minor, DisplayCurrencyState.revision)
class DisplayCurrencyState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString effectiveCode READ effectiveCode NOTIFY changed)
    Q_PROPERTY(QString wantedCode READ wantedCode NOTIFY changed)
    // The stored choice ("auto" or a code) and the language it was made in.
    Q_PROPERTY(QString choice READ choice NOTIFY changed)
    Q_PROPERTY(QString savedLanguage READ savedLanguage NOTIFY changed)
    // The picker's line under the button: empty for none.
    Q_PROPERTY(QString rateNote READ rateNote NOTIFY changed)
    // Whether the line offers "Обновить курс", and whether it can be pressed.
    Q_PROPERTY(bool offersRefresh READ offersRefresh NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
public:
    // localization and defaults: the shared ones when null.
    explicit DisplayCurrencyState(WalletStore *store, WalletLocalization *localization = nullptr,
                                  UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~DisplayCurrencyState() override;
    // One per engine, over WalletStore::current(); the engine owns it.
    static DisplayCurrencyState *create(QQmlEngine *, QJSEngine *);

    DisplayCurrency currency() const;
    WalletLanguage language() const;

    int revision() const { return m_revision; }
    QString effectiveCode() const;
    QString wantedCode() const;
    QString choice() const;
    QString savedLanguage() const;
    QString rateNote() const;
    bool offersRefresh() const;
    bool refreshEnabled() const;

    // "≈ " and the amount in the display currency, or empty. revision is
    // only there to make QML bindings depend on it.
    Q_INVOKABLE QString approx(double kopecks, int revision = 0) const;
    // "Обновить курс": asks the store for rates at once.
    Q_INVOKABLE void refresh();
    // Stores a choice ("auto" or a code) as made in the current interface
    // language, then asks the store for rates when they are due.
    void choose(const QString &choice);

Q_SIGNALS:
    void changed();

private:
    void update();
    void tick();
    bool ratesValidNow() const;

    QPointer<WalletStore> m_store;
    WalletLocalization *m_localization;
    UserDefaults *m_defaults;
    int m_revision = 0;
    bool m_valid = false;
    quint64 m_tick = 0;
};
