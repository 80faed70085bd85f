/*
 * Follows a request through its stages without sending anything: the base is checked, the search
 * text and body are encoded, the request is assembled, and an error status with its body is turned
 * into an exception. The later tests take such exceptions, built by hand or by the same error
 * reader, and ask three things of them: what they prove about a submission, what the customer
 * reads, and what the log may say. All tests share one overridden service base, set before the
 * first of them. Tests that change the run context have to put it back.
 */
#include "LogCapture.h"
#include "TestMain.h"

#include "features/money/MoneyLog.h"
#include "model/Json.h"
#include "platform/Cancellation.h"
#include "store/WalletClientError.h"
#include "store/WalletFailure.h"
#include "store/WalletRequest.h"
#include "store/WalletRunContext.h"
#include "store/WalletService.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Lets the two enums travel as QTest column values; the declarations have to stand at global
// scope, before the first column that uses them.
Q_DECLARE_METATYPE(WalletClientError::Kind)
Q_DECLARE_METATYPE(WalletFailure::Proof)

// The request's rules that need no network: which bases pass, how the search
// text and body are written, how error answers become failures, and what the
// customer reads for each kind of failure.
class WalletRequestTest : public QObject
{
    Q_OBJECT

    static constexpr auto service = "https://service.example";

private Q_SLOTS:
    // The service base is fixed for the whole run, so the rows and headers below do not depend on
    // the address the program normally uses.
    void initTestCase() { WalletService::overrideBaseForTests(QString::fromLatin1(service)); }
    void cleanupTestCase() { WalletService::overrideBaseForTests({}); }

    void acceptedBases_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("accepted");
        const QString local = u"http://127.0.0.1:8787"_s;
        QTest::newRow("service base, endpoint empty") << u"https://service.example"_s << QString() << true;
        QTest::newRow("service base, other endpoint") << u"https://service.example"_s << local << true;
        // The comparison is made on the text, not on parsed URLs, so a closing slash or a capital
        // letter in the host is enough to fail.
        QTest::newRow("service base with /") << u"https://service.example/"_s << QString() << false;
        QTest::newRow("service base, other case") << u"https://Service.example"_s << QString() << false;
        QTest::newRow("local = endpoint") << local << local << true;
        QTest::newRow("local without port") << u"http://127.0.0.1"_s << u"http://127.0.0.1"_s << true;
        // A local base may carry a path, as long as the endpoint carries the same one.
        QTest::newRow("local with path") << u"http://127.0.0.1:8787/api"_s << u"http://127.0.0.1:8787/api"_s << true;
        // Same host, other port: a local base has to be the very endpoint in use.
        QTest::newRow("local ≠ endpoint") << local << u"http://127.0.0.1:9999"_s << false;
        // From here on base and endpoint are equal, so a refusal can only come from the form of
        // the address.
        QTest::newRow("https on loopback") << u"https://127.0.0.1:8787"_s << u"https://127.0.0.1:8787"_s << false;
        QTest::newRow("upper-case scheme") << u"HTTP://127.0.0.1:8787"_s << u"HTTP://127.0.0.1:8787"_s << false;
        QTest::newRow("host name") << u"http://localhost:8787"_s << u"http://localhost:8787"_s << false;
        // Many systems resolve 127.1 to the loopback address, but only the full spelling is
        // accepted.
        QTest::newRow("short loopback form") << u"http://127.1:8787"_s << u"http://127.1:8787"_s << false;
        QTest::newRow("other address") << u"http://10.0.0.1:8787"_s << u"http://10.0.0.1:8787"_s << false;
        // What stands before the @ is user info and the host is evil.example. A check that merely
        // compared the beginning of the text would let this through.
        QTest::newRow("loopback as user info") << u"http://127.0.0.1@evil.example"_s << u"http://127.0.0.1@evil.example"_s << false;
    }

    void acceptedBases()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QFETCH(bool, accepted);
        QCOMPARE(WalletRequest::isAcceptedBase(base, endpoint), accepted);
    }

    // Stricter than the encoding of path segments: only ASCII letters and digits stay, and even
    // the marks - _ . ~ are encoded.
    void searchEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("letters and digits") << u"AZaz09"_s << QByteArray("AZaz09");
        QTest::newRow("hyphen") << u"a-b"_s << QByteArray("a%2Db");
        QTest::newRow("unreserved marks too") << u"_.~"_s << QByteArray("%5F%2E%7E");
        QTest::newRow("space") << u"a b"_s << QByteArray("a%20b");
        QTest::newRow("Cyrillic") << u"Ж"_s << QByteArray("%D0%96");
        // One character, but two UTF-16 units. It has to be converted as a pair to give these four
        // UTF-8 bytes; each half on its own has no valid encoding.
        QTest::newRow("emoji") << u"🎮"_s << QByteArray("%F0%9F%8E%AE");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void searchEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(WalletRequest::encodeSearch(text), encoded);
    }

    // Two requests from one session: the first goes to the session's endpoint, the second to the
    // service base. They differ in body, search text and authorization, so each header is seen
    // both present and absent.
    void preparedRequest()
    {
        const WalletRequest::Session session{u"http://127.0.0.1:8787"_s, u"tok"_s};
        // No base is given, so the session's endpoint is the target, and the path with its query
        // is appended to it unchanged.
        PreparedRequest local = WalletRequest::prepare(u"/v1/state?activities=1"_s, u"GET"_s, std::nullopt, std::nullopt, true, std::nullopt, session);
        QCOMPARE(local.request.url().toString(QUrl::FullyEncoded), u"http://127.0.0.1:8787/v1/state?activities=1"_s);
        QCOMPARE(local.method, QByteArray("GET"));
        QCOMPARE(local.timeoutMs, 60000);
        // The run id is meant for the service base alone and is left out for a local endpoint.
        QVERIFY(!local.request.hasRawHeader("X-Dodazu-Run-ID"));
        // Without a body there is no content type either.
        QVERIFY(!local.request.hasRawHeader("Content-Type"));
        QVERIFY(!local.body);
        QCOMPARE(local.request.rawHeader("Authorization"), QByteArray("Bearer tok"));

        // The base given here takes precedence over the session's endpoint, and the false keeps
        // the session's token out although there is one.
        PreparedRequest toService = WalletRequest::prepare(u"/auth/otp/start"_s, u"POST"_s, QJsonObject{}, QString::fromLatin1(service), false, u""_s, session);
        QCOMPARE(toService.request.rawHeader("X-Dodazu-Run-ID"), WalletRunContext::current()->id.toLatin1());
        QVERIFY(!toService.request.hasRawHeader("Authorization"));
        // An empty search text is not the same as none: the header is sent with an empty value.
        // rawHeader() returns an empty array for a missing header too, so this check is the one
        // that tells them apart.
        QVERIFY(toService.request.hasRawHeader("X-Dodazu-Search"));
        QCOMPARE(toService.request.rawHeader("X-Dodazu-Search"), QByteArray());
        QCOMPARE(toService.request.rawHeader("Content-Type"), QByteArray("application/json"));
        // An empty object is still a body and is written as "{}".
        QCOMPARE(*toService.body, QByteArray("{}"));
    }

    // These cases have to fail while the request is being prepared, before any network access, and
    // read like a lost connection.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("text");
        const QString connection = WalletRequest::connectionText();
        QTest::newRow("no endpoint yet") << u"/auth/me"_s << QString() << connection;
        // A scheme alone is text but names no host, so it is refused like a missing endpoint.
        QTest::newRow("endpoint without host") << u"/auth/me"_s << u"http://"_s << connection;
        QTest::newRow("joined text is no URL") << u"/a b"_s << u"http://127.0.0.1:8787"_s << connection;
        QTest::newRow("path not starting with / (would move the host)") << u"@evil.example/x"_s << u"http://127.0.0.1:8787"_s << connection;
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, path);
        QFETCH(QString, endpoint);
        QFETCH(QString, text);
        try {
            WalletRequest::prepare(path, u"GET"_s, std::nullopt, std::nullopt, true, std::nullopt, {endpoint, {}});
            QFAIL("prepared");
        } catch (const WalletClientError &error) {
            // Reported as an ordinary client error, so callers need no extra case for it.
            QCOMPARE(error.kind(), WalletClientError::Kind::Message);
            QCOMPARE(error.text(), text);
        }
    }

    void missingRunIdFailsOnlyTowardsTheService()
    {
        // The typed empty optional says "there is no run context"; the bare nullopt in the guard
        // below lifts the override again.
        WalletRunContext::overrideCurrentForTests(std::optional<WalletRunContext>());
        // A failed check returns early from the function. The guard still runs then, so that later
        // tests find a run id.
        const auto restore = qScopeGuard([] { WalletRunContext::overrideCurrentForTests(std::nullopt); });
        try {
            // With the service as target, a missing run id stops the request instead of sending it
            // without the header.
            WalletRequest::prepare(u"/auth/me"_s, u"GET"_s, std::nullopt, QString::fromLatin1(service), true, std::nullopt, {});
            QFAIL("prepared without a run id");
        } catch (const WalletClientError &error) {
            QCOMPARE(error.text(), u"Не удалось подготовить безопасный вход."_s);
        }
        // The same call towards a local endpoint goes through, since the id would not be sent
        // there anyway.
        const WalletRequest::Session local{u"http://127.0.0.1:1"_s, {}};
        QVERIFY(!WalletRequest::prepare(u"/auth/me"_s, u"GET"_s, std::nullopt, std::nullopt, true, std::nullopt, local)
                     .request.hasRawHeader("X-Dodazu-Run-ID"));
    }

    void bodyThatJsonCannotExpress()
    {
        // The NaN sits inside an array, so looking at the top-level members is not enough. Qt's
        // own writer would put null in its place without a word, and the amount would be lost.
        const QJsonObject body{{u"amount"_s, QJsonArray{1, std::nan("")}}};
        QVERIFY_THROWS_EXCEPTION(JsonEncodeError, WalletRequest::encodeBody(body));
        // The result is compact, has its keys in sorted order and leaves the slash unescaped, so
        // equal objects give equal bytes.
        QCOMPARE(WalletRequest::encodeBody(QJsonObject{{u"b"_s, 1}, {u"a"_s, u"x/y"_s}}), QByteArray(R"({"a":"x/y","b":1})"));
    }

    // Status and code together choose the kind of error; the text comes from the "error" member
    // when there is one, else from a fixed sentence.
    void errorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<WalletClientError::Kind>("kind");
        QTest::addColumn<QString>("text");
        using K = WalletClientError::Kind;
        const QString stale = u"Расчёт устарел. Рассчитайте сумму снова."_s;
        const QString down = u"Dodazu временно недоступен. Проверьте интернет и попробуйте позже."_s;
        // Without a text of its own, a rejected quote gets the sentence about an outdated
        // calculation, not the general one about the service being down.
        QTest::newRow("409 quote expired, no text") << 409 << QByteArray(R"({"code":"quote_expired_before_init"})") << K::QuoteRejected << stale;
        QTest::newRow("409 promo, with text") << 409 << QByteArray(R"({"code":"promo_unavailable_before_init","error":"Промокод закончился"})") << K::QuoteRejected << u"Промокод закончился"_s;
        // An empty text is still a text: it is kept and not replaced by the fixed sentence.
        QTest::newRow("409 catalogue") << 409 << QByteArray(R"({"code":"catalogue_quote_rejected_before_init","error":""})") << K::QuoteRejected << QString();
        QTest::newRow("409 other code") << 409 << QByteArray(R"({"code":"busy","error":"Занято"})") << K::Message << u"Занято"_s;
        QTest::newRow("409 no code") << 409 << QByteArray("{}") << K::Message << down;
        // The quote codes have this meaning under 409 only; with another status the answer is an
        // ordinary message.
        QTest::newRow("400 quote code") << 400 << QByteArray(R"({"code":"quote_expired_before_init"})") << K::Message << down;
        QTest::newRow("403 reauth") << 403 << QByteArray(R"({"code":"reauth_required","error":"Подтвердите вход"})") << K::ReauthRequired << u"Подтвердите вход"_s;
        // A demand to confirm the sign-in needs a text to show. Without one it becomes an ordinary
        // message.
        QTest::newRow("403 reauth without text") << 403 << QByteArray(R"({"code":"reauth_required"})") << K::Message << down;
        QTest::newRow("403 other code") << 403 << QByteArray(R"({"code":"forbidden","error":"Нельзя"})") << K::Message << u"Нельзя"_s;
        // The same holds for this code outside 403: the text is kept, the special kind is not.
        QTest::newRow("401 reauth code") << 401 << QByteArray(R"({"code":"reauth_required","error":"x"})") << K::Message << u"x"_s;
        // The body is read as an object of strings. One member of another type spoils the whole
        // reading, so the valid code and text beside it are lost as well and the answer counts as
        // empty.
        QTest::newRow("number member: nothing read") << 409 << QByteArray(R"({"code":"quote_expired_before_init","error":"x","n":1})") << K::Message << down;
        QTest::newRow("null member: nothing read") << 403 << QByteArray(R"({"code":"reauth_required","error":"x","n":null})") << K::Message << down;
        QTest::newRow("list body") << 500 << QByteArray(R"(["error"])") << K::Message << down;
        QTest::newRow("plain text body") << 502 << QByteArray("Bad Gateway") << K::Message << down;
        QTest::newRow("empty body") << 500 << QByteArray() << K::Message << down;
        QTest::newRow("redirect") << 302 << QByteArray("moved") << K::Message << down;
        // Status 0 stands for an answer that is not HTTP; its body is read all the same.
        QTest::newRow("not HTTP") << 0 << QByteArray(R"({"error":"x"})") << K::Message << u"x"_s;
    }

    void errorAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(WalletClientError::Kind, kind);
        QFETCH(QString, text);
        try {
            WalletRequest::throwErrorAnswer(status, body);
        } catch (const WalletClientError &error) {
            QCOMPARE(error.kind(), kind);
            QCOMPARE(error.text(), text);
            // what() carries the same text in UTF-8, so code that knows only std::exception sees
            // it too.
            QCOMPARE(QString::fromUtf8(error.what()), text);
            QCOMPARE(error.status(), status);
            // Leaving here is the passing case; the failure below is reached when nothing was
            // thrown.
            return;
        }
        QFAIL("no WalletClientError");
    }

    void answerCarriesItsCodeAndAClippedText()
    {
        const QString longText = QString(600, QChar(u'ж'));
        try {
            WalletRequest::throwErrorAnswer(422, QJsonDocument(QJsonObject{{u"error"_s, longText}, {u"code"_s, u"idempotency_mismatch"_s}}).toJson());
        } catch (const WalletClientError &error) {
            QCOMPARE(error.code(), u"idempotency_mismatch"_s);
            // The ellipsis counts towards the limit, so a clipped text is exactly as long as
            // allowed.
            QCOMPARE(error.text().size(), WalletRequest::serviceTextLimit);
            QVERIFY(error.text().endsWith(QChar(0x2026)));
            // Without the ellipsis, the rest has to be the unchanged beginning of the service's
            // text.
            QVERIFY(longText.startsWith(error.text().chopped(1)));
        }
        // A local failure has neither.
        QCOMPARE(WalletClientError::message(u"x"_s).status(), 0);
        QVERIFY(WalletClientError::message(u"x"_s).code().isEmpty());
        // Never half a character.
        const QString emoji = QString(498, u'a') + u"😀😀"_s;
        // 498 letters and two emoji of two UTF-16 units each make 502. A cut after 499 would leave
        // half of the first emoji, so that half goes too, and 498 letters plus the ellipsis
        // remain.
        QCOMPARE(WalletRequest::clipServiceText(emoji), QString(498, u'a') + QChar(0x2026));
        const QString exact(WalletRequest::serviceTextLimit, u'a');
        // A text exactly at the limit is left alone and gets no ellipsis.
        QCOMPARE(WalletRequest::clipServiceText(exact), exact);
    }

    // Which failures end a purchase attempt for good.
    // What an answer to a submission under an idempotency key proves, on
    // the key's first send and sent again: only a proof frees a submission
    // in doubt.
    void submissionProofs_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        // On a first send a refusal proves that nothing was made. Sent again under the same key,
        // the refusal speaks for this sending only: the earlier one may have gone through with its
        // answer lost. That is why many rows turn from NotMade to InDoubt.
        QTest::addColumn<WalletFailure::Proof>("first");
        QTest::addColumn<WalletFailure::Proof>("again");
        // Runs status and body through the real error reader, so the rows also depend on how
        // answers are classified there. A null pointer comes back if nothing was thrown.
        const auto answer = [](int status, const char *body) {
            try {
                WalletRequest::throwErrorAnswer(status, body);
            } catch (...) {
                return std::current_exception();
            }
            return std::exception_ptr();
        };
        using P = WalletFailure::Proof;
        using TK = TransportError::Kind;
        // A null pointer means that no failure happened, and so stands for success.
        QTest::newRow("2xx") << std::exception_ptr() << P::Made << P::Made;
        for (const char *code : {"quote_expired_before_init", "promo_unavailable_before_init", "catalogue_quote_rejected_before_init"})
            QTest::newRow(code) << answer(409, QByteArray("{\"code\":\"") + code + "\"}") << P::NotMade << P::NotMade;
        QTest::newRow("400") << answer(400, R"({"error":"Сумма больше лимита","code":"limit"})") << P::NotMade << P::NotMade;
        // Not the service's own refusal: sent again, it proves nothing.
        QTest::newRow("400 gateway page") << answer(400, "<html>Bad Request</html>") << P::NotMade << P::InDoubt;
        // A code known to be a final business refusal settles the matter even for a repeated send.
        QTest::newRow("409 business") << answer(409, R"({"error":"Тариф уже подключён","code":"plan_active"})") << P::NotMade << P::NotMade;
        // A code the program does not know may be a concurrency answer
        // about an order still completing: only a first send is refused.
        QTest::newRow("409 unknown code") << answer(409, R"({"error":"Повторите позже","code":"order_locked"})") << P::NotMade << P::InDoubt;
        QTest::newRow("409 not cancellable") << answer(409, R"({"error":"x","code":"order_not_cancellable"})") << P::NotMade << P::InDoubt;
        // In doubt from the start: another request with this key is still at work and may yet
        // succeed.
        QTest::newRow("409 in progress") << answer(409, R"({"error":"Запрос уже обрабатывается","code":"idempotency_in_progress"})") << P::InDoubt << P::InDoubt;
        // Without a code there is no telling a refusal from work in progress, so a bare 409 frees
        // nothing, not even on the first send.
        QTest::newRow("409 without a code") << answer(409, R"({"error":"Конфликт"})") << P::InDoubt << P::InDoubt;
        // A session can end between two sends, so a 401 on the second says nothing about what the
        // first one did.
        QTest::newRow("401") << answer(401, R"({"error":"Войдите снова","code":"unauthorized"})") << P::NotMade << P::InDoubt;
        QTest::newRow("403 gateway") << answer(403, "<html>Forbidden</html>") << P::NotMade << P::InDoubt;
        QTest::newRow("403 reauth") << answer(403, R"({"error":"Подтвердите вход","code":"reauth_required"})") << P::NotMade << P::InDoubt;
        QTest::newRow("404") << answer(404, "{}") << P::NotMade << P::InDoubt;
        QTest::newRow("408") << answer(408, "{}") << P::NotMade << P::InDoubt;
        QTest::newRow("422 key used") << answer(422, R"({"error":"x","code":"idempotency_key_reused"})") << P::NotMade << P::InDoubt;
        QTest::newRow("425") << answer(425, "{}") << P::NotMade << P::InDoubt;
        QTest::newRow("429") << answer(429, "{}") << P::NotMade << P::InDoubt;
        // A server error may come after the order was already made, so no 5xx counts as a refusal.
        QTest::newRow("500") << answer(500, R"({"error":"x"})") << P::InDoubt << P::InDoubt;
        QTest::newRow("503") << answer(503, "") << P::InDoubt << P::InDoubt;
        QTest::newRow("redirect") << answer(302, "") << P::InDoubt << P::InDoubt;
        // The request may have arrived and been carried out although no answer came back.
        QTest::newRow("time-out") << std::make_exception_ptr(TransportError(TK::TimedOut, QNetworkReply::TimeoutError, {})) << P::InDoubt << P::InDoubt;
        QTest::newRow("connection lost") << std::make_exception_ptr(TransportError(TK::ConnectionLost, QNetworkReply::RemoteHostClosedError, {})) << P::InDoubt << P::InDoubt;
        // A bare decoding error does not say which status the answer had. The type used below
        // does, and that is what turns doubt into proof.
        QTest::newRow("undecodable answer") << std::make_exception_ptr(JsonDecodeError(u"x"_s)) << P::InDoubt << P::InDoubt;
        // The service answered in 2xx: the order exists, only its
        // description is lost.
        QTest::newRow("2xx that does not decode") << std::make_exception_ptr(UndecodableAnswer(u"x"_s, u"/v1/orders"_s)) << P::Made << P::Made;
        // Cancelling ends the waiting; it does not take back a request already sent.
        QTest::newRow("cancellation") << std::make_exception_ptr(CancelledError()) << P::InDoubt << P::InDoubt;
        // Nothing left the program this time, which settles a first send but not an earlier one.
        QTest::newRow("refused here, before sending") << std::make_exception_ptr(WalletClientError::message(u"Войдите в свой Dodazu"_s)) << P::NotMade << P::InDoubt;
    }
    void submissionProofs()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(WalletFailure::Proof, first);
        QFETCH(WalletFailure::Proof, again);
        // The failure is classified once and asked twice: whether it was a first or a repeated
        // send is an argument, not part of the failure.
        const WalletFailure what = WalletFailure::of(failure);
        QCOMPARE(what.proof(WalletFailure::Sending::First), first);
        QCOMPARE(what.proof(WalletFailure::Sending::Again), again);
    }

    // There are three outcomes: client errors show the text they carry, transport errors of any
    // kind ask to check the connection, and the rest gets the general sentence.
    void customerMessages_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        const QString noConnection = u"Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."_s;
        const QString general = u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s;
        using TK = TransportError::Kind;
        QTest::newRow("message") << std::make_exception_ptr(WalletClientError::message(u"Войдите в свой Dodazu"_s)) << u"Войдите в свой Dodazu"_s;
        QTest::newRow("quote rejected") << std::make_exception_ptr(WalletClientError::quoteRejected(u"Расчёт устарел"_s)) << u"Расчёт устарел"_s;
        QTest::newRow("reauth") << std::make_exception_ptr(WalletClientError::reauthRequired(u"Подтвердите"_s)) << u"Подтвердите"_s;
        // customerMessage() passes an empty text on unchanged; shownText(), checked in the same
        // row, puts the general sentence in its place.
        QTest::newRow("empty text stays empty") << std::make_exception_ptr(WalletClientError::message(QString())) << QString();
        QTest::newRow("no connection") << std::make_exception_ptr(TransportError(TK::NotConnected, QNetworkReply::TemporaryNetworkFailureError, {})) << noConnection;
        QTest::newRow("time-out") << std::make_exception_ptr(TransportError(TK::TimedOut, QNetworkReply::TimeoutError, {})) << noConnection;
        QTest::newRow("bad server response") << std::make_exception_ptr(TransportError(TK::Other, QNetworkReply::ProtocolFailure, {})) << noConnection;
        QTest::newRow("decoding") << std::make_exception_ptr(JsonDecodeError(u"x"_s)) << general;
        QTest::newRow("encoding") << std::make_exception_ptr(JsonEncodeError("x")) << general;
        QTest::newRow("cancellation") << std::make_exception_ptr(CancelledError()) << general;
        QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("x")) << general;
        // C++ can throw values of any type, so catching std::exception alone would miss this one.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << general;
    }

    void customerMessages()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        QCOMPARE(WalletClientError::customerMessage(failure), text);
        // The card never shows nothing for a failure.
        const QString general = u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s;
        QCOMPARE(WalletFailure::of(failure).shownText(), text.isEmpty() ? general : text);
    }

    // What the log says of a failure the customer is not shown: kind,
    // status, service code, path, transport kind; never the carried text
    // (here one that repeats a PIN); nothing at all for a cancellation.
    void failureLogLines_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("line");
        using TK = TransportError::Kind;
        // Takes the error by value and as its own type, so the path is set on a copy and the
        // exception pointer keeps the full class instead of a sliced base.
        const auto pathed = [](auto error, const QString &path) {
            error.setRequestPath(path);
            return std::make_exception_ptr(error);
        };
        // Given to the rows as the carried text; its digits are what the last check of the test
        // searches the log for.
        const QString secret = u"ПИН 4821 неверен"_s;
        QTest::newRow("service answer")
            << pathed(WalletClientError(WalletClientError::Kind::Message, secret, 503, u"busy"_s), u"/v1/state"_s)
            << u"polling: kind=client status=503 code=\"busy\" path=/v1/state"_s;
        QTest::newRow("quote rejected")
            << pathed(WalletClientError(WalletClientError::Kind::QuoteRejected, secret, 409, u"quote_expired_before_init"_s), u"/v1/orders"_s)
            << u"polling: kind=quote-rejected status=409 code=\"quote_expired_before_init\" path=/v1/orders"_s;
        QTest::newRow("re-confirmation demanded")
            << pathed(WalletClientError(WalletClientError::Kind::ReauthRequired, secret, 403, u"reauth_required"_s), u"/auth/pin/unlock"_s)
            << u"polling: kind=reauth-required status=403 code=\"reauth_required\" path=/auth/pin/unlock"_s;
        // The code comes from outside the program. The space and the line break each become a
        // question mark, so it cannot start a log line of its own.
        QTest::newRow("a code that is no identifier")
            << pathed(WalletClientError(WalletClientError::Kind::Message, secret, 500, u"a b\nc"_s), u"/v1/state"_s)
            << u"polling: kind=client status=500 code=\"a?b?c\" path=/v1/state"_s;
        // Fields without a value are left out: there is no code and no path, while status 0 is
        // written and marks a local decision.
        QTest::newRow("decided locally")
            << std::make_exception_ptr(WalletClientError::message(secret)) << u"polling: kind=client status=0"_s;
        QTest::newRow("no answer")
            << pathed(TransportError(TK::TimedOut, QNetworkReply::TimeoutError, secret), u"/v1/display-rates"_s)
            << u"polling: kind=transport transport=timed-out path=/v1/display-rates"_s;
        QTest::newRow("connection lost")
            << pathed(TransportError(TK::ConnectionLost, QNetworkReply::RemoteHostClosedError, secret), u"/auth/me"_s)
            << u"polling: kind=transport transport=connection-lost path=/auth/me"_s;
        // The type name stands in for the message, which is not logged because it may repeat parts
        // of the answer.
        QTest::newRow("unreadable answer") << std::make_exception_ptr(JsonDecodeError(secret))
                                           << u"polling: kind=other type=JsonDecodeError"_s;
        // This type brings its path along in the constructor, so it needs no helper to set one.
        QTest::newRow("unreadable answer in 2xx") << std::make_exception_ptr(UndecodableAnswer(secret, u"/v1/orders"_s))
                                                  << u"polling: kind=other type=UndecodableAnswer answer=2xx path=/v1/orders"_s;
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << u"polling: kind=other type=int"_s;
        // An empty expected line means that nothing may be logged at all.
        QTest::newRow("cancellation") << std::make_exception_ptr(CancelledError()) << QString();
        QTest::newRow("no failure") << std::exception_ptr() << QString();
    }

    void failureLogLines()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, line);
        // Has to exist before the call that logs; it is set up for this one category.
        LogCapture log({u"wallet.money"_s});
        // Logging also hands back the classified failure, which has to agree with classifying the
        // same exception directly.
        const WalletFailure what = logFailure(lcWalletMoney, "polling", failure);
        QCOMPARE(what.kind, WalletFailure::of(failure).kind);
        // The whole list is compared, so a second line would fail the test as well.
        QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{u"wallet.money: "_s + line});
        QVERIFY(!log.lines().join(u'\n').contains(u"4821"_s));
    }

    // Sorts Qt's network errors into those that count as a failed connection and those that do
    // not; the flag column holds the expected answer.
    void transportKinds_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("code");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("connection lost") << QNetworkReply::RemoteHostClosedError << true;
        QTest::newRow("offline") << QNetworkReply::TemporaryNetworkFailureError << true;
        QTest::newRow("network session") << QNetworkReply::NetworkSessionFailedError << true;
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << true;
        QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << true;
        QTest::newRow("TLS") << QNetworkReply::SslHandshakeFailedError << true;
        // A time-out is kept apart from the connection failures here, although the customer reads
        // the same sentence for both.
        QTest::newRow("connect time-out") << QNetworkReply::TimeoutError << false;
        QTest::newRow("bad response") << QNetworkReply::ProtocolFailure << false;
        // Qt's catch-all network code is counted as a connection failure too.
        QTest::newRow("network unreachable") << QNetworkReply::UnknownNetworkError << true;
    }

    void transportKinds()
    {
        QFETCH(QNetworkReply::NetworkError, code);
        QFETCH(bool, repeated);
        // The kind is derived from the code instead of written in the row, so the mapping and the
        // question asked of it are tested together.
        QCOMPARE(TransportError(TransportError::kindOf(code), code, {}).isConnectionFailure(), repeated);
    }
};

WALLET_TEST_GUILESS_MAIN(WalletRequestTest)
#include "tst_walletrequest.moc"
