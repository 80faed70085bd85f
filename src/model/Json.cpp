#include "model/Json.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

JsonDecodeError::JsonDecodeError(const QString &what)
    : std::runtime_error(what.toStdString())
{
}

QString JsonDecodeError::message() const
{
    return QString::fromStdString(what());
}

namespace Json {

QJsonValue parse(const QByteArray &bytes)
{
    // QJsonDocument reads only arrays and objects at the top: wrap the text
    // in an array so null and other scalars parse too. The wrapped text must
    // be exactly one element, so "1],[2" does not sneak through.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw JsonDecodeError(QStringLiteral("The answer is not one JSON value"));
    return document.array().at(0);
}

namespace {
// QJsonObject keeps its keys sorted, so QJsonDocument's compact form is
// already the sorted-key form at every depth.
QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray inner = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return inner.mid(1, inner.size() - 2);
}
} // namespace

QByteArray write(const QJsonValue &value)
{
    return compact(value);
}

QByteArray write(const QJsonObject &object)
{
    return compact(QJsonValue(object));
}

QByteArray writeEscapingSlashes(const QJsonValue &value)
{
    // "/" can only occur inside strings in JSON text.
    QByteArray text = compact(value);
    text.replace("/", "\\/");
    return text;
}

bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}

Reader::Reader(const QJsonValue &value, const char *record)
    : m_record(record)
{
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("%1: not an object").arg(QLatin1String(record)));
    m_object = value.toObject();
}

void Reader::fail(const char *key, const char *why) const
{
    throw JsonDecodeError(QStringLiteral("%1.%2: %3").arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(why)));
}

bool Reader::has(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

QJsonValue Reader::required(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    if (v.isUndefined())
        fail(key, "missing");
    if (v.isNull())
        fail(key, "null");
    return v;
}

QString Reader::text(const char *key) const
{
    const QJsonValue v = required(key);
    if (!v.isString())
        fail(key, "not a text");
    return v.toString();
}

std::optional<QString> Reader::optionalText(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return text(key);
}

qint64 Reader::integer(const char *key) const
{
    const QJsonValue v = required(key);
    if (!isInteger(v))
        fail(key, "not an integer");
    return v.toInteger();
}

std::optional<qint64> Reader::optionalInteger(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return integer(key);
}

bool Reader::flag(const char *key) const
{
    const QJsonValue v = required(key);
    if (!v.isBool())
        fail(key, "not a flag");
    return v.toBool();
}

std::optional<bool> Reader::optionalFlag(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return flag(key);
}

double Reader::time(const char *key) const
{
    const QJsonValue v = required(key);
    if (!v.isDouble())
        fail(key, "not a number");
    return v.toDouble();
}

std::optional<double> Reader::optionalTime(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return time(key);
}

QJsonArray Reader::array(const char *key) const
{
    const QJsonValue v = required(key);
    if (!v.isArray())
        fail(key, "not a list");
    return v.toArray();
}

std::optional<QJsonArray> Reader::optionalArray(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return array(key);
}

QJsonObject Reader::nestedObject(const char *key) const
{
    const QJsonValue v = required(key);
    if (!v.isObject())
        fail(key, "not an object");
    return v.toObject();
}

QList<QString> Reader::textList(const char *key) const
{
    QList<QString> out;
    for (const QJsonValue &element : array(key)) {
        if (!element.isString())
            fail(key, "holds a value that is not a text");
        out.append(element.toString());
    }
    return out;
}

std::optional<QList<QString>> Reader::optionalTextList(const char *key) const
{
    if (!has(key))
        return std::nullopt;
    return textList(key);
}

Writer &Writer::set(const char *key, const QJsonValue &value)
{
    m_object.insert(QLatin1String(key), value);
    return *this;
}

Writer &Writer::set(const char *key, const QList<QString> &values)
{
    QJsonArray a;
    for (const QString &v : values)
        a.append(v);
    return set(key, QJsonValue(a));
}

} // namespace Json
