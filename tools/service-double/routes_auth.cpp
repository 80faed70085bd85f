// Signing in and the sessions of an account:
//   GET  /api/auth/wallet/start.php?provider=&challenge=&state=  the web
//        sign-in's start page on the web site (a browser opens it: no run id,
//        no token); 302 to velmorrantwallet://oauth?code=…&state=…, or a
//        page with that link when the browser asks for text/html
//   POST /auth/exchange {"code","verifier"}       the code for credentials
//   POST /auth/otp/start {"channel","target","challenge","purpose"}
//   POST /auth/otp/confirm {"id","code","verifier","purpose"}
//   GET  /auth/sessions, POST /auth/sessions/revoke {"id"}
// One-time codes come in three uses: without a bearer token and purpose
// "contact" a code signs in (an unknown e-mail address becomes a new
// account); with the token, "reauth" confirms this run through a contact the
// account has confirmed, and "contact" confirms a new e-mail or phone.
// Every code request carries the S256 challenge of a verifier the confirmation
// must show, as the web sign-in's exchange does.
#include "WalletState.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>

namespace dbl {

// Each call below passes false for byPin, because neither a sign-in nor a one-time code involves
// the PIN.
void confirmRun(Account &account, const std::string &runId, bool byPin);
json userJson(const Account &account);
// The contacts GET /v1/verification lists (routes_verification.cpp).
json &contactsOf(Account &account);

namespace {

// In seconds, added to state.now(): a web code lasts five minutes, a one-time code ten.
constexpr double webCodeLifetime = 300;
constexpr double otpLifetime = 600;
constexpr int otpAttempts = 5;
const char socialDomain[] = "social.velmorrant.example";

// What the start page remembers under a web code until the exchange. The exchange checks the
// challenge and expiry, then takes the session label from the provider and the user from the
// account.
struct WebCode {
    std::string challenge;
    std::string state;
    std::string provider;
    // An id rather than a pointer, so the exchange looks the account up again and can refuse when
    // it no longer exists.
    std::string account;
    double expires = 0;
};

// One request per successful call to /auth/otp/start. A finished request is marked used instead of
// being erased, so /__double/codes can still list it.
struct CodeRequest {
    std::string id;
    std::string code;
    std::string channel;
    std::string target; // normalised: e-mail in lower case, phone "+" and digits
    std::string challenge;
    std::string purpose;
    std::string account; // the bearer's account; empty for a sign-in
    double sent = 0;
    double expires = 0;
    // Counts down on a wrong code only; a wrong verifier closes the request at once and leaves
    // this number alone.
    int attemptsLeft = otpAttempts;
    // Set by a success, a wrong verifier or the last failed attempt. Passing the expiry time does
    // not set it; the confirmation compares the times itself.
    bool used = false;
};

std::map<std::string, WebCode> g_webCodes;
// Appended to and never reordered, which is what makes the list of /__double/codes run oldest
// first.
std::vector<CodeRequest> g_codes;
json g_webOutcome = json::object(); // {"account": id} | {"error": "access_denied"} | {}
// Read by credentials(), so it governs sign-ins only; a "reauth" code confirms the run whatever
// this says.
bool g_signInConfirmsRun = true;

// An empty text passes, so callers must check the length or emptiness themselves, as isChallenge
// and the start page do.
bool isBase64Url(const std::string &text)
{
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// RFC 7636: 43 to 128 unreserved characters.
bool plausibleVerifier(const std::string &text)
{
    // Static, so the expression is compiled once and reused by later calls.
    static const std::regex shape("^[A-Za-z0-9._~-]{43,128}$");
    return std::regex_match(text, shape);
}

// An S256 challenge is a SHA-256 hash of 32 bytes in base64url without padding: 256 bits at 6 bits
// a character need 43 characters.
bool isChallenge(const std::string &text)
{
    return text.size() == 43 && isBase64Url(text);
}

// Works in one pass over the input, so the "&" of an entity it has just written is not escaped
// again. The callback link needs this: "?code=1&state=2" goes into the href as
// "?code=1&amp;state=2".
std::string htmlEscaped(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// "+", then 10 to 15 digits; spaces, hyphens and brackets are dropped.
bool normalisedPhone(const std::string &text, std::string &out)
{
    // On a false return this may hold a partly built number, so callers must use it only after
    // true.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        // A plus counts only while nothing has been kept yet; a later one falls through to the
        // last branch and rejects the text.
        if (c == '+' && out.empty())
            out.push_back('+');
        else if (std::isdigit(c))
            out.push_back(static_cast<char>(c));
        else if (c != ' ' && c != '-' && c != '(' && c != ')')
            return false;
    }
    // The bounds include the plus, hence 11 to 16 for 10 to 15 digits. "+7 (900) 000-00-00"
    // becomes "+79000000000", 12 characters, and passes; the same text without the plus fails
    // here.
    return out.size() >= 11 && out.size() <= 16 && out[0] == '+';
}

// Gives both sides of a comparison the same form. Any channel but "email" is treated as a phone,
// and a number that cannot be normalised comes back as typed instead of failing.
std::string normalisedTarget(const std::string &channel, const std::string &target)
{
    if (channel == "email")
        return lowerAscii(target);
    std::string phone;
    return normalisedPhone(target, phone) ? phone : target;
}

// The target must already be normalised; the stored one is normalised here for each comparison.
// "verified" holds a time, so a missing or zero value means the contact is not confirmed.
bool hasConfirmedContact(Account &account, const std::string &channel, const std::string &target)
{
    for (const json &contact : contactsOf(account)) {
        if (contact.value("channel", std::string()) == channel && contact.value("verified", 0.0) > 0
            && normalisedTarget(channel, contact.value("target", std::string())) == target)
            return true;
    }
    return false;
}

// When the account's data does not say, e-mail counts as available and phone does not.
bool channelAllowed(const Account &account, const std::string &channel)
{
    return channel == "email" ? account.data.value("emailAvailable", true) : account.data.value("phoneAvailable", false);
}

// Returns the first match in the order of the accounts. The account's own e-mail address is enough
// even when it is not among the confirmed contacts; a phone must be a confirmed contact. Returns
// null when nobody matches.
Account *accountForContact(State &state, const std::string &channel, const std::string &target)
{
    for (auto &[id, account] : state.accounts) {
        if (channel == "email" && lowerAscii(account.email) == target)
            return &account;
        if (hasConfirmedContact(account, channel, target))
            return &account;
    }
    return nullptr;
}

Account &newAccountFor(State &state, const std::string &email, const std::string &name)
{
    Account account;
    account.id = "u-" + randomHex(12);
    account.name = name;
    account.email = email;
    // Copied first, because the account is moved from on the next line and its id could not be
    // relied on after that.
    const std::string id = account.id;
    state.accounts[id] = std::move(account);
    return state.accounts[id];
}

// The prefix must match exactly, including case and the space: "Bearer abc" gives "abc", while
// another scheme or a missing header gives an empty string.
std::string bearerOf(const Request &request)
{
    const std::string value = request.header("Authorization");
    const std::string prefix = "Bearer ";
    return value.compare(0, prefix.size(), prefix) == 0 ? value.substr(prefix.size()) : std::string();
}

// The last step of both the web exchange and the one-time code sign-in. The token has to be issued
// first, since the expiry in the answer is read from the session stored under it.
json credentials(State &state, Account &account, const std::string &label, const std::string &runId)
{
    const std::string token = state.issueToken(account, label);
    if (g_signInConfirmsRun)
        confirmRun(account, runId, false);
    return json{{"token", token}, {"expires", account.sessions[token].expires}, {"user", userJson(account)}};
}

// Who the start page signs in when nothing was seeded: the first account the
// double knows, or a new one with a social-login placeholder address.
Account &webAccount(State &state, const std::string &provider)
{
    if (g_webOutcome.contains("account"))
        return accountById(state, g_webOutcome["account"].get<std::string>());
    // A new account is made only while there are none; a later start without a seeded outcome then
    // takes the first existing account instead of adding another.
    if (!state.accounts.empty())
        return state.accounts.begin()->second;
    return newAccountFor(state, randomHex(10) + "@" + socialDomain, provider == "google" ? "Анна Смирнова" : "Борис Иванов");
}

std::string callbackUrl(const std::vector<std::pair<std::string, std::string>> &items)
{
    std::string url = "velmorrantwallet://oauth";
    char separator = '?';
    for (const auto &[name, value] : items) {
        url += separator + name + '=' + percentEncode(value);
        separator = '&';
    }
    return url;
}

// The token serves only to work out "current" and is left out of the answer; clients name a
// session by its id.
json sessionJson(const std::string &token, const Session &session, const std::string &current)
{
    return json{{"id", session.id},       {"expires", session.expires}, {"created", session.created},
                {"seen", session.seen},   {"label", session.label},     {"current", token == current}};
}

// Includes the code itself, so a test can read it through the control route without receiving a
// message.
json codeJson(const CodeRequest &request)
{
    return json{{"id", request.id},           {"code", request.code},       {"channel", request.channel},
                {"target", request.target},   {"purpose", request.purpose}, {"account", request.account},
                {"sent", request.sent},       {"expires", request.expires}, {"used", request.used}};
}

// The seeding route picks labels with i % 6, so that divisor must follow the length of this array.
const char *sessionLabels[] = {"Dodazu для Linux · Firefox", "Сайт Dodazu · Chrome", "Dodazu для Windows",
                               "Сайт Dodazu · Safari на iPhone", "Dodazu для macOS", "Сайт Dodazu · Яндекс Браузер"};

} // namespace

// The handlers keep a reference to the state, so it must outlive the router.
void registerAuthRoutes(Router &router, State &state)
{
    // These values live outside State, so without this hook codes and seeded outcomes would carry
    // over from one test to the next.
    state.onReset([] {
        g_webCodes.clear();
        g_codes.clear();
        g_webOutcome = json::object();
        g_signInConfirmsRun = true;
    });

    router.add("GET", "/api/auth/wallet/start.php", Access::Unscoped, [&state](Call &call, Response &res) {
        const auto items = queryItemsOf(call.request.target);
        // The order is part of the check: exactly these three items, in this sequence. A swapped,
        // repeated or additional parameter is refused.
        if (items.size() != 3 || items[0].first != "provider" || items[1].first != "challenge" || items[2].first != "state")
            throw HttpError{400, "Ссылка входа повреждена. Начните вход в приложении заново.", "bad_request"};
        const std::string provider = items[0].second;
        const std::string challenge = items[1].second;
        const std::string expected = items[2].second;
        if (provider != "google" && provider != "yandex")
            throw HttpError{400, "Этот способ входа не поддерживается.", "bad_provider"};
        // The state must be 1 to 256 base64url characters; emptiness is tested separately because
        // isBase64Url accepts an empty text.
        if (!isChallenge(challenge) || expected.empty() || expected.size() > 256 || !isBase64Url(expected))
            throw HttpError{400, "Ссылка входа повреждена. Начните вход в приложении заново.", "bad_request"};

        std::vector<std::pair<std::string, std::string>> answer;
        // A seeded error ends the sign-in without issuing a code. The state goes back in both
        // branches, so the application can match the answer to the sign-in it began.
        if (g_webOutcome.contains("error")) {
            answer = {{"error", g_webOutcome["error"].get<std::string>()}, {"state", expected}};
        } else {
            const Account &account = webAccount(state, provider);
            const std::string code = randomHex(40);
            // Ties the code to the challenge and the chosen account, so the exchange can demand
            // the matching verifier and needs no account from the client.
            g_webCodes[code] = WebCode{challenge, expected, provider, account.id, state.now() + webCodeLifetime};
            answer = {{"code", code}, {"state", expected}};
        }
        const std::string callback = callbackUrl(answer);
        if (call.request.header("Accept").find("text/html") != std::string::npos) {
            const std::string title = provider == "google" ? "Вход через Google" : "Вход через Яндекс";
            res.status = 200;
            res.contentType = "text/html; charset=utf-8";
            res.body = "<!doctype html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title
                + "</title></head>\n<body><h1>" + title + "</h1>\n<p><a id=\"continue\" href=\"" + htmlEscaped(callback)
                + "\">Вернуться в Dodazu</a></p>\n</body></html>\n";
            return;
        }
        res.status = 302;
        res.contentType = "text/plain";
        res.headers.emplace_back("Location", callback);
        // The Location header carries a one-time code, so the redirect must not be kept in a
        // cache.
        res.headers.emplace_back("Cache-Control", "no-store");
    });

    router.add("POST", "/auth/exchange", Access::Public, [&state](Call &call, Response &res) {
        // An exchange always starts a session of its own, so a request that already carries
        // credentials is refused before its body is read.
        if (call.request.hasHeader("Authorization"))
            throw HttpError{400, "Неверный запрос", "bad_request"};
        const json body = call.body();
        call.exactKeys(body, {"code", "verifier"});
        const std::string code = call.text(body, "code");
        const std::string verifier = call.text(body, "verifier");
        const auto it = g_webCodes.find(code);
        if (it == g_webCodes.end())
            throw HttpError{400, "Код входа недействителен. Войдите снова.", "invalid_grant"};
        // A code works once, whatever the outcome.
        const WebCode issued = it->second;
        // The fields were copied above because erasing destroys the entry that the iterator points
        // to.
        g_webCodes.erase(it);
        // The expiry moment itself is already too late: a code issued at 1000 expires at 1300 and
        // is refused at exactly 1300.
        if (issued.expires <= state.now())
            throw HttpError{400, "Код входа устарел. Войдите снова.", "invalid_grant"};
        // A wrong verifier gets the same answer as an unknown code, so the reply does not tell the
        // two apart.
        if (!plausibleVerifier(verifier) || sha256Base64Url(verifier) != issued.challenge)
            throw HttpError{400, "Код входа недействителен. Войдите снова.", "invalid_grant"};
        const auto account = state.accounts.find(issued.account);
        if (account == state.accounts.end())
            throw HttpError{400, "Аккаунт не найден. Войдите снова.", "invalid_grant"};
        const std::string label = issued.provider == "google" ? "Вход через Google" : "Вход через Яндекс";
        sendJson(res, 200, credentials(state, account->second, label, call.runId));
    });

    router.add("POST", "/auth/otp/start", Access::Public, [&state](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"channel", "target", "challenge", "purpose"});
        const std::string channel = call.text(body, "channel");
        const std::string target = call.text(body, "target");
        const std::string challenge = call.text(body, "challenge");
        const std::string purpose = call.text(body, "purpose");
        if ((channel != "email" && channel != "phone") || (purpose != "contact" && purpose != "reauth") || !isChallenge(challenge))
            throw HttpError{400, "Неверный запрос", "bad_request"};
        std::string normalised;
        if (channel == "email") {
            if (!plausibleEmail(target))
                throw HttpError{400, "Проверьте адрес почты.", "bad_target"};
            normalised = lowerAscii(target);
        } else if (!normalisedPhone(target, normalised)) {
            throw HttpError{400, "Введите номер с кодом страны, например +7.", "bad_target"};
        }

        Account *account = nullptr;
        // The presence of the header decides the use, not whether the token is valid: a bad token
        // gives 401 and does not fall back to a sign-in.
        if (call.request.hasHeader("Authorization")) {
            account = state.accountForToken(bearerOf(call.request));
            if (!account)
                throw HttpError{401, "Войдите в свой Dodazu", "unauthorized"};
            // The route is Public, so the token is resolved and its last use recorded here. The
            // session list sorts by this time.
            account->sessions[bearerOf(call.request)].seen = state.now();
            state.accountRequest(*account);
            if (!channelAllowed(*account, channel))
                throw HttpError{400, channel == "email" ? "Коды по почте сейчас недоступны." : "Коды в Telegram сейчас недоступны.",
                                "channel_unavailable"};
            // Applies to "reauth" only; with "contact" the target is usually new, and this code is
            // what will confirm it.
            if (purpose == "reauth" && !hasConfirmedContact(*account, channel, normalised))
                throw HttpError{400, "Код для подтверждения входа отправляется только на подтверждённый контакт.", "contact_not_confirmed"};
        } else {
            if (purpose != "contact")
                throw HttpError{401, "Войдите в свой Dodazu", "unauthorized"};
            // An unknown e-mail address may go on, because the confirmation can create an account
            // from it; an unknown phone number cannot start one.
            if (channel == "phone" && !accountForContact(state, channel, normalised))
                throw HttpError{400, "Этот номер не привязан к Dodazu. Войдите по почте.", "phone_unknown"};
        }

        CodeRequest request;
        request.id = "otp-" + randomHex(20);
        request.code = randomDigits(6);
        request.channel = channel;
        request.target = normalised;
        request.challenge = challenge;
        request.purpose = purpose;
        // Empty marks a sign-in. The confirmation compares this for equality, so a code asked for
        // with a token needs a token of the same account.
        request.account = account ? account->id : std::string();
        request.sent = state.now();
        request.expires = request.sent + otpLifetime;
        // Earlier requests for the same target stay open; each has its own id, code and attempts.
        g_codes.push_back(request);
        // For a person trying the application: the code "arrives" here.
        if (state.announceCodes)
            std::fprintf(stderr, "one-time code %s for %s\n", request.code.c_str(), request.target.c_str());
        sendJson(res, 200,
                 json{{"id", request.id},
                      {"expires", request.expires},
                      {"message", channel == "email" ? "Мы отправили код на почту." : "Мы отправили код в Telegram."}});
    });

    router.add("POST", "/auth/otp/confirm", Access::Public, [&state](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"id", "code", "verifier", "purpose"});
        const std::string id = call.text(body, "id");
        const std::string code = call.text(body, "code");
        const std::string verifier = call.text(body, "verifier");
        const std::string purpose = call.text(body, "purpose");

        Account *bearer = nullptr;
        if (call.request.hasHeader("Authorization")) {
            bearer = state.accountForToken(bearerOf(call.request));
            if (!bearer)
                throw HttpError{401, "Войдите в свой Dodazu", "unauthorized"};
            bearer->sessions[bearerOf(call.request)].seen = state.now();
            state.accountRequest(*bearer);
        }
        const auto it = std::find_if(g_codes.begin(), g_codes.end(), [&](const CodeRequest &r) { return r.id == id; });
        // A request of another account, or of a sign-in confirmed with a
        // token (or the reverse), does not exist for this caller.
        if (it == g_codes.end() || it->used || it->purpose != purpose || it->account != (bearer ? bearer->id : std::string()))
            throw HttpError{400, "Запросите новый код.", "otp_unknown"};
        CodeRequest &request = *it;
        if (request.expires <= state.now())
            throw HttpError{400, "Код устарел. Запросите новый.", "otp_expired"};
        // Checked before the code, so a caller without the verifier gets the same answer whether
        // the code was right or wrong. One mismatch closes the request.
        if (!plausibleVerifier(verifier) || sha256Base64Url(verifier) != request.challenge) {
            request.used = true;
            throw HttpError{400, "Запросите новый код.", "otp_unknown"};
        }
        if (code != request.code) {
            // With five attempts, the first four wrong codes bring the count to 4, 3, 2 and 1 and
            // answer otp_wrong; the fifth reaches 0, closes the request and answers otp_attempts.
            // After that even the right code gets otp_unknown.
            if (--request.attemptsLeft <= 0) {
                request.used = true;
                throw HttpError{400, "Слишком много попыток. Запросите новый код.", "otp_attempts"};
            }
            throw HttpError{400, "Код не подошёл. Проверьте сообщение и попробуйте снова.", "otp_wrong"};
        }
        request.used = true;

        if (!bearer) {
            // Looked up now and not at the start, since an account with this contact may have
            // appeared in between.
            Account *account = accountForContact(state, request.channel, request.target);
            if (!account)
                account = &newAccountFor(state, request.target, "");
            json &contacts = contactsOf(*account);
            // An account found through its own e-mail address may lack the confirmed contact; the
            // code has just proved it, so it is added without a duplicate.
            if (!hasConfirmedContact(*account, request.channel, request.target))
                contacts.push_back(json{{"channel", request.channel}, {"target", request.target}, {"verified", state.now()}});
            sendJson(res, 200, credentials(state, *account, "Вход по коду", call.runId));
            return;
        }
        // The purpose equals the request's by now, and the start accepts only two, so whatever
        // passes this branch is "contact".
        if (purpose == "reauth") {
            confirmRun(*bearer, call.runId, false);
            sendJson(res, 200, json{{"ok", true}});
            return;
        }
        // A new contact: it replaces the one on its channel.
        json &contacts = contactsOf(*bearer);
        // Built aside because changing the list while looping over it would invalidate the loop.
        // With an e-mail and a phone on file, confirming a new e-mail leaves the phone followed by
        // the new address.
        json kept = json::array();
        for (const json &contact : contacts) {
            if (contact.value("channel", std::string()) != request.channel)
                kept.push_back(contact);
        }
        kept.push_back(json{{"channel", request.channel}, {"target", request.target}, {"verified", state.now()}});
        contacts = kept;
        // accountForContact also matches this field, so without the update the old address would
        // still sign in to the account.
        if (request.channel == "email")
            bearer->email = request.target;
        sendJson(res, 200, json{{"ok", true}});
    });

    router.add("GET", "/auth/sessions", Access::Bearer, [](Call &call, Response &res) {
        const std::string current = bearerOf(call.request);
        // Holds pointers into the account's sessions, so none may be erased before the answer is
        // built.
        std::vector<std::pair<std::string, const Session *>> ordered;
        for (const auto &[token, session] : call.account->sessions)
            ordered.emplace_back(token, &session);
        // This client's session first, then the most recently used.
        std::stable_sort(ordered.begin(), ordered.end(), [&](const auto &a, const auto &b) {
            // True when exactly one of the two is the caller's session. Otherwise the last use
            // decides, and the creation time breaks a tie.
            if ((a.first == current) != (b.first == current))
                return a.first == current;
            if (a.second->seen != b.second->seen)
                return a.second->seen > b.second->seen;
            return a.second->created > b.second->created;
        });
        json sessions = json::array();
        for (const auto &[token, session] : ordered)
            sessions.push_back(sessionJson(token, *session, current));
        sendJson(res, 200, json{{"sessions", sessions}});
    });

    router.add("POST", "/auth/sessions/revoke", Access::Bearer, [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"id"});
        const std::string id = call.text(body, "id");
        Account &account = *call.account;
        // The run must have been confirmed first, for example by a sign-in or a "reauth" code; the
        // check comes before the id is looked at.
        if (!account.confirmedRuns.count(call.runId))
            throw HttpError{403, "Подтвердите вход, чтобы завершать сессии.", "reauth_required"};
        const std::string current = bearerOf(call.request);
        // A reserved word in place of a session id: it ends every session but the caller's own.
        if (id == "others") {
            // The loop header has no increment because the body sets the iterator itself, to the
            // next entry or to the one erase returns. Advancing an erased iterator would be
            // undefined.
            for (auto it = account.sessions.begin(); it != account.sessions.end();)
                it = it->first == current ? std::next(it) : account.sessions.erase(it);
            sendJson(res, 200, json{{"ok", true}});
            return;
        }
        // Sessions are keyed by token while clients know only the id, so this has to search the
        // values.
        const auto it = std::find_if(account.sessions.begin(), account.sessions.end(), [&](const auto &pair) { return pair.second.id == id; });
        if (it == account.sessions.end())
            throw HttpError{404, "Сессия уже завершена.", "session_not_found"};
        if (it->first == current)
            throw HttpError{400, "Эта сессия завершается выходом из аккаунта.", "current_session"};
        account.sessions.erase(it);
        sendJson(res, 200, json{{"ok", true}});
    });

    // {"account": id, "error": "access_denied"} or {"account": id} or {}:
    // what the start page answers from now on (by default it signs in the
    // first account the double knows).
    router.control("POST", "/__double/web-sign-in", [](Call &call, Response &res) {
        const json body = call.body();
        // Emptied first, so each call replaces the earlier outcome and {} brings back the default.
        // When both members are given, the error wins.
        g_webOutcome = json::object();
        if (body.contains("error"))
            g_webOutcome["error"] = call.text(body, "error");
        else if (body.contains("account"))
            g_webOutcome["account"] = call.text(body, "account");
        sendJson(res, 200, g_webOutcome);
    });

    // {"confirmRun": false}: sign-ins no longer confirm the run they came
    // from, so the client must confirm the launch (PIN or code).
    router.control("POST", "/__double/sign-in", [](Call &call, Response &res) {
        const json body = call.body();
        // Without the member the setting stays as it is, and the answer simply reports it.
        if (body.contains("confirmRun"))
            g_signInConfirmsRun = call.flag(body, "confirmRun");
        sendJson(res, 200, json{{"confirmRun", g_signInConfirmsRun}});
    });

    // The one-time codes sent, oldest first; ?target= narrows to one
    // address or number (as typed, any case).
    router.control("GET", "/__double/codes", [](Call &call, Response &res) {
        const auto wanted = call.query.find("target");
        json out = json::array();
        for (const CodeRequest &request : g_codes) {
            // The wanted text is normalised once per request, because the same text is read
            // differently for an e-mail and for a phone.
            if (wanted != call.query.end() && request.target != normalisedTarget(request.channel, wanted->second))
                continue;
            out.push_back(codeJson(request));
        }
        sendJson(res, 200, out);
    });

    // {"account": id, "count": 25} adds that many sessions on other devices;
    // {"account": id, "sessions": [{"label", "created", "seen", "expires"}]}
    // adds these. Answers their ids and tokens.
    router.control("POST", "/__double/sessions", [&state](Call &call, Response &res) {
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        const double now = state.now();
        json specs = body.value("sessions", json::array());
        const long long count = body.value("count", 0LL);
        // Generated sessions are appended to the ones listed, so both members can be used
        // together. For i = 0 the session was created 2 days ago, seen an hour ago and expires in
        // 28 days. Expiry falls to 9 days at i = 19 and starts again at 28, so none begins
        // expired. At i = 3, 10, 17 and so on "seen" is 0.
        for (long long i = 0; i < count; ++i) {
            specs.push_back(json{{"label", sessionLabels[i % 6]},
                                 {"created", now - 86400.0 * double(i + 2)},
                                 {"seen", i % 7 == 3 ? 0.0 : now - 3600.0 * double(i + 1)},
                                 {"expires", now + 86400.0 * double(28 - i % 20)}});
        }
        json ids = json::array();
        json tokens = json::array();
        for (const json &spec : specs) {
            // A spec may fix its own token and id, so a test can know them beforehand; random ones
            // fill in otherwise.
            const std::string token = spec.value("token", randomHex(48));
            Session session;
            session.id = spec.value("id", "s-" + randomHex(16));
            session.label = spec.value("label", std::string("Сайт Dodazu"));
            session.created = spec.value("created", now - 86400);
            session.seen = spec.value("seen", now - 600);
            session.expires = spec.value("expires", now + 20 * 86400.0);
            // A token the account already has gets its session replaced, not a second one.
            account.sessions[token] = session;
            // Both lists grow together, so the id and the token at the same position belong to one
            // session.
            ids.push_back(session.id);
            tokens.push_back(token);
        }
        sendJson(res, 200, json{{"ids", ids}, {"tokens", tokens}});
    });
}

} // namespace dbl
