#pragma once

#include "features/payment/TransactionSteps.h"
#include "model/TransactionActivity.h"
#include "model/WalletOperation.h"

#include <QList>
#include <QString>
#include <optional>

// The payment sheet's rules: the stages strip, the service's step log, the
// queue clock, the cancellation note, the delay notice and the amount lines.
// Pure; texts come back looked up unless a comment says otherwise.
namespace PaymentRules {

// awaiting payment / closed / cancellable, as the card reads an operation.
bool awaitingPayment(const WalletOperation &op);
bool closed(const WalletOperation &op);
bool cancellable(const WalletOperation &op);

// The four stages: how many are done for a status (4: all), and each one's
// look.
int stageReached(const QString &status);
enum class StageLook { Done, Current, Ahead };
StageLook stageLook(int index, int reached);
QString stageTitle(int index);
// What a screen reader says of a stage beside its title; the strip shows it
// by colour and symbol only.
QString stageReading(StageLook look);

// The step log's rules, shared with the status of a balance return.
using TransactionSteps::activityMessage;
using TransactionSteps::stepTitle;
using TransactionSteps::StepRow;
using TransactionSteps::stepRows;

// The whole seconds left of the ten-minute guide time, 0…600; none without
// a usable payment time or a usable now.
std::optional<int> queueRemaining(std::optional<double> paidAt, double now);
// "%02d:%02d" of the seconds.
QString countdown(int seconds);

// The Russian key of the note on cancelling (not looked up), or none.
std::optional<QString> cancellationStateNote(const WalletOperation &op);

// The delay notice at time t: its text ("" for none) and whether the support
// link goes with it.
struct DelayNotice
{
    QString text;
    bool supportLink = false;
};
DelayNotice delayNotice(const WalletOperation &op, double t);

// The warning after a refused cancel.
QString refusedWarning(const WalletOperation &op);

// The big amount: "+" and the credited amount of a deposit, the total of
// anything else.
QString amountText(const WalletOperation &op);
// "К оплате: 12.50 USD" from whole cents, in every language; "" unless the
// charge is in "USD" exactly.
QString chargeLine(const WalletOperation &op);
// Cents as "12.50", without going through floating point.
QString centsText(qint64 cents);

} // namespace PaymentRules
