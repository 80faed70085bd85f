#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A request body of one or two members, for a body built in a co_await's
// statement, where a braced list does not compile (docs/contributing.md, "Temporaries in coroutine bodies").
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
