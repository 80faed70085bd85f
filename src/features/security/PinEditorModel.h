#pragma once

#include "store/WalletSessionPin.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WalletStore;

// The PIN editor sheet: set, change or switch off the session PIN. Checks
// the digits locally, sends one request through the store, says so and
// asks to be closed (finished()).
class PinEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "create", "change" or "remove".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY changed)
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY changed)
    Q_PROPERTY(QString repeated READ repeated WRITE setRepeated NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString submitTitle READ submitTitle NOTIFY changed)
    Q_PROPERTY(bool showCurrent READ showCurrent NOTIFY changed)
    Q_PROPERTY(bool showNew READ showNew NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit PinEditorModel(QObject *parent = nullptr);
    explicit PinEditorModel(WalletStore *store, QObject *parent = nullptr);

    QString mode() const { return WalletSessionPin::rawText(m_mode); }
    void setMode(const QString &mode);
    QString current() const { return m_current; }
    void setCurrent(const QString &value);
    QString pin() const { return m_pin; }
    void setPin(const QString &value);
    QString repeated() const { return m_repeated; }
    void setRepeated(const QString &value);
    QString message() const;
    QString title() const;
    QString subtitle() const;
    QString submitTitle() const;
    bool showCurrent() const { return m_mode != WalletSessionPin::Editor::Create; }
    bool showNew() const { return m_mode != WalletSessionPin::Editor::Remove; }
    bool busy() const;

    // The local check: none, or the Russian text of the failure.
    static std::optional<QString> check(WalletSessionPin::Editor mode, const QString &current, const QString &pin,
                                        const QString &repeated);
    // Clears the form (the sheet opens or closes, another account signs in).
    Q_INVOKABLE void reset();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void changed();
    void finished();

private:
    static QCoro::Task<void> submitJob(QPointer<PinEditorModel> self, WalletSessionPin::Editor mode, QString current,
                                       QString pin);

    QPointer<WalletStore> m_store;
    WalletSessionPin::Editor m_mode = WalletSessionPin::Editor::Create;
    QString m_current;
    QString m_pin;
    QString m_repeated;
    std::optional<QString> m_messageKey;
};
