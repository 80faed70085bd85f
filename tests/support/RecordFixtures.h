#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

// Every record of the service's answers by name ("WalletSnapshot",
// "ReturnPart" ...), filled with believable values, for the decoding tests.
namespace RecordFixtures {

// The JSON object of a literal (asserts that it is one).
QJsonObject object(const char *json);
// The names of every record, nested ones included.
const QStringList &allRecords();
// The record with every member present.
QJsonObject fixture(const QString &record);
// The same with only its required members.
QJsonObject requiredOnly(const QString &record);
// Decodes value as the named record and writes it back as sorted-key JSON;
// throws JsonDecodeError when it does not decode.
QByteArray decodeAndWrite(const QString &record, const QJsonValue &value);
// root with the value at path ("transactions.0.status") replaced, or removed
// when value is empty.
QJsonValue mutate(const QJsonValue &root, QStringList path, const std::optional<QJsonValue> &value);

} // namespace RecordFixtures
