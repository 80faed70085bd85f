#pragma once

#include "features/money/BalanceReturnIntent.h"
#include "model/BalanceReturn.h"
#include "platform/Cancellation.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class WalletStore;

// The state and rules of the balance-return sheet (BalanceReturnSheet.qml):
// the form and its quote, the submission that survives a crash (the intent
// is kept in the keychain before sending and the same key is sent again),
// the status of a return with refresh and cancel, the polling every 4 s of a
// return the account state does not list, and the restore when the sheet
// opens. open() starts from the initial values each time the sheet shows.
// A cancellation whose answer is lost or refused reads the return again
// before it tells anything or offers itself again (cancelJob).
class BalanceReturnSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool runConfirmed READ runConfirmed NOTIFY changed)
    // [{id, title}]
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)
    Q_PROPERTY(QVariantList destinationChoices READ destinationChoices NOTIFY changed)
    Q_PROPERTY(QString destination READ destination WRITE setDestination NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString amountPlaceholder READ amountPlaceholder NOTIFY changed)
    Q_PROPERTY(bool showAddress READ showAddress NOTIFY changed)
    Q_PROPERTY(QVariantList addressChoices READ addressChoices NOTIFY changed)
    Q_PROPERTY(QString addressAsset READ addressAsset WRITE setAddressAsset NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    // [{title, reason}]
    Q_PROPERTY(QVariantList otherRoutes READ otherRoutes NOTIFY changed)
    Q_PROPERTY(bool inputsEnabled READ inputsEnabled NOTIFY changed)
    Q_PROPERTY(bool submitted READ submitted NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    Q_PROPERTY(QVariantMap quoteBreakdown READ quoteBreakdown NOTIFY changed)
    Q_PROPERTY(bool quoteEnabled READ quoteEnabled NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)
    // The status block of the shown return.
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString resultId READ resultId NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString cancellationReason READ cancellationReason NOTIFY changed)
    Q_PROPERTY(QVariantMap resultBreakdown READ resultBreakdown NOTIFY changed)
    // The service's step log of the shown return, as the payment sheet draws
    // it: {steps, message, failed, checked}; empty without an activity.
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY changed)
    Q_PROPERTY(bool confirmingCancellation READ confirmingCancellation NOTIFY changed)

public:
    static constexpr qint64 pollIntervalMs = 4000;
    static constexpr qint64 maximumKopecks = 1500000;

    explicit BalanceReturnSheetModel(QObject *parent = nullptr);
    ~BalanceReturnSheetModel() override;

    bool busy() const;
    bool runConfirmed() const;
    QVariantList recent() const;
    QVariantList destinationChoices() const;
    QString destination() const { return m_destination; }
    void setDestination(const QString &destination);
    QString amount() const { return m_amount; }
    void setAmount(const QString &amount);
    QString amountPlaceholder() const;
    bool showAddress() const;
    QVariantList addressChoices() const;
    QString addressAsset() const { return m_addressAsset; }
    void setAddressAsset(const QString &code);
    QString address() const { return m_addresses.value(m_addressAsset); }
    void setAddress(const QString &text);
    QVariantList otherRoutes() const;
    bool inputsEnabled() const { return !m_submitted && !busy(); }
    bool submitted() const { return m_submitted; }
    bool hasQuote() const { return m_quote.has_value(); }
    const std::optional<BalanceReturn> &quote() const { return m_quote; }
    QVariantMap quoteBreakdown() const;
    bool quoteEnabled() const { return !busy() && !m_submitted && runConfirmed(); }
    QString confirmTitle() const;
    bool confirmEnabled() const { return !busy() && runConfirmed(); }
    bool hasResult() const { return m_result.has_value(); }
    const std::optional<BalanceReturn> &result() const { return m_result; }
    // The return the status block is about: the state's copy when listed.
    std::optional<BalanceReturn> shown() const;
    QString resultId() const;
    QString statusText() const;
    QString cancellationReason() const;
    QVariantMap resultBreakdown() const;
    bool showProgress() const;
    QVariantMap progress() const;
    bool canCancel() const;
    bool cancelEnabled() const { return !busy() && runConfirmed(); }
    bool confirmingCancellation() const { return m_confirmingCancellation; }
    QString requestKey() const { return m_requestKey; }

    // The sheet came on screen, for a given return or none (empty).
    Q_INVOKABLE void open(const QString &returnID);
    Q_INVOKABLE void close();
    Q_INVOKABLE void chooseRecent(const QString &id);
    Q_INVOKABLE void requestQuote();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void refreshStatus();
    Q_INVOKABLE void askCancellation();
    // The cancel question's answer: true cancels the return, false goes back.
    Q_INVOKABLE void answerCancellation(bool cancel);
    // "Подтвердить вход заново": the sheet closes and the confirmation opens.
    Q_INVOKABLE void reconfirm();

Q_SIGNALS:
    void changed();

private:
    // The sheet is open on the submission sent with key.
    bool showsSubmission(WalletStore *store, const QString &key) const;
    // The sheet is up (open() to close()) on the submission sent with key,
    // not yet on its result.
    bool stillShows(const QString &key) const { return m_open && m_submitted && m_requestKey == key && !m_result; }
    QString owner() const;
    bool listed(const QString &id) const;
    // ahead: the answer to an action of the sheet (see m_resultAhead).
    void setResult(const BalanceReturn &item, bool ahead = false);
    void dropQuote();
    // The return with this id was read (after any cancellation of it).
    void readAfterCancellation(const QString &id);
    // The intent sent with key went: a new request starts from the form.
    void startOver(const QString &key);
    // A kept submission in doubt: its quote, key, destination and amount.
    void adopt(const BalanceReturnIntent &intent);
    QCoro::Task<void> restore(CancelToken token, QString returnID);
    QCoro::Task<void> poll(CancelToken token, QString id);
    static QCoro::Task<void> quoteJob(QPointer<BalanceReturnSheetModel> self);
    static QCoro::Task<void> submitJob(QPointer<BalanceReturnSheetModel> self, BalanceReturn quote);
    static QCoro::Task<void> refreshJob(QPointer<BalanceReturnSheetModel> self, QString id);
    static QCoro::Task<void> cancelJob(QPointer<BalanceReturnSheetModel> self, QString id);

    QPointer<WalletStore> m_store;
    QString m_amount;
    QMap<QString, QString> m_addresses;
    std::optional<BalanceReturn> m_quote;
    std::optional<BalanceReturn> m_result;
    // m_result is the service's answer to an action of the sheet, newer
    // than the state's copy until the store publishes a state again (a
    // refresh after the action that failed leaves the old copy).
    bool m_resultAhead = false;
    QString m_requestKey;
    bool m_submitted = false;
    bool m_open = false;
    QString m_addressAsset;
    QString m_destination = QStringLiteral("auto");
    bool m_confirmingCancellation = false;
    std::optional<QString> m_cancellationID;
    // The return whose cancellation failed and which could not be read
    // again: whether it was cancelled is not known, so its cancellation is
    // not offered until a read of it answers.
    std::optional<QString> m_cancellationUnknown;
    // Cancellations sent from this sheet: an answer to a read asked before
    // the latest one went tells nothing of it.
    quint64 m_cancellationsSent = 0;
    CancellableJob m_restoreJob;
    CancellableJob m_pollJob;
};
