/*
 * Parses JSON text strictly, reads typed members out of an object, and writes values back as
 * compact text by two routes. One route builds a QJsonObject with Writer and lets QJsonDocument
 * print it; the other appends straight to a std::string through Stream and ObjectStream. Both must
 * give the same bytes, so a change to escaping, number form or key order in one has to be matched
 * in the other. An ObjectStream remembers offsets into the shared string as members arrive, and
 * finish() must come last to sort them, add the commas and close the brace.
 */
#include "model/Json.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cstring>

// The text is held as UTF-8 in the base class, and message() turns the same bytes back into a
// QString.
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
    // The size test catches what the parser accepts: an empty input becomes "[]" with no element,
    // and "1,2" becomes "[1,2]" with two.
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
    // A scalar cannot be a document of its own, so it is printed inside an array and the two
    // brackets are cut off: 5 becomes "[5]" and then "5".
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
    // A QJsonValue has a single type for all numbers, so isDouble() alone does not tell 15 from
    // 15.5. The CBOR form keeps integers as a separate type.
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}

// Only the pointer to record is kept, so the name must outlive the Reader; a string literal does.
Reader::Reader(const QJsonValue &value, const char *record)
    : m_record(record)
{
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("%1: not an object").arg(QLatin1String(record)));
    m_object = value.toObject();
}

void Reader::fail(const char *key, const char *why) const
{
    // Gives messages such as "CryptoAsset.code: missing". It always throws, which is why the
    // callers go on without a return after it.
    throw JsonDecodeError(QStringLiteral("%1.%2: %3").arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(why)));
}

bool Reader::has(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

// The value returned is neither missing nor null, so the typed checks that follow need only look
// at its type.
QJsonValue Reader::required(const char *key) const
{
    const QJsonValue v = m_object.value(QLatin1String(key));
    if (v.isUndefined())
        fail(key, "missing");
    if (v.isNull())
        fail(key, "null");
    return v;
}

// Each optional member is looked up once: absent for missing or null,
// otherwise checked as the required form would check it.
namespace {
// Returning the value itself spares the optional readers a second search of the object, which
// has() followed by a read would cost.
std::optional<QJsonValue> present(const QJsonObject &object, const char *key)
{
    QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}
} // namespace

QString Reader::textOf(const char *key, const QJsonValue &v) const
{
    if (!v.isString())
        fail(key, "not a text");
    return v.toString();
}

qint64 Reader::integerOf(const char *key, const QJsonValue &v) const
{
    // The check must come first, because toInteger() would quietly give 0 for 15.5.
    if (!isInteger(v))
        fail(key, "not an integer");
    return v.toInteger();
}

bool Reader::flagOf(const char *key, const QJsonValue &v) const
{
    // Nothing is converted: the number 1 and the text "true" both fail here.
    if (!v.isBool())
        fail(key, "not a flag");
    return v.toBool();
}

double Reader::timeOf(const char *key, const QJsonValue &v) const
{
    if (!v.isDouble())
        fail(key, "not a number");
    return v.toDouble();
}

QJsonArray Reader::arrayOf(const char *key, const QJsonValue &v) const
{
    if (!v.isArray())
        fail(key, "not a list");
    return v.toArray();
}

QList<QString> Reader::textListOf(const char *key, const QJsonValue &v) const
{
    const QJsonArray a = arrayOf(key, v);
    QList<QString> out;
    out.reserve(a.size());
    for (const QJsonValue &element : a) {
        // One element of another type, null included, fails the whole list; an empty array gives
        // an empty list.
        if (!element.isString())
            fail(key, "holds a value that is not a text");
        out.append(element.toString());
    }
    return out;
}

QString Reader::text(const char *key) const { return textOf(key, required(key)); }
qint64 Reader::integer(const char *key) const { return integerOf(key, required(key)); }
bool Reader::flag(const char *key) const { return flagOf(key, required(key)); }
double Reader::time(const char *key) const { return timeOf(key, required(key)); }
QJsonArray Reader::array(const char *key) const { return arrayOf(key, required(key)); }
QList<QString> Reader::textList(const char *key) const { return textListOf(key, required(key)); }

std::optional<QString> Reader::optionalText(const char *key) const
{
    const auto v = present(m_object, key);
    // An absent member gives nullopt, while a present one goes through the same type check as
    // text() and can throw.
    return v ? std::optional(textOf(key, *v)) : std::nullopt;
}

std::optional<qint64> Reader::optionalInteger(const char *key) const
{
    const auto v = present(m_object, key);
    return v ? std::optional(integerOf(key, *v)) : std::nullopt;
}

std::optional<bool> Reader::optionalFlag(const char *key) const
{
    const auto v = present(m_object, key);
    return v ? std::optional(flagOf(key, *v)) : std::nullopt;
}

std::optional<double> Reader::optionalTime(const char *key) const
{
    const auto v = present(m_object, key);
    return v ? std::optional(timeOf(key, *v)) : std::nullopt;
}

std::optional<QJsonArray> Reader::optionalArray(const char *key) const
{
    const auto v = present(m_object, key);
    return v ? std::optional(arrayOf(key, *v)) : std::nullopt;
}

std::optional<QList<QString>> Reader::optionalTextList(const char *key) const
{
    const auto v = present(m_object, key);
    return v ? std::optional(textListOf(key, *v)) : std::nullopt;
}

QJsonObject Reader::nestedObject(const char *key) const
{
    const QJsonValue v = required(key);
    if (!v.isObject())
        fail(key, "not an object");
    return v.toObject();
}

Writer &Writer::set(const char *key, const QJsonValue &value)
{
    // Inserting under a key already there replaces its value, and an undefined value removes the
    // key. ObjectStream::set() and finish() reproduce both effects.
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

namespace {
// Expects d from 0 to 15. Letters are lower case, so 10 gives 'a' and 15 gives 'f'.
char hexDigit(uint d)
{
    return char(d < 10 ? '0' + d : 'a' + d - 10);
}
} // namespace

void Stream::text(QStringView value)
{
    // As QJsonDocument writes texts: ASCII controls, '"' and '\\' escaped, the
    // rest in UTF-8, and a surrogate that is not half of a pair as \uXXXX.
    const char16_t *p = value.utf16();
    const char16_t *const end = p + value.size();
    m_out.push_back('"');
    const char16_t *plain = p;
    // Finds the leading run that needs no escape and is one byte per character, so that ordinary
    // ASCII text is copied with a single resize. The loop further down handles whatever is left.
    while (plain != end && *plain >= 0x20 && *plain < 0x80 && *plain != '"' && *plain != '\\')
        ++plain;
    if (plain != p) {
        const size_t at = m_out.size();
        m_out.resize(at + size_t(plain - p));
        char *o = m_out.data() + at;
        while (p != plain)
            *o++ = char(*p++);
    }
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                m_out.push_back(char(u));
                continue;
            }
            // This backslash starts every escape in the switch, so the cases add only what follows
            // it.
            m_out.push_back('\\');
            switch (u) {
            case '"': m_out.push_back('"'); break;
            case '\\': m_out.push_back('\\'); break;
            case 0x8: m_out.push_back('b'); break;
            case 0xc: m_out.push_back('f'); break;
            case 0xa: m_out.push_back('n'); break;
            case 0xd: m_out.push_back('r'); break;
            case 0x9: m_out.push_back('t'); break;
            default: {
                const char escape[] = {'u', '0', '0', hexDigit(u >> 4), hexDigit(u & 0xf)};
                m_out.append(escape, sizeof escape);
            }
            }
        } else if (u < 0x800) {
            // Two bytes hold 11 bits: U+00E9 becomes c3 a9.
            const char bytes[] = {char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f))};
            m_out.append(bytes, 2);
        } else if (!QChar::isSurrogate(u)) {
            const char bytes[] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)), char(0x80 | (u & 0x3f))};
            // The test for p != end guards the look at the next unit when a high surrogate ends
            // the text. A valid pair uses up both units: d83d de00 is U+1F600 and becomes f0 9f 98
            // 80.
            m_out.append(bytes, 3);
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            const char bytes[] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)),
                                  char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f))};
            m_out.append(bytes, 4);
        } else {
            const char escape[] = {'\\', 'u', hexDigit((u >> 12) & 0xf), hexDigit((u >> 8) & 0xf),
                                   hexDigit((u >> 4) & 0xf), hexDigit(u & 0xf)};
            m_out.append(escape, sizeof escape);
        }
    }
    m_out.push_back('"');
}

void Stream::integer(qint64 value)
{
    // The longest output is 19 digits and a sign, so 24 bytes are enough. Digits come out last
    // first, hence the buffer is filled from its end.
    char digits[24];
    char *o = digits + sizeof digits;
    // Negating in unsigned arithmetic keeps the smallest qint64 correct, as its magnitude does not
    // fit in a qint64.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // The body runs at least once, so zero is written as "0".
    do {
        *--o = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--o = '-';
    m_out.append(o, size_t(digits + sizeof digits - o));
}

namespace {
void appendDouble(std::string &out, double value)
{
    // JSON has no form for infinity or NaN, so they become null.
    if (qIsFinite(value)) {
        const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        out.append(text.constData(), size_t(text.size()));
    } else {
        out.append("null");
    }
}
} // namespace

void Stream::number(double value)
{
    // QJsonValue keeps a whole number that fits 64 bits exactly as an integer.
    const QCborValue stored = QCborValue::fromJsonValue(QJsonValue(value));
    // A double of 3.0 is thus written as 3, the same text an integer member would give.
    if (stored.isInteger())
        integer(stored.toInteger());
    else
        appendDouble(m_out, value);
}

void Stream::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        flag(value.toBool());
        break;
    case QJsonValue::Double:
        if (isInteger(value))
            integer(value.toInteger());
        else
            appendDouble(m_out, value.toDouble());
        break;
    case QJsonValue::String:
        text(value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        m_out.push_back('[');
        bool first = true;
        for (const QJsonValue &element : array) {
            if (!std::exchange(first, false))
                m_out.push_back(',');
            // The parameter hides the method of the same name, so the recursive call needs this->.
            this->value(element);
        }
        m_out.push_back(']');
        break;
    }
    case QJsonValue::Object: {
        // QJsonObject iterates in key order.
        const QJsonObject object = value.toObject();
        m_out.push_back('{');
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it != object.constBegin())
                m_out.push_back(',');
            text(it.key());
            m_out.push_back(':');
            this->value(it.value());
        }
        m_out.push_back('}');
        break;
    }
    case QJsonValue::Null:
    // An undefined value on its own is written as null. ObjectStream::set() stops it earlier, so
    // there it drops the member instead.
    case QJsonValue::Undefined:
        m_out.append("null");
        break;
    }
}

void Stream::texts(const QList<QString> &values)
{
    m_out.push_back('[');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            m_out.push_back(',');
        text(values.at(i));
    }
    m_out.push_back(']');
}

// Notes where the member starts, writes its key and colon, and returns a Stream for the value. The
// caller must append exactly one complete value before the next begin(), since a member's end is
// taken from the start of the one after it. No comma is written yet. The key pointer is kept until
// finish(), so its text must live that long.
Stream ObjectStream::begin(const char *key)
{
    m_members.append(Member{key, m_out.size(), false});
    bool plain = true;
    const char *end = key;
    for (; *end && plain; ++end)
        plain = *end >= 0x20 && *end != '"' && *end != '\\'; // negative for bytes beyond ASCII
    // The loop ran to the terminating zero in this case, so end - key is the full key length.
    if (plain) {
        m_out.push_back('"');
        m_out.append(key, size_t(end - key));
        m_out.append("\":");
    } else {
        Stream(m_out).text(QString::fromLatin1(key));
        m_out.push_back(':');
    }
    return Stream(m_out);
}

ObjectStream &ObjectStream::set(const char *key, const QJsonValue &value)
{
    // As QJsonObject::insert: an undefined value takes the member away.
    if (value.isUndefined()) {
        // Every earlier entry with this key is marked, while its text stays in m_out until
        // finish() skips it. Setting the key again later adds a new, unmarked entry, which counts.
        for (Member &m : m_members)
            m.removed = m.removed || std::strcmp(m.key, key) == 0;
        return *this;
    }
    begin(key).value(value);
    return *this;
}

bool MemberList::hasRepeatedKey() const
{
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        for (qsizetype j = i + 1; j < m_members.size(); ++j) {
            // Compares the text because equal keys may sit at different addresses. Every pair is
            // tried, which is affordable for the short member lists of a record.
            if (std::strcmp(m_members[i].key, m_members[j].key) == 0)
                return true;
        }
    }
    return false;
}

void ObjectStream::finish()
{
    const qsizetype count = m_members.size();
    // Taken before anything is added or cut, as it marks the end of the last member's text.
    const size_t end = m_out.size();
    // Keys are ASCII, so byte order is QJsonObject's order; a key set twice
    // keeps its last value, as QJsonObject::insert does. Objects are small:
    // a stable insertion sort of the member indexes.
    QVarLengthArray<qsizetype, 32> order(count);
    bool sorted = true;
    for (qsizetype i = 0; i < count; ++i) {
        qsizetype j = i;
        // The strict comparison leaves equal keys in the order they were set, so the last of a run
        // of equal keys is the latest value.
        while (j > 0 && std::strcmp(m_members[order[j - 1]].key, m_members[i].key) > 0) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
        sorted = sorted && j == i;
    }
    // The end is the start of the next member in order of arrival, not in key order, because that
    // is how the texts lie in m_out.
    auto memberEnd = [&](qsizetype i) { return i + 1 < count ? m_members[i + 1].start : end; };
    bool plain = true;
    // A removed member or a repeated key means text has to be dropped, which the in-place way
    // below cannot do.
    for (qsizetype k = 0; k < count && plain; ++k)
        plain = !m_members[k].removed && (k + 1 == count || std::strcmp(m_members[order[k]].key, m_members[order[k + 1]].key) != 0);
    if (sorted && plain) {
        // Already in key order: only the commas are missing, so write them in
        // place from the back.
        if (count > 1) {
            // With members "a":1 at 1 and "b":2 at 6, end is 11 and the text grows to 12. The
            // second member moves to 7, the comma goes to 6 and the first stays put. Going from
            // the back keeps a move from overwriting text not yet moved; memmove is needed as
            // source and target overlap.
            m_out.resize(end + size_t(count - 1));
            char *base = m_out.data();
            size_t to = m_out.size();
            for (qsizetype i = count - 1; i >= 0; --i) {
                const size_t from = m_members[i].start;
                const size_t length = memberEnd(i) - from;
                to -= length;
                std::memmove(base + to, base + from, length);
                if (i > 0)
                    base[--to] = ',';
            }
        }
        // With no members this gives "{}".
        m_out.push_back('}');
        return;
    }
    // The buffer is kept per thread so its memory can be reused between calls. No other finish()
    // runs between filling it and the last read, so nested objects do not disturb it.
    thread_local std::string members;
    members.assign(m_out, m_start + 1, end - m_start - 1);
    const size_t offset = m_start + 1;
    // Cuts back to just after the opening brace. The recorded starts still count from the
    // beginning of m_out, so offset is subtracted when reading from the copy.
    m_out.resize(offset);
    bool first = true;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype i = order[k];
        const Member &m = m_members[i];
        // Setting b=1, a=2, b=3 sorts to a, b, b. The first b is skipped because the next key
        // equals it, which leaves {"a":2,"b":3}.
        if (m.removed || (k + 1 < count && std::strcmp(m.key, m_members[order[k + 1]].key) == 0))
            continue;
        // The comma depends on what has been written, not on k, since the first members in key
        // order may have been skipped.
        if (!std::exchange(first, false))
            m_out.push_back(',');
        m_out.append(members, m.start - offset, memberEnd(i) - m.start);
    }
    m_out.push_back('}');
}

} // namespace Json
