/*
 * Maps an operation's status, kind, flags and times to the texts and numbers of a payment sheet,
 * keeping no state between calls. The stage number from stageReached() feeds stageLook(), whose
 * result stageReading() puts into words. In the notes and notices the first matching test wins, so
 * the order of the branches is part of the rules.
 */
#include "features/steam/PaymentRules.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The comparison is exact and case-sensitive, so an unfamiliar status matches no list.
bool isOneOfStatuses(const QString &status, std::initializer_list<const char *> values)
{
    for (const char *value : values) {
        if (status == QLatin1String(value))
            return true;
    }
    return false;
}
} // namespace

bool PaymentRules::awaitingPayment(const WalletOperation &op)
{
    return isOneOfStatuses(op.status, {"PAYMENT_CREATING", "PAYMENT_PENDING"});
}

bool PaymentRules::closed(const WalletOperation &op)
{
    return isOneOfStatuses(op.status, {"COMPLETED", "CANCELLED", "FAILED", "REFUNDED", "PARTIALLY_REFUNDED"});
}

bool PaymentRules::cancellable(const WalletOperation &op)
{
    // A flag the operation does not carry counts as a no; either one alone is enough.
    return op.canCancel.value_or(false) || op.canCancelQueued.value_or(false);
}

// The result is also the index of the current stage. Statuses not named here, CANCELLED and FAILED
// among them, give 0, while COMPLETED gives 4, one past the last index, so no stage is left as
// current.
int PaymentRules::stageReached(const QString &status)
{
    if (status == u"PAID"_s)
        return 1;
    if (isOneOfStatuses(status, {"SUBMITTING", "TOPUP_PROCESSING"}))
        return 2;
    if (status == u"COMPLETED"_s)
        return 4;
    return 0;
}

PaymentRules::StageLook PaymentRules::stageLook(int index, int reached)
{
    // With 2 reached, stages 0 and 1 are done, 2 is current and 3 is ahead.
    if (index < reached)
        return StageLook::Done;
    return index == reached ? StageLook::Current : StageLook::Ahead;
}

QString PaymentRules::stageTitle(int index)
{
    switch (index) {
    case 0:
        return L("Оплата");
    case 1:
        return L("Оплата подтверждена");
    case 2:
        return L("Зачисление в Steam");
    default:
        return L("Выполнено");
    }
}

QString PaymentRules::stageReading(StageLook look)
{
    switch (look) {
    case StageLook::Done:
        return L("этап пройден");
    case StageLook::Current:
        return L("текущий этап");
    case StageLook::Ahead:
        break;
    }
    return L("следующий этап");
}

std::optional<int> PaymentRules::queueRemaining(std::optional<double> paidAt, double now)
{
    if (!paidAt || !std::isfinite(*paidAt) || *paidAt <= 0 || !std::isfinite(now))
        return std::nullopt;
    // Rounding up keeps a started second on the clock: paid at 1000 with now at 1100.4, 499.6
    // becomes 500. The clamp comes before the cast to int, so a far-off time cannot overflow it,
    // and a payment time in the future shows no more than 600.
    const double left = std::ceil(*paidAt + 600 - now);
    return int(std::clamp(left, 0.0, 600.0));
}

QString PaymentRules::countdown(int seconds)
{
    // Both parts are padded to two digits: 125 gives "02:05" and 600 gives "10:00".
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

std::optional<QString> PaymentRules::cancellationStateNote(const WalletOperation &op)
{
    // Tested before the status, so an order whose flags still allow cancelling is never described
    // as past it.
    if (cancellable(op))
        return Lraw("Заказ ещё можно отменить.");
    if (op.kind == u"catalog"_s && op.status == u"COMPLETED"_s)
        return Lraw("Код выдан. Отменять заказ не нужно: окно можно просто закрыть.");
    if (op.kind == u"steam"_s || op.kind == u"catalog"_s) {
        // A queued order leaves here without a note, before its status could claim that it was
        // already handed over.
        if (op.isQueued())
            return std::nullopt;
        if (isOneOfStatuses(op.status, {"PAID", "SUBMITTING", "TOPUP_PROCESSING"}))
            return Lraw("Заказ уже передан в исполнение, отменить его нельзя.");
    }
    return std::nullopt;
}

PaymentRules::DelayNotice PaymentRules::delayNotice(const WalletOperation &op, double t)
{
    if (op.kind != u"steam"_s || op.isQueued())
        return {};
    if (op.status == u"COMPLETED"_s)
        return {L("Оплата прошла, пополнение подтверждено. Если баланс Steam ещё не обновился, подождите 5–10 минут и проверьте его снова."), false};
    // Tested before the plain processing text, because a delayed order may have one of those
    // statuses too; this is the only notice that brings the support link.
    if (op.delayed(t))
        return {L("Пополнение задерживается. Мы ожидаем его выполнения; точный срок пока неизвестен. Не оплачивайте повторно — свяжитесь с поддержкой."), true};
    if (isOneOfStatuses(op.status, {"PAID", "SUBMITTING", "TOPUP_PROCESSING"}))
        return {L("Оплата получена, пополнение обрабатывается. Дождитесь подтверждения — не оплачивайте повторно."), false};
    return {};
}

QString PaymentRules::refusedWarning(const WalletOperation &op)
{
    return awaitingPayment(op) ? L("Не оплачивайте этот заказ: без оплаты он отменится сам.")
                               : L("Заказ уже в обработке, отменить его сейчас нельзя. Если нужна помощь, напишите в поддержку.");
}

QString PaymentRules::amountText(const WalletOperation &op)
{
    if (op.kind == u"deposit"_s)
        return WalletFormat::signedMoney(op.amount, u'+');
    return WalletFormat::money(op.total);
}

QString PaymentRules::centsText(qint64 cents)
{
    const bool negative = cents < 0;
    // The sign is removed in unsigned arithmetic, since the lowest qint64 has no positive
    // counterpart and negating it would overflow. For example, -5 gives "-0.05" and 1250 gives
    // "12.50".
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return (negative ? u"-"_s : QString()) + QString::number(magnitude / 100) + u'.'
        + u"%1"_s.arg(magnitude % 100, 2, 10, QChar(u'0'));
}

QString PaymentRules::chargeLine(const WalletOperation &op)
{
    if (!op.chargeAmount || op.chargeCurrency != u"USD"_s)
        return {};
    return L("К оплате: {0} USD", centsText(*op.chargeAmount));
}
