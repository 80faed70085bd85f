// Checkout: purchases made idempotent across retries, crashes and relaunches
// by payment intents kept in the keychain.
#include "features/money/Checkout.h"

#include "store/WalletStore.h"

#include "model/WalletUser.h"
#include "localization/L.h"
#include "model/Json.h"
#include "platform/Cancellation.h"
#include "features/money/PaymentIntent.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletPaths.h"

#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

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

QCoro::Task<void> placeOrder(WalletStore *store, QString route, QJsonObject fields);
} // namespace

QCoro::Task<void> Checkout::run(WalletStore *store, QString route, QJsonObject fields)
{
    // One purchase at a time, whoever calls: a second one while the first
    // is in flight leaves no trace, as a second tap does.
    if (InFlight::of(store))
        throw CancelledError();
    QPointer<InFlight> mark = new InFlight(store);
    try {
        co_await placeOrder(store, std::move(route), std::move(fields));
    } catch (...) {
        delete mark.data();
        throw;
    }
    delete mark.data();
}

namespace {
QCoro::Task<void> placeOrder(WalletStore *store, QString route, QJsonObject fields)
{
    if (!store->paymentsAvailable())
        throw WalletClientError::message(paymentsUnavailable());
    QPointer<WalletStore> self(store);

    QJsonObject body = fields;
    body.insert(u"email"_s, store->email());
    const QString owner = store->user() ? store->user()->id : u"local"_s;
    const QString fingerprint = PaymentIntent::fingerprint(route, body, owner);
    const PaymentIntent::Book book = PaymentIntent::read();
    const QMap<QString, PaymentIntent> &intents = book.intents;
    // An unreadable item was set aside: a purchase it may have held an
    // attempt for is stopped once, so the customer looks before buying again.
    if (book.couldHold(fingerprint))
        throw WalletClientError::message(unfinishedAttempt());

    // The operation to show instead of ordering again, when one is open.
    std::optional<WalletOperation> open;
    bool reuse = false;

    // An intent kept before the pay currency was part of the purchase.
    const QJsonValue payCurrency = body.value(u"payCurrency"_s);
    if (payCurrency.isString() && !intents.contains(fingerprint)) {
        QJsonObject withoutCurrency = body;
        withoutCurrency.remove(u"payCurrency"_s);
        const QString older = PaymentIntent::fingerprint(route, withoutCurrency, owner);
        if (book.couldHold(older))
            throw WalletClientError::message(unfinishedAttempt());
        if (intents.contains(older)) {
            const PaymentIntent intent = intents.value(older);
            if (!intent.operation)
                throw WalletClientError::message(unfinishedAttempt());
            const WalletOperation earlier = co_await store->request<WalletOperation>(WalletPaths::order(*intent.operation), u"GET"_s);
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
                const WalletOperation earlier = co_await store->request<WalletOperation>(WalletPaths::order(*intent.operation), u"GET"_s);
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
        PaymentIntent::put(fingerprint, PaymentIntent{key, std::nullopt, payload});

        QJsonObject sent = body;
        sent.insert(u"idempotency"_s, key);
        WalletOperation placed;
        std::exception_ptr failure;
        try {
            placed = co_await store->request<WalletOperation>(route, u"POST"_s, sent);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A definite refusal ends the attempt: the next one starts clean
            // instead of replaying the refusal. Anything that may not have
            // reached the service, or may still be worked on, keeps it.
            if (WalletFailure::of(failure).isDefiniteRefusal())
                PaymentIntent::drop(fingerprint);
            std::rethrow_exception(failure);
        }
        if (!self)
            co_return;
        try {
            PaymentIntent::put(fingerprint, PaymentIntent{key, placed.id, payload});
        } catch (...) {
            // The order exists: open it, then report the keychain failure.
            store->setShowDeposit(false);
            store->setPayment(placed);
            throw;
        }
        open = placed;
    }

    store->setShowDeposit(false);
    store->setPayment(*open);
    co_await store->refresh();
}
} // namespace
