#include "features/money/OrdersInDoubt.h"

#include "features/money/Checkout.h"
#include "features/money/DoubtOutcomes.h"
#include "features/money/MoneyLog.h"
#include "localization/L.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "model/WalletUser.h"
#include "store/WalletClientError.h"
#include "store/WalletRequest.h"
#include "store/WalletStore.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace OrdersInDoubt {

namespace {
QJsonObject bodyWithKey(QJsonObject body, const QString &key)
{
    body.insert(u"idempotency"_s, key);
    return body;
}

// Paragraphs of one failure text are translated apart where it is shown.
QString paragraphs(const QStringList &parts)
{
    return parts.join(u"\n\n"_s);
}

QString askAgainText()
{
    return Lraw("Мы сами спросим о заказе ещё раз и сообщим, чем всё закончилось. Второй раз деньги не спишутся.");
}

QString afterSignInText()
{
    return Lraw("Мы спросим о заказе ещё раз, как только вы снова войдёте в этот аккаунт. Второй раз деньги не спишутся.");
}

QString afterConfirmationText()
{
    return Lraw("Подтвердите вход — после этого мы спросим о заказе ещё раз. Второй раз деньги не спишутся.");
}

// owner's balance-paid orders in doubt: fingerprint, intent and route.
struct Doubt {
    QString fingerprint;
    PaymentIntent intent;
    QString route;
};

QList<Doubt> doubtsOf(const QMap<QString, PaymentIntent> &intents, const QString &owner)
{
    QList<Doubt> out;
    for (auto it = intents.cbegin(); it != intents.cend(); ++it) {
        const PaymentIntent &intent = it.value();
        if (!intent.purchase || intent.operation)
            continue;
        const std::optional<QString> route = intent.routeFor(it.key(), owner);
        if (route)
            out.append({it.key(), intent, *route});
        else if (intent.owner == owner)
            // owner's own intent that cannot be sent again as it was (an
            // unreadable body): settle() lets it go. One kept by an earlier
            // version without an owner and with such a body cannot be told
            // apart from another account's: it waits for prune().
            out.append({it.key(), intent, QString()});
    }
    return out;
}
} // namespace

QString unreadableText()
{
    return Lraw("Данные прежнего заказа повреждены, и проверить его не удалось. Посмотрите историю операций: если заказа там нет, оформите покупку снова.");
}

QCoro::Task<Sent> send(WalletStore *store, QString route, QString fingerprint, PaymentIntent intent, QJsonObject body,
                       WalletFailure::Sending sending)
{
    QPointer<WalletStore> self(store);
    const QJsonObject sent = bodyWithKey(body, intent.key);
    const QString method = u"POST"_s;
    Sent out;
    std::optional<WalletOperation> placed;
    try {
        placed = co_await store->request<WalletOperation>(route, method, sent);
    } catch (...) {
        out.failure = std::current_exception();
    }
    if (!self && !out.failure)
        out.failure = std::make_exception_ptr(CancelledError());
    out.proof = WalletFailure::of(out.failure).proof(sending);
    switch (out.proof) {
    case WalletFailure::Proof::Made:
        // A 2xx whose body did not read still made the order: it is never
        // sent again, and only the history tells which it is.
        out.operation = placed;
        try {
            // What showing the order needs: its id. The body (with the
            // receipt e-mail) is no longer needed once the order is known.
            intent.operation = placed ? placed->id : QString();
            intent.payload.reset();
            PaymentIntent::put(fingerprint, intent);
        } catch (...) {
            out.recordFailure = std::current_exception();
        }
        break;
    case WalletFailure::Proof::NotMade:
        try {
            PaymentIntent::drop(fingerprint);
        } catch (...) {
            logFailure(lcWalletMoney, "an order never made kept its payment intent", std::current_exception());
        }
        break;
    case WalletFailure::Proof::InDoubt:
        break;
    }
    co_return out;
}

bool any(const QString &owner)
{
    return !doubtsOf(PaymentIntent::read().intents, owner).isEmpty();
}

const Answered *Settled::placedWithMark(const std::optional<QString> &mark) const
{
    if (!mark)
        return nullptr;
    for (const Answered &one : answered) {
        if (one.placed() && one.intent.purchase == mark)
            return &one;
    }
    return nullptr;
}

bool Settled::anyPlaced() const
{
    return std::any_of(answered.cbegin(), answered.cend(), [](const Answered &one) { return one.placed(); });
}

QCoro::Task<Settled> settle(WalletStore *store, QString owner)
{
    QPointer<WalletStore> self(store);
    Settled out;
    const QList<Doubt> doubts = doubtsOf(PaymentIntent::read().intents, owner);
    out.found = !doubts.isEmpty();
    // The account that asked, and its session: a send never goes with
    // another account's token, nor after a sign-out.
    const QUuid identity = store->identityGeneration();
    const QString token = store->clientToken();
    const auto sameAccount = [&self, &owner, &identity, &token] {
        return self && self->user() && self->user()->id == owner && !self->browsingAsGuest()
            && self->identityGeneration() == identity && self->clientToken() == token;
    };
    for (const Doubt &doubt : doubts) {
        if (!sameAccount()) {
            out.accountChanged = true;
            break;
        }
        const std::optional<QJsonObject> first = doubt.intent.firstBody();
        if (doubt.route.isEmpty() || !first) {
            // It cannot be sent again as it was: said once, then let go.
            PaymentIntent::drop(doubt.fingerprint);
            out.unreadable = true;
            continue;
        }
        const Sent sent = co_await send(store, doubt.route, doubt.fingerprint, doubt.intent, *first, WalletFailure::Sending::Again);
        if (sent.proof == WalletFailure::Proof::InDoubt) {
            out.inDoubt = sent.failure;
            out.inDoubtRoute = doubt.route;
        } else {
            out.answered.append(Answered{doubt.fingerprint, doubt.intent, sent.proof, sent.operation, sent.recordFailure});
        }
        if (!self)
            throw CancelledError();
    }
    if (!sameAccount())
        out.accountChanged = true;
    co_return out;
}

void keepOutcome(const QString &owner, const Answered &answered)
{
    DoubtOutcome outcome = DoubtOutcome::make(answered.intent.key, owner, DoubtOutcome::order,
                                              answered.placed() ? DoubtOutcome::placed : DoubtOutcome::notMade,
                                              answered.intent.about.value_or(QJsonObject()), Clock::instance().wallSeconds());
    if (answered.operation)
        outcome.operation = answered.operation->id;
    try {
        DoubtOutcomes::add(outcome);
    } catch (...) {
        logFailure(lcWalletMoney, "what became of an order in doubt could not be kept", std::current_exception());
    }
}

void keepPlacedUnread(const QString &owner, const PaymentIntent &intent)
{
    keepOutcome(owner, Answered{QString(), intent, WalletFailure::Proof::Made, std::nullopt, std::exception_ptr()});
}

std::exception_ptr inDoubtFailure(std::exception_ptr answer, const QString &route)
{
    WalletFailure what = WalletFailure::of(answer);
    if (what.isCancellation())
        return answer;
    // An answer that could not be read carries no path of its own.
    if (what.requestPath.isEmpty())
        what.requestPath = WalletRequest::loggedPath(route);
    what.log(lcWalletMoney, "an order paid from the balance is in doubt");

    const QString told = what.withOwnWords(Checkout::inDoubtText());
    if (what.isReauthRequired()) {
        const QString text = paragraphs({told, afterConfirmationText()});
        return std::make_exception_ptr(WalletClientError(WalletClientError::Kind::ReauthRequired, text, what.status, what.code));
    }
    return std::make_exception_ptr(WalletClientError::message(paragraphs({told, what.status == 401 ? afterSignInText() : askAgainText()})));
}

} // namespace OrdersInDoubt
