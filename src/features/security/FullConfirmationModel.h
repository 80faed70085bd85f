#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WalletStore;

// The full confirmation sheet: whether the code form can work (a confirmed
// contact on an allowed channel) and the repeat of the web sign-in.
class FullConfirmationModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showCode READ showCode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit FullConfirmationModel(QObject *parent = nullptr);
    explicit FullConfirmationModel(WalletStore *store, QObject *parent = nullptr);

    bool showCode() const;
    bool busy() const;

    // Closes this sheet, then (a turn later) opens the sign-in sheet.
    Q_INVOKABLE void repeatSignIn();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> openSignInLater(QPointer<WalletStore> store);
    QPointer<WalletStore> m_store;
};
