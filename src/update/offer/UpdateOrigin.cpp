// The service's origin and the download addresses the updater accepts (UpdateOrigin.h).
#include "update/offer/UpdateOrigin.h"

#include "buildsettings.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace UpdateOrigin {

namespace {

const QString kScheme = u"https://"_s;

// Splits "host[:port]" (with "[v6]" hosts); false on a malformed authority.
bool splitAuthority(const QString &authority, QString &host, std::optional<QString> &port)
{
    port.reset();
    qsizetype colon = -1;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return false;
        host = authority.left(close + 1);
        if (close + 1 < authority.size()) {
            if (authority.at(close + 1) != u':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = authority.indexOf(u':');
        host = colon < 0 ? authority : authority.left(colon);
    }
    if (colon >= 0)
        port = authority.mid(colon + 1);
    return !host.isEmpty();
}

// The authority of a raw "https://..." text: up to the first "/", "?" or "#".
QString authorityOf(const QString &raw)
{
    const QString rest = raw.mid(kScheme.size());
    qsizetype end = rest.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return rest.left(end);
}

} // namespace

std::optional<Origin> Origin::parse(const QString &raw)
{
    if (!raw.startsWith(kScheme))
        return std::nullopt;
    const QString authority = authorityOf(raw);
    if (authority.contains(u'@'))
        return std::nullopt;
    Origin origin;
    std::optional<QString> port;
    if (!splitAuthority(authority, origin.host, port))
        return std::nullopt;
    if (port) {
        static const QRegularExpression digits(u"^[0-9]{1,5}\\z"_s);
        if (!digits.match(*port).hasMatch())
            return std::nullopt;
        origin.port = *port;
    }
    return origin;
}

bool permits(const std::optional<QString> &url, const Origin &origin)
{
    // 1. An address is given.
    if (!url)
        return false;
    const QString &raw = *url;
    // 2. The scheme is exactly "https".
    if (!raw.startsWith(kScheme))
        return false;
    // 3. The host is exactly the service host, as plain text.
    const QString authority = authorityOf(raw);
    if (authority.contains(u'@')) // 4. a user name or password
        return false;
    QString host;
    std::optional<QString> port;
    if (!splitAuthority(authority, host, port) || host != origin.host)
        return false;
    // 4. No port (but the origin's own), no query and no fragment.
    if (port ? *port != origin.port || origin.port.isEmpty() : !origin.port.isEmpty())
        return false;
    if (raw.contains(u'?') || raw.contains(u'#'))
        return false;
    // 5. The decoded path names a release archive directly under /downloads/.
    const QUrl parsed(raw, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    static const QRegularExpression archive(
        u"^/downloads/VELMORRANT-Dodazu-[0-9]+\\.[0-9]+\\.[0-9]+-x86_64\\.tar\\.zst\\z"_s);
    return archive.match(parsed.path(QUrl::FullyDecoded)).hasMatch();
}

std::optional<Origin> buildOrigin()
{
    return Origin::parse(QString::fromUtf8(WALLET_SERVICE_BASE));
}

} // namespace UpdateOrigin
