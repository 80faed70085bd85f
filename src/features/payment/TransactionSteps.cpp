/*
 * Turns a TransactionActivity into the texts, symbols and tone names that a step log draws. view()
 * gathers the finished map: stepList() flattens the rows built by stepRows(), while
 * activityMessage(), failed() and checkedText() supply the lines around them. An activity's code
 * picks the message, a step's code picks its title, and a step's state picks its look. Nothing is
 * cached, and texts are looked up during the call, so a caller has to ask again after a language
 * change.
 */
#include "features/payment/TransactionSteps.h"

#include "localization/L.h"
#include "model/WalletFormat.h"

using namespace Qt::StringLiterals;

namespace {

// The names cross into QML as plain strings, so renaming one here needs the same change where it
// is read. The switch has no default, which lets a compiler warn when a new tone is not handled;
// the last return covers a value outside the enum.
QString toneName(TransactionSteps::StepRow::Tone tone)
{
    using Tone = TransactionSteps::StepRow::Tone;
    switch (tone) {
    case Tone::Ink:
        return u"ink"_s;
    case Tone::Muted:
        return u"muted"_s;
    case Tone::Blue:
        return u"blue"_s;
    case Tone::Green:
        return u"green"_s;
    case Tone::Red:
        return u"red"_s;
    }
    return u"ink"_s;
}

} // namespace

// Codes are matched exactly, case included. An unknown or empty code falls through to the neutral
// "in progress" text, so a code the service adds later does not read as success or failure.
QString TransactionSteps::activityMessage(const QString &code)
{
    if (code == u"wallet_restored"_s)
        return L("Ожидание отменено. Деньги возвращены на Dodazu.");
    if (code == u"queued"_s)
        return L("Заказ оплачен и находится в очереди Dodazu. Мы уведомим вас сразу после выполнения. Повторно платить не нужно.");
    if (code == u"returned"_s)
        return L("Провайдер подтвердил возврат. Срок зачисления зависит от банка или сети.");
    if (code == u"restored"_s)
        return L("Возврат не выполнен. Средства восстановлены в Dodazu.");
    if (code == u"review"_s)
        return L("Идёт сверка. Повторный запрос и повторная оплата не нужны.");
    if (code == u"reserve"_s)
        return L("Операция ожидает выполнения. Мы уведомим вас о результате. Повторный запрос не нужен.");
    if (code == u"delivered"_s)
        return L("Поставщик подтвердил выполнение. Выдача доступна в заказе.");
    if (code == u"provider"_s)
        return L("Ожидаем подтверждения провайдера. Повторный запрос не нужен.");
    if (code == u"processing"_s)
        return L("Сумма зарезервирована для возврата. Повторный запрос не нужен.");
    if (code == u"payment"_s)
        return L("Ожидаем оплату. Статус обновляется автоматически.");
    if (code == u"verification"_s)
        return L("Оплата получена. Проверяем зачисление; повторная оплата не нужна.");
    if (code == u"credited"_s)
        return L("Зачисление подтверждено.");
    if (code == u"cancelled"_s)
        return L("Операция отменена или не выполнена.");
    return L("В обработке");
}

// A separate table from activityMessage(), because the two code sets only overlap: "reserved" and
// "requested" are titled here but have no message there, while "reserve" and "restored" have a
// message there and take the fallback title here.
QString TransactionSteps::stepTitle(const QString &code)
{
    if (code == u"cancelled"_s)
        return L("Отменено");
    if (code == u"wallet_restored"_s)
        return L("Возвращено в Dodazu");
    if (code == u"queued"_s)
        return L("Ожидание в очереди");
    if (code == u"delivered"_s)
        return L("Заказ выдан");
    if (code == u"requested"_s)
        return L("Заявка создана");
    if (code == u"payment"_s)
        return L("Подтверждение оплаты");
    if (code == u"verification"_s)
        return L("Проверка зачисления");
    if (code == u"credited"_s)
        return L("Зачислено в Dodazu");
    if (code == u"reserved"_s)
        return L("Средства зарезервированы");
    if (code == u"provider"_s)
        return L("Обработка провайдером");
    if (code == u"returned"_s)
        return L("Результат возврата");
    return L("В обработке");
}

QList<TransactionSteps::StepRow> TransactionSteps::stepRows(const TransactionActivity &activity)
{
    using Tone = StepRow::Tone;
    QList<StepRow> rows;
    for (const TransactionActivity::Step &step : activity.steps) {
        StepRow row;
        row.title = stepTitle(step.code);
        // A row starts with a blue symbol, an ink title and a muted note (the StepRow defaults),
        // so each branch sets just what differs from that.
        if (step.state == u"done"_s) {
            row.symbol = u"checkmark.circle.fill"_s;
            row.symbolTone = Tone::Green;
        } else if (step.state == u"failed"_s) {
            row.symbol = u"exclamationmark.circle"_s;
            row.symbolTone = Tone::Red;
            row.titleTone = Tone::Red;
        } else if (step.state == u"review"_s) {
            // Shares the symbol of a failed step but keeps the default tones, so a step under
            // review does not look like a failure.
            row.symbol = u"exclamationmark.circle"_s;
        } else if (step.state == u"waiting"_s) {
            row.symbol = u"circle"_s;
            row.symbolTone = Tone::Muted;
        } else {
            // Reached by "current" and by states not listed above: a blue circle, told from a
            // waiting step by its tone alone.
            row.symbol = u"circle"_s;
        }
        // A recorded time wins over the state: a current step that has one shows the date in the
        // muted tone. With neither a time nor the "current" state the note stays empty.
        if (step.at) {
            row.note = WalletFormat::date(*step.at);
        } else if (step.state == u"current"_s) {
            row.note = L("В обработке");
            row.noteTone = Tone::Blue;
        }
        rows.append(row);
    }
    return rows;
}

QVariantList TransactionSteps::stepList(const TransactionActivity &activity)
{
    QVariantList out;
    for (const StepRow &row : stepRows(activity)) {
        // Tones are turned into names here because the map is read by key from QML; these keys are
        // the contract described in the header.
        out.append(QVariantMap{{u"title"_s, row.title},
                               {u"symbol"_s, row.symbol},
                               {u"symbolTone"_s, toneName(row.symbolTone)},
                               {u"titleTone"_s, toneName(row.titleTone)},
                               {u"note"_s, row.note},
                               {u"noteTone"_s, toneName(row.noteTone)}});
    }
    return out;
}

bool TransactionSteps::failed(const TransactionActivity &activity)
{
    // Looks at the activity's code alone. A single step in the "failed" state reddens its own row
    // in stepRows() without setting this flag.
    return activity.code == u"restored"_s;
}

QString TransactionSteps::checkedText(const TransactionActivity &activity)
{
    return L("Проверено: {0}", WalletFormat::date(activity.updatedAt));
}

QVariantMap TransactionSteps::view(const TransactionActivity &activity)
{
    return {{u"steps"_s, stepList(activity)},
            {u"message"_s, activityMessage(activity.code)},
            {u"failed"_s, failed(activity)},
            {u"checked"_s, checkedText(activity)}};
}
