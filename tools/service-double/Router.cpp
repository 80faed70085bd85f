/*
 * Takes every HTTP request the server accepts through one path: it is copied and logged, may be
 * met by a programmed answer, and otherwise goes to the route whose method and path segments
 * match. A programmed answer either replaces the route or is handed on to delay, cut or alter what
 * the route says. Routes run one at a time under the state lock, and errors they throw become JSON
 * answers. Waiting is done outside that lock, so a delayed answer doesn't stop other requests.
 * Routes must be registered before requests arrive, because adding one takes no lock.
 */
#include "Double.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <thread>

namespace dbl {

namespace {

// Keeps empty pieces: "/a/" gives "", "a" and "". Patterns and request paths both pass through
// here, so the leading empty piece matches itself and a trailing slash makes a different path.
std::vector<std::string> split(const std::string &path)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

bool isRunId(const std::string &text)
{
    static const std::regex pattern("^[0-9a-f]{64}$");
    return std::regex_match(text, pattern);
}

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter since tolower is undefined for negative char values.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// The word "Bearer" and its single space must match exactly, case included. A missing header or
// another scheme gives an empty token.
std::string bearerToken(const Request &req)
{
    const std::string value = req.header("Authorization");
    const std::string prefix = "Bearer ";
    if (value.compare(0, prefix.size(), prefix) != 0)
        return {};
    return value.substr(prefix.size());
}

} // namespace

// Replaces status, body and content type but leaves the headers, so those a handler added before
// it failed still go out with the error.
void sendJson(Response &res, int status, const json &body)
{
    res.status = status;
    // Texts the double echoes may hold invalid UTF-8: replace, never throw.
    res.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    res.contentType = "application/json";
}

void sendError(Response &res, int status, const std::string &error, const std::string &code)
{
    sendJson(res, status, json{{"error", error}, {"code", code}});
}

// An escape without two hex digits is copied as it stands, and "+" stays a plus: "a%2Fb%zz"
// becomes "a/b%zz".
std::string percentDecode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string pathOf(const std::string &target)
{
    return target.substr(0, target.find('?'));
}

// Keeps order and repeated names, which queryOf loses. The text is cut at "&" and the first "="
// before decoding, so encoded ones stay inside a value. "a=1&&b" gives a with "1" and b with an
// empty value.
std::vector<std::pair<std::string, std::string>> queryItemsOf(const std::string &target)
{
    std::vector<std::pair<std::string, std::string>> out;
    const size_t q = target.find('?');
    if (q == std::string::npos)
        return out;
    const std::string query = target.substr(q + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string item = query.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos)
                out.emplace_back(percentDecode(item), "");
            else
                out.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

// When a name is repeated, the last value wins.
std::map<std::string, std::string> queryOf(const std::string &target)
{
    std::map<std::string, std::string> out;
    for (auto &[name, value] : queryItemsOf(target))
        out[name] = value;
    return out;
}

std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string percentEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that bytes above 127 give a table index from 0 to 15 in the
    // shift below.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

bool Request::hasHeader(const std::string &name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &pair) { return equalsIgnoringCase(pair.first, name); });
}

// Returns the first match. An absent header and an empty one look the same here, so hasHeader is
// needed where the difference counts.
std::string Request::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

// The third argument turns parse exceptions off, so broken JSON comes back as a discarded value
// and gets the same 400 as an array or a bare value. The body is parsed anew on each call.
json Call::body() const
{
    json parsed = json::parse(request.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    return parsed;
}

// An empty string passes, so a caller that needs content has to check for it, as the idempotency
// wrapper does with its key.
std::string Call::text(const json &body, const char *key) const
{
    if (!body.contains(key) || !body[key].is_string())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    return body[key].get<std::string>();
}

// A number written with a fraction, such as 5.0, is refused even when its value is whole.
long long Call::integer(const json &body, const char *key) const
{
    if (!body.contains(key) || !body[key].is_number_integer())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    return body[key].get<long long>();
}

bool Call::flag(const json &body, const char *key) const
{
    if (!body.contains(key) || !body[key].is_boolean())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    return body[key].get<bool>();
}

// Checks names, not values: a required member set to null counts as present. Names in neither list
// are refused, so a new request field must be added here before clients may send it.
void Call::exactKeys(const json &body, std::initializer_list<const char *> required, std::initializer_list<const char *> optional) const
{
    if (!body.is_object())
        throw HttpError{400, "Неверный запрос", "bad_request"};
    for (const char *key : required) {
        if (!body.contains(key))
            throw HttpError{400, "Неверный запрос", "bad_request"};
    }
    for (const auto &[key, value] : body.items()) {
        const auto named = [&key = key](const char *name) { return key == name; };
        if (std::none_of(required.begin(), required.end(), named) && std::none_of(optional.begin(), optional.end(), named))
            throw HttpError{400, "Неверный запрос", "bad_request"};
    }
}

Router::Router(httplib::Server &server, State &state)
    : m_state(state)
{
    // Everything goes through one dispatcher that matches raw paths, so an
    // encoded "/" inside an id never splits a segment.
    const auto any = "[\\s\\S]*";
    // The handlers keep this pointer, so the router must stay at its address for as long as the
    // server may call them.
    const auto dispatch = [this](const httplib::Request &req, httplib::Response &res) { this->dispatch(req, res); };
    server.Get(any, dispatch);
    server.Post(any, dispatch);
    server.Put(any, dispatch);
    server.Patch(any, dispatch);
    server.Delete(any, dispatch);
    server.Options(any, dispatch);
}

void Router::add(const std::string &method, const std::string &pattern, Access access, Handler handler, std::size_t bodyLimit)
{
    m_routes.push_back(Route{method, split(pattern), access, false, std::move(handler), bodyLimit});
}

void Router::control(const std::string &method, const std::string &path, Handler handler)
{
    // Control routes need no token or run ID, and npos as the limit lets a body of any size
    // through.
    m_routes.push_back(Route{method, split(path), Access::Public, true, std::move(handler), std::string::npos});
}

// The first route that fits both path and method wins, so a fixed path must be added before a
// pattern that would also match it. pathKnown tells handle whether to answer 405 or 404. params is
// filled on success alone.
const Router::Route *Router::find(const std::string &method, const std::string &path, std::map<std::string, std::string> &params, bool &pathKnown) const
{
    const std::vector<std::string> segments = split(path);
    pathKnown = false;
    for (const Route &route : m_routes) {
        if (route.segments.size() != segments.size())
            continue;
        std::map<std::string, std::string> found;
        bool match = true;
        for (size_t i = 0; match && i < segments.size(); ++i) {
            const std::string &want = route.segments[i];
            // A placeholder takes one non-empty segment, decoded after the split: "/a/{id}" with
            // "/a/x%2Fy" gives id "x/y". Other segments are compared with the raw text, and a bare
            // "{}" counts as plain text.
            if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
                if (segments[i].empty())
                    match = false;
                else
                    found[want.substr(1, want.size() - 2)] = percentDecode(segments[i]);
            } else if (want != segments[i]) {
                match = false;
            }
        }
        if (!match)
            continue;
        pathKnown = true;
        if (route.method == method) {
            params = std::move(found);
            return &route;
        }
    }
    return nullptr;
}

// True means res is complete. False means the route must still run, either because nothing matched
// or because the matching answer was copied to routed to shape the route's result.
bool Router::answerProgrammed(const httplib::Request &req, httplib::Response &res, ProgrammedAnswer &routed)
{
    ProgrammedAnswer answer;
    {
        std::lock_guard lock(m_state.mutex);
        const std::string path = pathOf(req.target);
        auto it = m_state.answers.begin();
        for (; it != m_state.answers.end(); ++it) {
            // A programmed path with "?" must equal the whole target, query included; one without
            // it matches whatever the query is. The first match in the list is taken.
            const bool pathMatches = it->path.find('?') == std::string::npos ? it->path == path : it->path == req.target;
            if (pathMatches && (it->method.empty() || it->method == req.method))
                break;
        }
        if (it == m_state.answers.end())
            return false;
        // Copied before the entry may be erased, and used after the lock is released.
        answer = *it;
        // A count of 2 serves two requests and is erased with the second. An entry that starts at
        // zero is never counted down and stays in the list.
        if (it->remaining > 0 && --it->remaining == 0)
            m_state.answers.erase(it);
    }
    if (answer.hold || answer.busy || answer.garble || answer.handled) {
        routed = answer;
        return false;
    }
    waitBeforeAnswering(answer);
    res.status = answer.status;
    std::string contentType = "application/json";
    for (const auto &[name, value] : answer.headers) {
        // Content-Type is held back because the calls below set that header from their own
        // argument.
        if (equalsIgnoringCase(name, "Content-Type"))
            contentType = value;
        else
            res.headers.emplace(name, value);
    }
    if (answer.drop) {
        // The head goes out with a length the body never reaches: the
        // connection breaks during the exchange.
        res.set_content_provider(
            1 << 16, contentType, [](size_t, size_t, httplib::DataSink &) { return false; });
    } else {
        res.set_content(answer.body, contentType);
    }
    return true;
}

void Router::dispatch(const httplib::Request &req, httplib::Response &res)
{
    Request request{req.method, req.target, req.body, {}};
    for (const auto &[name, value] : req.headers) {
        // httplib adds these itself; they were not on the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        request.headers.emplace_back(name, value);
    }
    // Control requests are neither logged nor met by programmed answers, so a programmed failure
    // can't block the paths that steer the double.
    const bool isControl = pathOf(req.target).rfind("/__double/", 0) == 0;
    if (!isControl) {
        std::lock_guard lock(m_state.mutex);
        // Logged before anything is decided, so refused, dropped and unknown requests appear too,
        // in the order of seq.
        LoggedRequest entry;
        entry.seq = m_state.nextSeq++;
        entry.method = request.method;
        entry.target = request.target;
        entry.headers = request.headers;
        entry.body = request.body;
        entry.at = m_state.now();
        m_state.log.push_back(std::move(entry));
    }
    ProgrammedAnswer routed;
    if (!isControl && answerProgrammed(req, res, routed)) {
        stampDate(res);
        return;
    }
    const bool cut = routed.drop;
    Response answer;
    // For a busy answer the wait and gate are passed on, so that the idempotency wrapper can
    // refuse a repeat of the same key with 409 while this answer is still waiting. Other requests
    // pass zero and no gate.
    handle(request, answer, routed.busy ? waitMs(routed) : 0, routed.busy ? routed.gate : std::string());
    // The work is done; what is said of it no longer reads, or is said
    // otherwise.
    if (routed.garble)
        answer.body.resize(answer.body.size() / 2);
    // Status and body are replaced after the route has changed the state; the route's own headers
    // and content type remain. If garble is set as well, this body goes out whole.
    if (routed.handled) {
        answer.status = routed.status;
        answer.body = routed.body;
    }
    res.status = answer.status;
    for (const auto &[name, value] : answer.headers)
        res.headers.emplace(name, value);
    if (cut) {
        // The route did its work; its answer breaks off on the way.
        res.set_content_provider(1 << 16, answer.contentType, [](size_t, size_t, httplib::DataSink &) { return false; });
    } else if (answer.streamed) {
        // The callback outlives this function, so it owns the body. It sends up to 64 KiB a call:
        // 100000 bytes go out as 65536, then 34464, and the next call ends the stream.
        res.set_chunked_content_provider(answer.contentType, [body = std::move(answer.body)](size_t offset, httplib::DataSink &sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            return sink.write(body.data() + offset, std::min<size_t>(64 * 1024, body.size() - offset));
        });
    } else {
        res.set_content(answer.body, answer.contentType);
    }
    // A held or busy answer: the request has had its effect, the answer waits.
    waitBeforeAnswering(routed);
    stampDate(res);
}

// A Date that is already set, for example by a programmed answer, is kept. Otherwise the header
// follows the double's clock, so a client that compares times sees the same clock the routes use.
void Router::stampDate(httplib::Response &res)
{
    if (res.has_header("Date"))
        return;
    double now = 0;
    {
        std::lock_guard lock(m_state.mutex);
        now = m_state.now();
    }
    const std::time_t seconds = std::time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // English names are written out because HTTP dates require them whatever the locale.
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    res.set_header("Date", text);
}

// A gate without a delay gets a limit of 60000 ms, so a gate nobody opens can't hold the answer
// forever. With a gate and a delay of 500 the limit is 500; with neither, the result is 0.
int Router::waitMs(const ProgrammedAnswer &answer)
{
    return answer.gate.empty() || answer.delayMs > 0 ? answer.delayMs : 60000;
}

// Must be called without the state lock: handle takes it for every route, so a wait under it would
// stall all other requests.
void Router::waitBeforeAnswering(const ProgrammedAnswer &answer)
{
    if (!answer.gate.empty())
        m_state.gates.wait(answer.gate, waitMs(answer));
    else if (answer.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
}

// Holds the state lock from route lookup to the end of the handler, so a handler sees and changes
// the state alone and must not wait for another request. A thrown error sets the answer but
// doesn't undo changes already made.
void Router::handle(const Request &request, Response &res, int inProgressMs, const std::string &inProgressGate)
{
    std::lock_guard lock(m_state.mutex);
    try {
        std::map<std::string, std::string> params;
        bool pathKnown = false;
        const Route *route = find(request.method, pathOf(request.target), params, pathKnown);
        if (!route) {
            if (pathKnown)
                throw HttpError{405, "Метод не поддерживается", "method_not_allowed"};
            throw HttpError{404, "Не найдено", "not_found"};
        }
        Call call{.request = request, .state = m_state, .params = std::move(params), .query = queryOf(request.target)};
        call.inProgressMs = inProgressMs;
        call.inProgressGate = inProgressGate;
        if (!route->control) {
            // The limit itself is still allowed. Size is checked before the token, so an oversized
            // body gets 413 even from a client that isn't signed in.
            if (request.body.size() > route->bodyLimit)
                throw HttpError{413, "Запрос слишком большой.", "payload_too_large"};
            if (route->access == Access::Bearer) {
                const std::string token = bearerToken(request);
                call.account = m_state.accountForToken(token);
                if (!call.account)
                    throw HttpError{401, "Войдите в свой Dodazu", "unauthorized"};
                // The session is marked as seen before the run ID is checked, so a request refused
                // for its run ID still counts as activity.
                call.account->sessions[token].seen = m_state.now();
            }
            call.runId = request.header("X-Dodazu-Run-ID");
            // hasHeader catches a header that is present but empty: it gets bad_run_id here
            // instead of passing as absent.
            if (request.hasHeader("X-Dodazu-Run-ID") && !isRunId(call.runId))
                throw HttpError{400, "Не удалось подготовить безопасный вход.", "bad_run_id"};
            if (call.runId.empty() && m_state.requireRunId && route->access != Access::Unscoped)
                throw HttpError{400, "Не удалось подготовить безопасный вход.", "run_id_required"};
            // Reached after the token and run ID checks, so refused requests don't get this far.
            if (call.account)
                m_state.accountRequest(*call.account);
        }
        route->handler(call, res);
    } catch (const HttpError &error) {
        sendError(res, error.status, error.error, error.code);
    } catch (const json::exception &) {
        // Covers JSON errors a handler doesn't catch, such as a member of the wrong type, so they
        // end as a plain 400 instead of leaving the dispatcher.
        sendError(res, 400, "Неверный запрос", "bad_request");
    }
}

} // namespace dbl
