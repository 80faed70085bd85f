/*
 * Drives the service double with HTTP requests and checks how its sign-in answers. One service is
 * started for the whole class, then reset and seeded with account u1 and its session token-1
 * before each case. Requests of the wallet go through m_client, while m_service seeds state, moves
 * the clock and reads the codes that were sent. Both ways to sign in tie two requests together:
 * the first carries a SHA-256 challenge, the second the verifier behind it, so the same verifier
 * text has to reach both. The token that comes out is then used to ask about the account, its runs
 * and its sessions.
 */
#include "DoubleClient.h"
#include "ServiceDouble.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// The double's sign-in: the web start page and the code exchange, one-time
// codes in their three uses, and the sessions of an account.
class DoubleSignInTest : public QObject
{
    Q_OBJECT

    ServiceDouble m_service;
    // Initialised from m_service, so it has to stay declared after it: members are constructed in
    // declaration order.
    DoubleClient m_client{m_service};

    // The S256 form of PKCE: hash the verifier, then write the hash as base64url without padding.
    // The 32 bytes of SHA-256 give 44 base64 characters with one "=", so a challenge is 43
    // characters long. The "short challenge" row relies on that when it keeps 42.
    static QString challengeOf(const QByteArray &verifier)
    {
        return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    // Repeats one letter 86 times, within the 43 to 128 characters PKCE allows. Another letter
    // gives a verifier of good length with a different hash, which is how the mismatch cases fail
    // on the hash alone.
    static QByteArray verifier(char c = 'v') { return QByteArray(86, c); }
    // Holds letters, digits, "-" and "_" alone, so it goes through a URL and an HTML attribute
    // unescaped and can be compared with the raw text of either.
    static QString state() { return u"St4te-of-this-sign-in_0123456789abcdefghijk"_s; }

    // Takes the query as finished text instead of building it from values, so that a test can
    // reorder, repeat or leave out items.
    DoubleClient::Answer startPage(const QString &query, const QByteArray &accept = {})
    {
        DoubleClient::Headers headers;
        // With an empty accept no such header is added here; startPageAsHtml passes one to get the
        // page instead of the redirect.
        if (!accept.isEmpty())
            headers.append({"Accept", accept});
        return m_client.send("GET", u"/api/auth/wallet/start.php?"_s + query, headers);
    }

    // The code the start page put into its redirect ("" when none).
    QString webCode(const QByteArray &verifierText = verifier())
    {
        // Asks without an Accept header, since the code is read from the Location header of the
        // redirect. The caller must give exchange() the same verifierText, or the challenge sent
        // here will not match.
        const auto answer = startPage(u"provider=google&challenge=%1&state=%2"_s.arg(challengeOf(verifierText), state()));
        return QUrlQuery(QUrl(QString::fromUtf8(answer.header("Location")))).queryItemValue(u"code"_s);
    }

    // Redeems a web code for a token. The authorization is the whole header value with its scheme,
    // as in "Bearer token-1", and is left out when empty, because a sign-in that already carries a
    // token is refused.
    DoubleClient::Answer exchange(const QString &code, const QByteArray &verifierText, const QByteArray &authorization = {})
    {
        DoubleClient::Headers headers = DoubleClient::signedIn({});
        if (!authorization.isEmpty())
            headers.append({"Authorization", authorization});
        const QJsonObject body{{u"code"_s, code}, {u"verifier"_s, QString::fromLatin1(verifierText)}};
        return m_client.send("POST", u"/auth/exchange"_s, headers, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Asks for a one-time code. The token decides what the purpose "contact" means: without one
    // the code signs somebody in, with one it confirms a contact of that account. The challenge
    // comes from verifierText, and otpConfirm has the same default, so the pair matches unless a
    // test passes another.
    DoubleClient::Answer otpStart(const QString &channel, const QString &target, const QString &purpose, const QByteArray &token = {},
                                  const QByteArray &verifierText = verifier())
    {
        const QJsonObject body{{u"channel"_s, channel}, {u"target"_s, target}, {u"challenge"_s, challengeOf(verifierText)}, {u"purpose"_s, purpose}};
        return m_client.send("POST", u"/auth/otp/start"_s, DoubleClient::signedIn(token), QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Sends the code back with the verifier itself, not its hash. The purpose, and whether a token
    // is given, have to agree with the otpStart call, as codeRefusals shows. The run is a
    // parameter because a confirmation counts for one run.
    DoubleClient::Answer otpConfirm(const QString &id, const QString &code, const QString &purpose, const QByteArray &token = {},
                                    const QByteArray &verifierText = verifier(), const QByteArray &run = DoubleClient::runId())
    {
        const QJsonObject body{{u"id"_s, id}, {u"code"_s, code}, {u"verifier"_s, QString::fromLatin1(verifierText)}, {u"purpose"_s, purpose}};
        return m_client.send("POST", u"/auth/otp/confirm"_s, DoubleClient::signedIn(token, run), QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // The code the double sent for a request id.
    QString sentCode(const QString &id)
    {
        // The answer to a start request does not contain the code, so it is looked up in the
        // double's own list by request id.
        for (const QJsonValue &sent : m_service.control("GET", u"/__double/codes"_s).toArray()) {
            if (sent[u"id"_s].toString() == id)
                return sent[u"code"_s].toString();
        }
        // With no entry for the id the code is empty, which the six-digit check in codeSignsIn
        // reports as a failure.
        return {};
    }

    // A missing member reads as false, so false alone does not tell an unconfirmed run from a
    // refused request. Tests that expect false check the token or the request separately where
    // that matters.
    bool runConfirmed(const QByteArray &token, const QByteArray &run = DoubleClient::runId())
    {
        return m_client.send("GET", u"/v1/verification"_s, DoubleClient::signedIn(token, run)).object().value(u"confirmedForRun"_s).toBool();
    }

    // An answer without the member gives an empty array, which the size checks of the session
    // tests then catch.
    QJsonArray sessions(const QByteArray &token = "token-1") { return m_client.get(u"/auth/sessions"_s, token).object().value(u"sessions"_s).toArray(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    // Qt Test calls this before each test function and again before each data row, so an account
    // changed or a code spent in one case does not carry over to the next.
    void init()
    {
        m_service.reset();
        // Both contacts count as confirmed because verified is not zero. The phone is stored with
        // spaces and dashes on purpose: codeSignsIn asks for +79001234567 and has to reach the
        // same account.
        m_service.control("POST", u"/__double/accounts"_s,
                          {{u"id"_s, u"u1"_s}, {u"name"_s, u"Анна"_s}, {u"email"_s, u"anna@example.com"_s}, {u"token"_s, u"token-1"_s},
                           {u"data"_s, QJsonObject{{u"contacts"_s, QJsonArray{QJsonObject{{u"channel"_s, u"email"_s},
                                                                                           {u"target"_s, u"anna@example.com"_s},
                                                                                           {u"verified"_s, 1700000000.0}},
                                                                               QJsonObject{{u"channel"_s, u"phone"_s},
                                                                                           {u"target"_s, u"+7 900 123-45-67"_s},
                                                                                           {u"verified"_s, 1700000000.0}}}}}}});
    }

    // Follows one sign-in through each step: redirect, code, token, then the token in use. The
    // last exchange repeats the first one exactly, so its refusal can come only from the code
    // having been used.
    void webSignInFromStartToToken()
    {
        const auto page = startPage(u"provider=yandex&challenge=%1&state=%2"_s.arg(challengeOf(verifier()), state()));
        QCOMPARE(page.status, 302);
        // Strict parsing leaves the URL invalid when the header is malformed, so the scheme and
        // host checks fail instead of passing on a repaired address.
        const QUrl callback(QString::fromUtf8(page.header("Location")), QUrl::StrictMode);
        QCOMPARE(callback.scheme(), u"velmorrantwallet"_s);
        QCOMPARE(callback.host(), u"oauth"_s);
        const QUrlQuery items(callback);
        // Exactly state and code: an error item or anything else added to the callback would make
        // this count wrong.
        QCOMPARE(items.queryItems().size(), 2);
        QCOMPARE(items.queryItemValue(u"state"_s), state());
        const QString code = items.queryItemValue(u"code"_s);
        QVERIFY(!code.isEmpty());

        const auto signedIn = exchange(code, verifier());
        QCOMPARE(signedIn.status, 200);
        const QJsonObject credentials = signedIn.object();
        // QJsonObject returns its keys sorted, so the expected names have to be listed
        // alphabetically. Comparing the full list also catches a member too many.
        QCOMPARE(credentials.keys(), (QStringList{u"expires"_s, u"token"_s, u"user"_s}));
        QVERIFY(credentials[u"expires"_s].toDouble() > QDateTime::currentSecsSinceEpoch());
        // Compared as a whole object, so the contacts seeded in init must not turn up in the
        // answer.
        QCOMPARE(credentials[u"user"_s].toObject(),
                 (QJsonObject{{u"id"_s, u"u1"_s}, {u"name"_s, u"Анна"_s}, {u"email"_s, u"anna@example.com"_s}}));
        const QByteArray token = credentials[u"token"_s].toString().toLatin1();
        QCOMPARE(m_client.get(u"/auth/me"_s, token).status, 200);
        // Signing in also confirms a run: exchange and this check both use the default run id.
        QVERIFY(runConfirmed(token));
        // A code works once.
        QCOMPARE(exchange(code, verifier()).code(), u"invalid_grant"_s);
    }

    // Each row departs from the accepted query provider, challenge, state in one respect, so a
    // refusal points to that one rule.
    void startPageRefusesAnotherShape_data()
    {
        QTest::addColumn<QString>("query");
        const QString challenge = challengeOf(verifier());
        QTest::newRow("items in another order") << u"challenge=%1&provider=google&state=%2"_s.arg(challenge, state());
        QTest::newRow("no state") << u"provider=google&challenge=%1"_s.arg(challenge);
        QTest::newRow("two states") << u"provider=google&challenge=%1&state=%2&state=x"_s.arg(challenge, state());
        QTest::newRow("capital provider") << u"provider=Google&challenge=%1&state=%2"_s.arg(challenge, state());
        // One character short: 42 of the 43 that challengeOf gives.
        QTest::newRow("short challenge") << u"provider=google&challenge=%1&state=%2"_s.arg(challenge.left(42), state());
        QTest::newRow("empty state") << u"provider=google&challenge=%1&state="_s.arg(challenge);
    }

    // A refused query is answered with an error in the body and no redirect, so nothing is handed
    // to the wallet's callback address.
    void startPageRefusesAnotherShape()
    {
        QFETCH(QString, query);
        const auto page = startPage(query);
        QCOMPARE(page.status, 400);
        QVERIFY(page.header("Location").isEmpty());
        QVERIFY(!page.object().value(u"error"_s).toString().isEmpty());
    }

    // For a person in a real browser: a page with the link back.
    void startPageAsHtml()
    {
        // An Accept value that names text/html turns the 302 into a 200 with a page, for the same
        // query.
        const auto page = startPage(u"provider=google&challenge=%1&state=%2"_s.arg(challengeOf(verifier()), state()),
                                    "text/html,application/xhtml+xml;q=0.9");
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        // Matches the raw HTML, so the "&" between the items is expected as "&amp;". The two
        // groups pick out the code, in lower-case hex, and the state, which needs no decoding
        // because of the characters it is made of.
        const QRegularExpression link(u"<a id=\"continue\" href=\"velmorrantwallet://oauth\\?code=([0-9a-f]+)&amp;state=([^\"]+)\">"_s);
        const auto match = link.match(QString::fromUtf8(page.body));
        QVERIFY2(match.hasMatch(), page.body.constData());
        QCOMPARE(match.captured(2), state());
        // The code in the link has to be as good as one from the redirect, so it is really
        // exchanged.
        QCOMPARE(exchange(match.captured(1), verifier()).status, 200);
    }

    // A sign-in turned down by the provider still comes back by redirect, with the error in place
    // of the code. The seeding has to come before the start page is asked for.
    void refusedWhenSeeded()
    {
        m_service.control("POST", u"/__double/web-sign-in"_s, {{u"error"_s, u"access_denied"_s}});
        const auto page = startPage(u"provider=google&challenge=%1&state=%2"_s.arg(challengeOf(verifier()), state()));
        QCOMPARE(page.status, 302);
        // Compared as one string, so the order of the items counts too, and the state must come
        // back unchanged even with an error.
        QCOMPARE(page.header("Location"), "velmorrantwallet://oauth?error=access_denied&state=" + state().toLatin1());
    }

    // The column names the branch exchangeRefusals takes. "run" has no condition of its own there
    // and lands in the final else, so a new row needs its own branch before that else.
    void exchangeRefusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("another verifier") << u"verifier"_s;
        QTest::newRow("verifier too short") << u"short"_s;
        QTest::newRow("code expired") << u"late"_s;
        QTest::newRow("with a bearer token") << u"bearer"_s;
        QTest::newRow("unknown code") << u"unknown"_s;
        QTest::newRow("a member more") << u"member"_s;
        QTest::newRow("no run id") << u"run"_s;
    }

    // Each case starts from a code that was really issued and then spoils one thing about the
    // exchange.
    void exchangeRefusals()
    {
        QFETCH(QString, how);
        const QByteArray shortVerifier(42, 'v');
        // For "short" the challenge is made from the 42-character verifier itself. The hashes
        // therefore agree, and the length, one under the minimum of 43, is the only thing left to
        // refuse.
        const QString code = webCode(how == u"short"_s ? shortVerifier : verifier());
        QVERIFY(!code.isEmpty());
        DoubleClient::Answer answer;
        if (how == u"verifier"_s) {
            answer = exchange(code, verifier('w'));
        } else if (how == u"short"_s) {
            answer = exchange(code, shortVerifier);
        } else if (how == u"late"_s) {
            // One second past five minutes, with code and verifier both correct.
            m_service.advanceClock(301);
            answer = exchange(code, verifier());
        } else if (how == u"bearer"_s) {
            answer = exchange(code, verifier(), "Bearer token-1");
        } else if (how == u"unknown"_s) {
            // One more digit makes a code that was not issued, while its form stays hex.
            answer = exchange(code + u"0"_s, verifier());
        } else if (how == u"member"_s) {
            // Written out by hand because exchange() builds a body of exactly two members and
            // cannot add a third.
            answer = m_client.send("POST", u"/auth/exchange"_s, DoubleClient::signedIn({}),
                                   QJsonDocument(QJsonObject{{u"code"_s, code}, {u"verifier"_s, QString::fromLatin1(verifier())}, {u"provider"_s, u"google"_s}})
                                       .toJson(QJsonDocument::Compact));
        } else {
            // Bypasses signedIn() so that the content type is the only header passed in and the
            // run id is missing.
            answer = m_client.send("POST", u"/auth/exchange"_s, {{"Content-Type", "application/json"}},
                                   QJsonDocument(QJsonObject{{u"code"_s, code}, {u"verifier"_s, QString::fromLatin1(verifier())}}).toJson());
        }
        QCOMPARE(answer.status, 400);
        QVERIFY(!answer.object().contains(u"token"_s));
        // A code that reached the check is spent, whatever went wrong.
        if (how == u"verifier"_s || how == u"late"_s)
            QCOMPARE(exchange(code, verifier()).status, 400);
    }

    // Seeded before the exchange, because the run is confirmed or left alone at that moment. The
    // status is checked first: without a token the last line would read false as well.
    void signInMayLeaveTheRunUnconfirmed()
    {
        m_service.control("POST", u"/__double/sign-in"_s, {{u"confirmRun"_s, false}});
        const auto signedIn = exchange(webCode(), verifier());
        QCOMPARE(signedIn.status, 200);
        QVERIFY(!runConfirmed(signedIn.object()[u"token"_s].toString().toLatin1()));
    }

    // Three targets written differently from what is stored, or not stored at all. An empty user
    // means the id cannot be known in advance.
    void codeSignsIn_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("user"); // empty: a new account
        QTest::addColumn<QString>("email");
        // The address is matched without regard to case, and the answer carries the stored
        // spelling, not the one typed.
        QTest::newRow("returning, address in capitals") << u"email"_s << u"Anna@Example.com"_s << u"u1"_s << u"anna@example.com"_s;
        QTest::newRow("returning by phone") << u"phone"_s << u"+79001234567"_s << u"u1"_s << u"anna@example.com"_s;
        // An unknown email address opens an account, whereas an unknown phone is refused in
        // codeStartRefusals.
        QTest::newRow("new customer") << u"email"_s << u"boris@example.com"_s << QString() << u"boris@example.com"_s;
    }

    // Goes without a token from start to confirm, which makes "contact" a sign-in: the answer has
    // a user and a token, where the same purpose with a token answers only ok.
    void codeSignsIn()
    {
        QFETCH(QString, channel);
        QFETCH(QString, target);
        QFETCH(QString, user);
        QFETCH(QString, email);
        const auto started = otpStart(channel, target, u"contact"_s);
        QCOMPARE(started.status, 200);
        const QJsonObject request = started.object();
        QCOMPARE(request.keys(), (QStringList{u"expires"_s, u"id"_s, u"message"_s}));
        QVERIFY(!request[u"message"_s].toString().isEmpty());
        const QString code = sentCode(request[u"id"_s].toString());
        // Checked as text, so a code such as 004217 has to keep its leading zeros.
        QVERIFY(QRegularExpression(u"^[0-9]{6}$"_s).match(code).hasMatch());

        const auto confirmed = otpConfirm(request[u"id"_s].toString(), code, u"contact"_s);
        QCOMPARE(confirmed.status, 200);
        const QJsonObject signedIn = confirmed.object()[u"user"_s].toObject();
        if (user.isEmpty())
            QVERIFY(!signedIn[u"id"_s].toString().isEmpty() && signedIn[u"id"_s].toString() != u"u1"_s);
        else
            QCOMPARE(signedIn[u"id"_s].toString(), user);
        QCOMPARE(signedIn[u"email"_s].toString(), email);
        const QByteArray token = confirmed.object()[u"token"_s].toString().toLatin1();
        QVERIFY(runConfirmed(token));
        // The new customer's address is a confirmed contact.
        const QJsonArray contacts = m_client.get(u"/v1/verification"_s, token).object()[u"contacts"_s].toArray();
        // The verified member holds a number, and zero or a missing value counts as unconfirmed.
        QVERIFY(std::any_of(contacts.begin(), contacts.end(), [&](const QJsonValue &c) { return c[u"verified"_s].toDouble() > 0; }));
    }

    // The code column is the error expected back, not a one-time code. Four of the five rows share
    // otp_unknown, so the answer does not say which part failed to match.
    void codeRefusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("code");
        QTest::newRow("another verifier") << u"verifier"_s << u"otp_unknown"_s;
        QTest::newRow("expired") << u"late"_s << u"otp_expired"_s;
        QTest::newRow("other purpose") << u"purpose"_s << u"otp_unknown"_s;
        QTest::newRow("confirmed with a token") << u"token"_s << u"otp_unknown"_s;
        QTest::newRow("spent") << u"twice"_s << u"otp_unknown"_s;
    }

    void codeRefusals()
    {
        QFETCH(QString, how);
        QFETCH(QString, code);
        const QString id = otpStart(u"email"_s, u"anna@example.com"_s, u"contact"_s).object()[u"id"_s].toString();
        const QString sent = sentCode(id);
        DoubleClient::Answer answer;
        if (how == u"verifier"_s) {
            // The id and the code are right, and only the verifier hashes to something other than
            // the challenge given at the start.
            answer = otpConfirm(id, sent, u"contact"_s, {}, verifier('w'));
        } else if (how == u"late"_s) {
            // One second past ten minutes, twice the time after which the web code is tried as
            // expired.
            m_service.advanceClock(601);
            answer = otpConfirm(id, sent, u"contact"_s);
        } else if (how == u"purpose"_s) {
            answer = otpConfirm(id, sent, u"reauth"_s);
        } else if (how == u"token"_s) {
            // Started without a token, so it may only sign in; confirming it as account u1 is
            // refused.
            answer = otpConfirm(id, sent, u"contact"_s, "token-1");
        } else {
            // The first confirmation has to succeed, otherwise the second would be refused for
            // another reason than being spent.
            QCOMPARE(otpConfirm(id, sent, u"contact"_s).status, 200);
            answer = otpConfirm(id, sent, u"contact"_s);
        }
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), code);
    }

    // Five wrong tries are the limit: tries one to four answer otp_wrong, the fifth answers
    // otp_attempts and removes the request, so even the right code is unknown afterwards.
    void wrongCodesUseUpTheRequest()
    {
        const QString id = otpStart(u"email"_s, u"anna@example.com"_s, u"contact"_s).object()[u"id"_s].toString();
        const QString sent = sentCode(id);
        // Picks a well-formed code that is sure to be wrong. Should the double have sent 000000,
        // 111111 is used instead.
        const QString wrong = sent == u"000000"_s ? u"111111"_s : u"000000"_s;
        for (int i = 0; i < 4; ++i)
            QCOMPARE(otpConfirm(id, wrong, u"contact"_s).code(), u"otp_wrong"_s);
        QCOMPARE(otpConfirm(id, wrong, u"contact"_s).code(), u"otp_attempts"_s);
        QCOMPARE(otpConfirm(id, sent, u"contact"_s).code(), u"otp_unknown"_s);
    }

    void codeStartRefusals_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Confirming again needs an account to confirm, so this row alone is answered with 401 and
        // not 400.
        QTest::newRow("reauth without a token") << QByteArray() << u"email"_s << u"anna@example.com"_s << u"reauth"_s << 401 << u"unauthorized"_s;
        QTest::newRow("unknown phone signs nobody in") << QByteArray() << u"phone"_s << u"+79990000000"_s << u"contact"_s << 400 << u"phone_unknown"_s;
        QTest::newRow("not an address") << QByteArray() << u"email"_s << u"   "_s << u"contact"_s << 400 << u"bad_target"_s;
        QTest::newRow("reauth to an unconfirmed address") << QByteArray("token-1") << u"email"_s << u"other@example.com"_s << u"reauth"_s << 400
                                                          << u"contact_not_confirmed"_s;
        // This phone is a confirmed contact of u1, so the refusal comes from the channel and not
        // from the contact.
        QTest::newRow("phone codes closed for the account") << QByteArray("token-1") << u"phone"_s << u"+79001234567"_s << u"reauth"_s << 400
                                                            << u"channel_unavailable"_s;
        // Signing in has no purpose name of its own: it is "contact" sent without a token.
        QTest::newRow("unknown purpose") << QByteArray() << u"email"_s << u"anna@example.com"_s << u"signin"_s << 400 << u"bad_request"_s;
    }

    void codeStartRefusals()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, channel);
        QFETCH(QString, target);
        QFETCH(QString, purpose);
        QFETCH(int, status);
        QFETCH(QString, code);
        const auto answer = otpStart(channel, target, purpose, token);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
        // Nothing may have been sent for a refused request. The list can be expected empty because
        // init has just reset the service.
        QVERIFY(m_service.control("GET", u"/__double/codes"_s).toArray().isEmpty());
    }

    // Re-confirmation: the code goes to a confirmed contact and confirms the
    // run it was asked from, as a code does (not as the PIN does).
    void codeConfirmsTheRun()
    {
        // otpStart goes out under the default run id and only the confirmation carries this one,
        // so the run of the confirming request is the one that becomes confirmed.
        const QByteArray run = DoubleClient::runId('b');
        QVERIFY(!runConfirmed("token-1", run));
        const QString id = otpStart(u"email"_s, u"anna@example.com"_s, u"reauth"_s, "token-1").object()[u"id"_s].toString();
        const auto confirmed = otpConfirm(id, sentCode(id), u"reauth"_s, "token-1", verifier(), run);
        QCOMPARE(confirmed.status, 200);
        // Just ok: confirming again gives no new token, and token-1 stays in use below.
        QCOMPARE(confirmed.object(), (QJsonObject{{u"ok"_s, true}}));
        const QJsonObject status = m_client.send("GET", u"/v1/verification"_s, DoubleClient::signedIn("token-1", run)).object();
        QCOMPARE(status[u"confirmedForRun"_s].toBool(), true);
        QCOMPARE(status[u"pinRun"_s].toBool(), false);
    }

    // The lock makes the run wait again, and a run that waits was not
    // confirmed by the PIN either; "Забыли код?" drops the account's PIN and
    // leaves the caller's run as the lock left it. Both take an empty object.
    void lockAndForget()
    {
        // A second account with a PIN, since u1 is seeded without one.
        m_service.control("POST", u"/__double/accounts"_s,
                          {{u"id"_s, u"u3"_s}, {u"name"_s, u"Вера"_s}, {u"email"_s, u"vera@example.com"_s}, {u"token"_s, u"token-3"_s},
                           {u"data"_s, QJsonObject{{u"pin"_s, u"1234"_s}}}});
        // Two runs of one account: the first is locked, the second shows that the lock stays with
        // the run that asked for it.
        const QByteArray locked = DoubleClient::runId('b');
        const QByteArray other = DoubleClient::runId('c');
        m_service.control("POST", u"/__double/runs/confirm"_s, {{u"account"_s, u"u3"_s}, {u"runId"_s, QString::fromLatin1(locked)}, {u"byPin"_s, true}});
        m_service.control("POST", u"/__double/runs/confirm"_s, {{u"account"_s, u"u3"_s}, {u"runId"_s, QString::fromLatin1(other)}});
        const auto status = [this](const QByteArray &run) {
            return m_client.send("GET", u"/v1/verification"_s, DoubleClient::signedIn("token-3", run)).object();
        };
        // Makes sure the flag was set beforehand, so that its being false after the lock means
        // something.
        QCOMPARE(status(locked)[u"pinRun"_s].toBool(), true);

        // Either route refuses a body with any member in it before the real calls are made with an
        // empty object.
        for (const char *route : {"/auth/pin/lock", "/auth/pin/forget"})
            QCOMPARE(m_client.send("POST", QString::fromLatin1(route), DoubleClient::signedIn("token-3", locked), R"({"x":1})").code(),
                     u"bad_request"_s);
        QCOMPARE(m_client.send("POST", u"/auth/pin/lock"_s, DoubleClient::signedIn("token-3", locked), "{}").object(),
                 (QJsonObject{{u"ok"_s, true}}));
        QCOMPARE(status(locked)[u"confirmedForRun"_s].toBool(), false);
        QCOMPARE(status(locked)[u"pinRun"_s].toBool(), false);

        QCOMPARE(m_client.send("POST", u"/auth/pin/forget"_s, DoubleClient::signedIn("token-3", locked), "{}").object(),
                 (QJsonObject{{u"ok"_s, true}, {u"pinEnabled"_s, false}}));
        // Read once, so the three flags below come from the same answer.
        const QJsonObject after = status(locked);
        QCOMPARE(after[u"pinEnabled"_s].toBool(), false);
        QCOMPARE(after[u"confirmedForRun"_s].toBool(), false);
        QCOMPARE(after[u"pinRun"_s].toBool(), false);
        // A run the lock never reached stays as it was.
        QCOMPARE(status(other)[u"confirmedForRun"_s].toBool(), true);
    }

    // With a token, the code adds a contact to the account already signed in. The address is typed
    // with capitals and expected back in lower case, both as the account's email and as the
    // contact.
    void codeConfirmsANewContact()
    {
        const QString id = otpStart(u"email"_s, u"New@Example.com"_s, u"contact"_s, "token-1").object()[u"id"_s].toString();
        QCOMPARE(otpConfirm(id, sentCode(id), u"contact"_s, "token-1").object(), (QJsonObject{{u"ok"_s, true}}));
        QCOMPARE(m_client.get(u"/auth/me"_s).object()[u"user"_s][u"email"_s].toString(), u"new@example.com"_s);
        const QJsonArray contacts = m_client.get(u"/v1/verification"_s).object()[u"contacts"_s].toArray();
        // Two were seeded, and a plain addition would make three, so the new address has taken the
        // place of an old contact and stands last.
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts[1][u"target"_s].toString(), u"new@example.com"_s);
        QVERIFY(contacts[1][u"verified"_s].toDouble() > 0);
    }

    // The 25 seeded sessions and token-1, the one asking, make 26. The caller's own session comes
    // first.
    void sessionsListed()
    {
        m_service.control("POST", u"/__double/sessions"_s, {{u"account"_s, u"u1"_s}, {u"count"_s, 25}});
        const QJsonArray listed = sessions();
        QCOMPARE(listed.size(), 26);
        QCOMPARE(listed[0][u"current"_s].toBool(), true);
        int current = 0;
        bool unseen = false;
        for (const QJsonValue &item : listed) {
            const QJsonObject session = item.toObject();
            QCOMPARE(session.keys(), (QStringList{u"created"_s, u"current"_s, u"expires"_s, u"id"_s, u"label"_s, u"seen"_s}));
            // The id names a session in revoke requests, so it must not be the token that opens
            // it.
            QVERIFY(session[u"id"_s].isString() && session[u"id"_s].toString() != u"token-1"_s);
            QVERIFY(session[u"created"_s].isDouble() && session[u"expires"_s].toDouble() > session[u"created"_s].toDouble());
            QVERIFY(session[u"label"_s].isString() && session[u"current"_s].isBool());
            // A bool adds 0 or 1, which counts the sessions marked as current; exactly one may be.
            current += session[u"current"_s].toBool();
            // A seen value of zero stands for a session that has made no request yet, and at least
            // one of the seeded ones must show it.
            unseen |= session[u"seen"_s].toDouble() == 0;
        }
        QCOMPARE(current, 1);
        QVERIFY(unseen);
    }

    // The refusals come first and must end nothing. The counts afterwards prove it: token-1 and
    // three seeded sessions are four, one revoked leaves three, and "others" leaves the caller
    // alone.
    void sessionsRevoked()
    {
        // Without this the calls below would be answered reauth_required, as the one sent from
        // another run is.
        m_service.control("POST", u"/__double/runs/confirm"_s, {{u"account"_s, u"u1"_s}, {u"runId"_s, QString::fromLatin1(DoubleClient::runId())}});
        // The ids and tokens are read at the same index, so ending the session by its id can be
        // checked by trying its token.
        const QJsonObject seeded = m_service.control("POST", u"/__double/sessions"_s, {{u"account"_s, u"u1"_s}, {u"count"_s, 3}}).toObject();
        const QString other = seeded[u"ids"_s][0].toString();
        const QByteArray otherToken = seeded[u"tokens"_s][0].toString().toLatin1();
        const QString current = sessions()[0][u"id"_s].toString();

        QCOMPARE(m_client.post(u"/auth/sessions/revoke"_s, {{u"id"_s, current}}).code(), u"current_session"_s);
        QCOMPARE(m_client.post(u"/auth/sessions/revoke"_s, {{u"id"_s, u"s-nothing"_s}}).status, 404);
        QCOMPARE(m_client.post(u"/auth/sessions/revoke"_s, {{u"id"_s, other}, {u"all"_s, true}}).status, 400);
        // Ending sessions needs a confirmed launch.
        QCOMPARE(m_client.send("POST", u"/auth/sessions/revoke"_s, DoubleClient::signedIn("token-1", DoubleClient::runId('c')),
                               R"({"id":"others"})").code(),
                 u"reauth_required"_s);

        const auto revoked = m_client.post(u"/auth/sessions/revoke"_s, {{u"id"_s, other}});
        QCOMPARE(revoked.object(), (QJsonObject{{u"ok"_s, true}}));
        QCOMPARE(sessions().size(), 3);
        // Dropping out of the list is not enough; the token itself has to stop working.
        QCOMPARE(m_client.get(u"/auth/me"_s, otherToken).status, 401);

        QCOMPARE(m_client.post(u"/auth/sessions/revoke"_s, {{u"id"_s, u"others"_s}}).status, 200);
        QCOMPARE(sessions().size(), 1);
        QCOMPARE(sessions()[0][u"id"_s].toString(), current);
    }

    // token-1, one seeded session and the new sign-in make three. Signing out ends only the
    // session whose token is sent, which leaves two.
    void signOutEndsTheSession()
    {
        m_service.control("POST", u"/__double/sessions"_s, {{u"account"_s, u"u1"_s}, {u"count"_s, 1}});
        const QByteArray token = exchange(webCode(), verifier()).object()[u"token"_s].toString().toLatin1();
        QCOMPARE(sessions().size(), 3);
        QCOMPARE(m_client.send("POST", u"/auth/logout"_s, {{"Authorization", "Bearer " + token}}).status, 200);
        QCOMPARE(sessions().size(), 2);
        QCOMPARE(m_client.get(u"/auth/me"_s, token).status, 401);
    }

    void sessionSeenFollowsRequests()
    {
        // Read before the clock moves, as the value to compare with. An hour later the time must
        // have grown by at least 3600 seconds; more is allowed, since real time may pass between
        // the reads.
        const double before = sessions()[0][u"seen"_s].toDouble();
        m_service.advanceClock(3600);
        m_client.get(u"/auth/me"_s);
        QVERIFY(sessions()[0][u"seen"_s].toDouble() >= before + 3600);
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its moc output included at the end, or the
// program does not link.
WALLET_TEST_GUILESS_MAIN(DoubleSignInTest)
#include "tst_doublesignin.moc"
