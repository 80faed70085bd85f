/*
 * Prepares balance returns for display: the destinations to choose from, the recent list, the
 * breakdown of one return, and the texts for uncertain outcomes. The functions keep no state
 * between calls and hand QML lists and maps with ready, localised strings, so the key names in
 * those maps must match what QML reads. Amounts and fees are taken from the return as given and
 * only formatted here.
 */
#include "features/money/BalanceReturnRules.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace BalanceReturnRules {

QList<GlassChoice> destinationChoices(const std::optional<ReturnOptions> &options)
{
    // The automatic choice comes first and is there even without options, so the list is never
    // empty.
    QList<GlassChoice> out{{u"auto"_s, L("Автоматически · исходные платежи"), QString()}};
    if (!options)
        return out;
    static const QStringList channels{u"sbp"_s, u"stripe"_s, u"crypto"_s};
    for (const ReturnDestination &destination : options->destinations) {
        // fromString also accepts a UUID in braces, which is 38 characters long; the length check
        // admits only the plain 36-character form.
        if (QUuid::fromString(destination.id).isNull() || destination.id.size() != 36)
            continue;
        // Channel names are compared exactly, so an unknown channel is left out, as is a
        // destination with nothing available.
        if (!channels.contains(destination.channel) || destination.availableAmount <= 0)
            continue;
        out.append(GlassChoice{destination.id, destination.title(), L("Доступно: {0}", WalletFormat::money(destination.availableAmount))});
    }
    return out;
}

QVariantList otherRoutes(const std::optional<ReturnOptions> &options)
{
    QVariantList out;
    if (!options)
        return out;
    for (const ReturnOtherDestination &route : options->otherDestinations) {
        // Lists only routes that cannot be used, with the reason; one without a title would be a
        // blank row.
        if (route.available || route.title().isEmpty())
            continue;
        out.append(QVariantMap{{u"title"_s, route.title()}, {u"reason"_s, route.reason ? L(*route.reason) : QString()}});
    }
    return out;
}

QVariantList recentReturns(const QList<BalanceReturn> &returns)
{
    QVariantList out;
    // mid() copes with fewer than five entries, and the order is the caller's.
    for (const BalanceReturn &item : returns.mid(0, 5))
        out.append(QVariantMap{{u"id"_s, item.id}, {u"title"_s, WalletFormat::money(item.amount) + u" · "_s + item.statusText()}});
    return out;
}

QVariantMap breakdown(const BalanceReturn &item)
{
    const auto row = [](const QString &title, qint64 kopecks, bool prominent) {
        // value is the formatted text, while approx carries the raw kopecks for callers that need
        // the number.
        return QVariantMap{{u"title"_s, title}, {u"value"_s, WalletFormat::money(kopecks)}, {u"prominent"_s, prominent}, {u"approx"_s, kopecks}};
    };
    const QVariantList rows{
        row(item.status ? L("Сумма заявки") : L("Спишем с Dodazu"), item.amount, false),
        row(L("Наша комиссия · 1%"), item.serviceFee, false),
        row(L("К возврату"), item.net, true),
    };
    QVariantList parts;
    for (const ReturnPart &part : item.parts) {
        QString label;
        if (part.channel == u"sbp"_s)
            label = L("Исходный платёж Т-Банка");
        else if (part.channel == u"stripe"_s)
            label = u"Stripe · USD"_s;
        else
            label = part.receiveCurrency.toUpper() + u" · "_s + part.network.value_or(QString());
        // Only crypto parts show a network fee; the rest get an empty text.
        const QString fee = part.channel == u"crypto"_s
                                ? L("Комиссия сети: {0}", part.processorFee.amount(part.receiveDecimals) + u' ' + part.processorFeeCurrency.toUpper())
                                : QString();
        parts.append(QVariantMap{{u"key"_s, part.operation},
                                 {u"label"_s, label},
                                 {u"address"_s, part.address.value_or(QString())},
                                 {u"amount"_s, part.receiveAmount.amount(part.receiveDecimals) + u' ' + part.receiveCurrency.toUpper()},
                                 {u"fee"_s, fee}});
    }
    return {{u"rows"_s, rows},
            {u"parts"_s, parts},
            {u"note"_s, L("Заявка резервирует средства. Срок зависит от платёжной системы и сети; повторно отправлять заявку не нужно.")}};
}

bool cancellable(const BalanceReturn &item)
{
    static const QStringList settled{u"SUCCEEDED"_s, u"FAILED"_s, u"PARTIAL"_s};
    // A settled status overrules canRequest, and PARTIAL counts as settled. A missing status does
    // not block cancelling.
    return item.cancellation && item.cancellation->canRequest && !settled.contains(item.status.value_or(QString()));
}

bool cancelled(const BalanceReturn &item)
{
    // A requested cancellation already counts, before it is completed.
    return item.cancellation && (item.cancellation->requested || item.cancellation->completed);
}

QString cancellationUnknownText()
{
    return L("Не удалось узнать, отменён ли возврат: ответ сервиса не дошёл. Нажмите «Обновить статус» — тогда будет видно, чем закончилась отмена.");
}

QString newRequestKey()
{
    // Gives 36 upper-case characters with hyphens. Each call makes a new key, so a repeated
    // submission must reuse the one kept in BalanceReturnIntent; a new key would not mark it as
    // the same request.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString inDoubtText()
{
    return Lraw("Ответ о заявке на возврат не дошёл — проверяем её. Не создавайте новую заявку: если возврат создан, он появится в «Последних возвратах».");
}

QString inDoubtText(const WalletFailure &what)
{
    // Starts from the same text as the overload above, so a change there reaches both.
    return what.withOwnWords(inDoubtText());
}

} // namespace BalanceReturnRules
