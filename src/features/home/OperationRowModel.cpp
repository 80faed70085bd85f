/*
 * Turns one wallet operation into what a row displays and what a tap on it does. The static
 * functions of OperationRowStyle hold the rules and work on the operation they are given;
 * OperationRowModel keeps one operation and the compact flag and asks those rules again at each
 * property read, so no derived value is cached. One shared signal, changed, makes QML read the
 * properties again after a new operation, a compact switch or a language change.
 */
#include "features/home/OperationRowModel.h"

#include "localization/WalletLocalization.h"
#include "localization/WalletStrings.h"
#include "model/WalletFormat.h"
#include "store/WalletStore.h"
#include "ui/kit/Palette.h"

// The braces fill the struct in member order: symbol, tint, shownAmount, sign, amountColor. Tint
// and amountColor are both QColor, so swapping them would still compile.
OperationRowStyle OperationRowStyle::of(const WalletOperation &operation)
{
    const QString &kind = operation.kind;
    if (kind == QLatin1String("steam"))
        return {QStringLiteral("gamecontroller"), Palette::blue(), operation.total, QString(), Palette::ink()};
    // A deposit shows amount while the other kinds show total: with amount 50000 and total 51000
    // the row reads 50000 kopecks.
    if (kind == QLatin1String("deposit"))
        return {QStringLiteral("arrow.down.left"), Palette::credit(), operation.amount, QStringLiteral("+"), Palette::credit()};
    if (kind == QLatin1String("return"))
        return {QStringLiteral("arrow.up.right"), Palette::debit(), operation.total, QString(QChar(0x2212)), Palette::debit()};
    return {QStringLiteral("sparkles"), Palette::blue(), operation.total, QString(), Palette::ink()};
}

QString OperationRowStyle::amountText(const WalletOperation &operation)
{
    const OperationRowStyle style = of(operation);
    // front() must not be called on an empty string, so an unsigned kind passes a null QChar
    // instead.
    return WalletFormat::signedMoney(style.shownAmount, style.sign.isEmpty() ? QChar() : style.sign.front());
}

QString OperationRowStyle::detailLine(const WalletOperation &operation, bool compact)
{
    if (compact)
        return operation.statusText();
    const QString where = operation.login.isEmpty() ? QStringLiteral("Dodazu") : operation.login;
    return WalletStrings::isolated(where, WalletLanguages::current()) + QStringLiteral(" \u00B7 ")
        + WalletFormat::date(operation.created);
}

bool OperationRowStyle::completed(const WalletOperation &operation)
{
    return operation.status == QLatin1String("COMPLETED");
}

void OperationRowStyle::activate(WalletStore &store, const WalletOperation &operation)
{
    if (operation.kind == QLatin1String("return")) {
        // The id is set before the sheet is shown, so the sheet can find its return as soon as it
        // opens.
        store.setReturnToOpenID(operation.id);
        store.setShowReturn(true);
        return;
    }
    store.setPayment(operation);
}

OperationRowModel::OperationRowModel(QObject *parent)
    : QObject(parent)
{
    // Titles, status labels, money and dates follow the interface language.
    connect(&WalletLocalization::instance(), &WalletLocalization::languageChanged, this, &OperationRowModel::changed);
}

void OperationRowModel::setStore(WalletStore *store)
{
    m_store = store;
}

void OperationRowModel::setOperation(const WalletOperation &operation)
{
    m_operation = operation;
    Q_EMIT changed();
}

void OperationRowModel::setOperationValue(const QVariant &value)
{
    // A value of another type becomes a default operation, whose empty id blanks the accessible
    // texts and makes activate() do nothing.
    setOperation(value.metaType() == QMetaType::fromType<WalletOperation>() ? value.value<WalletOperation>() : WalletOperation());
}

void OperationRowModel::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    Q_EMIT changed();
}

QColor OperationRowModel::statusColor() const
{
    return OperationRowStyle::completed(m_operation) ? Palette::systemGreen() : Palette::muted();
}

QString OperationRowModel::accessibleName() const
{
    if (m_operation.id.isEmpty())
        return {};
    return title() + QStringLiteral(", ") + amountText();
}

QString OperationRowModel::accessibleDescription() const
{
    if (m_operation.id.isEmpty())
        return {};
    // A compact row's second line is its status already.
    return m_compact ? detail() : detail() + QStringLiteral(", ") + statusText();
}

void OperationRowModel::activate()
{
    // The current store is looked up at the tap, not at construction, so a row created before the
    // store still works.
    WalletStore *store = m_store ? m_store.data() : WalletStore::current();
    if (store && !m_operation.id.isEmpty())
        OperationRowStyle::activate(*store, m_operation);
}
