#pragma once

#include "features/money/DoubtOutcomes.h"

#include "ui/kit/WalletSheets.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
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
    // Nothing went for the purchase the customer pressed for (Checkout):
    // the press's line (SubmissionsInDoubt::PressLine) shows.
    Q_PROPERTY(bool nothingSent READ nothingSent NOTIFY changed)
    Q_PROPERTY(QString nothingSentText READ nothingSentText NOTIFY changed)
    // The sheet's card: a press counts only while WalletSheets sees it.
    Q_PROPERTY(QObject *card READ cardObject WRITE setCard NOTIFY cardChanged)

public:
    explicit DoubtOutcomesModel(QObject *parent = nullptr);
    explicit DoubtOutcomesModel(WalletStore *store, QObject *parent = nullptr);
    ~DoubtOutcomesModel() override;

    // How long "Понятно" and a row's action let a press go by once the sheet
    // came on top uncovered or its rows changed: an Enter typed for what was
    // there before is not an answer to what the customer has not seen.
    static constexpr qint64 answerPauseMs = WalletSheets::seenPauseMs;

    QVariantList rows() const;
    QString title() const;
    QString subtitle() const;
    bool nothingSent() const;
    QString nothingSentText() const;
    QStringList keys() const;

    QQuickItem *card() const { return m_card; }
    QObject *cardObject() const;
    // The sheet's card item (a QQuickItem; anything else is none).
    void setCard(QObject *card);

    // Reads the account's outcomes again (the sheet opened or was given
    // more); presses wait the pause again.
    Q_INVOKABLE void reload();
    // The press of "Понятно": the listed outcomes go, the sheet closes (what
    // came while it was up, not listed, is told again); nothing when the
    // sheet lists something and its card is not seen (WalletSheets::isSeen:
    // covered, not on top, in a window in the background, or less than the
    // pause since it came on top or its rows changed).
    Q_INVOKABLE void acknowledge();
    // The sheet was closed without the customer's acknowledgement (the
    // lock, an account change): what it listed stays kept, told again.
    Q_INVOKABLE void dismissed();
    // A row's action, under the same rule as acknowledge(): its own outcome
    // goes, the sheet closes (the others are told again), and the operation
    // (read from the service when the state does not hold it) or the
    // history shows.
    Q_INVOKABLE void act(const QString &key);

Q_SIGNALS:
    void changed();
    void cardChanged();
    // A press that sent nothing was told while the sheet is up: it shows
    // afresh (its rows read again, from its top, presses wait the pause).
    void restarted();

private:
    // What the customer saw on the sheet's card may be read now.
    bool seen() const;
    void done();
    void letGo(const QStringList &read);
    void close();
    static QCoro::Task<void> openOperation(QPointer<WalletStore> store, QString id);

    QPointer<WalletStore> m_store;
    QString m_owner;
    QList<DoubtOutcome> m_outcomes;
    bool m_open = false; // the sheet is up (its rows stay as it showed them)
    QVariant m_told;     // the navigation argument it shows (the press's line)
    QPointer<QQuickItem> m_card;
};
