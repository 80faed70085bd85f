#pragma once

#include "model/TransactionActivity.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The texts and looks of the service's step log, drawn by TransactionProgress
// in the payment sheet and in the status of a balance return. Pure; texts come
// back looked up.
namespace TransactionSteps {

// Table A (the message under the steps) and table B (a step's title).
QString activityMessage(const QString &code);
QString stepTitle(const QString &code);
// One drawn row per step, in the service's order: a code that repeats is
// another row, never a merge.
struct StepRow
{
    QString title;
    QString symbol;
    enum class Tone { Ink, Muted, Blue, Green, Red } symbolTone = Tone::Blue, titleTone = Tone::Ink;
    QString note;           // the time, "В обработке" or ""
    Tone noteTone = Tone::Muted;
};
QList<StepRow> stepRows(const TransactionActivity &activity);

// The rows for TransactionProgress: [{title, symbol, symbolTone, titleTone, note, noteTone}].
QVariantList stepList(const TransactionActivity &activity);
// The message reads as a failure (the return was not made).
bool failed(const TransactionActivity &activity);
// "Проверено: <date>" of the last update.
QString checkedText(const TransactionActivity &activity);
// Everything TransactionProgress shows: {steps, message, failed, checked}.
QVariantMap view(const TransactionActivity &activity);

} // namespace TransactionSteps
