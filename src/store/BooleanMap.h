#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

// An answer that is a JSON object of true/false values under any keys (the
// revoke, code-confirmation and deletion-confirmation calls). Any other
// value, or an answer that is not an object, fails to decode. Callers use
// only that the call succeeded.
struct BooleanMap {
    QMap<QString, bool> values;

    static BooleanMap fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};
