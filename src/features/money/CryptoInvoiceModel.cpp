/*
 * Unpacks the crypto invoice once, when the operation is set; the text getters and the clipboard
 * copy then read that stored invoice, giving empty text or doing nothing without one.
 */
#include "features/money/CryptoInvoiceModel.h"

#include "model/WalletOperation.h"
#include "ui/kit/KitClipboard.h"

using namespace Qt::StringLiterals;

CryptoInvoiceModel::CryptoInvoiceModel(QObject *parent)
    : QObject(parent)
{
}

void CryptoInvoiceModel::setOperation(const QVariant &operation)
{
    m_operation = operation;
    // Cleared first, so that a value of another type leaves no earlier invoice showing.
    m_invoice.reset();
    if (operation.canConvert<WalletOperation>())
        m_invoice = operation.value<WalletOperation>().crypto;
    Q_EMIT changed();
}

QString CryptoInvoiceModel::amountLine() const
{
    return m_invoice ? m_invoice->amount + u' ' + CryptoAsset::symbol(m_invoice->currency) : QString();
}

QString CryptoInvoiceModel::networkLine() const
{
    if (!m_invoice)
        return {};
    return m_invoice->name.isEmpty() ? m_invoice->network : m_invoice->name + u" · "_s + m_invoice->network;
}

void CryptoInvoiceModel::copyAddress() const
{
    if (m_invoice)
        KitClipboard::copy(m_invoice->address);
}
