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
// way to see it (the operation, the history). It stays until the customer
// closes it: "Понятно", a row's action, the close button or Esc let the
// listed outcomes go; a sheet closed by the lock or an account change, or
// dismissed before it was seen in an active window, keeps them, to be told
// again.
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

    QVariantList rows() const;
    QString title() const;
    QString subtitle() const;
    bool nothingSent() const;
    QString nothingSentText() const;
    QStringList keys() const;

    // Reads the account's outcomes again (the sheet opened or was given more).
    Q_INVOKABLE void reload();
    // "Понятно": the listed outcomes go, the sheet closes.
    Q_INVOKABLE void done();
    // The sheet was dismissed (close button, Esc, a click beside it, the
    // lock): the outcomes go unless the session now waits for confirmation.
    Q_INVOKABLE void dismissed();
    // A row's action: the outcomes go, the sheet closes, and the operation
    // (read from the service when the state does not hold it) or the
    // history shows.
    Q_INVOKABLE void act(const QString &key);

Q_SIGNALS:
    void changed();

private:
    void letGo();
    // The customer of the account listed can see the window now.
    bool customerSees() const;
    // Notes whether the open sheet has been seen.
    void follow();
    static QCoro::Task<void> openOperation(QPointer<WalletStore> store, QString id);

    QPointer<WalletStore> m_store;
    QString m_owner;
    QList<DoubtOutcome> m_outcomes;
    // Open, it was on screen in an active, unlocked window of its account.
    bool m_seen = false;
    bool m_open = false;
};
