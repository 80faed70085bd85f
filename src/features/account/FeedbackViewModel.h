#pragma once

#include "features/account/FeedbackAttachments.h"
#include "platform/FileChooser.h"
#include "model/PlanRecords.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The feedback sheet (FeedbackView.qml): kind, message, attachments, the
// send and its receipt. The sheet stays made once shown, so every
// presentation calls reset() and starts from the initial state with a new
// request key.
//
// The key is kept for a retry of the same request, so the service files it
// once. When the service has answered an attempt (a refusal, or an answer
// the client could not read) and the customer then changes the request, the
// next attempt is a new request and gets a new key: the service refuses a
// used key with another body.
class FeedbackViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{value, title}] in the order of the kind row.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // A send of this sheet is on its way: the sheet cannot be closed.
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    // [{id, name}] in list order.
    Q_PROPERTY(QVariantList files READ fileRows NOTIFY changed)
    Q_PROPERTY(bool reading READ reading NOTIFY changed)
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY changed)
    Q_PROPERTY(QString fileError READ fileError NOTIFY changed)
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY changed)
    Q_PROPERTY(QString receiptNumber READ receiptNumber NOTIFY changed)
    Q_PROPERTY(QString receiptNote READ receiptNote NOTIFY changed)
    Q_PROPERTY(QString receiptSymbol READ receiptSymbol NOTIFY changed)

public:
    explicit FeedbackViewModel(QObject *parent = nullptr);

    QVariantList kinds() const;
    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QString message() const { return m_message; }
    // Cut to 5 000 characters, never refused.
    void setMessage(const QString &message);
    QString counterText() const;
    bool canSend() const;
    bool busy() const;
    bool sending() const { return m_sending; }
    QVariantList fileRows() const;
    const QList<FeedbackAttachment> &files() const { return m_files; }
    bool reading() const { return m_reading; }
    bool canAttach() const { return !m_reading && !busy(); }
    QString fileError() const { return m_fileError; }
    bool hasReceipt() const { return m_receipt.has_value(); }
    const std::optional<FeedbackReceipt> &receipt() const { return m_receipt; }
    QString receiptNumber() const;
    QString receiptNote() const;
    QString receiptSymbol() const;
    QString requestKey() const { return m_requestKey; }

    // A new presentation: the initial state and a new key.
    Q_INVOKABLE void reset();
    // The sheet went away (it closes on its own when the session locks, even
    // while sending): a receipt that comes later is told as a notice.
    Q_INVOKABLE void closed();
    // "Прикрепить фото или файл": the file chooser, then the reading.
    Q_INVOKABLE void chooseFiles();
    // What the chooser gave (also the tests' way in).
    QCoro::Task<void> addChosen(FileChoice choice);
    // "Вставить фото": the clipboard's picture (pasteFrom: mime's), within
    // the limits of chosen files; nothing while chosen files are read.
    Q_INVOKABLE void paste();
    void pasteFrom(const QMimeData *mime);
    Q_INVOKABLE void remove(const QString &id);
    // "Отправить".
    Q_INVOKABLE void send();

    // The request body as sent, key included.
    QJsonObject body() const;

Q_SIGNALS:
    void changed();

private:
    void setFileError(const QString &text);
    void addPasted(const std::function<const QMimeData *()> &clipboard);
    static QCoro::Task<void> chooseRun(QPointer<FeedbackViewModel> self);
    static QCoro::Task<void> sendRun(QPointer<FeedbackViewModel> self);

    QPointer<WalletStore> m_store;
    QString m_kind;
    QString m_message;
    QString m_requestKey;
    QList<FeedbackAttachment> m_files;
    bool m_importing = false;
    bool m_reading = false;
    QString m_fileError;
    std::optional<FeedbackReceipt> m_receipt;
    // Set and cleared by the send that owns it, across presentations.
    bool m_sending = false;
    // The last attempt's body (without the key) and whether the service gave
    // it a final answer.
    std::optional<QByteArray> m_lastSent;
    bool m_lastAnswered = false;
    // The service refused the key as one of another request.
    bool m_keyRefused = false;
    // Bumped by reset(): work of an earlier presentation lands nowhere.
    quint64 m_presentation = 0;
    // The presentation is on screen (reset() to closed()).
    bool m_open = false;
    // The open chooser's: cancelled when the sheet closes.
    CancelToken m_choosing;
};
