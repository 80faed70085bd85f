#pragma once

#include <QString>

#include <optional>

// Paths of the service interface that carry values. An id, subject, return id
// or saved login goes in as exactly one path segment: every byte but the RFC
// 3986 unreserved characters (ASCII letters, digits, "-", ".", "_", "~") is
// percent-encoded, "/" included, so no text from the customer or the service
// can change which path is asked. An empty value, "." or ".." throws
// WalletClientError with the general failure text before anything is sent.
// Query values are encoded the same way.
namespace WalletPaths {

QString segment(const QString &value);
QString queryValue(const QString &value);

// "/v1/orders/<id>"
QString order(const QString &operationId);
// "/v1/orders/<id>/refresh"
QString orderRefresh(const QString &operationId);
// "/v1/orders/<id>/cancel-queue" when the queued order can be cancelled, else ".../cancel"
QString orderCancel(const QString &operationId, bool canCancelQueued);
// "/v1/orders/<id>/delivery"
QString orderDelivery(const QString &operationId);
// "/v1/returns/<id>"
QString balanceReturn(const QString &returnId);
// "/v1/returns/<id>/cancel"
QString balanceReturnCancel(const QString &returnId);
// "/v1/accounts/<login>"
QString steamAccount(const QString &login);
// "/v1/notifications", with "?before=<cursor>" when a cursor is given
QString notifications(std::optional<qint64> before = std::nullopt);
// "/v1/history?activities=1&page=<page>&kind=<kind>", with "&before=<moment>"
// when a moment is given
QString history(qint64 page, const QString &kind, std::optional<double> before = std::nullopt);
// The shortest decimal text that reads back as the same number; a whole
// number keeps ".0" (5 → "5.0", 2.25 → "2.25").
QString moment(double seconds);

} // namespace WalletPaths
