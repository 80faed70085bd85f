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
// Its cancellation was made: asked for and taken, or asked for and
// awaiting the payment service's word.
bool cancelled(const BalanceReturn &item);
// Said when a cancellation failed and the return could not be read again:
// whether it was cancelled is not known.
QString cancellationUnknownText();
// A new idempotency key.
QString newRequestKey();

// What the customer reads while a submission is in doubt: that it is being
// checked and no new request is needed, then the service's own words where
// its answer had some (WalletFailure::withOwnWords; Russian source texts,
// translated paragraph by paragraph where they are shown).
QString inDoubtText(const WalletFailure &what);
// The in-doubt text without the service's words (a Russian key).
QString inDoubtText();

} // namespace BalanceReturnRules
