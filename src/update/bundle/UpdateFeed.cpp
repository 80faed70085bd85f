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

std::optional<UpdateItem> release(const QXmlStreamAttributes &attributes, QString &error)
{
    UpdateItem item;
    static const QRegularExpression version(u"^[0-9]+\\.[0-9]+\\.[0-9]+\\z"_s);
    item.version = attributes.value(u"version"_s).toString();
    item.build = attributes.value(u"build"_s).toString();
    if (!version.match(item.version).hasMatch() || !isBuildDigits(item.build)) {
        error = u"release without a valid version and build"_s;
        return std::nullopt;
    }
    const QString informationOnly = attributes.value(u"informationOnly"_s).toString();
    if (!informationOnly.isEmpty() && informationOnly != u"true"_s && informationOnly != u"false"_s) {
        error = u"informationOnly is neither true nor false"_s;
        return std::nullopt;
    }
    item.informationOnly = informationOnly == u"true"_s;
    if (item.informationOnly)
        return item;

    if (!attributes.hasAttribute(u"url"_s)) {
        error = u"release without url"_s;
        return std::nullopt;
    }
    item.downloadUrl = attributes.value(u"url"_s).toString();
    const QString length = attributes.value(u"length"_s).toString();
    bool ok = false;
    item.length = length.toULongLong(&ok);
    if (!isBuildDigits(length) || length.size() > 12 || !ok || item.length == 0 || item.length > maxArchiveSize) {
        error = u"release without a valid length"_s;
        return std::nullopt;
    }
    const auto signature = QByteArray::fromBase64Encoding(attributes.value(u"signature"_s).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64) {
        error = u"release without a valid signature"_s;
        return std::nullopt;
    }
    item.signature = signature.decoded;
    return item;
}

} // namespace

std::optional<QList<UpdateItem>> parse(const QByteArray &xml, QString *errorOut, bool *refusedOut)
{
    QString error;
    bool refused = false;
    QList<UpdateItem> items;
    if (xml.size() > maxFeedSize) {
        error = u"feed too long"_s;
        // A feed's fault only when the answer begins as one: a portal's
        // long page is no feed.
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::DTD
                || token == QXmlStreamReader::Invalid) {
                refused = token == QXmlStreamReader::StartElement && reader.name() == u"updates"_s;
                break;
            }
        }
    } else {
        QXmlStreamReader reader(xml);
        int depth = 0;
        bool sawRoot = false;
        bool isFeed = false;
        while (error.isEmpty() && !reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                // No entity of a document type ever expands here.
                error = u"document type in the feed"_s;
                break;
            case QXmlStreamReader::StartElement:
                ++depth;
                if (depth == 1) {
                    isFeed = reader.name() == u"updates"_s;
                    if (!isFeed)
                        error = u"not an update feed"_s;
                    sawRoot = true;
                } else if (depth == 2) {
                    if (reader.name() != u"release"_s) {
                        error = u"unknown element in the feed"_s;
                    } else if (auto item = release(reader.attributes(), error)) {
                        items.append(*item);
                    }
                } else {
                    error = u"nested element in a release"_s;
                }
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace())
                    error = u"text in the feed"_s;
                break;
            default:
                break;
            }
        }
        // What the feed's own elements say, read well-formed so far: the
        // release's. A document that is no feed, or breaks off, is not.
        refused = !error.isEmpty() && isFeed && !reader.hasError();
        if (error.isEmpty() && reader.hasError())
            error = reader.errorString();
        if (error.isEmpty() && !sawRoot)
            error = u"empty feed"_s;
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
