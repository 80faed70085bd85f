#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A request body of one or two members. Coroutines build bodies with these:
// GCC 12 miscompiles initializer lists kept across a co_await.
inline QJsonObject jsonMembers(const QString &key, const QJsonValue &value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

inline QJsonObject jsonMembers(const QString &key1, const QJsonValue &value1, const QString &key2, const QJsonValue &value2)
{
    QJsonObject object = jsonMembers(key1, value1);
    object.insert(key2, value2);
    return object;
}
