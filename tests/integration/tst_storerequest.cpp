/*
 * Drives the request path of WalletStore end to end over loopback and checks both sides of it: the
 * bytes and counts a local server saw, and the value or error the caller got. A fresh store is
 * built for each data row, then pointed at the double either as the service base or as a plain
 * local base, because the two differ in the run id header. Endpoint, user and token are written
 * straight into the store, so the requests counted are the ones under test. Calls are either run
 * to their end with runTask or held as Pending, which lets a test cancel, change identity or move
 * a fake clock while the send is in flight. Server, base override, proxy and clock outlive a
 * single call, so tests put them back through init(), cleanup() or scope guards.
 */
#include "StoreWriter.h"
#include "FakeClock.h"
#include "RawHttpCapture.h"
#include "ServiceDouble.h"
#include "TaskRunner.h"
#include "TestMain.h"

#include "model/WalletUser.h"
#include "store/BooleanMap.h"
#include "store/WalletClientError.h"
#include "store/WalletPaths.h"
#include "store/WalletRunContext.h"
#include "store/WalletService.h"
#include "store/WalletStore.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// WalletStore::request against the service double over loopback: what goes
// on the wire, what comes back, and what never leaves the client.
class StoreRequestTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Lives for one data row: init() builds it and cleanup() drops it. storeGoneWhileWaiting()
    // empties it early, so code running after that test body must accept a null pointer.
    std::unique_ptr<WalletStore> m_store;

    // Must carry the same id, name and email as the account init() adds to the double:
    // decodesSuccessfulAnswers() compares the decoded user with this one.
    static WalletUser anna() { return WalletUser{u"u1"_s, u"Анна"_s, u"anna@example.com"_s}; }

    // The double as a local base: endpoint equal to it, no run id sent.
    void useLocalBase()
    {
        // Moves the service base away from the double, so the double's address can only pass as a
        // local base. The .invalid domain is reserved and never resolves.
        WalletService::overrideBaseForTests(u"https://service.invalid"_s);
        // A local base gets no run id header, so the double has to answer without one.
        m_service.setRequireRunId(false);
        StoreWriter(*m_store).setEndpoint(m_service.baseUrl());
    }
    // The double as the service itself.
    void useServiceBase()
    {
        // Here the endpoint and the service base are the same address, which is the case where the
        // run id header is expected.
        m_service.useAsServiceBase();
        StoreWriter(*m_store).setEndpoint(m_service.baseUrl());
    }
    // Sends nothing, so request counts in the tests start at the call under test. The token has to
    // match the one init() registers, or the double would not know the account.
    void signIn()
    {
        StoreWriter(*m_store).setUser(anna());
        StoreWriter(*m_store).setClientToken(u"token-1"_s);
    }

    // Returns the running call without waiting for it, so a test can act between the send and the
    // answer. The call is authenticated; /auth/me lies outside the sign-in gate, so it is sent for
    // a signed-out store too.
    Pending<WalletIdentityResponse> me(std::optional<QString> baseURL = {}, CancelToken cancel = {})
    {
        return Pending<WalletIdentityResponse>(
            m_store->request<WalletIdentityResponse>(u"/auth/me"_s, u"GET"_s, {}, baseURL, true, {}, cancel));
    }

    // Sets no method and no number of uses: the answer serves GET and POST alike, and more than
    // once, as statusAndBody() needs for its two calls to one path.
    void program(const QString &path, int status, const QByteArray &body, int delayMs = 0)
    {
        ServiceDouble::Answer answer;
        answer.path = path;
        answer.status = status;
        answer.body = body;
        answer.delayMs = delayMs;
        m_service.program(answer);
    }

    // Waits until the double has seen n requests.
    // An answer the double holds back for longer than a test waits: the
    // call must end by the fake clock's time-out or a cancellation first.
    static constexpr int lateAnswerMs = 60000;

    // Waiting here also runs the event loop, without which the request would not leave. It returns
    // false when the time is up, so wrap it in QVERIFY. More than n requests also satisfy it;
    // tests that care about the exact number compare it afterwards.
    bool received(int n)
    {
        return QTest::qWaitFor([&] { return m_service.requests().size() >= n; }, WalletTestMain::waitMs);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    // Qt Test runs this before each data row, not just once per function, so requests and
    // programmed answers of one row don't reach the next. The account is added after the reset,
    // which would otherwise undo it.
    void init()
    {
        m_service.reset();
        m_service.addAccount(u"u1"_s, u"Анна"_s, u"anna@example.com"_s, u"token-1"_s);
        m_store = std::make_unique<WalletStore>();
    }

    // Qt Test calls this even when a row failed, so an overridden base does not leak into the next
    // row. The store goes first, while the base it worked with is still in force.
    void cleanup()
    {
        m_store.reset();
        WalletService::overrideBaseForTests({});
    }

    // Each row leaves out the sign-in in another way. Neither asking for no bearer nor naming the
    // service base explicitly opens the gate, and a stored user and token do not count while
    // browsing as a guest.
    void signInGate_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("serviceBaseGiven");
        QTest::newRow("nobody signed in") << false << true << false;
        QTest::newRow("guest with a user") << true << true << false;
        QTest::newRow("without bearer") << false << false << false;
        QTest::newRow("base given") << false << true << true;
    }

    void signInGate()
    {
        QFETCH(bool, guest);
        QFETCH(bool, authenticated);
        QFETCH(bool, serviceBaseGiven);
        useServiceBase();
        if (guest) {
            signIn();
            StoreWriter(*m_store).setBrowsingAsGuest(true);
        }
        // Created after the store has been set up, so the single signal expected below can only
        // come from the refused request.
        QSignalSpy shown(m_store.get(), &WalletStore::showSignInChanged);
        const auto base = serviceBaseGiven ? std::optional(m_service.baseUrl()) : std::nullopt;
        const auto call = runTask(m_store->requestData(u"/v1/state?activities=1"_s, u"GET"_s, {}, base, authenticated, {}));
        QVERIFY(call.done());
        const auto *error = call.failure<WalletClientError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), WalletClientError::Kind::Message);
        QCOMPARE(error->text(), u"Войдите в свой Dodazu"_s);
        QVERIFY(m_store->showSignIn());
        QCOMPARE(shown.size(), 1);
        QVERIFY(m_service.requests().isEmpty());
    }

    // The gate looks for the exact prefix "/v1/". "/v1" lacks the closing slash and "/V1/state"
    // differs in case, so both pass without a signed-in user.
    void pathsOutsideTheGateAreSent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("/auth/") << u"/auth/me"_s;
        QTest::newRow("no slash after v1") << u"/v1"_s;
        QTest::newRow("upper-case V") << u"/V1/state"_s;
    }

    void pathsOutsideTheGateAreSent()
    {
        QFETCH(QString, path);
        useServiceBase();
        // The outcome is left aside on purpose: the double may answer these paths with an error,
        // and what counts is that the request went out.
        runTask(m_store->requestData(path, u"GET"_s, {}, {}, true, {}));
        const auto sent = m_service.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target, path);
        QVERIFY(!m_store->showSignIn());
    }

    // Ids built into paths reach the wire as one encoded segment of the path
    // they were meant for; a refused id sends nothing.
    void idsStayOneSegmentOnTheWire_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("target"); // empty: nothing may be sent
        QTest::newRow("climbing out") << u"../../auth/logout"_s << u"/v1/orders/..%2F..%2Fauth%2Flogout"_s;
        // "?" and "#" would end the path and start a query or fragment; as %3F and %23 they stay
        // part of the id.
        QTest::newRow("query and fragment") << u"op?x=1#y"_s << u"/v1/orders/op%3Fx%3D1%23y"_s;
        QTest::newRow("space and Cyrillic") << u"Ж 1"_s << u"/v1/orders/%D0%96%201"_s;
        // An id that already looks encoded is encoded again: its "%" becomes %25, giving %252F.
        // Decoding once on the server then returns "%2F", the id as given, and not a slash.
        QTest::newRow("percent") << u"%2F"_s << u"/v1/orders/%252F"_s;
        // Dots are not changed by percent-encoding, so ".." would remain a step up to the parent
        // path. That is why this id is refused where the others are encoded.
        QTest::newRow("dots") << u".."_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void idsStayOneSegmentOnTheWire()
    {
        QFETCH(QString, id);
        QFETCH(QString, target);
        useLocalBase();
        signIn();
        // The path is built inside the coroutine, so an exception from WalletPaths::order ends up
        // as the failure of the task and can be read from the call. Store and id are parameters
        // because those are copied into the coroutine frame, while captures would stay in the
        // lambda object.
        const auto call = runTask([](WalletStore *store, QString id) -> QCoro::Task<QByteArray> {
            co_return co_await store->requestData(WalletPaths::order(id), u"GET"_s, {}, {}, true, {});
        }(m_store.get(), id));
        QVERIFY(call.done());
        const auto sent = m_service.requests();
        if (target.isEmpty()) {
            QVERIFY(sent.isEmpty());
            QCOMPARE(call.failure<WalletClientError>()->text(),
                     u"Не удалось завершить действие. Попробуйте ещё раз. Если проблема сохраняется, напишите в поддержку."_s);
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target, target);
    }

    // A request is sent when its base is the service base or a local base equal to the endpoint.
    // The remaining rows are near misses, and they must fail before anything is sent.
    void bases_data()
    {
        QTest::addColumn<QString>("endpoint"); // "@" stands for the double's base
        QTest::addColumn<QString>("baseURL");  // empty: none given
        QTest::addColumn<bool>("asService");
        QTest::addColumn<QString>("target");   // empty: nothing may be sent
        QTest::addColumn<bool>("runId");
        // With an empty endpoint the base handed to the call is enough, as long as it is the
        // service base itself.
        QTest::newRow("service base, endpoint empty") << QString() << u"@"_s << true << u"/auth/me"_s << true;
        QTest::newRow("service base as endpoint") << u"@"_s << QString() << true << u"/auth/me"_s << true;
        QTest::newRow("local base = endpoint") << u"@"_s << QString() << false << u"/auth/me"_s << false;
        // The request path is appended to the path of the base: "/api" and "/auth/me" make
        // "/api/auth/me".
        QTest::newRow("local base with a path") << u"@/api"_s << QString() << false << u"/api/auth/me"_s << false;
        // The double would be reachable at the given base, yet the call is refused since the
        // store's endpoint names another port.
        QTest::newRow("local base ≠ endpoint") << u"http://127.0.0.1:1"_s << u"@"_s << false << QString() << false;
        QTest::newRow("endpoint empty") << QString() << QString() << false << QString() << false;
        // Bases are compared as text, so one added slash already makes this a different address
        // from the service base.
        QTest::newRow("service base followed by /") << QString() << u"@/"_s << true << QString() << false;
        // Ends in ":@", so only the port is filled in. The address is the double's own, and the
        // scheme alone causes the refusal.
        QTest::newRow("https on loopback") << u"https://127.0.0.1:@"_s << QString() << false << QString() << false;
        QTest::newRow("host name for loopback") << u"http://localhost:@"_s << QString() << false << QString() << false;
    }

    void bases()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, baseURL);
        QFETCH(bool, asService);
        QFETCH(QString, target);
        QFETCH(bool, runId);
        const auto expand = [this](QString text) {
            if (text.endsWith(u":@"_s))
                return text.chopped(1) + QString::number(m_service.port());
            return text.replace(u"@"_s, m_service.baseUrl());
        };
        if (asService) {
            m_service.useAsServiceBase();
        } else {
            WalletService::overrideBaseForTests(u"https://service.invalid"_s);
            m_service.setRequireRunId(false);
        }
        signIn();
        StoreWriter(*m_store).setEndpoint(expand(endpoint));
        // An empty column means that no base is passed at all, which makes the store fall back to
        // its endpoint; it does not mean a base that is empty.
        const auto base = baseURL.isEmpty() ? std::nullopt : std::optional(expand(baseURL));
        const auto call = runTask(m_store->requestData(u"/auth/me"_s, u"GET"_s, {}, base, true, {}));
        const auto sent = m_service.requests();
        if (target.isEmpty()) {
            QVERIFY(sent.isEmpty());
            QVERIFY(call.failure<WalletClientError>());
            QCOMPARE(call.failure<WalletClientError>()->text(),
                     u"Не удалось подключиться к Dodazu. Перезапустите приложение или обратитесь в поддержку."_s);
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target, target);
        // Checked in both directions: the header has to be there for the service and has to be
        // missing for a local base.
        QCOMPARE(sent[0].hasHeader(u"X-Dodazu-Run-ID"_s), runId);
        if (runId) {
            QCOMPARE(sent[0].header(u"X-Dodazu-Run-ID"_s), WalletRunContext::current()->id);
            QVERIFY(call.succeeded()); // the double checked the run id and the token
        }
    }

    void noRunIdMeansNothingSentToTheService()
    {
        useServiceBase();
        // An empty optional of the context type stands for "there is no run", while the bare
        // nullopt in the guard removes the override. The guard also runs when a QCOMPARE leaves
        // the function early, so later tests get their run id back.
        WalletRunContext::overrideCurrentForTests(std::optional<WalletRunContext>());
        const auto restore = qScopeGuard([] { WalletRunContext::overrideCurrentForTests(std::nullopt); });
        const auto call = runTask(m_store->requestData(u"/auth/me"_s, u"GET"_s, {}, {}, true, {}));
        QCOMPARE(call.failure<WalletClientError>()->text(), u"Не удалось подготовить безопасный вход."_s);
        QVERIFY(m_service.requests().isEmpty());
    }

    // The expected search column separates two cases that look alike: "-" means the header is
    // missing, an empty text means it is sent with an empty value.
    void headers_data()
    {
        QTest::addColumn<std::optional<QJsonObject>>("body");
        QTest::addColumn<std::optional<QString>>("search");
        QTest::addColumn<QString>("contentType"); // empty: no header
        QTest::addColumn<QByteArray>("sentBody");
        QTest::addColumn<QString>("sentSearch");  // "-": no header
        QTest::newRow("no body, no search") << std::optional<QJsonObject>() << std::optional<QString>() << QString() << QByteArray() << u"-"_s;
        // An empty object still counts as a body: it is sent as "{}" with its content type, unlike
        // the row above, which has no body and no such header.
        QTest::newRow("empty body") << std::optional(QJsonObject()) << std::optional<QString>() << u"application/json"_s << QByteArray("{}") << u"-"_s;
        // QJsonObject keeps its keys sorted, so "amount" comes before "login" on the wire although
        // it is listed second here.
        QTest::newRow("body") << std::optional(QJsonObject{{u"login"_s, u"gamer/1"_s}, {u"amount"_s, 150000}})
                              << std::optional<QString>() << u"application/json"_s << QByteArray(R"({"amount":150000,"login":"gamer/1"})") << u"-"_s;
        // The hyphen is encoded too, as %2D, so the expected text is stricter than what
        // QUrl::toPercentEncoding gives by default. "Ж" becomes its two UTF-8 bytes %D0%96 and the
        // space %20.
        QTest::newRow("search") << std::optional<QJsonObject>() << std::optional(u"Steam-Ж 1"_s) << QString() << QByteArray() << u"Steam%2D%D0%96%201"_s;
        QTest::newRow("empty search") << std::optional<QJsonObject>() << std::optional(QString()) << QString() << QByteArray() << QString();
    }

    // Exact bytes: a server's parser trims and decodes header values.
    void headers()
    {
        QFETCH(std::optional<QJsonObject>, body);
        QFETCH(std::optional<QString>, search);
        QFETCH(QString, contentType);
        QFETCH(QByteArray, sentBody);
        QFETCH(QString, sentSearch);
        RawHttpCapture capture;
        QVERIFY(capture.listen());
        WalletService::overrideBaseForTests(u"https://service.invalid"_s);
        StoreWriter(*m_store).setEndpoint(capture.baseUrl());
        signIn();
        const QString method = body ? u"POST"_s : u"GET"_s;
        QVERIFY(runTask(m_store->requestData(u"/auth/me"_s, method, body, {}, true, search)).succeeded());
        QCOMPARE(capture.requests().size(), 1);
        const RawHttpCapture::Request sent = capture.requests().first();
        QVERIFY(sent.head.startsWith(method.toLatin1() + " /auth/me HTTP/1.1\r\n"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer token-1"));
        QCOMPARE(QString::fromLatin1(sent.header("Content-Type")), contentType);
        // The comparison above can't tell a missing header from an empty one, since both turn into
        // an empty text. isNull() is true just for the missing one.
        QCOMPARE(sent.header("Content-Type").isNull(), contentType.isEmpty());
        QCOMPARE(sent.body, sentBody);
        QCOMPARE(sent.header("X-Dodazu-Search").isNull(), sentSearch == u"-"_s);
        if (sentSearch != u"-"_s)
            QCOMPARE(QString::fromLatin1(sent.header("X-Dodazu-Search")), sentSearch);
        QVERIFY(sent.header("Cookie").isNull());
        // The capture server is a local base here, so the run id must not appear.
        QVERIFY(sent.header("X-Dodazu-Run-ID").isNull());
    }

    // An answer whose body stops short of its announced length is a lost
    // connection (and a read is sent again), never a body to decode.
    void cutAnswerIsALostConnection()
    {
        RawHttpCapture capture;
        QVERIFY(capture.listen());
        capture.setResponse(200, R"({"id":"u-1","email":"anna@example.com","name":"Anna"})");
        capture.setCutAfter(10);
        WalletService::overrideBaseForTests(u"https://service.invalid"_s);
        StoreWriter(*m_store).setEndpoint(capture.baseUrl());
        signIn();
        // Sent as POST because a lost connection makes a GET go out again after real waits; with
        // POST the first loss is the result and exactly one request is expected.
        const auto call = runTask(m_store->requestData(u"/auth/me"_s, u"POST"_s, QJsonObject{}, {}, true, {}));
        const auto *failure = call.failure<TransportError>();
        QVERIFY2(failure, call.outcome().constData());
        QCOMPARE(failure->kind(), TransportError::Kind::ConnectionLost);
        QCOMPARE(capture.requests().size(), 1);
    }

    // signIn() is left out, so the token is empty. The path lies outside the sign-in gate, and the
    // request goes out with the header still present.
    void emptyTokenSendsBearerAndBlank()
    {
        RawHttpCapture capture;
        QVERIFY(capture.listen());
        WalletService::overrideBaseForTests(u"https://service.invalid"_s);
        StoreWriter(*m_store).setEndpoint(capture.baseUrl());
        const auto call = runTask(m_store->request<BooleanMap>(u"/auth/sessions/revoke"_s, u"POST"_s, QJsonObject{}, {}, true, {}));
        QVERIFY(call.succeeded());
        // Looks at the raw head, because a parsed header value could lose the trailing blank after
        // "Bearer" that this test is about.
        QVERIFY2(capture.requests().first().head.contains("\r\nAuthorization: Bearer \r\n"), capture.requests().first().head.constData());
    }

    void identityChangeDropsTheAnswer()
    {
        useLocalBase();
        signIn();
        ServiceDouble::Answer late;
        late.path = u"/auth/me"_s;
        late.body = R"({"user":{"id":"u1","name":"","email":""}})";
        // The gate fixes the order without timing: the double holds its answer until openGate(),
        // so the identity change is sure to fall between request and answer.
        late.gate = u"me"_s;
        m_service.program(late);
        auto call = me();
        // Without this wait the identity could change before the request was sent, and the test
        // would no longer cover an answer that arrives late.
        QVERIFY(received(1));
        m_store->renewIdentityGeneration();
        m_service.openGate(u"me"_s); // the answer arrives after the change
        QVERIFY(call.wait());
        // The answer itself is a valid 200, yet the caller gets a cancellation: data fetched for
        // one identity must not be handed out under the next. No sign-in prompt may follow from it
        // either.
        QVERIFY(call.failedWith<CancelledError>());
        QVERIFY(!m_store->showSignIn());
    }

    void identityChangeKeepsSendFailures()
    {
        useLocalBase();
        signIn();
        ServiceDouble::Answer drop;
        drop.path = u"/auth/me"_s;
        drop.drop = true;
        // Leaves time to renew the identity after the request was seen and before the connection
        // breaks.
        drop.delayMs = 300;
        m_service.program(drop);
        // A POST is not repeated, so the dropped connection ends the call directly, and the
        // failure can be told apart from a cancellation.
        auto call = Pending<QByteArray>(m_store->requestData(u"/auth/me"_s, u"POST"_s, QJsonObject{}, {}, true, {}));
        QVERIFY(received(1));
        m_store->renewIdentityGeneration();
        QVERIFY(call.wait());
        // The identity check applies to answers. A send that failed keeps its own error, so the
        // caller still learns of the connection trouble.
        QVERIFY(call.failedWith<TransportError>());
    }

    void decodesSuccessfulAnswers()
    {
        useServiceBase();
        signIn();
        // No answer is programmed, so the double replies from the account that init() added.
        // Leaving out the other arguments also covers the defaults of request().
        const auto call = runTask(m_store->request<WalletIdentityResponse>(u"/auth/me"_s, u"GET"_s));
        QVERIFY(call.succeeded());
        QCOMPARE(call.value().user, anna());
    }

    // The same answer is decoded twice, once as a required record and once as an optional one. The
    // two columns differ only where there is no record at all: "null" or an empty body.
    void statusAndBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("plain");    // "ok", "decode", or the WalletClientError text
        QTest::addColumn<QString>("optional"); // "ok", "none", "decode", or the text
        const QByteArray user = R"({"user":{"id":"u1","name":"","email":""}})";
        const QString down = u"Dodazu временно недоступен. Проверьте интернет и попробуйте позже."_s;
        QTest::newRow("200") << 200 << user << u"ok"_s << u"ok"_s;
        QTest::newRow("299") << 299 << user << u"ok"_s << u"ok"_s;
        // Success ends at 299. This row has a body that would decode, and it must still fail on
        // its status.
        QTest::newRow("300") << 300 << user << down << down;
        QTest::newRow("null") << 200 << QByteArray("null") << u"decode"_s << u"none"_s;
        // No body is no record, never a failure, where a record is optional.
        QTest::newRow("204 empty") << 204 << QByteArray() << u"decode"_s << u"none"_s;
        QTest::newRow("200 empty") << 200 << QByteArray() << u"decode"_s << u"none"_s;
        // A record that is present but incomplete (no "email") is an error for the optional type
        // too; otherwise a broken answer would pass for "no record".
        QTest::newRow("missing key") << 200 << QByteArray(R"({"user":{"id":"u1","name":""}})") << u"decode"_s << u"decode"_s;
        QTest::newRow("400 with text") << 400 << QByteArray(R"({"error":"Неверная сумма","code":"bad_amount"})") << u"Неверная сумма"_s << u"Неверная сумма"_s;
        QTest::newRow("401 with text") << 401 << QByteArray(R"({"error":"Войдите","code":"unauthorized"})") << u"Войдите"_s << u"Войдите"_s;
        // A body that isn't JSON offers no text to show, so the customer gets the general message
        // instead of "Not Found".
        QTest::newRow("404 plain text") << 404 << QByteArray("Not Found") << down << down;
        QTest::newRow("500 with text") << 500 << QByteArray(R"({"error":"Сервис на обслуживании","code":"maintenance"})")
                                       << u"Сервис на обслуживании"_s << u"Сервис на обслуживании"_s;
    }

    void statusAndBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, plain);
        QFETCH(QString, optional);
        useLocalBase();
        signIn();
        program(u"/auth/me"_s, status, body);
        // Generic because it is called with two result types; that is also why the member
        // templates need the "template" keyword. A failing QVERIFY returns from this lambda only,
        // so the second check still runs after the first has failed.
        const auto check = [](const auto &call, const QString &expected) {
            QVERIFY(call.done());
            if (expected == u"ok"_s) {
                QVERIFY(call.succeeded());
            } else if (expected == u"decode"_s) {
                QVERIFY(call.template failedWith<JsonDecodeError>());
            } else if (expected == u"none"_s) {
                QVERIFY(call.succeeded());
                // Compiled in only for a result that has has_value(), which is the optional one.
                // For the plain type the test would not build without this condition.
                if constexpr (requires { call.value().has_value(); })
                    QVERIFY(!call.value().has_value());
            } else {
                QVERIFY(call.template failedWith<WalletClientError>());
                QCOMPARE(call.template failure<WalletClientError>()->text(), expected);
                // For the log: the path the failure came from.
                QCOMPARE(call.template failure<WalletClientError>()->requestPath(), u"/auth/me"_s);
            }
        };
        check(runTask(m_store->request<WalletIdentityResponse>(u"/auth/me"_s, u"GET"_s)), plain);
        check(runTask(m_store->request<std::optional<WalletIdentityResponse>>(u"/auth/me"_s, u"GET"_s)), optional);
    }

    // The map decodes as a whole or not at all: a single text or null among the flags fails it,
    // while an empty object is a valid map without entries.
    void booleanMaps_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("flags") << QByteArray(R"({"ok":true,"other":false})") << true;
        QTest::newRow("empty") << QByteArray("{}") << true;
        QTest::newRow("a text among them") << QByteArray(R"({"ok":true,"id":"x"})") << false;
        QTest::newRow("a null") << QByteArray(R"({"ok":null})") << false;
        QTest::newRow("a list") << QByteArray("[true]") << false;
    }

    void booleanMaps()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        useLocalBase();
        signIn();
        program(u"/auth/otp/confirm"_s, 200, body);
        const auto call = runTask(m_store->request<BooleanMap>(u"/auth/otp/confirm"_s, u"POST"_s, QJsonObject{{u"code"_s, u"123456"_s}}));
        QCOMPARE(call.succeeded(), decodes);
        if (!decodes)
            QVERIFY(call.failedWith<JsonDecodeError>());
    }

    void quoteAndReauthAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The answer has no "error" text. The code alone selects the kind, and the client supplies
        // the sentence.
        QTest::newRow("409 expired quote") << 409 << QByteArray(R"({"code":"quote_expired_before_init"})")
                                          << int(WalletClientError::Kind::QuoteRejected) << u"Расчёт устарел. Рассчитайте сумму снова."_s;
        QTest::newRow("409 other code") << 409 << QByteArray(R"({"error":"Занято","code":"busy"})") << int(WalletClientError::Kind::Message) << u"Занято"_s;
        QTest::newRow("403 reauth") << 403 << QByteArray(R"({"error":"Подтвердите вход","code":"reauth_required"})")
                                   << int(WalletClientError::Kind::ReauthRequired) << u"Подтвердите вход"_s;
        // The code asks for a new sign-in, but without a text the answer is treated as a general
        // failure. ReauthRequired therefore needs both the code and an "error" text, as in the row
        // above.
        QTest::newRow("403 reauth, no text") << 403 << QByteArray(R"({"code":"reauth_required"})") << int(WalletClientError::Kind::Message)
                                            << u"Dodazu временно недоступен. Проверьте интернет и попробуйте позже."_s;
    }

    void quoteAndReauthAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        useLocalBase();
        signIn();
        program(u"/v1/quote"_s, status, body);
        const auto call = runTask(m_store->requestData(u"/v1/quote"_s, u"POST"_s, QJsonObject{{u"amount"_s, 100000}}, {}, true, {}));
        const auto *error = call.failure<WalletClientError>();
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->text(), text);
    }

    // A 302 is outside 200 to 299 and so counts as a failed answer. The single request proves that
    // Location was not followed, which would have carried the call to an address the base check
    // never saw.
    void redirectIsTheAnswer()
    {
        useLocalBase();
        signIn();
        ServiceDouble::Answer moved;
        moved.path = u"/auth/me"_s;
        moved.status = 302;
        moved.headers = {{u"Location"_s, m_service.baseUrl() + u"/elsewhere"_s}};
        m_service.program(moved);
        const auto call = runTask(me());
        QCOMPARE(call.failure<WalletClientError>()->text(), u"Dodazu временно недоступен. Проверьте интернет и попробуйте позже."_s);
        const auto sent = m_service.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].path, u"/auth/me"_s);
    }

    void cookiesAreNeverSentBack()
    {
        useLocalBase();
        signIn();
        ServiceDouble::Answer withCookie;
        withCookie.path = u"/auth/me"_s;
        // Only the first answer sets the cookie; the second call is answered from the account. A
        // cookie kept by the network layer would show up in that second request.
        withCookie.times = 1;
        withCookie.body = R"({"user":{"id":"u1","name":"","email":""}})";
        withCookie.headers = {{u"Set-Cookie"_s, u"sid=abc; Path=/"_s}};
        m_service.program(withCookie);
        QVERIFY(runTask(me()).succeeded());
        QVERIFY(runTask(me()).succeeded());
        const auto sent = m_service.requests();
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[1].hasHeader(u"Cookie"_s));
    }

    void systemProxyIsNotUsed()
    {
        useLocalBase();
        signIn();
        // Nothing is expected to listen on port 1, so a request that went through this proxy would
        // fail. The setting is process-wide, which is why the guard has to put the default back.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, 1));
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy); });
        QVERIFY(runTask(me()).succeeded());
    }

    // Only reads are repeated, after 0.4 s and 1.2 s, and only after a
    // connection failure; the double sees every send.
    void readsAreRepeatedOnTheWire_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("sends");
        QTest::newRow("GET") << u"GET"_s << 3;
        QTest::newRow("POST") << u"POST"_s << 1;
    }

    void readsAreRepeatedOnTheWire()
    {
        QFETCH(QString, method);
        QFETCH(int, sends);
        FakeClock clock;
        useLocalBase();
        signIn();
        ServiceDouble::Answer drop;
        drop.path = u"/auth/me"_s;
        drop.drop = true;
        m_service.program(drop);
        const auto body = method == u"GET"_s ? std::nullopt : std::optional(QJsonObject());
        auto call = Pending<QByteArray>(m_store->requestData(u"/auth/me"_s, method, body, {}, true, {}));
        // Collects the waits in order. For GET: one send seen and none collected gives 400, two
        // sends and one collected gives 1200, and the third failure ends the call. For POST the
        // call is done before any wait appears.
        QList<qint64> waits;
        while (!call.done()) {
            // Between sends exactly one call is scheduled: the wait.
            QVERIFY(QTest::qWaitFor([&] { return call.done() || (clock.pending() == 1 && m_service.requests().size() == waits.size() + 1); }, WalletTestMain::waitMs));
            if (call.done())
                break;
            // The wait is read before the clock moves. After the advance the request count no
            // longer fits waits.size() + 1 until the next send arrives, so one wait can't be
            // collected twice.
            waits.append(clock.nextDueIn());
            clock.advance(clock.nextDueIn());
        }
        QCOMPARE(waits, (sends == 3 ? QList<qint64>{400, 1200} : QList<qint64>{}));
        QVERIFY(call.failedWith<TransportError>());
        QCOMPARE(call.failure<TransportError>()->kind(), TransportError::Kind::ConnectionLost);
        const auto sent = m_service.requests();
        QCOMPARE(sent.size(), sends);
        for (const auto &request : sent)
            QCOMPARE(request.method, method);
    }

    void refusedConnection_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QList<qint64>>("waits");
        QTest::newRow("GET") << u"GET"_s << QList<qint64>{400, 1200};
        QTest::newRow("POST") << u"POST"_s << QList<qint64>{};
        // The method is compared with its exact case, so "get" counts as something that may not be
        // repeated and fails after one try.
        QTest::newRow("lower-case get is no read") << u"get"_s << QList<qint64>{};
    }

    void refusedConnection()
    {
        QFETCH(QString, method);
        QFETCH(QList<qint64>, waits);
        FakeClock clock;
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        WalletService::overrideBaseForTests(u"https://service.invalid"_s);
        StoreWriter(*m_store).setEndpoint(u"http://127.0.0.1:%1"_s.arg(port));
        // Sent without sign-in and without bearer, which the gate allows for an /auth/ path, so
        // the refused connection is the only thing that can fail.
        auto call = Pending<QByteArray>(m_store->requestData(u"/auth/me"_s, method, {}, {}, false, {}));
        QList<qint64> seen;
        while (!call.done()) {
            // No server counts the sends here, so a wait is recognised by the clock alone: exactly
            // one scheduled call, and not one due in 60000 ms.
            QVERIFY(QTest::qWaitFor([&] { return call.done() || (clock.pending() == 1 && clock.nextDueIn() != 60000); }, WalletTestMain::waitMs));
            if (call.done())
                break;
            seen.append(clock.nextDueIn());
            clock.advance(clock.nextDueIn());
        }
        QCOMPARE(seen, waits);
        QVERIFY(call.failedWith<TransportError>());
        QCOMPARE(call.failure<TransportError>()->kind(), TransportError::Kind::CannotConnectToHost);
        // The error keeps the path of the request, while the customer's text below does not
        // mention it.
        QCOMPARE(call.failure<TransportError>()->requestPath(), u"/auth/me"_s);
        QCOMPARE(WalletClientError::customerMessage(call.error()), u"Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."_s);
    }

    void timeOutIsAConnectionFailureNotACancellation()
    {
        FakeClock clock;
        useLocalBase();
        signIn();
        program(u"/auth/me"_s, 200, R"({"user":{"id":"u1","name":"","email":""}})", lateAnswerMs);
        auto call = me();
        QVERIFY(received(1));
        // One millisecond short of the limit. The short real wait after it gives the event loop a
        // chance to deliver a time-out that came too early.
        clock.advance(34'999);
        QTest::qWait(50);
        QVERIFY(!call.done());
        clock.advance(1); // 35 s without a byte
        QVERIFY(call.wait());
        QVERIFY(call.failedWith<TransportError>());
        QCOMPARE(call.failure<TransportError>()->kind(), TransportError::Kind::TimedOut);
        // A time-out is a TransportError like a lost connection, yet this GET is not sent again,
        // unlike in readsAreRepeatedOnTheWire().
        QCOMPARE(clock.pending(), 0); // not repeated: no wait scheduled
        QCOMPARE(WalletClientError::customerMessage(call.error()), u"Не удалось связаться с Dodazu. Проверьте интернет и попробуйте снова."_s);
        QCOMPARE(m_service.requests().size(), 1);
    }

    // A time-out that falls due once the answer is complete, before the
    // request has taken it up, leaves the answer as the result.
    void timeOutAfterTheAnswerIsComplete()
    {
        // Keeps scheduled calls for the test to run when it chooses.
        struct HeldClock final : Clock {
            // Each scheduled function is kept with a QPointer to its context, which turns null
            // when that object is destroyed, so the loop below can skip calls whose owner is gone.
            std::vector<std::pair<QPointer<QObject>, std::function<void()>>> calls;
            double wallSeconds() const override { return 1'800'000'000.0; }
            qint64 monotonicMs() const override { return 0; }
            qint64 bootMs() const override { return 0; }
            quint64 schedule(qint64, QObject *context, std::function<void()> fn) override
            {
                calls.emplace_back(context, std::move(fn));
                // The id is the count after adding, so ids start at 1 and 0 is never handed out.
                return calls.size();
            }
            // Ignores cancellation on purpose: a time-out the request has already called off is
            // still run below, and it must not change the result.
            void cancel(quint64) override {}
        } clock;
        // Installed before the request starts, so that its time-outs land in the list. The guard
        // is declared after the clock and so runs before the clock is destroyed, which leaves no
        // dangling pointer installed.
        Clock::install(&clock);
        const auto restore = qScopeGuard([] { Clock::install(nullptr); });
        useLocalBase();
        signIn();
        // Runs right after the reply finished, before the request resumes.
        connect(m_store->session(), &QNetworkAccessManager::finished, this, [&clock] {
            for (auto &[context, fn] : clock.calls) {
                if (context)
                    fn();
            }
        });
        const auto call = runTask(me());
        QVERIFY(call.succeeded());
        // Shows that something was scheduled at all; with an empty list the success above would
        // prove nothing about time-outs.
        QVERIFY(!clock.calls.empty());
    }

    // The whole send has its own limit beside the 35 s without data.
    void sendLimitEndsTheLoad()
    {
        FakeClock clock;
        useLocalBase();
        program(u"/auth/me"_s, 200, "{}", lateAnswerMs);
        // Goes to the transport directly, past the store's gate, base check and repeats, since the
        // limit of a single send is set on the prepared request.
        PreparedRequest prepared;
        prepared.request = QNetworkRequest(QUrl(m_service.baseUrl() + u"/auth/me"_s));
        prepared.method = "GET";
        prepared.timeoutMs = 500;
        Pending<TransportResponse> call(WalletTransport::data(m_store->session(), prepared));
        QVERIFY(received(1));
        // 500 ms reaches the limit of the whole send and is far below the 35 s without data, so
        // only the former can have ended the call.
        clock.advance(500);
        QVERIFY(call.wait());
        QCOMPARE(call.failure<TransportError>()->kind(), TransportError::Kind::TimedOut);
        // Ending by one limit must also remove the other; a leftover call would fire later for a
        // finished request.
        QCOMPARE(clock.pending(), 0);
    }

    void cancelledDuringTheLoad()
    {
        useLocalBase();
        signIn();
        program(u"/auth/me"_s, 200, "{}", lateAnswerMs);
        // The call gets a copy of the token, and cancelling the one kept here still reaches it.
        const CancelToken token = CancelToken::make();
        auto call = me({}, token);
        QVERIFY(received(1));
        token.cancel();
        QVERIFY(call.wait());
        QVERIFY(call.failedWith<CancelledError>());
    }

    void cancelledDuringTheWait()
    {
        FakeClock clock;
        useLocalBase();
        signIn();
        ServiceDouble::Answer drop;
        drop.path = u"/auth/me"_s;
        drop.drop = true;
        m_service.program(drop);
        const CancelToken token = CancelToken::make();
        auto call = me({}, token);
        // Waits for the pause after the first failed send. At that point no request is in flight,
        // so the cancellation has to end the wait itself.
        QVERIFY(QTest::qWaitFor([&] { return clock.pending() == 1 && clock.nextDueIn() == 400; }, WalletTestMain::waitMs));
        token.cancel();
        QVERIFY(call.wait());
        QVERIFY(call.failedWith<CancelledError>());
        // Moves past both pauses, 400 and 1200 ms. The real wait that follows gives a wrongly
        // repeated request time to reach the double before the count is checked.
        clock.advance(5000);
        QTest::qWait(100);
        QCOMPARE(m_service.requests().size(), 1);
    }

    void storeGoneWhileWaiting()
    {
        useLocalBase();
        signIn();
        program(u"/auth/me"_s, 200, "{}", lateAnswerMs);
        auto call = me();
        QVERIFY(received(1));
        // Destroys the store under a running call. The call must still finish, as cancelled, or
        // its caller would wait forever; cleanup() later resets an empty pointer, which does
        // nothing.
        m_store.reset();
        QVERIFY(call.wait());
        QVERIFY(call.failedWith<CancelledError>());
    }
};

WALLET_TEST_GUILESS_MAIN(StoreRequestTest)
#include "tst_storerequest.moc"
