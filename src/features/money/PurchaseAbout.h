#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What a submission buys as the customer knows it, kept beside an order
// paid from the balance (and a balance return) so that what became of it
// can be told by name: {"what", "name", "amount"}, the amount being what
// leaves the balance, in kopecks.
namespace PurchaseAbout {

QJsonObject steam(const QString &login, qint64 amount);
QJsonObject catalogue(const QString &product, qint64 amount);
QJsonObject plan(const QString &plan, qint64 amount);
QJsonObject balanceReturn(std::optional<qint64> amount);

// One line in the interface language ("Пополнение Steam для «gabe» ·
// 1 000 ₽"); empty for an empty or unknown description.
QString text(const QJsonObject &about);

} // namespace PurchaseAbout
