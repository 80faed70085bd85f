/*
 * Decides whether a payment link may be used and builds the support contact URLs. url() completes
 * a relative link with the endpoint, parse() splits the text into its written parts, and one of
 * two routes follows: the sandbox checkout gets a new query and is put together again by join(),
 * while a page on an allowed outside host is returned as it came. Both routes end in toUrl(), so a
 * result must satisfy parse() and strict QUrl parsing alike. The support functions are separate
 * and share only the build settings.
 */
#include "model/WalletPaymentLink.h"

#include "buildsettings.h"
#include "localization/L.h"

namespace {

// The parts of a URI reference (RFC 3986) exactly as written: no case
// folding, no decoding, no normalisation, so the allow-list compares what the
// browser would be given. QUrl is not used here because it lower-cases hosts.
struct Components
{
    // An absent part and an empty one are different: "/a?" has an empty query and "/a" has none,
    // so join() can put back exactly the separators that were there.
    std::optional<QString> scheme;
    bool hasUserInfo = false;
    std::optional<QString> host;
    std::optional<int> port;
    // The whole text between "//" and the path, user info and empty port included. join() writes
    // this back; host and port serve only for comparisons.
    QString authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isLinkDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Unreserved, reserved and "%" followed by two hex digits; nothing else.
bool allCharactersAllowed(const QString &text)
{
    static const QString allowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isAlpha(c) || isLinkDigit(c) || allowed.contains(c))
            continue;
        // The bound makes a cut escape such as "%4" at the end fail instead of reading past the
        // text. After a full "%2F" the index moves by 2 here and by 1 in the loop header.
        if (c == u'%' && i + 2 < text.size() && isHex(text.at(i + 1)) && isHex(text.at(i + 2))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// Splits "user@host:443" into the user info flag, host "host" and port 443. A second "@", an
// unmatched bracket, a second colon outside brackets or a bad port gives false. An empty port, as
// in "host:", is accepted and leaves port unset.
bool parseAuthority(const QString &authority, Components &out)
{
    QString hostPort = authority;
    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
        if (authority.indexOf(u'@', at + 1) >= 0)
            return false;
        out.hasUserInfo = true;
        hostPort = authority.mid(at + 1);
    }
    QString portText;
    // A bracketed host holds colons of its own, so a port is looked for only after "]": "[::1]:80"
    // gives host "[::1]" and port 80.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return false;
        out.host = hostPort.left(close + 1);
        const QString rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            portText = rest.mid(1);
        }
    } else {
        if (hostPort.contains(u'[') || hostPort.contains(u']'))
            return false;
        const qsizetype colon = hostPort.indexOf(u':');
        if (colon >= 0) {
            if (hostPort.indexOf(u':', colon + 1) >= 0)
                return false;
            portText = hostPort.mid(colon + 1);
            hostPort.truncate(colon);
        }
        out.host = hostPort;
    }
    if (!portText.isEmpty()) {
        for (const QChar c : portText) {
            if (!isLinkDigit(c))
                return false;
        }
        // The length is tested first, so toInt() sees at most 99999 and cannot overflow. "00443"
        // passes as 443, while "000443" is refused for its six digits.
        if (portText.size() > 5 || portText.toInt() > 65535)
            return false;
        out.port = portText.toInt();
    }
    return true;
}

std::optional<Components> parse(const QString &text)
{
    if (!allCharactersAllowed(text))
        return std::nullopt;
    Components out;
    QString rest = text;
    // The cutting order matters: a fragment may hold "?", and a query may hold ":" and "/", so
    // both must be gone before the scheme and the authority are looked for.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        out.fragment = rest.mid(hash + 1);
        rest.truncate(hash);
        if (out.fragment->contains(u'#') || out.fragment->contains(u'[') || out.fragment->contains(u']'))
            return std::nullopt;
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        out.query = rest.mid(question + 1);
        rest.truncate(question);
        if (out.query->contains(u'[') || out.query->contains(u']'))
            return std::nullopt;
    }
    // A scheme: a letter, then letters, digits, "+", "-", ".", then ":".
    const qsizetype colon = rest.indexOf(u':');
    const qsizetype slash = rest.indexOf(u'/');
    if (colon > 0 && (slash < 0 || colon < slash)) {
        const QString scheme = rest.left(colon);
        bool valid = isAlpha(scheme.at(0));
        for (const QChar c : scheme)
            valid = valid && (isAlpha(c) || isLinkDigit(c) || c == u'+' || c == u'-' || c == u'.');
        if (!valid)
            return std::nullopt;
        out.scheme = scheme;
        rest = rest.mid(colon + 1);
    } else if (colon >= 0 && (slash < 0 || colon < slash)) {
        return std::nullopt; // ":" in the first segment of a relative path
    }
    if (rest.startsWith(QLatin1String("//"))) {
        rest = rest.mid(2);
        const qsizetype end = rest.indexOf(u'/');
        out.authority = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QString() : rest.mid(end);
        if (!parseAuthority(out.authority, out))
            return std::nullopt;
    }
    if (rest.contains(u'[') || rest.contains(u']'))
        return std::nullopt;
    out.path = rest;
    return out;
}

// The reverse of parse(): unchanged parts give the original text again. The host stands for "//"
// having been there, since parseAuthority() sets it even when it is empty.
QString join(const Components &c)
{
    QString text;
    if (c.scheme)
        text += *c.scheme + QLatin1Char(':');
    if (c.host)
        text += QLatin1String("//") + c.authority;
    text += c.path;
    if (c.query)
        text += QLatin1Char('?') + *c.query;
    if (c.fragment)
        text += QLatin1Char('#') + *c.fragment;
    return text;
}

std::optional<QUrl> toUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// Every "lang" item removed (names compared decoded), the others kept in
// order as written, then "lang=<code>" last.
QString withLanguage(const std::optional<QString> &query, const QString &code)
{
    // With code "en", "a=1&lang=ru&la%6Eg=x" becomes "a=1&lang=en": the encoded name decodes to
    // "lang" and goes too. An absent or empty query gives just "lang=en".
    QStringList items;
    if (query && !query->isEmpty()) {
        for (const QString &item : query->split(u'&')) {
            const QString name = item.section(u'=', 0, 0);
            if (QUrl::fromPercentEncoding(name.toUtf8()) != QLatin1String("lang"))
                items.append(item);
        }
    }
    items.append(QStringLiteral("lang=") + code);
    return items.join(u'&');
}

} // namespace

namespace WalletPaymentLink {

const QStringList &allowedHosts()
{
    static const QStringList hosts = [] {
        QStringList out;
        for (const QString &host : QStringLiteral(WALLET_PAYMENT_HOSTS).split(u',', Qt::SkipEmptyParts))
            out.append(host.trimmed());
        // An entry of blanks only is empty after trimming; left in the list, it would match a link
        // whose host is empty.
        out.removeAll(QString());
        return out;
    }();
    return hosts;
}

std::optional<QUrl> url(const QString &link, const QString &endpoint, const QString &mode, WalletLanguage language)
{
    // A link starting with "//" is joined as well, so "//other/x" becomes a path under the
    // endpoint and cannot name a host of its own. The endpoint needs to come without a final
    // slash, or the path would start with "//checkout/" and miss the prefix below.
    const QString text = link.startsWith(u'/') ? endpoint + link : link;
    const std::optional<Components> parsed = parse(text);
    if (!parsed || !toUrl(text))
        return std::nullopt;
    Components c = *parsed;
    if (c.hasUserInfo)
        return std::nullopt;

    // An endpoint that does not parse has neither host nor port.
    const Components base = parse(endpoint).value_or(Components{});
    const bool ownCheckout = c.host == base.host && c.port == base.port && c.path.startsWith(QLatin1String("/checkout/"));
    const bool sandbox = mode == QLatin1String("sandbox");

    // An own checkout link in another mode, or with another scheme, is not refused here; it goes
    // on to the outside host test like the rest.
    if (ownCheckout && sandbox) {
        const bool https = c.scheme == QLatin1String("https");
        const bool loopback = c.scheme == QLatin1String("http") && c.host == QLatin1String("127.0.0.1");
        if (https || loopback) {
            c.query = withLanguage(c.query, WalletLanguages::code(language));
            return toUrl(join(c));
        }
    }
    const bool outsideAllowed = c.scheme == QLatin1String("https") && c.host && allowedHosts().contains(*c.host)
        && (!c.port || *c.port == 443);
    if (!outsideAllowed)
        return std::nullopt;
    // The text itself is used, not join(), so the query reaches the payment page exactly as it was
    // given.
    return toUrl(text);
}

} // namespace WalletPaymentLink

namespace WalletSupport {

QUrl telegramURL()
{
    static const QUrl url(QStringLiteral(WALLET_SUPPORT_CHAT_URL), QUrl::StrictMode);
    return url;
}

QUrl emailURL()
{
    static const QUrl url(QStringLiteral("mailto:") + QStringLiteral(WALLET_SUPPORT_EMAIL), QUrl::StrictMode);
    return url;
}

QUrl transactionURL(const QString &id)
{
    const QString message = L("Здравствуйте! Нужна помощь с операцией Dodazu. ID транзакции: {0}. Пожалуйста, проверьте её статус.", id);
    // Everything but the unreserved characters encoded, so an id holding "&"
    // or "#" cannot add query items or cut the message short.
    QUrl url = telegramURL();
    // Percent-encoding turns the UTF-8 bytes of the message into plain ASCII, so fromLatin1()
    // loses nothing. setQuery() replaces a query the chat address may have, and acts on a copy, so
    // the static URL stays as it was.
    url.setQuery(QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(message)), QUrl::StrictMode);
    return url;
}

} // namespace WalletSupport
