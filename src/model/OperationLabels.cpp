// The derived labels of an operation: title, status text and symbol, queue
// and stage flags, deposit breakdown and the delay rule of Steam top-ups.
#include "model/WalletOperation.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

namespace {

// "lite" → "Lite", "pro max" → "Pro Max": each word's first letter upper-case,
// the rest lower-case.
QString capitalizedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        out.append(wordStart ? c.toUpper() : c.toLower());
        // Only whitespace starts a new word, so "pro-max" would become "Pro-max".
        wordStart = c.isSpace();
    }
    return out;
}

// The comparison is exact and case-sensitive: "paid" does not match "PAID".
bool isOneOfWords(const QString &word, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (word == QLatin1String(w))
            return true;
    }
    return false;
}

} // namespace

QString WalletOperation::title() const
{
    // A catalog operation without a product falls back to the general catalogue title. The Steam
    // title at the end also serves a kind that none of these checks names.
    if (kind == QLatin1String("catalog"))
        return product ? product->name : L("Игры и приложения");
    if (kind == QLatin1String("return"))
        return L("Возврат средств");
    if (kind == QLatin1String("deposit"))
        return L("Пополнение Dodazu");
    if (kind == QLatin1String("subscription"))
        return L("Подписка {0}", capitalizedWords(plan));
    return L("Пополнение Steam");
}

bool WalletOperation::isQueued() const
{
    // A missing deferred flag counts as not deferred. The operation leaves the queue as soon as
    // its status moves on from "PAID", even if the flag stays set.
    return (kind == QLatin1String("steam") || kind == QLatin1String("catalog"))
        && deferred.value_or(false)
        && status == QLatin1String("PAID");
}

QString WalletOperation::statusText() const
{
    // The mode is tested before the status, so outside "live" even a "COMPLETED" operation reads
    // as unavailable.
    if (mode != QLatin1String("live"))
        return L("Недоступно");
    const bool steam = kind == QLatin1String("steam");
    if (isOneOfWords(status, {"PAYMENT_PENDING", "PAYMENT_CREATING"}))
        return L("Ожидает оплаты");
    if (status == QLatin1String("CRYPTO_CONFIRMING"))
        return L("Ожидаем подтверждения сети");
    // Must stay ahead of the next check, which also takes "PAID" and would hide the queue text. A
    // deferred paid Steam top-up stops here; one that is not deferred goes on to the Steam
    // crediting text.
    if (status == QLatin1String("PAID") && isQueued())
        return L("Оплачено · в очереди");
    if (isOneOfWords(status, {"PAID", "SUBMITTING", "TOPUP_PROCESSING"}))
        return steam ? L("Зачисляем в Steam") : L("В обработке");
    if (status == QLatin1String("COMPLETED"))
        return L("Выполнено");
    if (status == QLatin1String("CANCELLED"))
        return L("Отменено");
    if (status == QLatin1String("CANCEL_PENDING"))
        return L("Отмена обрабатывается");
    if (status == QLatin1String("REFUNDED"))
        return source == QLatin1String("wallet") ? L("Возвращено в Dodazu") : L("Возврат подтверждён");
    if (status == QLatin1String("PARTIALLY_REFUNDED"))
        return L("Частичный возврат подтверждён");
    if (isOneOfWords(status, {"REFUND_PENDING", "REFUND_SUBMITTING", "REFUND_PROCESSING"}))
        return L("Ожидает возврата");
    if (isOneOfWords(status, {"MANUAL_REVIEW", "RETURN_REVIEW", "RETURN_PARTIAL"}))
        return L("Требуется сверка");
    if (status == QLatin1String("RETURN_PROCESSING"))
        return L("Возврат обрабатывается");
    if (status == QLatin1String("RETURN_SUCCEEDED"))
        return L("Возврат подтверждён");
    if (status == QLatin1String("RETURN_FAILED"))
        return L("Средства восстановлены");
    // "FAILED" and every word we do not know.
    return L("Не выполнено");
}

QString WalletOperation::statusSymbol() const
{
    // Goes by status alone, unlike statusText(): neither the mode nor the queue changes the
    // symbol, so a queued "PAID" operation shows the same clock as one being processed.
    if (isOneOfWords(status, {"CRYPTO_CONFIRMING", "PAID", "SUBMITTING", "TOPUP_PROCESSING"}))
        return QStringLiteral("clock");
    if (status == QLatin1String("COMPLETED"))
        return QStringLiteral("checkmark.circle.fill");
    // "FAILED" has to be named here because the fallback is the neutral arrow. An unknown status
    // therefore reads as not completed in statusText() but does not get the cross.
    if (isOneOfWords(status, {"FAILED", "CANCELLED"}))
        return QStringLiteral("xmark.circle");
    if (isOneOfWords(status, {"CANCEL_PENDING", "REFUND_PENDING", "REFUND_SUBMITTING", "REFUND_PROCESSING"}))
        return QStringLiteral("clock.arrow.circlepath");
    if (isOneOfWords(status, {"REFUNDED", "PARTIALLY_REFUNDED"}))
        return QStringLiteral("arrow.uturn.backward.circle.fill");
    if (status == QLatin1String("MANUAL_REVIEW"))
        return QStringLiteral("exclamationmark.triangle.fill");
    // The payment statuses, the return statuses and every word we do not know.
    return QStringLiteral("arrow.up.right.circle");
}

bool WalletOperation::showsPaymentStages() const
{
    // A queued top-up is left out although "PAID" is in the list; it qualifies once its status
    // becomes "SUBMITTING".
    return kind == QLatin1String("steam") && !isQueued()
        && isOneOfWords(status, {"PAYMENT_PENDING", "PAYMENT_CREATING", "PAID", "SUBMITTING", "TOPUP_PROCESSING", "COMPLETED"});
}

QList<BreakdownRow> WalletOperation::depositBreakdown() const
{
    QList<BreakdownRow> rows;
    if (kind != QLatin1String("deposit"))
        return rows;
    // The two rows are independent. With amount 10000, fee 300 and total 10300 both appear; with
    // no fee and equal amounts the list is empty.
    if (fee > 0)
        rows.append({L("Комиссия"), WalletFormat::money(fee)});
    if (amount != total)
        rows.append({L("Сумма платежа"), WalletFormat::money(total)});
    return rows;
}

bool WalletOperation::delayed(double now) const
{
    if (kind != QLatin1String("steam") || !isOneOfWords(status, {"PAID", "SUBMITTING", "TOPUP_PROCESSING"}))
        return false;
    // The support flag settles the answer before any time is looked at, so it works even when
    // paidAt is missing.
    if (supportAvailable.value_or(false))
        return true;
    if (!paidAt)
        return false;
    // A zero or negative paidAt counts as unknown; otherwise the difference would be huge and the
    // top-up would look delayed at once. The limit is inclusive: paid at 1000, it is delayed from
    // 4600 on, not at 4599.
    return *paidAt > 0 && now - *paidAt >= 3600;
}
