#pragma once

#include "features/money/DoubtOutcomes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class WalletStore;

// The outcomes sheet (DoubtOutcomesSheet.qml): what became of the signed-in
// account's submissions that were in doubt (DoubtOutcomes), one row each —
// the purchase by name and amount, what happened and, where there is one, a
// way to see it (the operation, the history). It asks for an answer: only
// the customer's acknowledgement ("Понятно", or a row's action) lets the
// listed outcomes go and closes it. Closed any other way (the lock, an
// account change, the program's end) it keeps them, to be told again.
class DoubtOutcomesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Rows: {key, title, text, actionTitle, action ("operation", "history"
    // or ""), name (an objectName part)}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // Nothing went for the purchase the customer pressed for (Checkout).
    Q_PROPERTY(bool nothingSent READ nothingSent NOTIFY changed)
    Q_PROPERTY(QString nothingSentText READ nothingSentText NOTIFY changed)

public:
    explicit DoubtOutcomesModel(QObject *parent = nullptr);
    explicit DoubtOutcomesModel(WalletStore *store, QObject *parent = nullptr);
    ~DoubtOutcomesModel() override;

    // How long "Понятно" lets a press go by once the sheet came on top or
    // its rows changed: an Enter typed for what was there before is not an
    // answer to what the customer has not seen.
    static constexpr qint64 answerPauseMs = 500;

    QVariantList rows() const;
    QString title() const;
    QString subtitle() const;
    bool nothingSent() const;
    QString nothingSentText() const;
    QStringList keys() const;

    // Reads the account's outcomes again (the sheet opened or was given more).
    Q_INVOKABLE void reload();
    // "Понятно": the listed outcomes go, the sheet closes; what came while
    // it was up (not listed) is told again.
    Q_INVOKABLE void done();
    // The button's press: done(), unless the sheet lists something and came
    // on top (arm()) or changed less than answerPauseMs ago (the clock's
    // time): then nothing.
    Q_INVOKABLE void acknowledge();
    // The sheet came on top: presses wait answerPauseMs again.
    Q_INVOKABLE void arm();
    // The sheet was closed without the customer's acknowledgement (the
    // lock, an account change): what it listed stays kept, told again.
    Q_INVOKABLE void dismissed();
    // A row's action: its own outcome goes, the sheet closes (the others
    // are told again), and the operation (read from the service when the
    // state does not hold it) or the history shows.
    Q_INVOKABLE void act(const QString &key);

Q_SIGNALS:
    void changed();

private:
    void letGo(const QStringList &read);
    void close();
    static QCoro::Task<void> openOperation(QPointer<WalletStore> store, QString id);

    QPointer<WalletStore> m_store;
    QString m_owner;
    QList<DoubtOutcome> m_outcomes;
    bool m_open = false; // the sheet is up (its rows stay as it showed them)
    quint64 m_pause = 0; // the answer's pause runs (a Clock call)
};
