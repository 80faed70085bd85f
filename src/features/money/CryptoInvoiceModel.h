#pragma once

#include "model/CryptoRecords.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The crypto invoice of an operation for its view (CryptoInvoiceCard.qml):
// what to send, on which network, to which address.
//     CryptoInvoiceModel { operation: WalletStore.payment }
class CryptoInvoiceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A walletOperation; anything else shows no invoice.
    Q_PROPERTY(QVariant operation READ operation WRITE setOperation NOTIFY changed)
    Q_PROPERTY(bool hasInvoice READ hasInvoice NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    // "12.5 USDT", the amount exactly as the service wrote it.
    Q_PROPERTY(QString amountLine READ amountLine NOTIFY changed)
    // "Tether USD · TRON"
    Q_PROPERTY(QString networkLine READ networkLine NOTIFY changed)

public:
    explicit CryptoInvoiceModel(QObject *parent = nullptr);

    QVariant operation() const { return m_operation; }
    void setOperation(const QVariant &operation);
    bool hasInvoice() const { return m_invoice.has_value(); }
    QString address() const { return m_invoice ? m_invoice->address : QString(); }
    QString amountLine() const;
    QString networkLine() const;

    // Puts the address on the clipboard.
    Q_INVOKABLE void copyAddress() const;

Q_SIGNALS:
    void changed();

private:
    QVariant m_operation;
    std::optional<CryptoInvoice> m_invoice;
};
