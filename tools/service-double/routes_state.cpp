// The account state, the operation history and single operations:
//   GET /v1/state?activities=1
//   GET /v1/history?activities=1&page=N&kind=K[&before=T]   (100 a page,
//       newest first, narrowed by the search text of "X-Dodazu-Search")
//   GET /v1/orders/{id}
#include "WalletState.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace dbl {

namespace {

// Serves the account's wallet, its newest operations, a paged and searchable history and single
// operations, all kept as JSON in account.data. walletOf and operationsOf fill that data on first
// use and return references into it, so a change made through them stays. Reading goes the other
// way: newestFirst sorts a copy, the handlers filter and cut it, and operationAnswer drops private
// members from every row sent. Seeds and the test controls replace or patch the same stored data,
// so the next request shows the result.
constexpr size_t historyPageSize = 100;
// Caps both lists of the state answer: the recent transactions and the listed returns.
constexpr size_t recentCount = 10;

// Newest first, ties by id so pages never shuffle.
std::vector<json> newestFirst(const json &operations)
{
    // Sorting a copy leaves the stored order alone.
    std::vector<json> out(operations.begin(), operations.end());
    std::stable_sort(out.begin(), out.end(), [](const json &a, const json &b) {
        // Every operation must carry a numeric "created" and a string "id", because at() throws on
        // a missing member. Ids also run downwards: of two rows made at the same second, "b" comes
        // before "a".
        const double x = a.at("created").get<double>(), y = b.at("created").get<double>();
        return x != y ? x > y : a.at("id").get<std::string>() > b.at("id").get<std::string>();
    });
    return out;
}

// Exactly "1" turns the activity logs on; a missing parameter or "true" leaves them off.
bool wantsActivities(const Call &call)
{
    const auto it = call.query.find("activities");
    return it != call.query.end() && it->second == "1";
}

long long positiveInteger(const Call &call, const char *name)
{
    // Only one to nine digits pass, so atoll cannot overflow, and signs, spaces and fractions are
    // refused with a 400. "007" reads as 7, while "0" passes the digit check and is refused by the
    // range check below.
    const auto it = call.query.find(name);
    if (it == call.query.end() || it->second.empty() || it->second.size() > 9
        || !std::all_of(it->second.begin(), it->second.end(), [](unsigned char c) { return std::isdigit(c); }))
        throw HttpError{400, "Неверный запрос", "bad_request"};
    const long long value = std::atoll(it->second.c_str());
    if (value < 1)
        throw HttpError{400, "Неверный запрос", "bad_request"};
    return value;
}

// The search text of "X-Dodazu-Search". The client percent-encodes it;
// cpp-httplib 0.11 hands header values over already decoded (all but
// "Location"), so the encoding itself cannot be checked here.
std::string searchText(const Call &call)
{
    return call.request.header("X-Dodazu-Search");
}

// Lower case for ASCII and the Russian alphabet in UTF-8.
std::string folded(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(std::tolower(c)));
        } else if (c == 0xD0 && i + 1 < text.size()) {
            // Russian letters take two bytes here, so the second byte is read together with the
            // first and i moves past it.
            const unsigned char d = text[i + 1];
            ++i;
            // А is D0 90 and а is D0 B0, so adding 0x20 is enough and the lead byte stays.
            if (d >= 0x90 && d <= 0x9F) { // А-П → а-п
                out.push_back(static_cast<char>(0xD0));
                out.push_back(static_cast<char>(d + 0x20));
            } else if (d >= 0xA0 && d <= 0xAF) { // Р-Я → р-я
                // The lower-case half from р on sits under another lead byte: Р is D0 A0, р is D1
                // 80.
                out.push_back(static_cast<char>(0xD1));
                out.push_back(static_cast<char>(d - 0x20));
            } else if (d == 0x81) { // Ё → ё
                out.push_back(static_cast<char>(0xD1));
                out.push_back(static_cast<char>(0x91));
            } else {
                // Letters already in lower case, such as а (D0 B0), and other characters under
                // this lead byte pass unchanged.
                out.push_back(static_cast<char>(c));
                out.push_back(static_cast<char>(d));
            }
        } else {
            // Bytes of other characters, р-я with their D1 lead included, are copied one by one,
            // so the text keeps its encoding.
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool matchesSearch(const json &operation, const std::string &needle)
{
    // No search text means no narrowing.
    if (needle.empty())
        return true;
    // The fields are joined into one text and searched once. The line feed after each keeps a
    // needle without one from matching across two fields, such as the end of a login and the start
    // of a plan.
    std::string haystack;
    for (const char *key : {"id", "kind", "login", "plan", "status", "note"})
        haystack += operation.value(key, std::string()) + '\n';
    if (operation.contains("product"))
        haystack += operation["product"].value("name", std::string());
    // Both sides are folded, so case does not matter, and a match may start anywhere inside a
    // word.
    return folded(haystack).find(folded(needle)) != std::string::npos;
}

// The merge is shallow: a nested object in the patch replaces the stored one whole, and members
// the patch does not name stay.
void mergeInto(json &target, const json &patch)
{
    for (const auto &[key, value] : patch.items())
        target[key] = value;
}

} // namespace

// The demo wallet is made on first use and then kept, so its times stay relative to that moment
// and do not move with later requests.
json &walletOf(Account &account, State &state)
{
    if (!account.data.contains("wallet"))
        account.data["wallet"] = seededWallet(state.now());
    return account.data["wallet"];
}

// Seeded separately from the wallet, on the first call that needs the list. An empty stored array
// counts as present and is not seeded again.
json &operationsOf(Account &account, State &state)
{
    if (!account.data.contains("operations"))
        account.data["operations"] = seededOperations(state.now());
    return account.data["operations"];
}

// The pointer leads into the stored array, so edits through it last; adding to the array can move
// its elements, so use the pointer before that. Null means the account has no such id.
json *findOperation(Account &account, State &state, const std::string &id)
{
    for (json &operation : operationsOf(account, state)) {
        if (operation.at("id") == id)
            return &operation;
    }
    return nullptr;
}

// Members whose name starts with an underscore, such as "_listed", are internal and never leave
// through here. Only the top level is filtered; nested objects are copied as they are.
json operationAnswer(const json &operation, bool activities)
{
    json out = json::object();
    for (const auto &[key, value] : operation.items()) {
        if (!key.empty() && key[0] != '_' && (activities || key != "activity"))
            out[key] = value;
    }
    return out;
}

// The fee goes on top of the amount: 150000 with a fee of 7500 gives a total of 157500. The text
// members start as empty strings, which matchesSearch can read.
json newOperation(const std::string &id, const std::string &kind, long long amount, long long fee, const std::string &status,
                  double created)
{
    return json{{"id", id},          {"kind", kind},      {"amount", amount}, {"total", amount + fee},
                {"fee", fee},        {"login", ""},       {"plan", ""},       {"status", status},
                {"created", created}, {"paymentURL", ""}, {"note", ""},       {"source", "sbp"},
                {"mode", "live"}};
}

json activityStep(const std::string &code, const std::string &state, double at)
{
    json step{{"code", code}, {"state", state}};
    // A negative time means the step has not happened yet, and "at" is left out; zero is still
    // written.
    if (at >= 0)
        step["at"] = at;
    return step;
}

json activityLog(const std::string &code, double updatedAt, json steps)
{
    return json{{"code", code}, {"updatedAt", updatedAt}, {"steps", std::move(steps)}};
}

Account &accountById(State &state, const std::string &id)
{
    // Looked up with find, so an unknown id is a 404 and does not create an account.
    const auto it = state.accounts.find(id);
    if (it == state.accounts.end())
        throw HttpError{404, "no such account", "not_found"};
    return it->second;
}

json &quotesOf(Account &account)
{
    // Indexing adds a null member on first use; that, or anything else that is not an object,
    // becomes an empty object.
    json &quotes = account.data["quotes"];
    if (!quotes.is_object())
        quotes = json::object();
    return quotes;
}

json &liveQuote(Account &account, State &state, const std::string &id, const std::string &kind)
{
    // The contains check must come before quotes[id], which would add a missing entry. A quote
    // without "expires" counts as expired, and one whose time equals now is expired too. The quote
    // is not marked as used here.
    json &quotes = quotesOf(account);
    if (id.empty() || !quotes.contains(id) || quotes[id].value("kind", std::string()) != kind
        || quotes[id].value("used", false) || quotes[id].value("expires", 0.0) <= state.now())
        throw HttpError{409, "Расчёт устарел. Рассчитайте сумму снова.", "quote_expired_before_init"};
    return quotes[id];
}

json stateAnswer(Account &account, State &state, bool activities)
{
    // A copy, so the two lists set below never get into the stored wallet.
    json answer = walletOf(account, state);
    json recent = json::array();
    for (const json &operation : newestFirst(operationsOf(account, state))) {
        if (recent.size() == recentCount)
            break;
        recent.push_back(operationAnswer(operation, activities));
    }
    answer["transactions"] = std::move(recent);
    // The returns the state lists: the newest ten the service still shows.
    json listed = json::array();
    // Taken in the order returnsOf gives, with no sorting here. A hidden return is skipped without
    // using up one of the ten places.
    for (const json &item : returnsOf(account, state)) {
        if (listed.size() == recentCount)
            break;
        if (item.value("_listed", true))
            listed.push_back(operationAnswer(item, activities));
    }
    answer["balanceReturns"] = std::move(listed);
    return answer;
}

void registerWalletSeed(State &state)
{
    // {"wallet": {"<account id>": {"preset": "new"|"demo", "operations": [...], <state members>...}}}
    state.onSeed("wallet", [&state](const json &seed) {
        for (const auto &[id, patch] : seed.items()) {
            const auto it = state.accounts.find(id);
            if (it == state.accounts.end())
                throw HttpError{400, "unknown account " + id, "bad_request"};
            Account &account = it->second;
            const std::string preset = patch.value("preset", std::string("demo"));
            // Returns kept from before the seed must not outlive the wallet they belonged to.
            account.data.erase("returns");
            if (preset == "new") {
                account.data["wallet"] = newWallet();
                account.data["operations"] = json::array();
            } else {
                account.data["wallet"] = seededWallet(state.now());
                account.data["operations"] = seededOperations(state.now());
            }
            // Runs after the preset is laid down, so the patch wins over preset values.
            // "operations" replaces the whole list, while other members go into the wallet.
            for (const auto &[key, value] : patch.items()) {
                if (key == "preset")
                    continue;
                if (key == "operations")
                    account.data["operations"] = value;
                else
                    mergeInto(account.data["wallet"], json{{key, value}});
            }
        }
    });
}

void registerStateRoutes(Router &router, State &state)
{
    registerWalletSeed(state);

    router.add("GET", "/v1/state", Access::Bearer, [](Call &call, Response &res) {
        sendJson(res, 200, stateAnswer(*call.account, call.state, wantsActivities(call)));
    });

    router.add("GET", "/v1/history", Access::Bearer, [](Call &call, Response &res) {
        const long long page = positiveInteger(call, "page");
        const auto kindIt = call.query.find("kind");
        // A missing kind becomes an empty string, which is not in the list, so the client must ask
        // for "all" explicitly.
        const std::string kind = kindIt == call.query.end() ? std::string() : kindIt->second;
        static const std::vector<std::string> kinds{"all", "steam", "catalog", "deposit", "subscription", "return"};
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            throw HttpError{400, "Неизвестный тип операций", "bad_kind"};
        // Without "before" the limit is infinite and the time check below drops nothing.
        double before = INFINITY;
        if (const auto it = call.query.find("before"); it != call.query.end()) {
            char *end = nullptr;
            // The whole value must be a number: "12x" stops at x and is refused, and the finite
            // check turns away "nan" and "inf", which strtod accepts.
            before = std::strtod(it->second.c_str(), &end);
            if (it->second.empty() || *end != '\0' || !std::isfinite(before))
                throw HttpError{400, "Неверный запрос", "bad_request"};
        }
        const std::string search = searchText(call);
        const bool activities = wantsActivities(call);

        std::vector<json> listing;
        for (const json &operation : newestFirst(operationsOf(*call.account, call.state))) {
            if (kind != "all" && operation.at("kind") != kind)
                continue;
            // An operation made exactly at "before" stays in. Sending the same value for every
            // page keeps newer operations from shifting the rows.
            if (operation.at("created").get<double>() > before)
                continue;
            if (!matchesSearch(operation, search))
                continue;
            // All matches are collected before the page is cut, because "total" counts every one
            // of them.
            listing.push_back(operation);
        }
        json rows = json::array();
        // Page 3 starts at index 200 and ends at 299. A page past the end gives empty rows with
        // the true total, not an error.
        const size_t first = static_cast<size_t>(page - 1) * historyPageSize;
        for (size_t i = first; i < listing.size() && i < first + historyPageSize; ++i)
            rows.push_back(operationAnswer(listing[i], activities));
        sendJson(res, 200, json{{"rows", rows}, {"total", listing.size()}, {"page", page}});
    });

    // {"account", <state members>}: the account's state members change, and
    // nothing else (its operations, quotes and returns stay).
    router.control("POST", "/__double/wallet", [&state](Call &call, Response &res) {
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        json &wallet = walletOf(account, state);
        for (const auto &[key, value] : body.items()) {
            // "account" only names the target, and stateAnswer rebuilds both lists on each
            // request, so storing them here would have no effect.
            if (key == "account" || key == "operations" || key == "transactions" || key == "balanceReturns")
                continue;
            mergeInto(wallet, json{{key, value}});
        }
        sendJson(res, 200, json{{"ok", true}});
    });

    // {"account", "count"}: the account's operations become that many
    // settled ones (the state's recent list and every history page).
    router.control("POST", "/__double/history", [&state](Call &call, Response &res) {
        const json body = call.body();
        Account &account = accountById(state, call.text(body, "account"));
        const long long count = call.integer(body, "count");
        // The upper limit also keeps the cast to int below exact; zero is allowed and empties the
        // history.
        if (count < 0 || count > 100000)
            throw HttpError{400, "count out of range", "bad_request"};
        walletOf(account, state);
        account.data["operations"] = generatedHistory(state.now(), static_cast<int>(count));
        sendJson(res, 200, json{{"count", count}});
    });

    router.add("GET", "/v1/orders/{id}", Access::Bearer, [](Call &call, Response &res) {
        // Only the caller's own operations are searched, so another account's id is a 404 as well.
        const json *operation = findOperation(*call.account, call.state, call.params.at("id"));
        if (!operation)
            throw HttpError{404, "Операция не найдена", "order_not_found"};
        sendJson(res, 200, operationAnswer(*operation, true));
    });
}

} // namespace dbl
