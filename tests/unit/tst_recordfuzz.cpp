// Damaged answers: truncated, byte-mutated and value-mutated copies of every
// record's JSON go to the decoders. Each copy either decodes into a record
// that writes and reads back to the same bytes, or is refused with a
// JsonDecodeError; nothing crashes and no other failure escapes. The same
// source also builds as asan_tst_recordfuzz, with the decoders under
// AddressSanitizer (tests/CMakeLists.txt).
#include "RecordFixtures.h"
#include "TestMain.h"
#include "model/Json.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

using namespace RecordFixtures;

namespace {

enum class FuzzOutcome { Decoded, Refused, Broken };

struct Feeder
{
    int decoded = 0;
    int refused = 0;
    QStringList broken; // the first few faults, for the message

    // One answer body for the named record.
    FuzzOutcome feed(const QString &record, const QByteArray &bytes)
    {
        const FuzzOutcome outcome = judge(record, bytes);
        if (outcome == FuzzOutcome::Decoded)
            ++decoded;
        else if (outcome == FuzzOutcome::Refused)
            ++refused;
        return outcome;
    }

    QString report() const { return broken.join(QLatin1Char('\n')); }

private:
    FuzzOutcome judge(const QString &record, const QByteArray &bytes)
    {
        QByteArray written;
        try {
            written = decodeAndWrite(record, Json::parse(bytes));
        } catch (const JsonDecodeError &) {
            return FuzzOutcome::Refused;
        } catch (const std::exception &e) {
            return fault(record, bytes, QStringLiteral("unexpected failure: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            return fault(record, bytes, QStringLiteral("unexpected failure"));
        }
        // A decoded record writes text that decodes to the same record.
        try {
            const QByteArray again = decodeAndWrite(record, Json::parse(written));
            if (again != written)
                return fault(record, bytes, QStringLiteral("writes differently after a round trip"));
        } catch (...) {
            return fault(record, bytes, QStringLiteral("its own text does not decode: ") + QString::fromUtf8(written));
        }
        return FuzzOutcome::Decoded;
    }

    FuzzOutcome fault(const QString &record, const QByteArray &bytes, const QString &why)
    {
        if (broken.size() < 5)
            broken << record + QStringLiteral(": ") + why + QStringLiteral("\n  input: ") + QString::fromUtf8(bytes.left(300));
        return FuzzOutcome::Broken;
    }
};

// Every path of a JSON tree ("transactions.0.crypto.state"), parents first;
// objects also lists the paths of the objects ("" for the root).
void collectPaths(const QJsonValue &value, const QString &prefix, QStringList &out, QStringList &objects)
{
    auto visit = [&](const QString &key, const QJsonValue &child) {
        const QString path = prefix.isEmpty() ? key : prefix + QLatin1Char('.') + key;
        out << path;
        collectPaths(child, path, out, objects);
    };
    if (value.isObject()) {
        objects << prefix;
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            visit(it.key(), it.value());
    } else if (value.isArray()) {
        const QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            visit(QString::number(i), a.at(i));
    }
}

// Values a broken or hostile service might put anywhere.
QList<std::optional<QJsonValue>> hostileValues()
{
    QJsonValue deep = QJsonArray{};
    for (int i = 0; i < 200; ++i)
        deep = QJsonArray{deep};
    return {
        std::nullopt, // the member removed
        QJsonValue(QJsonValue::Null),
        true,
        0,
        1.5,
        -0.0,
        1e308,
        QJsonValue(std::numeric_limits<qint64>::max()),
        QJsonValue(std::numeric_limits<qint64>::min()),
        9.3e18,
        QString(),
        QStringLiteral("x"),
        QStringLiteral("١٥"),
        QString(QChar(0)),
        QString(4000, QLatin1Char('9')),
        QJsonArray{},
        QJsonObject{},
        QJsonArray{QJsonValue::Null},
        QJsonObject{{QStringLiteral("a"), 1}},
        deep,
    };
}

// Bytes that matter to a JSON parser, and some that break UTF-8.
const QByteArray alphabet = QByteArrayLiteral("\"{}[],:0123456789.-+eEntrfal\\u \t\n") + QByteArray("\x00\xff\xc3\xa9\xe2\x80", 6);

QByteArray mutateBytes(QByteArray bytes, QRandomGenerator &random)
{
    const int edits = 1 + int(random.bounded(3));
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = random.bounded(int(bytes.size()));
        switch (random.bounded(5)) {
        case 0: // one byte replaced
            bytes[at] = alphabet.at(random.bounded(int(alphabet.size())));
            break;
        case 1: // one byte inserted
            bytes.insert(at, alphabet.at(random.bounded(int(alphabet.size()))));
            break;
        case 2: // a span deleted
            bytes.remove(at, 1 + random.bounded(16));
            break;
        case 3: // a span repeated
            bytes.insert(at, bytes.mid(at, 1 + random.bounded(24)));
            break;
        default: // one bit flipped
            bytes[at] = char(bytes.at(at) ^ (1 << random.bounded(8)));
            break;
        }
    }
    return bytes;
}

} // namespace

class RecordFuzzTest : public QObject
{
    Q_OBJECT

    // Every record, with all its members and with the required ones only.
    static void records_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("full");
        for (const QString &record : allRecords()) {
            QTest::newRow(qPrintable(record)) << record << true;
            QTest::newRow(qPrintable(record + QStringLiteral(" required only"))) << record << false;
        }
    }

private Q_SLOTS:
    // Every strict prefix of an answer is refused.
    void truncated_data() { records_data(); }
    void truncated()
    {
        QFETCH(QString, record);
        QFETCH(bool, full);
        const QByteArray bytes = Json::write(full ? fixture(record) : requiredOnly(record));
        Feeder feeder;
        QVERIFY(feeder.feed(record, bytes) == FuzzOutcome::Decoded);
        for (qsizetype length = 0; length < bytes.size(); ++length)
            feeder.feed(record, bytes.left(length));
        QVERIFY2(feeder.broken.isEmpty(), qPrintable(feeder.report()));
        QCOMPARE(feeder.refused, int(bytes.size()));
    }

    // Random edits of the text: replaced, inserted, deleted and repeated
    // bytes, flipped bits, broken UTF-8.
    void bytesMutated_data() { records_data(); }
    void bytesMutated()
    {
        QFETCH(QString, record);
        QFETCH(bool, full);
        const QByteArray bytes = Json::write(full ? fixture(record) : requiredOnly(record));
        QRandomGenerator random(quint32(qHash(record) ^ (full ? 0x5eed : 0xf00d)));
        Feeder feeder;
        for (int i = 0; i < 400; ++i)
            feeder.feed(record, mutateBytes(bytes, random));
        QVERIFY2(feeder.broken.isEmpty(), qPrintable(feeder.report()));
        QVERIFY(feeder.refused > 0);
    }

    // Every member and list element, at every depth, removed or replaced by a
    // value of another kind, an edge of the integer range, a huge text or a
    // deep nest of lists; an unknown member added everywhere.
    void valuesMutated_data()
    {
        // The full records hold every path the required-only ones have.
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("full");
        for (const QString &record : allRecords())
            QTest::newRow(qPrintable(record)) << record << true;
    }
    void valuesMutated()
    {
        QFETCH(QString, record);
        QFETCH(bool, full);
        const QJsonObject original = full ? fixture(record) : requiredOnly(record);
        QStringList paths, objects;
        collectPaths(original, QString(), paths, objects);
        const QList<std::optional<QJsonValue>> values = hostileValues();
        Feeder feeder;
        for (const QString &path : paths) {
            for (const std::optional<QJsonValue> &value : values)
                feeder.feed(record, Json::write(mutate(original, path.split(u'.'), value)));
        }
        // An unknown member in every object reads as if it were not there.
        const QByteArray plain = decodeAndWrite(record, original);
        for (const QString &object : objects) {
            QStringList path = object.isEmpty() ? QStringList() : object.split(u'.');
            path << QStringLiteral("zzUnknown");
            const QByteArray changed = Json::write(mutate(original, path, QJsonValue(QStringLiteral("?"))));
            QVERIFY(feeder.feed(record, changed) == FuzzOutcome::Decoded);
            QCOMPARE(decodeAndWrite(record, Json::parse(changed)), plain);
        }
        QVERIFY2(feeder.broken.isEmpty(), qPrintable(feeder.report()));
        QVERIFY(feeder.decoded > 0);
        QVERIFY(feeder.refused > 0);
    }

    // Answers that are not one object at all, and nests far deeper than any
    // parser should follow.
    void notARecord_data() { records_data(); }
    void notARecord()
    {
        QFETCH(QString, record);
        QByteArray deep(100000, '[');
        deep.append(QByteArray(100000, ']'));
        const QList<QByteArray> bodies{"", "null", "[]", "1", "\"x\"", "{", "}", "{}{}", "{} []", "\xef\xbb\xbf{}",
                                       "{\"a\":}", "{\"a\" 1}", "{'a':1}", "{\"a\":1,}", "[{}]", "NaN", "1e99999",
                                       deep, "{\"x\":" + deep + "}"};
        Feeder feeder;
        for (const QByteArray &body : bodies)
            feeder.feed(record, body);
        QVERIFY2(feeder.broken.isEmpty(), qPrintable(feeder.report()));
        QCOMPARE(feeder.decoded, 0);
    }
};

WALLET_TEST_GUILESS_MAIN(RecordFuzzTest)
#include "tst_recordfuzz.moc"
