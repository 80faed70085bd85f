// Checkout: purchases made idempotent across retries, crashes and relaunches
// by payment intents kept in the keychain.
#include "features/money/Checkout.h"

#include "store/WalletStore.h"

#include "model/WalletUser.h"
#include "localization/L.h"
#include "model/Json.h"
#include "platform/Cancellation.h"
#include "features/money/MoneyLog.h"
#include "features/money/PaymentIntent.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"
#include "store/WalletRequest.h"

#include <QPointer>
#include <QUuid>

#include <utility>

using namespace Qt::StringLiterals;

QString Checkout::inDoubtText()
{
    return Lraw("Ответ о заказе не дошёл — проверяем его. Не оплачивайте повторно: если заказ создан, он появится в истории операций.");
}

QString Checkout::placedEarlierText()
{
    return Lraw("Заказ уже оформлен — показываем его. Повторно деньги не списаны.");
}

QString Checkout::refreshFailedText()
{
    return Lraw("Операция создана, но баланс и история пока не обновились. Они обновятся автоматически.");
}

namespace {
// Texts.
QString paymentsUnavailable()
{
    return L("Оплата временно недоступна.");
}

QString unfinishedAttempt()
{
    return L("Осталась незавершённая попытка оплаты. Проверьте её перед новой покупкой.");
}

// Only these end a purchase; every other status (an unknown one too) is open.
bool settled(const QString &status)
{
    static const QStringList done{u"COMPLETED"_s, u"REFUNDED"_s, u"CANCELLED"_s, u"FAILED"_s};
    return done.contains(status);
}

QString newIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The failure an order paid from the balance ends with. One that may have
// left an order at the service (no answer, a server failure, a duplicate
// still worked on, an answer that could not be read) says that the order is
// being checked, never "try again": the next checkout of the same purchase
// settles it first. Refusals, cancellations and the demand to confirm the
// session pass as they are.
std::exception_ptr asInDoubt(std::exception_ptr failure, const QString &route)
{
    WalletFailure what = WalletFailure::of(failure);
    if (what.isCancellation() || what.isReauthRequired() || (what.proof(WalletFailure::Sending::Again) == WalletFailure::Proof::NotMade))
        return failure;
    if (what.kind == WalletFailure::Kind::Client && what.status == 0)
        return failure;
    // An answer that could not be read carries no path of its own.
    if (what.requestPath.isEmpty())
        what.requestPath = WalletRequest::loggedPath(route);
    what.log(lcWalletMoney, "an order paid from the balance is in doubt");
    return std::make_exception_ptr(WalletClientError::message(Checkout::inDoubtText()));
}

// The body sent: the purchase's body and its idempotency key.
QJsonObject bodyWithKey(QJsonObject body, const QString &key)
{
    body.insert(u"idempotency"_s, key);
    return body;
}

// The body an intent was first sent with, or none when it kept none that
// reads as an object.
std::optional<QJsonObject> firstBody(const PaymentIntent &intent)
{
    if (!intent.payload)
        return std::nullopt;
    try {
        const QJsonValue first = Json::parse(intent.payload->toUtf8());
        if (first.isObject())
            return first.toObject();
    } catch (const JsonDecodeError &) {
        // Kept by this program, so never expected: the order goes with the
        // body it has now.
        logFailure(lcWalletMoney, "the body kept with a payment intent does not read", std::current_exception());
    }
    return std::nullopt;
}

// Orders for the same purchase paid from the balance, sent under another
// fingerprint (another quote) and never answered: the ones that can be sent
// again as they were first sent.
QList<std::pair<QString, PaymentIntent>> ordersInDoubt(const QMap<QString, PaymentIntent> &intents, const QString &mark,
                                                 const QString &fingerprint)
{
    QList<std::pair<QString, PaymentIntent>> out;
    for (auto it = intents.cbegin(); it != intents.cend(); ++it) {
        const PaymentIntent &intent = it.value();
        if (it.key() != fingerprint && intent.purchase == mark && !intent.operation && firstBody(intent))
            out.append({it.key(), intent});
    }
    return out;
}

// Marks the store whose purchase is in flight; dies with the store. Found by
// name: a class without its own meta-object would match any child.
class InFlight : public QObject
{
public:
    explicit InFlight(WalletStore *store)
        : QObject(store)
    {
        setObjectName(name());
    }
    static QObject *of(WalletStore *store) { return store->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly); }

private:
    static QString name() { return u"checkoutInFlight"_s; }
};

// What a post brought: the operation, and the failure to record it.
struct Posted {
    WalletOperation operation;
    std::exception_ptr recordFailure;
};

QCoro::Task<Posted> postAttempt(WalletStore *store, QString route, QString fingerprint, PaymentIntent intent, QJsonObject body);
QCoro::Task<void> placeOrder(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase);
QCoro::Task<void> showPlacedOperation(WalletStore *store, WalletOperation operation, bool placedEarlier,
                                std::exception_ptr localFailure);
} // namespace

QCoro::Task<void> Checkout::run(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase)
{
    // One purchase at a time, whoever calls: a second one while the first
    // is in flight leaves no trace, as a second tap does.
    if (InFlight::of(store))
        throw CancelledError();
    QPointer<InFlight> mark = new InFlight(store);
    try {
        co_await placeOrder(store, std::move(route), std::move(fields), std::move(balancePurchase));
    } catch (...) {
        delete mark.data();
        throw;
    }
    delete mark.data();
}

namespace {
// Posts one attempt under its intent. A definite refusal drops the intent
// (the next attempt starts clean instead of replaying the refusal);
// anything that may not have reached the service, or may still be worked
// on, keeps it. An answer is recorded as the intent's operation; a failure
// to record it comes back with the operation, since the order exists.
QCoro::Task<Posted> postAttempt(WalletStore *store, QString route, QString fingerprint, PaymentIntent intent, QJsonObject body)
{
    QPointer<WalletStore> self(store);
    const QJsonObject sent = bodyWithKey(body, intent.key);
    const QString method = u"POST"_s;
    std::optional<WalletOperation> placed;
    std::exception_ptr failure;
    try {
        placed = co_await store->request<WalletOperation>(route, method, sent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if ((WalletFailure::of(failure).proof(WalletFailure::Sending::Again) == WalletFailure::Proof::NotMade))
            PaymentIntent::drop(fingerprint);
        std::rethrow_exception(failure);
    }
    if (!self)
        throw CancelledError();
    Posted out;
    out.operation = *placed;
    try {
        intent.operation = placed->id;
        PaymentIntent::put(fingerprint, intent);
    } catch (...) {
        out.recordFailure = std::current_exception();
    }
    co_return out;
}

QCoro::Task<void> placeOrder(WalletStore *store, QString route, QJsonObject fields, QJsonObject balancePurchase)
{
    if (!store->paymentsAvailable())
        throw WalletClientError::message(paymentsUnavailable());
    QPointer<WalletStore> self(store);

    QJsonObject body = fields;
    body.insert(u"email"_s, store->email());
    const QString owner = store->user() ? store->user()->id : u"local"_s;
    const QString fingerprint = PaymentIntent::fingerprint(route, body, owner);
    const bool balance = !balancePurchase.isEmpty();
    const std::optional<QString> mark
        = balance ? std::optional(PaymentIntent::purchaseMark(route, balancePurchase, owner)) : std::nullopt;
    const PaymentIntent::Book book = PaymentIntent::read();
    const QMap<QString, PaymentIntent> &intents = book.intents;
    // An unreadable item was set aside: a purchase it may have held an
    // attempt for is stopped once, so the customer looks before buying again.
    if (book.couldHold(fingerprint))
        throw WalletClientError::message(unfinishedAttempt());

    // The operation to show instead of ordering again, when one is open.
    std::optional<WalletOperation> open;
    // A balance order in doubt turned out to be placed.
    bool placedEarlier = false;
    std::exception_ptr localFailure;

    // The same purchase paid from the balance was sent before with another
    // quote and never answered: it may have been paid. It is sent again as
    // it was first sent, and only its answer decides whether a new order
    // may go.
    if (mark) {
        const QList<std::pair<QString, PaymentIntent>> doubts = ordersInDoubt(intents, *mark, fingerprint);
        for (qsizetype i = 0; i < doubts.size() && !open; ++i) {
            const QString older = doubts.at(i).first;
            const PaymentIntent intent = doubts.at(i).second;
            const QJsonObject first = *firstBody(intent);
            std::optional<Posted> sent;
            std::exception_ptr failure;
            try {
                sent = co_await postAttempt(store, route, older, intent, first);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                // The service refused it for good: it made nothing, and the
                // purchase is free for the new order.
                if ((WalletFailure::of(failure).proof(WalletFailure::Sending::Again) == WalletFailure::Proof::NotMade))
                    continue;
                std::rethrow_exception(asInDoubt(failure, route));
            }
            open = sent->operation;
            localFailure = sent->recordFailure;
            placedEarlier = true;
        }
    }

    bool reuse = false;

    // An intent kept before the pay currency was part of the purchase.
    const QJsonValue payCurrency = body.value(u"payCurrency"_s);
    if (!open && payCurrency.isString() && !intents.contains(fingerprint)) {
        QJsonObject withoutCurrency = body;
        withoutCurrency.remove(u"payCurrency"_s);
        const QString older = PaymentIntent::fingerprint(route, withoutCurrency, owner);
        if (book.couldHold(older))
            throw WalletClientError::message(unfinishedAttempt());
        if (intents.contains(older)) {
            const PaymentIntent intent = intents.value(older);
            if (!intent.operation)
                throw WalletClientError::message(unfinishedAttempt());
            const QString path = WalletPaths::order(*intent.operation);
            const QString method = u"GET"_s;
            const WalletOperation earlier = co_await store->request<WalletOperation>(path, method);
            if (!self)
                co_return;
            if (!settled(earlier.status) && (!earlier.crypto || earlier.crypto->currency == payCurrency.toString()))
                open = earlier;
        }
    }

    QString key;
    std::optional<QString> payload;
    if (!open && intents.contains(fingerprint)) {
        const PaymentIntent intent = intents.value(fingerprint);
        if (intent.operation) {
            bool restart = false;
            for (const WalletOperation &operation : store->snapshot().transactions) {
                if (operation.id == *intent.operation) {
                    restart = settled(operation.status);
                    break;
                }
            }
            if (!restart) {
                const QString path = WalletPaths::order(*intent.operation);
                const QString method = u"GET"_s;
                const WalletOperation earlier = co_await store->request<WalletOperation>(path, method);
                if (!self)
                    co_return;
                if (settled(earlier.status))
                    restart = true;
                else
                    open = earlier;
            }
        } else {
            // Sent or prepared before, but no answer was recorded: the same
            // key, and the body of the first attempt when it was kept.
            reuse = true;
            key = intent.key;
            if (intent.payload) {
                const QJsonValue first = Json::parse(intent.payload->toUtf8());
                if (first.isObject()) {
                    body = first.toObject();
                    payload = intent.payload;
                }
            }
        }
    }

    if (!open) {
        if (!reuse)
            key = newIdempotencyKey();
        if (!payload)
            payload = QString::fromUtf8(Json::write(body));
        // Every write re-reads the map and changes only this purchase's
        // entry: the suspensions below may see other purchases write theirs.
        const PaymentIntent prepared(key, std::nullopt, payload, mark);
        PaymentIntent::put(fingerprint, prepared);

        std::optional<Posted> sent;
        std::exception_ptr failure;
        try {
            sent = co_await postAttempt(store, route, fingerprint, prepared, body);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(balance ? asInDoubt(failure, route) : failure);
        if (!self)
            co_return;
        open = sent->operation;
        localFailure = sent->recordFailure;
        // Sent before without an answer: what the customer sees now is that
        // first order, not a new one.
        placedEarlier = balance && reuse;
    }

    co_await showPlacedOperation(store, *open, placedEarlier, localFailure);
}

// The service has accepted the order (or an earlier one is open): its
// payment sheet opens, then the state is refreshed. What fails from here on
// is a local step after a success, reported apart; the checkout itself has
// succeeded and its caller closes its sheet.
QCoro::Task<void> showPlacedOperation(WalletStore *store, WalletOperation operation, bool placedEarlier,
                                std::exception_ptr localFailure)
{
    QPointer<WalletStore> self(store);
    store->setShowDeposit(false);
    store->setPayment(operation);
    if (placedEarlier)
        store->setToast(Checkout::placedEarlierText());
    std::exception_ptr refreshFailure;
    try {
        co_await store->refresh();
    } catch (...) {
        refreshFailure = std::current_exception();
    }
    if (!self)
        co_return;
    // The order exists but is not recorded: the keychain's own text (a
    // retry sends the same key, and the service answers with this order).
    if (localFailure) {
        store->setError(WalletFailure::of(localFailure).shownText());
        co_return;
    }
    const WalletFailure what = WalletFailure::of(refreshFailure);
    if (what.kind == WalletFailure::Kind::None || what.isCancellation())
        co_return;
    what.log(lcWalletMoney, "the refresh after an order failed");
    store->setError(Checkout::refreshFailedText());
}
} // namespace
