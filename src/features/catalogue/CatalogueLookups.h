#pragma once

#include "platform/Cancellation.h"
#include "store/WalletStore.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

// The catalogue's look-ups of the service: the item list of a family and the
// offers of one product, both POSTed with the bearer token.
namespace CatalogueLookups {

inline constexpr QStringView itemsPath = u"/v1/catalogue/items";
inline constexpr QStringView offersPath = u"/v1/catalogue/offers";

// {"family", "search" (as typed), "playstation"}
QJsonObject itemsBody(const QString &family, const QString &search, bool playstation);
// {"family", "category"}
QJsonObject offersBody(const QString &family, const QString &category);

} // namespace CatalogueLookups

// Only the two catalogue paths are sent; any other path fails with a
// cancellation before anything leaves. An answer that arrives after the
// store's endpoint or bearer token changed, or after cancel was cancelled, is
// dropped as a cancellation. Other failures are the request's own.
template<typename T>
QCoro::Task<T> WalletStore::catalogueMetadata(QString path, QJsonObject body, CancelToken cancel)
{
    if (path != CatalogueLookups::itemsPath && path != CatalogueLookups::offersPath)
        throw CancelledError();
    const QString base = endpoint();
    const QString token = clientToken();
    const QPointer<WalletStore> self(this);
    T answer = co_await request<T>(std::move(path), QStringLiteral("POST"), std::move(body), std::nullopt, true,
                                   std::nullopt, cancel);
    if (!self || self->endpoint() != base || self->clientToken() != token || cancel.isCancelled())
        throw CancelledError();
    co_return answer;
}
