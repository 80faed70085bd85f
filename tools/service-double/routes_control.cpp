// Test controls under /__double/: read and clear the request log, program
// answers, seed and reset state, move the double's clock.
#include "Double.h"

namespace dbl {

namespace {

// An object can hold a name only once, so repeated headers need the array form:
// [["Vary","a"],["Vary","b"]] yields two entries in that order. Any other JSON type, null
// included, gives an empty list; a value that is not a string makes get throw.
HeaderList headerList(const json &headers)
{
    HeaderList out;
    if (headers.is_object()) {
        for (const auto &[name, value] : headers.items())
            out.emplace_back(name, value.get<std::string>());
    } else if (headers.is_array()) {
        for (const auto &pair : headers)
            out.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    }
    return out;
}

// A token seeded with an account is a session opened an hour ago on this
// computer, good for 90 days.
void addSeededSession(State &state, Account &account, const std::string &token)
{
    Session session;
    session.id = "s-" + randomHex(16);
    session.label = "Dodazu для Linux";
    session.created = state.now() - 3600;
    session.seen = state.now() - 60;
    // Counted from the back-dated creation, not from now, so a fresh session has an hour less than
    // 90 days left: 7,776,000 - 3,600 = 7,772,400 s.
    session.expires = session.created + 90 * 86400.0;
    account.sessions[token] = session;
}

// Serves both the "accounts" seed and POST /__double/accounts. Only "id" is required. The account
// is built in a local and stored last, so a malformed field throws before state.accounts changes.
void addAccount(State &state, const json &spec)
{
    Account account;
    account.id = spec.at("id").get<std::string>();
    account.name = spec.value("name", std::string());
    account.email = spec.value("email", std::string());
    // "token" and "tokens" may come together; each text gets its own session, and a repeated one
    // just overwrites its earlier session.
    if (spec.contains("token"))
        addSeededSession(state, account, spec.at("token").get<std::string>());
    if (spec.contains("tokens")) {
        for (const auto &token : spec.at("tokens"))
            addSeededSession(state, account, token.get<std::string>());
    }
    if (spec.contains("data"))
        account.data = spec.at("data");
    // An account already stored under this id is replaced whole, sessions and data included;
    // nothing is merged. std::move is only a cast here, so account.id is still intact when it
    // serves as the key.
    state.accounts[account.id] = std::move(account);
}

} // namespace

void registerControlRoutes(Router &router, State &state)
{
    // Each entry has the shape of a POST /__double/accounts body. They are added in order, so a
    // later entry with the same id wins. The handler keeps a reference to state, which must
    // outlive it.
    state.onSeed("accounts", [&state](const json &accounts) {
        for (const auto &spec : accounts)
            addAccount(state, spec);
    });

    router.control("GET", "/__double/health", [](Call &, Response &res) {
        sendJson(res, 200, json{{"ok", true}});
    });

    router.control("GET", "/__double/requests", [](Call &call, Response &res) {
        json out = json::array();
        for (const LoggedRequest &entry : call.state.log) {
            // Pairs rather than an object, so that a header sent twice shows twice and in order.
            // headerList reads the same shape.
            json headers = json::array();
            for (const auto &[name, value] : entry.headers)
                headers.push_back(json::array({name, value}));
            out.push_back(json{{"seq", entry.seq},
                               {"method", entry.method},
                               {"target", entry.target},
                               {"path", pathOf(entry.target)},
                               {"headers", headers},
                               {"body", entry.body},
                               {"at", entry.at}});
        }
        sendJson(res, 200, out);
    });

    // Programmed answers and accounts stay, so a test can drop the requests of its set-up and keep
    // the rest.
    router.control("DELETE", "/__double/requests", [](Call &call, Response &res) {
        call.state.log.clear();
        sendJson(res, 200, json{{"ok", true}});
    });

    router.control("POST", "/__double/answers", [](Call &call, Response &res) {
        const json spec = call.body();
        ProgrammedAnswer answer;
        // The id is taken before the remaining fields are read, so a spec that throws further down
        // still uses one up: ids are unique but may have gaps.
        answer.id = call.state.nextAnswerId++;
        answer.method = spec.value("method", std::string());
        answer.path = call.text(spec, "path");
        answer.status = spec.value("status", 200);
        // "json" wins over "body" when both are given. The test is for presence, not value, so
        // "json": null answers with the text null.
        if (spec.contains("json"))
            answer.body = spec.at("json").dump();
        else
            answer.body = spec.value("body", std::string());
        answer.headers = headerList(spec.value("headers", json::object()));
        answer.delayMs = spec.value("delayMs", 0);
        answer.drop = spec.value("drop", false);
        answer.hold = spec.value("hold", false);
        answer.busy = spec.value("busy", false);
        answer.garble = spec.value("garble", false);
        answer.handled = spec.value("handled", false);
        answer.gate = spec.value("gate", std::string());
        answer.remaining = spec.value("times", -1);
        call.state.answers.push_back(answer);
        sendJson(res, 200, json{{"id", answer.id}});
    });

    router.control("POST", "/__double/gates", [](Call &call, Response &res) {
        const json spec = call.body();
        // The gate is opened before the wake-up: a waiter woken first could find it still closed
        // and go back to waiting. All waiters are woken because they may be waiting on different
        // gates.
        call.state.openGates.insert(call.text(spec, "open"));
        call.state.gateChanged.notify_all();
        sendJson(res, 200, json{{"ok", true}});
    });

    // nextAnswerId is not rewound, so an id handed out before the clearing is not given to a later
    // answer.
    router.control("DELETE", "/__double/answers", [](Call &call, Response &res) {
        call.state.answers.clear();
        sendJson(res, 200, json{{"ok", true}});
    });

    router.control("POST", "/__double/accounts", [](Call &call, Response &res) {
        const json spec = call.body();
        addAccount(call.state, spec);
        sendJson(res, 200, json{{"id", spec.at("id")}});
    });

    router.control("POST", "/__double/settings", [](Call &call, Response &res) {
        const json spec = call.body();
        // A body without the key changes nothing and simply reads the current setting.
        if (spec.contains("requireRunId"))
            call.state.requireRunId = call.flag(spec, "requireRunId");
        sendJson(res, 200, json{{"requireRunId", call.state.requireRunId}});
    });

    router.control("GET", "/__double/clock", [](Call &call, Response &res) {
        sendJson(res, 200, json{{"now", call.state.now()}});
    });

    router.control("POST", "/__double/clock", [](Call &call, Response &res) {
        const json spec = call.body();
        // The step is relative and adds up: two posts of {"advance": 30} move the clock by 60 s.
        // Without "advance" the clock is left alone.
        call.state.clockOffset += spec.value("advance", 0.0);
        sendJson(res, 200, json{{"now", call.state.now()}});
    });

    router.control("POST", "/__double/seed", [](Call &call, Response &res) {
        call.state.seed(call.body());
        sendJson(res, 200, json{{"ok", true}});
    });

    router.control("POST", "/__double/reset", [](Call &call, Response &res) {
        call.state.reset();
        sendJson(res, 200, json{{"ok", true}});
    });
}

} // namespace dbl
