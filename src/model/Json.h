#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>
#include <stdexcept>

// Strict JSON for the service's records.
//
// Reading: a record is one JSON object. A missing, null or ill-typed required
// member fails the whole answer (JsonDecodeError); optional members read as
// absent when missing or null; unknown members are ignored; integers are exact
// (15.5 or a number beyond 64 bits is ill-typed, never truncated).
//
// Writing: Json::write gives compact text with the keys of every object sorted,
// so equal records give equal bytes; absent optionals are left out.
//
// A record type R provides
//     static R fromJson(const QJsonValue &value);   // throws JsonDecodeError
//     QJsonObject toJson() const;
// and decodeJson<R>(bytes) / decodeJson<std::optional<R>>(bytes) read answers.

class JsonDecodeError : public std::runtime_error
{
public:
    explicit JsonDecodeError(const QString &what);
    QString message() const;
};

namespace Json {

// Parses any JSON text, a top-level scalar or null included. Throws
// JsonDecodeError for text that is not exactly one JSON value.
QJsonValue parse(const QByteArray &bytes);

// Compact JSON with sorted keys at every depth.
QByteArray write(const QJsonValue &value);
QByteArray write(const QJsonObject &object);
// The same, with every "/" inside texts written as "\/" (the escaping some
// peers hash over).
QByteArray writeEscapingSlashes(const QJsonValue &value);

// True when value is a JSON number holding an exact 64-bit integer.
bool isInteger(const QJsonValue &value);

// Strict member access on one record object.
class Reader
{
public:
    // Throws unless value is an object; record names the type in messages.
    Reader(const QJsonValue &value, const char *record);

    const QJsonObject &object() const { return m_object; }
    bool has(const char *key) const; // present and not null

    QString text(const char *key) const;
    std::optional<QString> optionalText(const char *key) const;
    qint64 integer(const char *key) const;
    std::optional<qint64> optionalInteger(const char *key) const;
    bool flag(const char *key) const;
    std::optional<bool> optionalFlag(const char *key) const;
    // Seconds since 1970 as a number, whole or fractional.
    double time(const char *key) const;
    std::optional<double> optionalTime(const char *key) const;
    QJsonArray array(const char *key) const;
    std::optional<QJsonArray> optionalArray(const char *key) const;
    QJsonObject nestedObject(const char *key) const;
    QList<QString> textList(const char *key) const;
    std::optional<QList<QString>> optionalTextList(const char *key) const;

    template<typename R>
    R record(const char *key) const
    {
        return R::fromJson(required(key));
    }
    template<typename R>
    std::optional<R> optionalRecord(const char *key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return R::fromJson(v);
    }
    template<typename R>
    QList<R> list(const char *key) const
    {
        return listOf<R>(array(key), key);
    }
    template<typename R>
    std::optional<QList<R>> optionalList(const char *key) const
    {
        const auto a = optionalArray(key);
        if (!a)
            return std::nullopt;
        return listOf<R>(*a, key);
    }

    [[noreturn]] void fail(const char *key, const char *why) const;

private:
    QJsonValue required(const char *key) const;
    template<typename R>
    QList<R> listOf(const QJsonArray &a, const char *) const
    {
        QList<R> out;
        out.reserve(a.size());
        for (const QJsonValue &element : a)
            out.append(R::fromJson(element));
        return out;
    }

    QJsonObject m_object;
    const char *m_record;
};

// Builds a record object; optional members are left out when absent.
class Writer
{
public:
    Writer &set(const char *key, const QJsonValue &value);
    Writer &set(const char *key, const QString &value) { return set(key, QJsonValue(value)); }
    Writer &set(const char *key, qint64 value) { return set(key, QJsonValue(value)); }
    Writer &set(const char *key, int value) { return set(key, QJsonValue(qint64(value))); }
    Writer &set(const char *key, bool value) { return set(key, QJsonValue(value)); }
    Writer &set(const char *key, double value) { return set(key, QJsonValue(value)); }
    Writer &set(const char *key, const QList<QString> &values);
    template<typename R>
        requires requires(const R &r) { r.toJson(); }
    Writer &set(const char *key, const R &record) { return set(key, QJsonValue(record.toJson())); }
    template<typename R>
        requires requires(const R &r) { r.toJson(); }
    Writer &set(const char *key, const QList<R> &records)
    {
        QJsonArray a;
        for (const R &r : records)
            a.append(r.toJson());
        return set(key, QJsonValue(a));
    }
    template<typename V>
    Writer &set(const char *key, const std::optional<V> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace Json

template<typename T>
struct JsonDecode
{
    static T decode(const QByteArray &bytes) { return T::fromJson(Json::parse(bytes)); }
};

template<typename T>
struct JsonDecode<std::optional<T>>
{
    static std::optional<T> decode(const QByteArray &bytes)
    {
        const QJsonValue v = Json::parse(bytes);
        if (v.isNull())
            return std::nullopt;
        return T::fromJson(v);
    }
};

// Decodes a whole answer body into T or std::optional<T> (null gives nullopt).
template<typename T>
T decodeJson(const QByteArray &bytes)
{
    return JsonDecode<T>::decode(bytes);
}
