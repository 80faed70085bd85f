#pragma once

#include "store/WalletSessionPin.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The session confirmation overlay: which way in it offers (the PIN gate, a
// one-time code, the sign-in hint), the PIN entry and the feedback of the
// last attempt. Lives as long as the overlay; a new one starts afresh.
class SessionConfirmationModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY changed)
    // "idle", "checking", "wrong" or "success".
    Q_PROPERTY(QString visual READ visual NOTIFY changed)
    // Cells that keep their dot while the PIN is checked; -1: the PIN's own.
    Q_PROPERTY(int heldDots READ heldDots NOTIFY changed)
    Q_PROPERTY(bool showGate READ showGate NOTIFY changed)
    Q_PROPERTY(bool showCode READ showCode NOTIFY changed)
    Q_PROPERTY(bool showHint READ showHint NOTIFY changed)
    Q_PROPERTY(bool exhausted READ exhausted NOTIFY changed)
    Q_PROPERTY(QString attemptsText READ attemptsText NOTIFY changed)
    Q_PROPERTY(bool canUnlock READ canUnlock NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // No status of this run could be read yet: in place of a way in, the
    // screen says the service cannot be reached and that it tries again.
    Q_PROPERTY(bool awaiting READ awaiting NOTIFY changed)
    // While awaiting: the account's PIN was on when last seen here.
    Q_PROPERTY(bool pinExpected READ pinExpected NOTIFY changed)

public:
    enum class Visual { Idle, Checking, Wrong, Success };

    explicit SessionConfirmationModel(QObject *parent = nullptr);
    explicit SessionConfirmationModel(WalletStore *store, QObject *parent = nullptr);

    QString pin() const { return m_pin; }
    // Typing: filtered to four digits; discarded while feedback shows; the
    // fourth digit submits.
    void setPin(const QString &pin);
    QString visual() const;
    Visual visualState() const { return m_visual; }
    int heldDots() const { return m_heldDots.value_or(-1); }
    bool showGate() const;
    bool hasContact() const;
    bool showCode() const { return !showGate() && hasContact(); }
    bool showHint() const;
    bool exhausted() const;
    QString attemptsText() const;
    bool canUnlock() const;
    bool busy() const;
    bool awaiting() const;
    bool pinExpected() const;
    const std::optional<WalletSessionPin::Outcome> &outcome() const { return m_outcome; }

    Q_INVOKABLE void unlock();
    Q_INVOKABLE void forget();
    Q_INVOKABLE void repeatSignIn();
    Q_INVOKABLE void continueAsGuest();
    Q_INVOKABLE void signOut();
    // While awaiting: asks the service now rather than at the next poll.
    Q_INVOKABLE void retry();
    // Back to the first state: no digits, no answer, the field idle.
    void clear();

    // Feedback pauses (ms); zero with reduced motion.
    static qint64 celebrationMs();
    static qint64 settleMs();
    static qint64 wrongMs();

Q_SIGNALS:
    void changed();

private:
    void submit(const QString &pin);
    static QCoro::Task<void> submitJob(QPointer<SessionConfirmationModel> self, QString pin);
    static QCoro::Task<void> forgetJob(QPointer<SessionConfirmationModel> self);
    static QCoro::Task<void> settleLater(QPointer<SessionConfirmationModel> self);
    void setFeedback(Visual visual, std::optional<int> held);

    QPointer<WalletStore> m_store;
    QString m_pin;
    Visual m_visual = Visual::Idle;
    std::optional<int> m_heldDots;
    std::optional<WalletSessionPin::Outcome> m_outcome;
};
