/*
 * Builds request paths from fixed text and encoded values. Ids and logins pass through segment(),
 * and the longer order and return paths add a suffix to the path that already holds the checked
 * id. Numbers go into queries as plain digits, while text goes through queryValue().
 */
#include "store/WalletPaths.h"

#include "store/WalletClientError.h"
#include "localization/L.h"

#include <QUrl>

#include <charconv>
#include <cmath>

namespace WalletPaths {

QString segment(const QString &value)
{
    // Encoding would leave dots as they are, and a URL parser may resolve "." and ".." as steps in
    // the path, so they are refused outright. "a/../b" is accepted, as the single segment
    // "a%2F..%2Fb".
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw WalletClientError::message(Lraw("Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."));
    // toPercentEncoding leaves exactly the unreserved characters alone.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString queryValue(const QString &value)
{
    // An empty value is fine here, unlike in segment().
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString order(const QString &operationId)
{
    return QStringLiteral("/v1/orders/") + segment(operationId);
}

QString orderRefresh(const QString &operationId)
{
    return order(operationId) + QStringLiteral("/refresh");
}

QString orderCancel(const QString &operationId, bool canCancelQueued)
{
    return order(operationId) + (canCancelQueued ? QStringLiteral("/cancel-queue") : QStringLiteral("/cancel"));
}

QString orderDelivery(const QString &operationId)
{
    return order(operationId) + QStringLiteral("/delivery");
}

QString balanceReturn(const QString &returnId)
{
    return QStringLiteral("/v1/returns/") + segment(returnId);
}

QString balanceReturnCancel(const QString &returnId)
{
    return balanceReturn(returnId) + QStringLiteral("/cancel");
}

QString steamAccount(const QString &login)
{
    return QStringLiteral("/v1/accounts/") + segment(login);
}

QString notifications(std::optional<qint64> before)
{
    QString path = QStringLiteral("/v1/notifications");
    // Tests presence, not value: a cursor of 0 is still sent.
    if (before)
        path += QStringLiteral("?before=") + QString::number(*before);
    return path;
}

QString history(qint64 page, const QString &kind, std::optional<double> before)
{
    QString path = QStringLiteral("/v1/history?activities=1&page=") + QString::number(page) + QStringLiteral("&kind=") + queryValue(kind);
    if (before)
        path += QStringLiteral("&before=") + moment(*before);
    return path;
}

QString moment(double seconds)
{
    // Shortest round-trip digits in plain notation (times are ~1e9 seconds).
    char buffer[400];
    // Fixed notation avoids an exponent, whose "+" a query may read as a space. The largest double
    // has 309 digits before the point, so the buffer has room. No terminator is written, hence the
    // explicit length below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 1700000000 becomes "1700000000.0"; infinities and NaN get no suffix.
    if (std::isfinite(seconds) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace WalletPaths
