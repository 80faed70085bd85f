/*
 * Converts between a JSON object and a map of true/false values, strictly: {"a": true, "b": 1}
 * throws at "b" and the entry already read is dropped, so no partial map comes back.
 */
#include "store/BooleanMap.h"

#include "model/Json.h"

BooleanMap BooleanMap::fromJson(const QJsonValue &value)
{
    const Json::Reader r(value, "BooleanMap");
    BooleanMap map;
    const QJsonObject &object = r.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isBool())
            throw JsonDecodeError(QStringLiteral("BooleanMap.%1: not true or false").arg(it.key()));
        map.values.insert(it.key(), it.value().toBool());
    }
    return map;
}

QJsonObject BooleanMap::toJson() const
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}
