#pragma once
// The core of the service double: shared state, the router every area plugs
// its routes into, and the helpers handlers use to read requests and answer.
//
// An area lives in its own routes_<area>.cpp with
//     void register<Area>Routes(dbl::Router &router, dbl::State &state);
// called from main(). Handlers run with state.mutex held, so they read and
// change the state freely but must not sleep. All files compile as one unit
// (see CMakeLists.txt): give helpers in anonymous namespaces names no other
// file uses.
//
// Handlers see the request and write the answer through the small Request
// and Response below; only Router.cpp and main.cpp touch the HTTP library.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace dbl {

using json = nlohmann::json;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as it arrived. Header values are as the HTTP parser hands them
// over (percent-decoded, all but "Location").
struct Request {
    std::string method;
    std::string target; // path and query exactly as sent
    std::string body;
    HeaderList headers;

    bool hasHeader(const std::string &name) const; // names are case-insensitive
    std::string header(const std::string &name) const; // the first value; empty when none
};

// The answer a handler gives.
struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    HeaderList headers;
    // Sent in chunks, without a length announced beforehand.
    bool streamed = false;
};

// An answer a route gave for an idempotency key, kept so that the same
// request under the same key gets it again.
struct KeptAnswer {
    std::size_t bodyHash = 0;
    Response answer;
    double at = 0; // the double's clock when it was made
    // Until then the first request is still being worked on (a busy answer),
    // or until the gate its answer waits at opens.
    std::chrono::steady_clock::time_point readyAt;
    std::string gate;
};

// One signed-in session: a bearer token the service issued, with the record
// GET /auth/sessions lists (the id is not the token).
struct Session {
    std::string id;
    std::string label;
    double created = 0;
    double seen = 0; // 0: no request seen yet
    double expires = 0;
};

struct Account {
    std::string id;
    std::string name;
    std::string email;
    std::map<std::string, Session> sessions; // by bearer token
    // Run ids ("X-Dodazu-Run-ID") this account has confirmed.
    std::set<std::string> confirmedRuns;
    // Per-area values of the account; areas may keep maps of their own instead.
    json data = json::object();
};

struct LoggedRequest {
    long seq = 0;
    std::string method;
    std::string target; // path and query exactly as sent
    HeaderList headers; // names as sent
    std::string body;
    double at = 0; // the double's clock
};

// An answer a test programmed for a method and path.
struct ProgrammedAnswer {
    long id = 0;
    std::string method; // empty: any method
    std::string path;   // with "?": matches the whole target, else the path alone
    int status = 200;
    std::string body;
    HeaderList headers;
    int delayMs = 0;
    bool drop = false;  // send the head, then cut the connection mid-body
    // The double handles the request itself (an order is made), and its own
    // answer leaves only delayMs later: a client can die in between. The
    // work is done: a repeat under the same idempotency key gets the answer.
    // With drop as well, that answer is cut off mid-body: the work is done
    // and the client never learns of it.
    bool hold = false;
    // Like hold, but the request is still being worked on until its answer
    // leaves: a repeat under its idempotency key is refused as in progress.
    bool busy = false;
    // The double handles the request itself (an order is made) and sends
    // its own status, with a body cut in half: a 2xx that does not read.
    bool garble = false;
    // The double handles the request itself, then answers with status and
    // body of this answer in place of its own (a 204 without a body, an
    // empty 200, "null"): the work is done, only what is said of it differs.
    bool handled = false;
    // The answer (held or not) leaves once the test opens this gate, or
    // delayMs (by default a minute) after the request came, whichever is
    // first: "after this step" without a race against the test's speed.
    std::string gate;
    int remaining = -1; // answers left; -1: every time
};

// Gates that programmed answers wait at until a test opens them.
class Gates
{
public:
    // Waits until name is open, or at most timeoutMs.
    void wait(const std::string &name, int timeoutMs);
    void open(const std::string &name);
    bool isOpen(const std::string &name);
    // Closes every gate; answers still waiting leave.
    void reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_open;
    long m_generation = 0;
};

class State
{
public:
    std::mutex mutex; // guards everything below

    std::map<std::string, Account> accounts; // by id
    // The account holding token (a session not yet expired), or nullptr.
    Account *accountForToken(const std::string &token);
    // A new session of the account: its bearer token.
    std::string issueToken(Account &account, const std::string &label, double lifetime = 30 * 86400.0);

    // Requests without "X-Dodazu-Run-ID" are refused while this is set (a
    // client sends it to the service base only; tests of a local base clear it).
    bool requireRunId = true;
    // One-time codes are also printed on stderr (for `make run`).
    bool announceCodes = false;

    // Seconds since 1970 on the double's clock: real time plus what tests
    // advanced it by.
    double now() const;
    double clockOffset = 0;

    std::vector<LoggedRequest> log;
    long nextSeq = 1;
    std::vector<ProgrammedAnswer> answers;
    long nextAnswerId = 1;
    Gates gates; // guarded by its own lock: answers wait there without the state's

    // By account, method and path, and key (see idempotent()).
    std::map<std::string, KeptAnswer> keptAnswers;

    // Areas register what a reset clears and which keys of a seed they read.
    void onReset(std::function<void()> hook);
    // Runs before every handler of a signed-in request (Access::Bearer),
    // in the order registered: areas bring what moves on the double's clock
    // up to date (payments credited, returns settled ...).
    void onAccountRequest(std::function<void(Account &)> hook);
    void accountRequest(Account &account);
    void onSeed(const std::string &key, std::function<void(const json &)> hook);
    void reset();
    // Hands each member of seed to the hook of its key; unknown keys fail.
    void seed(const json &seed);

private:
    std::vector<std::function<void()>> m_resetHooks;
    std::vector<std::function<void(Account &)>> m_accountHooks;
    std::map<std::string, std::function<void(const json &)>> m_seedHooks;
};

// Thrown by handlers (and the helpers below) to answer {"error","code"}.
struct HttpError {
    int status;
    std::string error;
    std::string code;
};

enum class Access {
    Public, // anyone
    Bearer, // "Authorization: Bearer <token>" of a known account
    Unscoped, // anyone, and no run id needed (revoking an old token)
};

// One request as a handler sees it.
struct Call {
    const Request &request;
    State &state;
    std::map<std::string, std::string> params; // {placeholders} of the route, decoded
    std::map<std::string, std::string> query;  // query items, decoded
    Account *account = nullptr;                // set for Access::Bearer
    std::string runId{};                       // empty when none was sent
    // A busy programmed answer: the request counts as in progress this much
    // longer, until its answer leaves (or its gate opens).
    int inProgressMs = 0;
    std::string inProgressGate{};

    // The body as a JSON object; anything else is a 400.
    json body() const;
    // Members of the body, checked by type; a missing or ill-typed one is a 400.
    std::string text(const json &body, const char *key) const;
    long long integer(const json &body, const char *key) const;
    bool flag(const json &body, const char *key) const;
    // The body's members must be exactly the required ones plus any of the
    // optional ones; a missing or unknown member is a 400.
    void exactKeys(const json &body, std::initializer_list<const char *> required,
                   std::initializer_list<const char *> optional = {}) const;
};

using Handler = std::function<void(Call &, Response &)>;

// A route whose body carries an idempotency key in keyMember, as every
// purchase does:
//     router.add("POST", "/v1/orders", Access::Bearer, idempotent("idempotency", handler));
// Keys are scoped by account, method and path. The first answer the route
// gives under a key is kept for 24 hours of the double's clock; the same key
// with the same body gets that status and body again, byte for byte, even if
// what it made has changed since. The same key with another body is a 422
// "idempotency_key_reused"; while the first request is still being worked
// on (a busy programmed answer), any request under its key is a 409
// "idempotency_in_progress". Refusals before the route did anything (400 bad
// request, 401, 403) are not kept, so the key stays free.
Handler idempotent(std::string keyMember, Handler route);

class Router
{
public:
    Router(httplib::Server &server, State &state);

    // pattern is a raw path; "{name}" matches one segment, which the handler
    // reads percent-decoded from call.params (a "%2F" stays inside its segment).
    // A body longer than bodyLimit bytes is refused with 413.
    void add(const std::string &method, const std::string &pattern, Access access, Handler handler,
             std::size_t bodyLimit = defaultBodyLimit);
    static constexpr std::size_t defaultBodyLimit = 1 << 20;
    // Test controls under /__double/: not logged, no run id, no token.
    void control(const std::string &method, const std::string &path, Handler handler);

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Access access;
        bool control;
        Handler handler;
        std::size_t bodyLimit;
    };
    void dispatch(const httplib::Request &req, httplib::Response &res);
    // The route of a request (or the error), under the state lock.
    void handle(const Request &request, Response &res, int inProgressMs, const std::string &inProgressGate);
    // True when a programmed answer was given. An answer after which the
    // route itself runs (held, busy, garbled or handled) gives false and is
    // copied to routed, for dispatch to finish.
    bool answerProgrammed(const httplib::Request &req, httplib::Response &res, ProgrammedAnswer &routed);
    // A programmed answer's wait: at its gate, or its delay.
    void waitBeforeAnswering(const ProgrammedAnswer &answer);
    // The answer's Date header: the double's time as it leaves (RFC 9110),
    // unless a programmed answer brings its own.
    void stampDate(httplib::Response &res);
    static int waitMs(const ProgrammedAnswer &answer);
    const Route *find(const std::string &method, const std::string &path, std::map<std::string, std::string> &params, bool &pathKnown) const;

    State &m_state;
    std::vector<Route> m_routes;
};

void sendJson(Response &res, int status, const json &body);
void sendError(Response &res, int status, const std::string &error, const std::string &code);
std::string percentDecode(const std::string &text);
// The path of a raw target (before "?"), and its decoded query items.
std::string pathOf(const std::string &target);
std::map<std::string, std::string> queryOf(const std::string &target);
// The same items in the order sent, repeats kept.
std::vector<std::pair<std::string, std::string>> queryItemsOf(const std::string &target);
// Percent-encodes all but RFC 3986's unreserved characters.
std::string percentEncode(const std::string &text);
// ASCII letters in lower case; other bytes as they are.
std::string lowerAscii(std::string text);

// Random values (Random.cpp).
std::string newUuid(); // version 4, lower case
std::string randomHex(std::size_t digits);
std::string randomDigits(std::size_t digits);
long long randomBelow(long long bound);
// SHA-256 of the bytes, in base64url without padding.
std::string sha256Base64Url(const std::string &bytes);
// Standard base64 with padding, strictly: no line breaks, no other
// characters. false for anything else.
bool base64Decode(const std::string &text, std::string &out);

} // namespace dbl
