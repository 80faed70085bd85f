#pragma once

#include "model/OTPRequest.h"
#include "store/WalletNavigation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The one-time-code form in its three modes: sign-in (signingIn), a new
// confirmation of this launch (reauthenticating) and the account's contacts
// (neither). It owns the form; the requests run as the store's actions.
//     VerificationModel { signingIn: true }
// The form starts over (clear()) when the signed-in account changes (a
// sign-out, guest mode, another account) and when its sheet closes: the
// sign-in sheet in sign-in mode, the full confirmation sheet in
// re-confirmation mode. An answer for a form that started over since it was
// asked for is dropped.
class VerificationModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signingIn READ signingIn WRITE setSigningIn NOTIFY changed)
    Q_PROPERTY(bool reauthenticating READ reauthenticating WRITE setReauthenticating NOTIFY changed)
    Q_PROPERTY(QString channel READ channel WRITE setChannel NOTIFY changed)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    // The target as the field shows it: a contact of the account filled in
    // for a new confirmation is masked while the run is not confirmed (the
    // request carries it whole); one the customer typed shows as typed.
    Q_PROPERTY(QString shownTarget READ shownTarget NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(bool editingEmail READ editingEmail NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // Derived texts and enablement.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QVariantList contacts READ contacts NOTIFY changed)
    Q_PROPERTY(bool showChooser READ showChooser NOTIFY changed)
    Q_PROPERTY(bool showEmailButton READ showEmailButton NOTIFY changed)
    Q_PROPERTY(bool showPhoneButton READ showPhoneButton NOTIFY changed)
    Q_PROPERTY(bool channelsEnabled READ channelsEnabled NOTIFY changed)
    Q_PROPERTY(bool showEmailNotice READ showEmailNotice NOTIFY changed)
    Q_PROPERTY(QString targetTitle READ targetTitle NOTIFY changed)
    Q_PROPERTY(QString targetPlaceholder READ targetPlaceholder NOTIFY changed)
    Q_PROPERTY(bool targetEditable READ targetEditable NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit VerificationModel(QObject *parent = nullptr);
    // Tests: a model over this store.
    explicit VerificationModel(WalletStore *store, QObject *parent = nullptr);

    bool signingIn() const { return m_signingIn; }
    void setSigningIn(bool on);
    bool reauthenticating() const { return m_reauthenticating; }
    void setReauthenticating(bool on);
    QString channel() const { return m_channel; }
    void setChannel(const QString &channel);
    QString target() const { return m_target; }
    void setTarget(const QString &target);
    QString shownTarget() const;
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool pending() const { return m_pending.has_value(); }
    bool editingEmail() const { return m_editingEmail; }
    QString message() const { return m_message; }
    QString verifier() const { return m_verifier; }

    QString title() const;
    // The account's contacts, masked while the run is not confirmed.
    QVariantList contacts() const;
    bool eligible(const QString &channel) const;
    bool showChooser() const;
    bool showEmailButton() const;
    bool showPhoneButton() const;
    bool channelsEnabled() const { return !pending() && !busy(); }
    bool showEmailNotice() const;
    QString targetTitle() const;
    QString targetPlaceholder() const;
    bool targetEditable() const { return !m_reauthenticating && !pending() && !busy(); }
    bool canSend() const { return !busy() && !m_target.isEmpty(); }
    bool canConfirm() const { return !busy() && pending() && m_code.size() == 6; }
    QString confirmTitle() const;
    QString expiryText() const;
    QString hint() const;
    bool busy() const;

    // The view was shown: in re-confirmation mode pick an eligible channel
    // and fill its confirmed contact.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void send();
    Q_INVOKABLE void confirm();
    // "Изменить контакт": drops the code request.
    Q_INVOKABLE void changeContact();
    // Back to the form's first state: no request, nothing typed, no note;
    // in re-confirmation mode the confirmed contact filled in again.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void editEmail();
    Q_INVOKABLE void cancelEditing();

    // A new verifier: two random UUIDs without hyphens (64 hex digits).
    static QString makeVerifier();

Q_SIGNALS:
    void changed();

private:
    // Nothing of the account shows whole while the run is not confirmed.
    bool masksContacts() const;
    void selectVerifiedContact();
    void chooseEligibleChannel();
    // clear(); refill: fill the confirmed contact in from the held status.
    void startOver(bool refill);
    // The navigation's sheet whose closing clears the form.
    std::optional<WalletNavigation::Sheet> hostSheet() const;
    // After a confirmed code: back to entering the target.
    void resetForm();
    QString purpose() const;
    static QCoro::Task<void> sendJob(QPointer<VerificationModel> self);
    static QCoro::Task<void> confirmJob(QPointer<VerificationModel> self, OTPRequest request);

    QPointer<WalletStore> m_store;
    bool m_signingIn = false;
    bool m_reauthenticating = false;
    QString m_channel = QStringLiteral("email");
    QString m_target;
    QString m_code;
    QString m_verifier;
    std::optional<OTPRequest> m_pending;
    bool m_editingEmail = false;
    QString m_message;
    // Whether contacts showed masked when last told (masksContacts()).
    bool m_masked = false;
    // Counts clear()s: a job's answer for an earlier form is dropped.
    quint64 m_form = 0;
};
