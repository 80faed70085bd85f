#pragma once

#include "features/money/DepositRules.h"
#include "platform/Cancellation.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class WalletStore;

// The state and rules of the deposit sheet (DepositSheet.qml): the form, the
// preview 0.45 s after the last edit (fee mode), the checks of every preview
// and quote, the quote summary and the order through the checkout. open()
// starts from the initial values each time the sheet shows; close() stops
// the preview.
class DepositSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString denomination READ denomination NOTIFY changed)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(QString coin READ coin WRITE setCoin NOTIFY changed)
    Q_PROPERTY(bool feeMode READ feeMode NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(QString previewError READ previewError NOTIFY changed)
    // "checking", "error", "preview" or "" (nothing to show).
    Q_PROPERTY(QString previewState READ previewState NOTIFY changed)
    Q_PROPERTY(QString amountPlaceholder READ amountPlaceholder NOTIFY changed)
    Q_PROPERTY(QVariantList currencyChoices READ currencyChoices NOTIFY changed)
    Q_PROPERTY(bool showMethodPicker READ showMethodPicker NOTIFY changed)
    Q_PROPERTY(bool stripeAvailable READ stripeAvailable NOTIFY changed)
    Q_PROPERTY(bool cryptoAvailable READ cryptoAvailable NOTIFY changed)
    Q_PROPERTY(QVariantList assetChoices READ assetChoices NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    // The preview block.
    Q_PROPERTY(bool previewRubVisible READ previewRubVisible NOTIFY changed)
    Q_PROPERTY(QString previewRub READ previewRub NOTIFY changed)
    Q_PROPERTY(qint64 previewRubMinor READ previewRubMinor NOTIFY changed)
    Q_PROPERTY(QString minimumLine READ minimumLine NOTIFY changed)
    Q_PROPERTY(bool belowMinimum READ belowMinimum NOTIFY changed)
    // [{code, title}]
    Q_PROPERTY(QVariantList alternatives READ alternatives NOTIFY changed)
    // The quote summary.
    Q_PROPERTY(QString summaryAmount READ summaryAmount NOTIFY changed)
    Q_PROPERTY(QString summaryMethod READ summaryMethod NOTIFY changed)
    Q_PROPERTY(QVariantMap breakdown READ breakdown NOTIFY changed)
    Q_PROPERTY(QString mainTitle READ mainTitle NOTIFY changed)
    Q_PROPERTY(bool mainEnabled READ mainEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    static constexpr qint64 previewPauseMs = 450;

    explicit DepositSheetModel(QObject *parent = nullptr);
    ~DepositSheetModel() override;

    QString amount() const { return m_in.amount; }
    void setAmount(const QString &text);
    QString denomination() const { return m_in.denomination; }
    QString method() const { return m_in.method; }
    void setMethod(const QString &method);
    QString coin() const { return m_in.coin; }
    void setCoin(const QString &coin);
    const DepositRules::Inputs &inputs() const { return m_in; }

    bool feeMode() const;
    bool checking() const { return m_checking; }
    bool hasQuote() const { return m_quote.has_value(); }
    bool hasPreview() const { return m_preview.has_value(); }
    const std::optional<DepositQuote> &quote() const { return m_quote; }
    const std::optional<DepositQuote> &preview() const { return m_preview; }
    QString previewError() const { return m_previewError.value_or(QString()); }
    QString previewState() const;
    QString amountPlaceholder() const;
    QVariantList currencyChoices() const;
    bool showMethodPicker() const { return stripeAvailable() || cryptoAvailable(); }
    bool stripeAvailable() const;
    bool cryptoAvailable() const;
    QVariantList assetChoices() const;
    QString note() const;
    bool previewRubVisible() const;
    QString previewRub() const;
    qint64 previewRubMinor() const;
    QString minimumLine() const;
    bool belowMinimum() const;
    QVariantList alternatives() const;
    QString summaryAmount() const;
    QString summaryMethod() const;
    QVariantMap breakdown() const;
    QString mainTitle() const;
    bool mainEnabled() const;
    bool busy() const;
    std::optional<QString> input() const;

    // The sheet came on screen: every value starts afresh.
    Q_INVOKABLE void open();
    // The sheet went away: the preview stops.
    Q_INVOKABLE void close();
    // The currency picker: the new currency empties the amount.
    Q_INVOKABLE void chooseCurrency(const QString &code);
    // An alternative asset of a preview below the network's minimum.
    Q_INVOKABLE void chooseAlternative(const QString &code);
    // "Изменить сумму": back to the form as it was.
    Q_INVOKABLE void editAmount();
    // The main button.
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();

private:
    QList<CryptoAsset> assets() const;
    void update(const DepositRules::Inputs &next);
    void resetToRub();
    void restartPreview();
    void snapshotUpdated();
    QCoro::Task<void> loadPreview(CancelToken token);
    static QCoro::Task<void> confirmJob(QPointer<DepositSheetModel> self);

    QPointer<WalletStore> m_store;
    DepositRules::Inputs m_in;
    std::optional<DepositQuote> m_quote;
    std::optional<DepositQuote> m_preview;
    std::optional<QString> m_previewError;
    bool m_checking = false;
    bool m_stripeSeen = false;
    CancellableJob m_previewJob;
};
