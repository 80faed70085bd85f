#pragma once

#include "localization/BalanceCurrency.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class DisplayCurrencyState;
class UserDefaults;
class WalletLocalization;
class WalletStore;

// The overview's balance card: which currency the balance is shown in, the
// masked and not-live texts, the display-currency notes, the held-balance
// lines and the money actions. While it exists it keeps the store's display
// rates fresh: once at start and on every change of language (a choice made
// in another language falls back to "auto" first) and of the connection.
class BalanceCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(qint64 balance READ balance NOTIFY changed)
    Q_PROPERTY(QString paymentLine READ paymentLine NOTIFY changed)
    // "Баланс в учёте: {0}" or empty.
    Q_PROPERTY(QString ledgerLine READ ledgerLine NOTIFY changed)
    // "Приблизительно по курсу ЦБ…" or empty.
    Q_PROPERTY(QString approxNote READ approxNote NOTIFY changed)
    // The rate-state line beside "Обновить курс", or empty (no button then).
    Q_PROPERTY(QString rateNote READ rateNote NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    Q_PROPERTY(bool showsHeld READ showsHeld NOTIFY changed)
    Q_PROPERTY(QString availableLine READ availableLine NOTIFY changed)
    Q_PROPERTY(bool depositEnabled READ depositEnabled NOTIFY changed)
    Q_PROPERTY(bool returnsShown READ returnsShown NOTIFY changed)
    Q_PROPERTY(QString effectiveCode READ effectiveCode NOTIFY changed)
public:
    // store, localization, defaults: the shared ones when null.
    explicit BalanceCardModel(QObject *parent = nullptr);
    BalanceCardModel(WalletStore *store, WalletLocalization *localization, UserDefaults *defaults, QObject *parent = nullptr);
    ~BalanceCardModel() override;

    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);

    BalanceCurrency requestedCurrency() const;
    BalanceCurrency effectiveCurrency() const;
    QString effectiveCode() const;
    // An amount as the card shows it: "••••" while hidden, "—" outside live
    // mode, "≈ " and the display currency when one is in force, else roubles.
    QString balanceMoney(qint64 kopecks) const;

    qint64 balance() const;
    QString balanceText() const;
    QString paymentLine() const;
    QString ledgerLine() const;
    QString approxNote() const;
    QString rateNote() const;
    bool refreshEnabled() const;
    bool showsHeld() const;
    QString availableLine() const;
    bool depositEnabled() const;
    bool returnsShown() const;

    Q_INVOKABLE void toggleHidden() { setHidden(!m_hidden); }
    // "Пополнить": the deposit sheet, or the sign-in sheet for a guest.
    Q_INVOKABLE void deposit();
    Q_INVOKABLE void openReturn();
    Q_INVOKABLE void openHistory();
    // "Обновить курс": rates at once.
    Q_INVOKABLE void refreshRates();
    // A display currency ("auto" or a code) chosen in the current language.
    Q_INVOKABLE void chooseCurrency(const QString &choice);

Q_SIGNALS:
    void changed();

private:
    void init();
    void languageJob();
    WalletStore *store() const;

    QPointer<WalletStore> m_store;
    WalletLocalization *m_localization;
    UserDefaults *m_defaults;
    DisplayCurrencyState *m_display = nullptr;
    bool m_hidden = false;
};
