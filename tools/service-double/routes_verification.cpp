// Contact status and launch confirmation: GET /v1/verification, and the test
// control that confirms a run. A run (the "X-Dodazu-Run-ID" of one launch) is
// confirmed per account, by a one-time code, a sign-in or the PIN.
//
// Account data used: "contacts" (list of {channel, target, verified}; by
// default the account's e-mail, confirmed; one-time codes add to it), "emailAvailable" (default true),
// "phoneAvailable" (default false), "pin" (set: the PIN is enabled),
// "pinRuns" (runs confirmed by the PIN alone).
#include "Double.h"

namespace dbl {

bool runConfirmedByPin(const Account &account, const std::string &runId)
{
    const json runs = account.data.value("pinRuns", json::array());
    for (const auto &run : runs) {
        if (run == runId)
            return true;
    }
    return false;
}

namespace {
// The run is no longer marked as confirmed by the PIN alone.
void dropPinMark(Account &account, const std::string &runId)
{
    const json runs = account.data.value("pinRuns", json::array());
    json kept = json::array();
    for (const auto &run : runs) {
        if (run != runId)
            kept.push_back(run);
    }
    account.data["pinRuns"] = kept;
}
} // namespace

void confirmRun(Account &account, const std::string &runId, bool byPin)
{
    if (runId.empty())
        return;
    account.confirmedRuns.insert(runId);
    dropPinMark(account, runId);
    if (byPin)
        account.data["pinRuns"].push_back(runId);
}

void unconfirmRun(Account &account, const std::string &runId)
{
    account.confirmedRuns.erase(runId);
    // A run that is not confirmed was not confirmed by the PIN either.
    dropPinMark(account, runId);
}

json &contactsOf(Account &account)
{
    json &contacts = account.data["contacts"];
    if (!contacts.is_array()) {
        contacts = json::array();
        if (!account.email.empty())
            contacts.push_back(json{{"channel", "email"}, {"target", account.email}, {"verified", 1700000000.0}});
    }
    return contacts;
}

json contactStatusJson(Account &account, const std::string &runId)
{
    json status{{"contacts", contactsOf(account)},
                {"emailAvailable", account.data.value("emailAvailable", true)},
                {"phoneAvailable", account.data.value("phoneAvailable", false)},
                {"pinEnabled", account.data.contains("pin")}};
    // Without a run id the service cannot tell; it leaves the flags out.
    if (!runId.empty()) {
        status["confirmedForRun"] = account.confirmedRuns.count(runId) > 0;
        status["pinRun"] = runConfirmedByPin(account, runId);
    }
    return status;
}

void registerVerificationRoutes(Router &router, State &state)
{
    router.add("GET", "/v1/verification", Access::Bearer, [](Call &call, Response &res) {
        sendJson(res, 200, contactStatusJson(*call.account, call.runId));
    });

    // {"account": id, "runId": ..., "byPin": false}: the run counts as
    // confirmed, as after a one-time code (or the PIN with byPin).
    router.control("POST", "/__double/runs/confirm", [&state](Call &call, Response &res) {
        const json body = call.body();
        const auto it = state.accounts.find(call.text(body, "account"));
        if (it == state.accounts.end())
            throw HttpError{404, "no such account", "not_found"};
        confirmRun(it->second, call.text(body, "runId"), body.value("byPin", false));
        sendJson(res, 200, json{{"ok", true}});
    });
}

} // namespace dbl
