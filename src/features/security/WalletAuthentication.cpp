/*
 * Runs a browser sign-in from start page to credentials. signIn() makes a verifier and a state,
 * publishes a pending callback, opens the browser and suspends. receive() matches an incoming
 * address against the expected state, while cancel(), a lock or a failed opening ends the wait
 * without an address; all of them meet in finish(), which clears the pending fields and queues the
 * resumption. signIn() then checks the answer and posts the code with the verifier. Each sign-in
 * and each cancel() raises m_generation, and signIn() compares it after both waits.
 */
#include "features/security/WalletAuthentication.h"

#include "buildsettings.h"
#include "localization/L.h"
#include "model/Json.h"
#include "model/WalletCredentials.h"
#include "store/WalletClientError.h"
#include "store/WalletRunContext.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"
#include "store/WalletTransport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {
// QUrl lowercases scheme and host when parsing, so both constants must stay lowercase for
// callbackState() to match.
const QString kSignInScheme = u"velmorrantwallet"_s;
const QString callbackHost = u"oauth"_s;
constexpr qint64 exchangeTimeoutMs = 60'000;
constexpr qint64 exchangeIdleTimeoutMs = 20'000;

QString &webSiteOverride()
{
    // Shared by the whole process; while it is empty, startPage() uses the build's site.
    static QString site;
    return site;
}

// The messages are functions so that L() runs when an error is thrown, not once at load.
QString busyText()
{
    return L("Вход уже выполняется.");
}
QString preparationFailedText()
{
    return L("Не удалось подготовить безопасный вход.");
}
QString notFinishedText()
{
    return L("Вход не завершён. Окно браузера закрыто или вход отменён.");
}
QString foreignCallbackText()
{
    return L("Ответ входа не принадлежит этому запросу.");
}
QString refusedText()
{
    return L("Вход отменён или недоступен для этого провайдера/региона. Попробуйте другой способ.");
}
QString cancelledText()
{
    return L("Вход отменён.");
}
QString exchangeFailedText()
{
    return L("Не удалось завершить вход. Попробуйте войти снова.");
}

// The values of every query item named name, decoded.
QStringList itemValues(const QUrlQuery &query, const QString &name)
{
    return query.allQueryItemValues(name, QUrl::FullyDecoded);
}

// Secure random bytes in base64url; fails with the preparation text.
QString randomText(size_t bytes)
{
    QByteArray buffer(qsizetype(bytes), '\0');
    if (!WalletRunContext::systemRandom(reinterpret_cast<unsigned char *>(buffer.data()), bytes))
        throw WalletClientError::message(preparationFailedText());
    return WalletAuthentication::base64Url(buffer);
}

// The start page saw only the verifier's hash; the verifier itself first leaves here, which lets
// the service tie the code to this sign-in.
QByteArray exchangeBody(const QString &code, const QString &verifier)
{
    return QJsonDocument(QJsonObject{{u"code"_s, code}, {u"verifier"_s, verifier}}).toJson(QJsonDocument::Compact);
}

// The store may have gone while the browser was open; the session is then null.
QNetworkAccessManager *sessionOf(const QPointer<WalletStore> &store)
{
    return store ? store->session() : nullptr;
}
} // namespace

WalletAuthentication::WalletAuthentication(WalletStore *store, Opener opener, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_opener(opener ? std::move(opener) : Opener([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{
}

WalletAuthentication::~WalletAuthentication() = default;

QUrl WalletAuthentication::startPage()
{
    const QString site = webSiteOverride().isEmpty() ? QStringLiteral(WALLET_WEB_SITE) : webSiteOverride();
    QUrl url(site, QUrl::StrictMode);
    // Replaces whatever path the site address carries, so only its scheme, host and port matter.
    url.setPath(u"/api/auth/wallet/start.php"_s);
    return url;
}

void WalletAuthentication::overrideWebSite(const QString &site)
{
    webSiteOverride() = site;
}

QString WalletAuthentication::base64Url(const QByteArray &bytes)
{
    // Unpadded and URL-safe, so the text fits a query as it is: the single byte 0xFB gives "-w",
    // where plain base64 gives "+w==".
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString WalletAuthentication::challengeFor(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QString> WalletAuthentication::callbackState(const QUrl &url)
{
    // Anything after the host, such as a path, is not compared.
    if (!url.isValid() || url.scheme() != kSignInScheme || url.host() != callbackHost || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    const QStringList states = itemValues(query, u"state"_s);
    // A repeated item is ambiguous and gives none, as with "state=a&state=b"; "state=" gives an
    // empty text, which receive() turns away.
    if (states.size() != 1)
        return std::nullopt;
    return states.first();
}

QCoro::Task<WalletCredentials> WalletAuthentication::signIn(QString provider)
{
    // Checked before any field changes, so a refused call leaves the waiting sign-in intact.
    if ((provider != u"google"_s && provider != u"yandex"_s) || m_pending)
        throw WalletClientError::message(busyText());
    const qint64 generation = ++m_generation;
    // 64 bytes become 86 characters, within the 43 to 128 that PKCE allows for a verifier; the 32
    // bytes of the state become 43.
    const QString verifier = randomText(64);
    const QString state = randomText(32);

    QUrl start = startPage();
    QUrlQuery query;
    query.addQueryItem(u"provider"_s, provider);
    query.addQueryItem(u"challenge"_s, challengeFor(verifier));
    query.addQueryItem(u"state"_s, state);
    start.setQuery(query);

    auto callback = std::make_shared<Callback>();
    // Published before the browser opens, so that an answer arriving at once already finds its
    // sign-in. The local copy keeps the callback alive after finish() lets go of the member.
    m_pending = callback;
    m_pendingURL = start;
    m_expectedState = state;
    Q_EMIT waitingChanged();

    // The object can be destroyed during either wait, so self is tested before any member is read
    // again.
    QPointer<WalletAuthentication> self(this);
    // The customer's part, in the browser: a lock that falls meanwhile ends
    // the sign-in, as "Отменить вход" does, so that no later answer of the
    // browser is taken.
    std::optional<WalletStore::CustomerWait> waiting;
    if (m_store)
        waiting.emplace(m_store.data(), WalletStore::CustomerWait::Kind::Confirmation);
    const CancelToken ended = waiting ? waiting->token() : CancelToken();
    // The generation test keeps a lock that ends this wait from cancelling a later sign-in.
    const quint64 onLock = ended.onCancel([self, generation] {
        if (self && self->m_generation == generation)
            self->cancel();
    });
    // With nobody waiting yet, finish() only stores the empty result; the awaiter below is then
    // ready at once and the sign-in fails as not finished.
    if (!m_opener(start))
        finish(std::nullopt);

    // A named awaiter: a temporary one is destroyed twice
    // (docs/contributing.md, "Temporaries in coroutine bodies").
    Callback::Awaiter awaiter{callback};
    const std::optional<QUrl> url = co_await awaiter;
    // From here a lock no longer calls cancel(): the customer's part is over and only the exchange
    // remains.
    ended.removeCallback(onLock);
    waiting.reset();
    // Ended by the lock: nothing to tell the customer, who is not there.
    if (!self || ended.isCancelled())
        throw CancelledError();
    // Cancelled, or another sign-in began, after the callback came.
    if (generation != m_generation)
        throw WalletClientError::message(url ? cancelledText() : notFinishedText());
    if (!url)
        throw WalletClientError::message(notFinishedText());
    // Compared with the local copy, because finish() has already cleared m_expectedState.
    if (callbackState(*url) != state)
        throw WalletClientError::message(foreignCallbackText());
    const QUrlQuery answer(*url);
    if (answer.hasQueryItem(u"error"_s))
        throw WalletClientError::message(refusedText());
    const QStringList codes = itemValues(answer, u"code"_s);
    // Exactly one non-empty code is accepted; none, several or an empty one count as a refusal.
    if (codes.size() != 1 || codes.first().isEmpty())
        throw WalletClientError::message(refusedText());

    const auto &run = WalletRunContext::current();
    if (!run)
        throw WalletClientError::message(preparationFailedText());
    PreparedRequest prepared;
    prepared.request = QNetworkRequest(QUrl(WalletService::base() + u"/auth/exchange"_s, QUrl::StrictMode));
    prepared.request.setRawHeader("X-Dodazu-Run-ID", run->id.toLatin1());
    prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect is not followed, so code and verifier are not sent on to another address; its 3xx
    // status fails the check for 200 below.
    prepared.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The session is shared with the store: the exchange neither sends its cookies nor leaves new
    // ones in it.
    prepared.request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    prepared.request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    prepared.method = QByteArrayLiteral("POST");
    prepared.body = exchangeBody(codes.first(), verifier);
    prepared.timeoutMs = exchangeTimeoutMs;
    // Nothing arriving for this long ends the exchange as a transport failure.
    prepared.request.setTransferTimeout(int(exchangeIdleTimeoutMs));

    const TransportResponse response = co_await WalletTransport::data(sessionOf(m_store), std::move(prepared));
    // m_pending is empty during the exchange, so a new sign-in may have begun; its higher
    // generation makes this answer void.
    if (!self || generation != m_generation)
        throw WalletClientError::message(cancelledText());
    if (response.status != 200)
        throw WalletClientError::message(exchangeFailedText());
    co_return decodeJson<WalletCredentials>(response.body);
}

// True only when the address was taken. The first match empties m_pending, so the same address
// delivered twice is refused the second time.
bool WalletAuthentication::receive(const QUrl &url)
{
    if (!m_pending)
        return false;
    const std::optional<QString> state = callbackState(url);
    if (!state || state->isEmpty() || *state != m_expectedState)
        return false;
    finish(url);
    return true;
}

// Reuses the same state and challenge, so an answer from either browser page fits; the first to
// arrive wins.
void WalletAuthentication::openInBrowser()
{
    if (!m_pending || m_pendingURL.isEmpty())
        return;
    m_opener(m_pendingURL);
}

void WalletAuthentication::cancel()
{
    // Raised even when nothing is pending, since that is how an exchange already under way gets
    // its answer dropped.
    ++m_generation;
    finish(std::nullopt);
}

void WalletAuthentication::finish(std::optional<QUrl> url)
{
    if (!m_pending)
        return;
    // The fields are cleared before the signal, so a slot on waitingChanged() sees waiting() false
    // and may start a new sign-in.
    const std::shared_ptr<Callback> callback = std::move(m_pending);
    m_pending.reset();
    m_pendingURL.clear();
    m_expectedState.clear();
    callback->result = std::move(url);
    Q_EMIT waitingChanged();
    // Resumed from the event loop, never inside the caller (the lock run, a
    // hand-over from a second launch).
    if (const std::coroutine_handle<> waiter = std::exchange(callback->waiter, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}
