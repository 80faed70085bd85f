#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <concepts>
#include <cstring>
#include <type_traits>
#include <optional>
#include <stdexcept>
#include <string>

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
// and decodeJson<R>(bytes) / decodeJson<std::optional<R>>(bytes) read answers
// (an optional one reads an empty body as none).
// A record may also provide
//     void writeJson(Json::ObjectStream &out) const;
// listing the same members as toJson(): Json::writeRecord then writes its text
// straight into bytes, without building a QJsonObject first.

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
    QString textOf(const char *key, const QJsonValue &v) const;
    qint64 integerOf(const char *key, const QJsonValue &v) const;
    bool flagOf(const char *key, const QJsonValue &v) const;
    double timeOf(const char *key, const QJsonValue &v) const;
    QJsonArray arrayOf(const char *key, const QJsonValue &v) const;
    QList<QString> textListOf(const char *key, const QJsonValue &v) const;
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

class ObjectStream;

template<typename R>
concept StreamableRecord = requires(const R &r, ObjectStream &out) { r.writeJson(out); };

// Appends compact JSON text to a byte array: the same bytes write() gives for
// the same value (texts escaped alike, whole numbers as integers, other
// numbers in their shortest form, keys sorted).
class Stream
{
public:
    explicit Stream(std::string &out) : m_out(out) {}

    void text(QStringView value);
    void integer(qint64 value);
    void number(double value);
    void flag(bool value) { m_out.append(value ? "true" : "false"); }
    void value(const QJsonValue &value);
    void texts(const QList<QString> &values);
    template<typename R>
    void record(const R &r);
    template<typename R>
    void records(const QList<R> &rs)
    {
        m_out.push_back('[');
        for (qsizetype i = 0; i < rs.size(); ++i) {
            if (i)
                m_out.push_back(',');
            record(rs.at(i));
        }
        m_out.push_back(']');
    }

private:
    std::string &m_out;
};

// One record object written as text; members may come in any order, they are
// written with sorted keys when the object is finished. Takes the same set()
// calls as Writer.
class ObjectStream
{
public:
    // Members are written to out as they come and put in key order by finish().
    explicit ObjectStream(std::string &out) : m_out(out), m_start(out.size()) { m_out.push_back('{'); }
    ObjectStream(const ObjectStream &) = delete;
    ObjectStream &operator=(const ObjectStream &) = delete;

    ObjectStream &set(const char *key, const QJsonValue &value);
    ObjectStream &set(const char *key, const QString &value) { return begin(key).text(value), *this; }
    ObjectStream &set(const char *key, qint64 value) { return begin(key).integer(value), *this; }
    ObjectStream &set(const char *key, int value) { return begin(key).integer(value), *this; }
    ObjectStream &set(const char *key, bool value) { return begin(key).flag(value), *this; }
    ObjectStream &set(const char *key, double value) { return begin(key).number(value), *this; }
    ObjectStream &set(const char *key, const QList<QString> &values) { return begin(key).texts(values), *this; }
    template<typename R>
        requires requires(const R &r) { r.toJson(); }
    ObjectStream &set(const char *key, const R &record) { return begin(key).record(record), *this; }
    template<typename R>
        requires requires(const R &r) { r.toJson(); }
    ObjectStream &set(const char *key, const QList<R> &records) { return begin(key).records(records), *this; }
    template<typename V>
    ObjectStream &set(const char *key, const std::optional<V> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    // Closes the object, its members sorted by key.
    void finish();

private:
    struct Member
    {
        const char *key;
        size_t start; // where its "key":value text begins in m_out
        bool removed;
    };
    Stream begin(const char *key);

    std::string &m_out;
    size_t m_start;
    QVarLengthArray<Member, 32> m_members;
};

template<typename R>
void Stream::record(const R &r)
{
    if constexpr (StreamableRecord<R>) {
        ObjectStream object(m_out);
        r.writeJson(object);
        object.finish();
    } else {
        value(QJsonValue(r.toJson()));
    }
}

// The members of one record as its writeMembers() lists them, kept by
// address (the record must outlive the list), for comparing two records of a
// type member by member.
class MemberList
{
public:
    struct Member
    {
        const char *key;
        const void *value;
        const void *type; // one address per value type
        bool (*sameText)(const void *, const void *);
    };

    template<typename T>
    MemberList &set(const char *key, const T &value);
    template<typename T>
    MemberList &set(const char *key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }
    // A value built on the fly would be gone before the list is used.
    template<typename T>
        requires(!std::is_lvalue_reference_v<T>)
    MemberList &set(const char *key, T &&value) = delete;

    const QVarLengthArray<Member, 32> &members() const { return m_members; }
    bool opaque() const { return m_opaque; }
    bool hasRepeatedKey() const;

private:
    QVarLengthArray<Member, 32> m_members;
    bool m_opaque = false; // a QJsonValue member (undefined ones take keys away)
};

template<typename R>
concept ListableRecord = requires(const R &r, MemberList &out) { r.listMembers(out); };

template<typename R>
QByteArray writeRecord(const R &record);

template<typename T>
struct IsList : std::false_type
{
};
template<typename E>
struct IsList<QList<E>> : std::true_type
{
};

// True when a and b write the same text. Members that compare equal write the
// same text; others are compared member by member where the record lists its
// members, and by their written text otherwise.
template<typename T>
bool sameText(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>) {
        if (a == b)
            return true;
    }
    if constexpr (ListableRecord<T>) {
        MemberList left;
        MemberList right;
        a.listMembers(left);
        b.listMembers(right);
        const auto &l = left.members();
        const auto &r = right.members();
        bool plain = !left.opaque() && !right.opaque() && l.size() == r.size();
        for (qsizetype i = 0; plain && i < l.size(); ++i)
            plain = l[i].type == r[i].type && (l[i].key == r[i].key || std::strcmp(l[i].key, r[i].key) == 0);
        if (plain) {
            // Same keys in the same order: the texts agree exactly when every
            // member's does (unless a key comes twice, then the last counts).
            qsizetype i = 0;
            while (i < l.size() && l[i].sameText(l[i].value, r[i].value))
                ++i;
            if (i == l.size())
                return true;
            if (!left.hasRepeatedKey())
                return false;
        }
        return writeRecord(a) == writeRecord(b);
    } else if constexpr (IsList<T>::value) {
        // A list's text is its elements' texts in order.
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!sameText(a.at(i), b.at(i)))
                return false;
        }
        return true;
    } else {
        std::string left;
        std::string right;
        ObjectStream(left).set("", a).finish();
        ObjectStream(right).set("", b).finish();
        return left == right;
    }
}

template<typename T>
MemberList &MemberList::set(const char *key, const T &value)
{
    if constexpr (std::is_same_v<T, QJsonValue>)
        m_opaque = true;
    static const char type = 0;
    m_members.append(Member{key, &value, &type,
                            [](const void *a, const void *b) { return sameText(*static_cast<const T *>(a), *static_cast<const T *>(b)); }});
    return *this;
}

// The text write() gives for QJsonValue(record.toJson()).
template<typename R>
QByteArray writeRecord(const R &record)
{
    std::string out;
    Stream(out).record(record);
    return QByteArray(out.data(), qsizetype(out.size()));
}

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
        // No body at all (a 204, an empty 200) is no record, as null is.
        if (bytes.isEmpty())
            return std::nullopt;
        const QJsonValue v = Json::parse(bytes);
        if (v.isNull())
            return std::nullopt;
        return T::fromJson(v);
    }
};

// Decodes a whole answer body into T or std::optional<T> (null or an empty
// body gives nullopt).
template<typename T>
T decodeJson(const QByteArray &bytes)
{
    return JsonDecode<T>::decode(bytes);
}
