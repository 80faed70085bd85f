#pragma once

#include "model/CryptoRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The plans page (PlansView.qml) and its subscription checkout sheet
// (SubscriptionCheckout.qml): the cards, the usage card, and the checkout's
// state — the plan whose sheet is open, the balance switch, the method, the
// coin and the held crypto quote. One per page; the sheet shares it.
//
// Every derived value is published through changed(): the store's values,
// the page state and the interface language all feed them.
class PlansViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{id, name, price, priceLine, rate, description, perks, featured,
    //   title, enabled, approxMinor}]; approxMinor -1 for Standard.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool paymentsAvailable READ paymentsAvailable NOTIFY changed)
    Q_PROPERTY(bool showUsage READ showUsage NOTIFY changed)
    Q_PROPERTY(QString usageTitle READ usageTitle NOTIFY changed)
    Q_PROPERTY(QString usageUntil READ usageUntil NOTIFY changed)
    Q_PROPERTY(double usageValue READ usageValue NOTIFY changed)
    Q_PROPERTY(double usageTotal READ usageTotal NOTIFY changed)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed)

    // The checkout.
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    Q_PROPERTY(bool checkoutOpen READ checkoutOpen NOTIFY changed)
    Q_PROPERTY(QString checkoutTitle READ checkoutTitle NOTIFY changed)
    Q_PROPERTY(QString priceText READ priceText NOTIFY changed)
    Q_PROPERTY(double priceMinor READ priceMinor NOTIFY changed)
    Q_PROPERTY(bool showWalletSwitch READ showWalletSwitch NOTIFY changed)
    Q_PROPERTY(bool payFromWallet READ payFromWallet WRITE setPayFromWallet NOTIFY changed)
    Q_PROPERTY(bool showMethodGroup READ showMethodGroup NOTIFY changed)
    Q_PROPERTY(bool stripeAvailable READ stripeAvailable NOTIFY changed)
    Q_PROPERTY(bool cryptoAvailable READ cryptoAvailable NOTIFY changed)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY changed)
    Q_PROPERTY(QString payCurrency READ payCurrency WRITE setPayCurrency NOTIFY changed)
    // The snapshot's coins as choices of the money sheets' asset picker.
    Q_PROPERTY(QVariantList assetChoices READ assetChoices NOTIFY changed)
    Q_PROPERTY(bool showCryptoPicker READ showCryptoPicker NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    Q_PROPERTY(QString estimateText READ estimateText NOTIFY changed)
    Q_PROPERTY(bool showStripeNote READ showStripeNote NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)

public:
    explicit PlansViewModel(QObject *parent = nullptr);
    ~PlansViewModel() override;

    QVariantList cards() const;
    bool paymentsAvailable() const;
    bool showUsage() const;
    QString usageTitle() const;
    QString usageUntil() const;
    double usageValue() const;
    double usageTotal() const;
    QString usageText() const;

    QString selected() const { return m_selected.value_or(QString()); }
    bool checkoutOpen() const { return m_selected.has_value(); }
    QString checkoutTitle() const;
    QString priceText() const;
    double priceMinor() const;
    bool showWalletSwitch() const;
    bool payFromWallet() const { return m_payFromWallet; }
    void setPayFromWallet(bool on);
    bool showMethodGroup() const;
    bool stripeAvailable() const;
    bool cryptoAvailable() const;
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    QString payCurrency() const { return m_payCurrency; }
    void setPayCurrency(const QString &currency);
    QVariantList assetChoices() const;
    bool showCryptoPicker() const { return m_paymentMethod == QLatin1String("crypto"); }
    bool hasQuote() const { return m_cryptoQuote.has_value(); }
    const std::optional<DepositQuote> &cryptoQuote() const { return m_cryptoQuote; }
    QString estimateText() const;
    bool showStripeNote() const { return m_paymentMethod == QLatin1String("stripe"); }
    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool busy() const;
    QString email() const;
    void setEmail(const QString &email);

    // A card's button: the sign-in for nobody, else the plan's checkout.
    Q_INVOKABLE void choose(const QString &plan);
    // "Назад", the sheet's close controls, the lock.
    Q_INVOKABLE void closeCheckout();
    // The checkout's primary button: the crypto quote, or the order.
    Q_INVOKABLE void subscribe();

Q_SIGNALS:
    void changed();

private:
    // Another account (or none): the checkout closes and its choices and
    // quote start over as on a fresh page.
    void startOver();
    void setSelected(std::optional<QString> plan);
    void dropQuote();
    QString method() const;
    static QCoro::Task<void> subscribeRun(QPointer<PlansViewModel> self);

    QPointer<WalletStore> m_store;
    std::optional<QString> m_selected;
    bool m_payFromWallet = false;
    static constexpr auto defaultMethod = "sbp";
    QString m_paymentMethod = QLatin1String(defaultMethod);
    QString m_payCurrency;
    std::optional<DepositQuote> m_cryptoQuote;
};
