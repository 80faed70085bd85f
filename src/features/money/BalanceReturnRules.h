#pragma once

#include "model/BalanceReturn.h"
#include "model/ReturnOptions.h"
#include "store/WalletFailure.h"
#include "ui/kit/GlassChoice.h"

#include <QList>
#include <QVariantMap>

// The balance-return sheet's rules as pure functions, tested in tables.
namespace BalanceReturnRules {

// "auto" first, then each destination with a UUID id, a known channel and
// money available, in the service's order.
QList<GlassChoice> destinationChoices(const std::optional<ReturnOptions> &options);
// The payout routes that are not connected, with a known title: [{title, reason}].
QVariantList otherRoutes(const std::optional<ReturnOptions> &options);
// The first five returns: [{id, title}].
QVariantList recentReturns(const QList<BalanceReturn> &returns);
// The breakdown of a quote or a submitted return for the view:
// {rows: [{title, value, prominent, approx}], parts: [{key, label, address,
// amount, fee}], note}. Texts in the interface language.
QVariantMap breakdown(const BalanceReturn &item);
// The cancel button is offered for this return.
bool cancellable(const BalanceReturn &item);
// A new idempotency key.
QString newRequestKey();

// What a failed submission leaves of its intent.
enum class AfterFailure {
    // The service refused the request for good (WalletFailure::isDefiniteRefusal):
    // the intent goes and the form is free for a new request.
    Forget,
    // The service answered "not now" (408, 425, 429, a 409 that is not a
    // quote code): the first request may exist or be under way. Kept with
    // its key, and counted.
    TryLater,
    // It may not have reached the service (transport, time-out, 5xx), the
    // session must be confirmed again, or it failed here: kept.
    Keep,
};
AfterFailure afterFailure(const WalletFailure &what);

// "Not now" answers to one key after which the customer may start over.
inline constexpr int tryLaterLimit = 3;
// The intent is let go after its tryLater-th "not now" answer: the limit is
// reached and the quote has expired, so no new return can come of it.
bool letGo(int tryLater, const BalanceReturn &quote, double now);

} // namespace BalanceReturnRules
