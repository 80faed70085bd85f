#pragma once

#include "model/WalletOperation.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WalletStore;

// How one operation reads as a row: the kind's symbol and tint, which amount
// is shown with which sign and colour, and the muted second line. Shared by
// the overview (compact rows) and the history page (full rows).
struct OperationRowStyle
{
    QString symbol;
    QColor tint;         // the icon and its tile
    qint64 shownAmount = 0;
    QString sign;        // "", "+" or "−" (U+2212)
    QColor amountColor;

    // The table by kind (exact, case-sensitive): "steam", "deposit",
    // "return", and every other kind alike.
    static OperationRowStyle of(const WalletOperation &operation);
    // The shown amount with its sign (WalletFormat::signedMoney).
    static QString amountText(const WalletOperation &operation);
    // Compact: the status label. Full: the login (or "Dodazu") · the date.
    static QString detailLine(const WalletOperation &operation, bool compact);
    // The status column is green only for the raw status "COMPLETED".
    static bool completed(const WalletOperation &operation);
    // A tap: a return opens the return sheet on it, anything else the
    // payment sheet.
    static void activate(WalletStore &store, const WalletOperation &operation);
};

// QML's view of one row:
//     OperationRowModel { operation: modelData; compact: true }
class OperationRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A walletOperation; anything else (undefined) shows an empty row.
    Q_PROPERTY(QVariant operation READ operationValue WRITE setOperationValue NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QColor amountColor READ amountColor NOTIFY changed)
    // Kopecks of the shown amount, for the approximate line.
    Q_PROPERTY(double shownAmount READ shownAmount NOTIFY changed)
    // What assistive technology reads for the row (a button): the title and
    // the amount as its name; the second line and, on full rows, the status
    // as its description.
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription NOTIFY changed)
public:
    explicit OperationRowModel(QObject *parent = nullptr);
    // store: the one QML sees when null.
    void setStore(WalletStore *store);

    const WalletOperation &operation() const { return m_operation; }
    void setOperation(const WalletOperation &operation);
    QVariant operationValue() const { return QVariant::fromValue(m_operation); }
    void setOperationValue(const QVariant &value);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);

    QString symbol() const { return OperationRowStyle::of(m_operation).symbol; }
    QColor tint() const { return OperationRowStyle::of(m_operation).tint; }
    QString title() const { return m_operation.title(); }
    QString detail() const { return OperationRowStyle::detailLine(m_operation, m_compact); }
    QString statusText() const { return m_operation.statusText(); }
    QColor statusColor() const;
    QString amountText() const { return OperationRowStyle::amountText(m_operation); }
    QColor amountColor() const { return OperationRowStyle::of(m_operation).amountColor; }
    double shownAmount() const { return double(OperationRowStyle::of(m_operation).shownAmount); }
    QString accessibleName() const;
    QString accessibleDescription() const;

    Q_INVOKABLE void activate();

Q_SIGNALS:
    void changed();

private:
    WalletOperation m_operation;
    bool m_compact = false;
    QPointer<WalletStore> m_store;
};
