#pragma once

#include "localization/BalanceCurrency.h"
#include "model/WalletOperation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The state and rules of the Steam top-up page (SteamTopUpView.qml) and of
// its confirmation sheet: the chosen login, the amount in its currency, the
// method, the promo code, the last quote and the consent box. Everything the
// page shows is worked out here; the page binds and forwards clicks.
class SteamTopUpModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The form (written by the page).
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(QString promoCode READ promoCode WRITE setPromoCode NOTIFY changed)
    // The display currency in force (DisplayCurrencyState.effectiveCode):
    // a change rewrites the amount in it.
    Q_PROPERTY(QString displayCode READ displayCode WRITE setDisplayCode NOTIFY changed)

    // What the page shows.
    Q_PROPERTY(QString amountCurrencyCode READ amountCurrencyCode NOTIFY changed)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY changed)
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QString amountTitle READ amountTitle NOTIFY changed)
    Q_PROPERTY(QString amountPlaceholder READ amountPlaceholder NOTIFY changed)
    // "Зачислим в Steam: 1 000 ₽" under a foreign amount, else "".
    Q_PROPERTY(QString rubLine READ rubLine NOTIFY changed)
    // [{digits, label, selected}]
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString feeText READ feeText NOTIFY changed)
    Q_PROPERTY(QString feeExplanation READ feeExplanation NOTIFY changed)
    Q_PROPERTY(bool paymentsAvailable READ paymentsAvailable NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool quoteEnabled READ quoteEnabled NOTIFY changed)
    Q_PROPERTY(bool showEmail READ showEmail NOTIFY changed)
    Q_PROPERTY(bool showDeferredNote READ showDeferredNote NOTIFY changed)

    // The confirmation sheet.
    Q_PROPERTY(bool showingQuote READ showingQuote WRITE setShowingQuote NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed WRITE setConfirmed NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    Q_PROPERTY(QString quoteLogin READ quoteLogin NOTIFY changed)
    // Kopecks of the quote, for the money rows.
    Q_PROPERTY(qint64 quoteAmount READ quoteAmount NOTIFY changed)
    Q_PROPERTY(qint64 quoteFee READ quoteFee NOTIFY changed)
    Q_PROPERTY(qint64 quoteTotal READ quoteTotal NOTIFY changed)
    Q_PROPERTY(QString quoteAmountText READ quoteAmountText NOTIFY changed)
    Q_PROPERTY(QString quoteFeeText READ quoteFeeText NOTIFY changed)
    Q_PROPERTY(QString quoteTotalText READ quoteTotalText NOTIFY changed)
    Q_PROPERTY(QString promoLine READ promoLine NOTIFY changed)
    Q_PROPERTY(bool quoteDeferred READ quoteDeferred NOTIFY changed)
    Q_PROPERTY(QString consentText READ consentText NOTIFY changed)
    Q_PROPERTY(QString orderTitle READ orderTitle NOTIFY changed)
    Q_PROPERTY(bool orderEnabled READ orderEnabled NOTIFY changed)

public:
    explicit SteamTopUpModel(QObject *parent = nullptr);
    // A model over a given store (tests); the default is WalletStore::current().
    explicit SteamTopUpModel(WalletStore *store, QObject *parent = nullptr);

    QString login() const { return m_login; }
    void setLogin(const QString &login);
    QString amount() const { return m_amount; }
    void setAmount(const QString &amount);
    QString method() const { return m_method; }
    void setMethod(const QString &method);
    QString promoCode() const { return m_promoCode; }
    void setPromoCode(const QString &code);
    QString displayCode() const { return m_displayCode; }
    void setDisplayCode(const QString &code);

    BalanceCurrency amountCurrency() const { return m_amountCurrency; }
    QString amountCurrencyCode() const { return BalanceCurrencies::code(m_amountCurrency); }
    bool hasAccounts() const;
    QVariantList accounts() const;
    QString amountTitle() const;
    QString amountPlaceholder() const;
    QString rubLine() const;
    QVariantList chips() const;
    QString feeText() const;
    QString feeExplanation() const;
    bool paymentsAvailable() const;
    bool busy() const;
    bool quoteEnabled() const;
    bool showEmail() const { return m_method != QLatin1String("wallet"); }
    bool showDeferredNote() const;

    bool showingQuote() const { return m_showingQuote; }
    void setShowingQuote(bool on);
    bool confirmed() const { return m_confirmed; }
    void setConfirmed(bool on);
    const std::optional<Quote> &quote() const { return m_quote; }
    bool hasQuote() const { return m_quote.has_value(); }
    QString quoteLogin() const { return m_quote ? m_quote->login : QString(); }
    qint64 quoteAmount() const { return m_quote ? m_quote->amount : 0; }
    qint64 quoteFee() const { return m_quote ? m_quote->fee : 0; }
    qint64 quoteTotal() const { return m_quote ? m_quote->total : 0; }
    QString quoteAmountText() const;
    QString quoteFeeText() const;
    QString quoteTotalText() const;
    QString promoLine() const;
    bool quoteDeferred() const { return m_quote && m_quote->deferred.value_or(false); }
    QString consentText() const;
    QString orderTitle() const;
    bool orderEnabled() const;

    // The page came into view: the requested login, then the currency.
    Q_INVOKABLE void appear();
    void applyRequestedLogin();
    void syncAmountCurrency();
    // The body POST "/v1/quote" gets for the form, or the looked-up reason
    // why none is sent.
    struct QuoteRequest
    {
        std::optional<QJsonObject> body;
        QString failure;
    };
    QuoteRequest quoteRequest() const;

    // "Рассчитать пополнение", the order button, "Назад", the empty state's
    // "Добавить аккаунт" and "Снизить комиссию".
    Q_INVOKABLE void requestQuote();
    Q_INVOKABLE void order();
    Q_INVOKABLE void back() { setShowingQuote(false); }
    Q_INVOKABLE void addAccount();
    Q_INVOKABLE void lowerFee();
    Q_INVOKABLE void chooseChip(const QString &digits) { setAmount(digits); }

Q_SIGNALS:
    void changed();

private:
    void connectStore();
    void accountsChanged();
    // Another account (or none): the form, the quote and its sheet start
    // over as on a fresh page.
    void startOver();
    QStringList savedLogins() const;
    void takeQuote(const Quote &quote);
    static QCoro::Task<void> askQuote(QPointer<SteamTopUpModel> self, WalletStore *store, QuoteRequest request);
    static QCoro::Task<void> placeOrder(QPointer<SteamTopUpModel> self, WalletStore *store, Quote quote);

    QPointer<WalletStore> m_store;
    QString m_login;
    static constexpr auto defaultAmount = "1000";
    static constexpr auto defaultMethod = "sbp";
    QString m_amount = QLatin1String(defaultAmount);
    BalanceCurrency m_amountCurrency = BalanceCurrency::rub;
    QString m_method = QLatin1String(defaultMethod);
    QString m_promoCode;
    QString m_displayCode = QStringLiteral("RUB");
    std::optional<Quote> m_quote;
    bool m_confirmed = false;
    bool m_showingQuote = false;
    QStringList m_seenLogins;
};
