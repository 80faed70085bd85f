// Reading the feed's XML and comparing builds (UpdateFeed.h).
#include "update/bundle/UpdateFeed.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace UpdateFeed {

namespace {

bool isBuildDigits(const QString &text)
{
    static const QRegularExpression digits(u"^[0-9]+\\z"_s);
    return digits.match(text).hasMatch();
}

// The checks of one release's entry, in the order they are made: each reads
// its attributes into item, or sets error and fails.

// A version "X.Y.Z" and a build of digits.
bool readIdentity(const QXmlStreamAttributes &attributes, UpdateItem &item, QString &error)
{
    static const QRegularExpression version(u"^[0-9]+\\.[0-9]+\\.[0-9]+\\z"_s);
    item.version = attributes.value(u"version"_s).toString();
    item.build = attributes.value(u"build"_s).toString();
    if (!version.match(item.version).hasMatch() || !isBuildDigits(item.build)) {
        error = u"release without a valid version and build"_s;
        return false;
    }
    return true;
}

// informationOnly: "true", "false" or none (false).
bool readInformationOnly(const QXmlStreamAttributes &attributes, UpdateItem &item, QString &error)
{
    const QString informationOnly = attributes.value(u"informationOnly"_s).toString();
    if (!informationOnly.isEmpty() && informationOnly != u"true"_s && informationOnly != u"false"_s) {
        error = u"informationOnly is neither true nor false"_s;
        return false;
    }
    item.informationOnly = informationOnly == u"true"_s;
    return true;
}

// The download's address, as written.
bool readUrl(const QXmlStreamAttributes &attributes, UpdateItem &item, QString &error)
{
    if (!attributes.hasAttribute(u"url"_s)) {
        error = u"release without url"_s;
        return false;
    }
    item.downloadUrl = attributes.value(u"url"_s).toString();
    return true;
}

// The archive's length: digits, above 0 and at most maxArchiveSize.
bool readLength(const QXmlStreamAttributes &attributes, UpdateItem &item, QString &error)
{
    const QString length = attributes.value(u"length"_s).toString();
    bool ok = false;
    item.length = length.toULongLong(&ok);
    if (!isBuildDigits(length) || length.size() > 12 || !ok || item.length == 0 || item.length > maxArchiveSize) {
        error = u"release without a valid length"_s;
        return false;
    }
    return true;
}

// The archive's signature: base64 of 64 bytes.
bool readSignature(const QXmlStreamAttributes &attributes, UpdateItem &item, QString &error)
{
    const auto signature = QByteArray::fromBase64Encoding(attributes.value(u"signature"_s).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64) {
        error = u"release without a valid signature"_s;
        return false;
    }
    item.signature = signature.decoded;
    return true;
}

// One <release> element: an information-only entry has no download to check.
std::optional<UpdateItem> readRelease(const QXmlStreamAttributes &attributes, QString &error)
{
    UpdateItem item;
    if (!readIdentity(attributes, item, error) || !readInformationOnly(attributes, item, error))
        return std::nullopt;
    if (item.informationOnly)
        return item;
    if (!readUrl(attributes, item, error) || !readLength(attributes, item, error)
        || !readSignature(attributes, item, error))
        return std::nullopt;
    return item;
}

// An answer longer than maxFeedSize: a feed's fault only when it begins as
// one (its first element <updates>). A portal's long page is no feed.
bool beginsAsFeed(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::DTD
            || token == QXmlStreamReader::Invalid)
            return token == QXmlStreamReader::StartElement && reader.name() == u"updates"_s;
    }
    return false;
}

// A feed of an allowed size, read token by token up to its end or its first
// fault (error).
class FeedReading
{
public:
    FeedReading(const QByteArray &xml, QList<UpdateItem> &items, QString &error)
        : m_reader(xml)
        , m_items(items)
        , m_error(error)
    {
    }

    // Reads it all; whether a fault is refused (the release's, not the
    // network's).
    bool readAll()
    {
        while (m_error.isEmpty() && !m_reader.atEnd())
            readToken();
        // What the feed's own elements say, read well-formed so far: the
        // release's. A document that is no feed, or breaks off, is not.
        const bool refused = !m_error.isEmpty() && m_isFeed && !m_reader.hasError();
        if (m_error.isEmpty() && m_reader.hasError())
            m_error = m_reader.errorString();
        if (m_error.isEmpty() && !m_sawRoot)
            m_error = u"empty feed"_s;
        return refused;
    }

private:
    void readToken()
    {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::DTD:
            // No entity of a document type ever expands here.
            m_error = u"document type in the feed"_s;
            break;
        case QXmlStreamReader::StartElement:
            readStart();
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        case QXmlStreamReader::Characters:
            if (!m_reader.isWhitespace())
                m_error = u"text in the feed"_s;
            break;
        default:
            break;
        }
    }

    // An element begins: the root <updates>, a <release> in it, nothing
    // deeper.
    void readStart()
    {
        ++m_depth;
        if (m_depth == 1)
            readRoot();
        else if (m_depth == 2)
            readEntry();
        else
            m_error = u"nested element in a release"_s;
    }

    void readRoot()
    {
        m_isFeed = m_reader.name() == u"updates"_s;
        if (!m_isFeed)
            m_error = u"not an update feed"_s;
        m_sawRoot = true;
    }

    void readEntry()
    {
        if (m_reader.name() != u"release"_s)
            m_error = u"unknown element in the feed"_s;
        else if (auto item = readRelease(m_reader.attributes(), m_error))
            m_items.append(*item);
    }

    QXmlStreamReader m_reader;
    QList<UpdateItem> &m_items;
    QString &m_error;
    int m_depth = 0;
    bool m_sawRoot = false;
    bool m_isFeed = false;
};

} // namespace

std::optional<QList<UpdateItem>> parse(const QByteArray &xml, QString *errorOut, bool *refusedOut)
{
    QString error;
    bool refused = false;
    QList<UpdateItem> items;
    if (xml.size() > maxFeedSize) {
        error = u"feed too long"_s;
        refused = beginsAsFeed(xml);
    } else {
        refused = FeedReading(xml, items, error).readAll();
    }
    if (refusedOut)
        *refusedOut = refused;
    if (!error.isEmpty()) {
        if (errorOut)
            *errorOut = error;
        return std::nullopt;
    }
    return items;
}

int compareBuilds(const QString &a, const QString &b)
{
    auto trimmed = [](const QString &text) {
        qsizetype zeros = 0;
        while (zeros + 1 < text.size() && text.at(zeros) == u'0')
            ++zeros;
        return text.mid(zeros);
    };
    const QString x = trimmed(a);
    const QString y = trimmed(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

std::optional<UpdateItem> newest(const QList<UpdateItem> &items, const QString &running, const QStringList &failed)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem &item : items) {
        if (compareBuilds(item.build, running) <= 0)
            continue;
        if (std::any_of(failed.cbegin(), failed.cend(),
                        [&item](const QString &build) { return compareBuilds(item.build, build) == 0; }))
            continue;
        if (!best || compareBuilds(item.build, best->build) > 0)
            best = item;
    }
    return best;
}

bool sameRelease(const UpdateItem &a, const UpdateItem &b)
{
    return compareBuilds(a.build, b.build) == 0 && a.version == b.version && a.downloadUrl == b.downloadUrl
        && a.length == b.length && a.signature == b.signature && a.informationOnly == b.informationOnly;
}

} // namespace UpdateFeed
