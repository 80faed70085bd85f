// Checkout: purchases made idempotent across retries, crashes and relaunches
// by payment intents kept in the keychain.
#include "store/WalletStore.h"

#include "features/security/WalletUser.h"
#include "localization/L.h"
#include "model/Json.h"
#include "store/PaymentIntent.h"
#include "store/WalletClientError.h"
#include "store/WalletPaths.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// Texts, looked up outside the coroutines (GCC mishandles literal arrays
// in coroutine frames).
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
} // namespace

QCoro::Task<void> WalletStore::checkout(QString route, QJsonObject fields)
{
    if (!paymentsAvailable())
        throw WalletClientError::message(paymentsUnavailable());
    QPointer<WalletStore> self(this);

    QJsonObject body = fields;
    body.insert(u"email"_s, m_email);
    const QString owner = m_user ? m_user->id : u"local"_s;
    const QString fingerprint = PaymentIntent::fingerprint(route, body, owner);
    QMap<QString, PaymentIntent> intents = PaymentIntent::load();

    // The operation to show instead of ordering again, when one is open.
    std::optional<WalletOperation> open;
    bool reuse = false;

    // An intent kept before the pay currency was part of the purchase.
    const QJsonValue payCurrency = body.value(u"payCurrency"_s);
    if (payCurrency.isString() && !intents.contains(fingerprint)) {
        QJsonObject withoutCurrency = body;
        withoutCurrency.remove(u"payCurrency"_s);
        const QString older = PaymentIntent::fingerprint(route, withoutCurrency, owner);
        if (intents.contains(older)) {
            const PaymentIntent &intent = intents[older];
            if (!intent.operation)
                throw WalletClientError::message(unfinishedAttempt());
            const WalletOperation earlier = co_await request<WalletOperation>(WalletPaths::order(*intent.operation), u"GET"_s);
            if (!self)
                co_return;
            if (!settled(earlier.status) && (!earlier.crypto || earlier.crypto->currency == payCurrency.toString()))
                open = earlier;
        }
    }

    QString key;
    std::optional<QString> payload;
    if (!open && intents.contains(fingerprint)) {
        const PaymentIntent intent = intents[fingerprint];
        if (intent.operation) {
            bool restart = false;
            for (const WalletOperation &operation : m_snapshot.transactions) {
                if (operation.id == *intent.operation) {
                    restart = settled(operation.status);
                    break;
                }
            }
            if (!restart) {
                const WalletOperation earlier = co_await request<WalletOperation>(WalletPaths::order(*intent.operation), u"GET"_s);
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
        intents[fingerprint] = PaymentIntent{key, std::nullopt, payload};
        PaymentIntent::save(intents);

        QJsonObject sent = body;
        sent.insert(u"idempotency"_s, key);
        WalletOperation placed;
        try {
            placed = co_await request<WalletOperation>(route, u"POST"_s, sent);
        } catch (const WalletClientError &error) {
            if (error.kind() == WalletClientError::Kind::QuoteRejected) {
                // The quote is gone for good: a new one starts clean.
                intents.remove(fingerprint);
                PaymentIntent::save(intents);
            }
            throw;
        }
        if (!self)
            co_return;
        intents[fingerprint] = PaymentIntent{key, placed.id, payload};
        try {
            PaymentIntent::save(intents);
        } catch (...) {
            // The order exists: open it, then report the keychain failure.
            setShowDeposit(false);
            setPayment(placed);
            throw;
        }
        open = placed;
    }

    setShowDeposit(false);
    setPayment(*open);
    co_await refresh();
}
