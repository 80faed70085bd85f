#pragma once

#include "model/WalletOperation.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQuickItem;
class WalletStore;

// The payment sheet (PaymentSheet.qml, WalletPaymentContent.qml): the
// freshest copy of one operation and everything its card shows, worked out
// again whenever the store changes, every second for the queue countdown and
// every 15 s for the delay notice (on the injected clock). The four actions
// go to the store; the card sends nothing itself.
class PaymentSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString operationID READ operationID WRITE setOperationID NOTIFY changed)

    // The operation exists and is "live": the card; else the notice.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // The order was in doubt and turned out placed: said here until the
    // customer acknowledges it ("Готово"); empty otherwise.
    Q_PROPERTY(QString outcomeNotice READ outcomeNotice NOTIFY changed)
    // The sheet's card: "Готово" reads an outcome only while WalletSheets
    // sees it.
    Q_PROPERTY(QObject *card READ cardObject WRITE setCard NOTIFY cardChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    // "green", "orange" or "blue".
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString loginLine READ loginLine NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QStringList breakdownLines READ breakdownLines NOTIFY changed)
    Q_PROPERTY(QString chargeLine READ chargeLine NOTIFY changed)
    Q_PROPERTY(bool showStages READ showStages NOTIFY changed)
    // [{title, symbol, active}] of the four stages.
    Q_PROPERTY(QVariantList stages READ stages NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    // [{title, symbol, symbolTone, titleTone, note, noteTone}], one per step
    // in the service's order; tones: ink, muted, blue, green, red.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    Q_PROPERTY(QString activityMessage READ activityMessage NOTIFY changed)
    Q_PROPERTY(bool activityFailed READ activityFailed NOTIFY changed)
    Q_PROPERTY(QString checkedText READ checkedText NOTIFY changed)
    // "crypto", "link" or "" (no payment block).
    Q_PROPERTY(QString paymentForm READ paymentForm NOTIFY changed)
    // What the QR code holds; "" for no code.
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString cryptoTitle READ cryptoTitle NOTIFY changed)
    Q_PROPERTY(QString cryptoAmount READ cryptoAmount NOTIFY changed)
    Q_PROPERTY(QString cryptoAddress READ cryptoAddress NOTIFY changed)
    Q_PROPERTY(QString serviceNote READ serviceNote NOTIFY changed)
    Q_PROPERTY(bool showQueue READ showQueue NOTIFY changed)
    Q_PROPERTY(QString queuePlace READ queuePlace NOTIFY changed)
    // "" while no countdown shows.
    Q_PROPERTY(QString queueCountdown READ queueCountdown NOTIFY changed)
    Q_PROPERTY(QString queueText READ queueText NOTIFY changed)
    Q_PROPERTY(QString delayText READ delayText NOTIFY changed)
    Q_PROPERTY(bool delaySupport READ delaySupport NOTIFY changed)
    Q_PROPERTY(QString cancellationNote READ cancellationNote NOTIFY changed)
    Q_PROPERTY(QString refusedWarning READ refusedWarning NOTIFY changed)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY changed)
    Q_PROPERTY(QString reference READ reference NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(bool showDelivery READ showDelivery NOTIFY changed)

public:
    explicit PaymentSheetModel(QObject *parent = nullptr);
    explicit PaymentSheetModel(WalletStore *store, QObject *parent = nullptr);
    ~PaymentSheetModel() override;

    QString operationID() const { return m_operationID; }
    void setOperationID(const QString &id);
    // The snapshot's copy, else the store's open payment when it is this one.
    std::optional<WalletOperation> operation() const;

    bool available() const;
    bool busy() const;
    QString title() const;
    QString statusText() const;
    QString statusSymbol() const;
    QString statusTone() const;
    QString loginLine() const;
    QString amountText() const;
    QStringList breakdownLines() const;
    QString chargeLine() const;
    bool showStages() const;
    QVariantList stages() const;
    bool showProgress() const;
    QVariantList steps() const;
    QString activityMessage() const;
    bool activityFailed() const;
    QString checkedText() const;
    QString paymentForm() const;
    QString qrText() const;
    QString cryptoTitle() const;
    QString cryptoAmount() const;
    QString cryptoAddress() const;
    QString serviceNote() const;
    bool showQueue() const;
    QString queuePlace() const;
    QString queueCountdown() const;
    QString queueText() const;
    QString delayText() const;
    bool delaySupport() const;
    QString cancellationNote() const;
    QString refusedWarning() const;
    bool showCancel() const;
    QString reference() const;
    QString dateText() const;
    bool showDelivery() const;
    QString outcomeNotice() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void refresh();
    // Cancellable: the confirmation; otherwise the refused-cancel warning.
    Q_INVOKABLE void cancel();
    // "Готово" pressed: an outcome told here is read, and true (the sheet
    // closes). While one is told here and the card is not seen
    // (WalletSheets::isSeen: covered, not on top, in a window in the
    // background, or less than the pause since it came on top or the
    // outcome came), false: the press is no answer, nothing happens.
    Q_INVOKABLE bool acknowledge();
    QQuickItem *card() const { return m_card; }
    QObject *cardObject() const;
    // The sheet's card item (a QQuickItem; anything else is none).
    void setCard(QObject *card);
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void openSupport();

Q_SIGNALS:
    void changed();
    void cardChanged();

private:
    void tick();
    void delayTick();

    QPointer<WalletStore> m_store;
    QPointer<QQuickItem> m_card;
    bool m_told = false; // an outcome is told here (outcomeNotice)
    QString m_operationID;
    bool m_cancelRefused = false;
    // The timelines' dates: every second, and every 15 s.
    double m_now = 0;
    double m_delayNow = 0;
    quint64 m_tick = 0;
    quint64 m_delayTick = 0;
};
